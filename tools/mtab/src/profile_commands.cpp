// profile create / delete / list; service add / configure.
#include <strings.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "addressbook.h"
#include "commands.h"
#include "mapi/mapicode.h"
#include "mapi/mapiflags.h"
#include "mapi/mapitags.h"
#include "mapi/profile.h"
#include "mapi/textrenderer.h"
#include "mtadbk32/tags.h"
#include "output.h"
#include "password.h"

namespace mtab {
namespace {

// The text of LastError is read at the moment of this call, so call it right after the step that
// failed. Another admin call in between may change that text, which is why ServiceAdd saves it
// before its cleanup.
Failure AdminFailure(const std::string& strWhat, HRESULT hr) {
    return MapiFailure(strWhat, hr, mapi::ProfileAdmin::LastError());
}

// The profile's one service with the registry key strService.
Result FindService(mapi::ProfileAdmin& admin, const std::string& strProfile,
                   const std::string& strService, mapi::ServiceInfo* pService) {
    std::vector<mapi::ServiceInfo> services;
    HRESULT hr = admin.ListServices(strProfile, &services);
    if (FAILED(hr)) {
        return AdminFailure("cannot read profile '" + strProfile + "'", hr);
    }
    // All matches are kept, compared without regard to case, because a profile may hold the same
    // service more than once. None gives kExitNotFound and two or more give kExitAmbiguous;
    // *pService is written only when there is exactly one.
    std::vector<mapi::ServiceInfo> matches;
    for (const mapi::ServiceInfo& service : services) {
        if (strcasecmp(service.strName.c_str(), strService.c_str()) == 0) {
            matches.push_back(service);
        }
    }
    if (matches.empty()) {
        return Failure{kExitNotFound, "profile '" + strProfile + "' has no service " + strService};
    }
    if (matches.size() > 1) {
        return Failure{kExitAmbiguous,
                       "profile '" + strProfile + "' has several services " + strService};
    }
    *pService = matches.front();
    return std::nullopt;
}

// The sheet is interaction, not a result: its prompts go to stderr.
class TerminalSheet {
public:
    // The renderer is registered by address, so this object has to live until the service call
    // that shows the sheet has returned. The destructor unregisters it before m_renderer goes
    // away.
    TerminalSheet() : m_renderer(STDIN_FILENO, STDERR_FILENO) { mapi::SetRenderer(&m_renderer); }
    ~TerminalSheet() { mapi::SetRenderer(nullptr); }

private:
    mapi::CTextRenderer m_renderer;
};

// How the configuration is asked for when no values are given: the Qt
// sheet with --gui, the text sheet on a terminal, else a usage error.
Result PrepareInteraction(const GlobalOptions& global, std::unique_ptr<TerminalSheet>* pSheet) {
    // With --gui, *pSheet stays empty and the caller has nothing to keep alive. --gui is looked at
    // first, so it works without a terminal on standard input.
    if (global.bGui) {
        std::string reason;
        if (!StartGui(&reason)) {
            return Failure{kExitUsage, "--gui: " + reason};
        }
        return std::nullopt;
    }
    if (!IsTerminal(STDIN_FILENO)) {
        return Failure{kExitUsage,
                       "no values given and no terminal to ask on (give --config-file, "
                       "--alias, --user, --password-stdin, or --gui)"};
    }
    *pSheet = std::make_unique<TerminalSheet>();
    return std::nullopt;
}

// The values given on the command line, as the provider's configuration
// properties. The password is read from stdin here.
struct Values {
    // The string values in props are bare pointers into strConfigFile, into password and into the
    // ServiceOptions given to CollectValues. Both this struct and those options must therefore
    // outlive the ConfigureMsgService call, and no string may change once its pointer is in props.
    std::vector<SPropValue> props;
    std::string strConfigFile;
    Password password;
};

Result CollectValues(const ServiceOptions& options, Values* pValues) {
    // Stores the pointer, not the text; the cast is there because lpszA is not const, although the
    // text is only lent.
    auto add = [&](ULONG tag, const char* text) {
        SPropValue value{};
        value.ulPropTag = tag;
        value.Value.lpszA = const_cast<char*>(text);
        pValues->props.push_back(value);
    };
    if (options.bConfigFileSet) {
        pValues->strConfigFile = options.strConfigFile;
        // The profile outlasts this process, so a relative path is tied to the current directory:
        // "db.ini" given in /srv/app becomes "/srv/app/db.ini". Nothing is normalized, so
        // "../db.ini" becomes "/srv/app/../db.ini". An empty path, or one for which getcwd fails,
        // stays as given.
        if (!pValues->strConfigFile.empty() && pValues->strConfigFile[0] != '/') {
            std::unique_ptr<char, void (*)(void*)> cwd(::getcwd(nullptr, 0), std::free);
            if (cwd) {
                pValues->strConfigFile = std::string(cwd.get()) + "/" + pValues->strConfigFile;
            }
        }
    }
    // Reading comes before password.Text() is taken below, since reading fills the buffer that the
    // pointer leads into. An empty line counts as an empty password; input that ends before any
    // line is the usage error.
    if (options.bPasswordStdin && !pValues->password.ReadFromStdin()) {
        return Failure{kExitUsage, "--password-stdin: no password on standard input"};
    }
    if (options.bNameSet) {
        add(PR_DISPLAY_NAME, options.strName.c_str());
    }
    if (options.bConfigFileSet) {
        add(mtadbk::PR_CONFIG_FILE, pValues->strConfigFile.c_str());
    }
    if (options.bAliasSet) {
        add(mtadbk::PR_DATABASE_ALIAS, options.strAlias.c_str());
    }
    if (options.bUserSet) {
        add(mtadbk::PR_DB_USER_NAME, options.strUser.c_str());
    }
    if (options.bPasswordStdin) {
        add(mtadbk::PR_DB_PASSWORD, pValues->password.Text());
    }
    return std::nullopt;
}

}  // namespace

Result ProfileCreate(const GlobalOptions&, const std::string& strName) {
    HRESULT hr = mapi::ProfileAdmin().CreateProfile(strName);
    // A name already taken gets its own exit status, so that a script can tell it from other
    // failures.
    if (hr == MAPI_E_COLLISION) {
        return Failure{kExitExists, "profile '" + strName + "' exists", hr};
    }
    if (FAILED(hr)) {
        return AdminFailure("cannot create profile '" + strName + "'", hr);
    }
    return std::nullopt;
}

Result ProfileDelete(const GlobalOptions&, const std::string& strName) {
    HRESULT hr = mapi::ProfileAdmin().DeleteProfile(strName);
    if (hr == MAPI_E_NOT_FOUND) {
        return Failure{kExitNotFound, "no profile '" + strName + "'", hr};
    }
    if (FAILED(hr)) {
        return AdminFailure("cannot delete profile '" + strName + "'", hr);
    }
    return std::nullopt;
}

Result ProfileList(const GlobalOptions&, bool bJson) {
    std::vector<std::string> profiles = mapi::ProfileAdmin().ListProfiles();
    // JSON gives one array on one line, "[]" for no profiles; plain text gives one name per line
    // and nothing at all when there are none.
    if (bJson) {
        Print(JsonText(profiles) + "\n");
        return std::nullopt;
    }
    for (const std::string& name : profiles) {
        Print(name + "\n");
    }
    return std::nullopt;
}

Result ServiceAdd(const GlobalOptions& global, const ServiceOptions& options) {
    std::string profile;
    if (Result failure = ChooseProfile(global.strProfile, &profile)) {
        return failure;
    }
    mapi::ProfileAdmin admin;
    // Without values one call both adds the service and shows its sheet, so no uid is needed
    // afterwards. With values the service is added silently and then configured in a second call,
    // which this function has to undo itself if it fails.
    if (!options.HasValues()) {
        std::unique_ptr<TerminalSheet> sheet;
        if (Result failure = PrepareInteraction(global, &sheet)) {
            return failure;
        }
        // A failed or cancelled sheet removes the service again.
        HRESULT hr =
            admin.CreateMsgService(profile, options.strService, 0, SERVICE_UI_ALWAYS, nullptr);
        if (FAILED(hr)) {
            return AdminFailure("cannot add " + options.strService + " to '" + profile + "'", hr);
        }
        return std::nullopt;
    }
    Values values;
    // The values are gathered before the profile is touched, so a missing password leaves no
    // half-added service behind.
    if (Result failure = CollectValues(options, &values)) {
        return failure;
    }
    MAPIUID uid{};
    // The uid names exactly the service just added. Looking it up by name could hit another one of
    // the same kind, both for the configuration and for the removal.
    HRESULT hr = admin.CreateMsgService(profile, options.strService, 0, 0, &uid);
    if (FAILED(hr)) {
        return AdminFailure("cannot add " + options.strService + " to '" + profile + "'", hr);
    }
    hr = admin.ConfigureMsgService(profile, uid, 0, 0, static_cast<ULONG>(values.props.size()),
                                   values.props.data());
    if (FAILED(hr)) {
        // A service that failed its configuration would fail every logon:
        // take it out again so that the profile stays as it was.
        std::string reason = mapi::ProfileAdmin::LastError();
        (void)admin.DeleteMsgService(profile, uid);  // the configuration's error is the one to tell
        // MapiFailure takes the saved reason here; AdminFailure would read LastError only now,
        // after the delete call.
        return MapiFailure("cannot configure " + options.strService + " in '" + profile + "'", hr,
                           reason);
    }
    return std::nullopt;
}

Result ServiceConfigure(const GlobalOptions& global, const ServiceOptions& options) {
    std::string profile;
    if (Result failure = ChooseProfile(global.strProfile, &profile)) {
        return failure;
    }
    mapi::ProfileAdmin admin;
    mapi::ServiceInfo service;
    // Unlike ServiceAdd, this needs a service that exists and is the only one of its name;
    // otherwise nothing is asked or changed.
    if (Result failure = FindService(admin, profile, options.strService, &service)) {
        return failure;
    }
    HRESULT hr = S_OK;
    if (!options.HasValues()) {
        std::unique_ptr<TerminalSheet> sheet;
        if (Result failure = PrepareInteraction(global, &sheet)) {
            return failure;
        }
        hr = admin.ConfigureMsgService(profile, service.uid, 0, SERVICE_UI_ALWAYS, 0, nullptr);
    } else {
        // The values live to the end of this block, which covers the call that reads their
        // pointers. Only the properties given on the command line are passed.
        Values values;
        if (Result failure = CollectValues(options, &values)) {
            return failure;
        }
        hr =
            admin.ConfigureMsgService(profile, service.uid, 0, 0,
                                      static_cast<ULONG>(values.props.size()), values.props.data());
    }
    // Both ways end here with no admin call since the failing one, so LastError still belongs to
    // it. No removal follows, because the service was there before.
    if (FAILED(hr)) {
        return AdminFailure("cannot configure " + options.strService + " in '" + profile + "'", hr);
    }
    return std::nullopt;
}

}  // namespace mtab
