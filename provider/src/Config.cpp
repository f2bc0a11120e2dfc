/*
 * Loads the provider's settings from a profile section, fills in what is missing there and proves
 * that they open the database. ReadConfig comes first, because it marks in ABConfig which values
 * were found; CompleteConfig uses those marks to decide what to write and whether a provider UID
 * is still needed. ValidateConfig then opens a query object with the result and can hand it to the
 * caller, so the logon need not open the database again.
 */
#include "Config.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "Conventions.h"
#include "Resources.h"
#include "mapi/profile.h"
#include "mapi/renderer.h"
#include "mtdb32/BdeDatabase.h"
#include "mtprof32/QueryAccess.h"
#include "secret/secret_buffer.h"

namespace mtadbk {

// The order is part of the contract: TakeConfigValues and CompleteConfig index their string arrays
// by it, and a slot's position is its bit in ulTaken. Reordering means changing all three
// together.
const SizedSPropTagArray<kConfigTagCount> kConfigTags = {
    kConfigTagCount,
    {PR_DISPLAY_NAME, PR_CONFIG_FILE, PR_DATABASE_ALIAS, PR_DB_USER_NAME, PR_DB_PASSWORD,
     PR_AB_PROVIDER_ID}};

namespace {

// A readable regular file.
bool ConfigFileExists(const std::string& path) {
    struct stat st;
    // stat follows symbolic links, so a link to a regular file passes, while a directory fails
    // even when readable.
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), R_OK) == 0;
}

void Tell(bool bShow, ULONG_PTR ulUIParam, const std::string& text) {
    if (bShow) {
        MTMessageBox(ulUIParam, text.c_str(), kConfigErrorTitle, MB_ICONEXCLAMATION);
    }
}

// The alias is separate from config so that ValidateConfig can retry with an empty one and leave
// the configuration untouched. Success has to be asked of IsOpen.
std::unique_ptr<CQueryAccess> OpenQuery(const ABConfig& config, const std::string& alias) {
    return std::make_unique<CQueryAccess>(config.strConfigFile.c_str(), config.password.c_str(),
                                          alias.c_str());
}

}  // namespace

bool IsUidValue(const SPropValue& value) {
    return value.ulPropTag == PR_AB_PROVIDER_ID && value.Value.bin.cb == sizeof(MAPIUID) &&
           value.Value.bin.lpb != nullptr;
}

void TakeConfigValues(const SPropValue* lpValues, ULONG cValues, bool bTakeUid, ABConfig* pConfig) {
    // Four entries for slots 0 to 3. The password in slot 4 and the UID in slot 5 branch off below
    // before this array is indexed.
    std::string* texts[] = {&pConfig->strDisplayName, &pConfig->strConfigFile, &pConfig->strAlias,
                            &pConfig->strUserName};
    for (ULONG slot = 0; slot < kConfigTagCount; ++slot) {
        const ULONG tag = kConfigTags.aulPropTag[slot];
        for (ULONG i = 0; i < cValues; ++i) {
            const SPropValue& value = lpValues[i];
            // Only the identifier half of the tag is compared. A property GetProps could not
            // deliver comes back with the same identifier and type PT_ERROR; it matches here,
            // fails the full tag test below and leaves its bit clear.
            if (PROP_ID(value.ulPropTag) != PROP_ID(tag)) {
                continue;
            }
            // The first value with the identifier decides; one of another
            // type counts as none.
            if (tag == PR_AB_PROVIDER_ID) {
                if (bTakeUid && IsUidValue(value)) {
                    std::memcpy(pConfig->uid.ab, value.Value.bin.lpb, sizeof(MAPIUID));
                    pConfig->bHaveUid = true;
                }
            } else if (value.ulPropTag == tag && value.Value.lpszA) {
                if (tag == PR_DB_PASSWORD) {
                    pConfig->password.Assign(value.Value.lpszA);
                } else {
                    *texts[slot] = value.Value.lpszA;
                }
                // The alias in slot 2 sets bit value 4, and all five texts together give 0x1F. The
                // UID sets no bit; bHaveUid stands for it.
                pConfig->ulTaken |= 1u << slot;
            }
            break;
        }
    }
}

void WipePasswordValues(LPSPropValue lpValues, ULONG cValues) {
    for (ULONG i = 0; i < cValues; ++i) {
        if (lpValues[i].ulPropTag == PR_DB_PASSWORD && lpValues[i].Value.lpszA) {
            CSecretBuffer::Wipe(lpValues[i].Value.lpszA, std::strlen(lpValues[i].Value.lpszA));
        }
    }
}

HRESULT ReadConfig(LPPROFSECT lpSection, ABConfig* pConfig) {
    ULONG cValues = 0;
    LPSPropValue lpValues = nullptr;
    // Missing properties make this a warning, which FAILED does not catch, so a partly filled
    // section is still read.
    HRESULT hr = lpSection->GetProps(kConfigTags.get(), 0, &cValues, &lpValues);
    if (FAILED(hr)) {
        return hr;
    }
    std::unique_ptr<SPropValue, MapiBlockDeleter> holder(lpValues);
    // The copy has to come before the wipe, which overwrites the strings in this array.
    TakeConfigValues(lpValues, cValues, true, pConfig);
    // The section's copy of the password goes with the array.
    WipePasswordValues(lpValues, cValues);
    return S_OK;
}

HRESULT CompleteConfig(LPPROFSECT lpSection, LPMAPISUP lpSupport, const MAPIUID* lpCandidate,
                       WriteTexts texts, ABConfig* pConfig) {
    SPropValue values[5] = {};
    // These point into *pConfig without copying, so its strings and password must not change
    // before SetProps returns.
    const char* strings[] = {pConfig->strDisplayName.c_str(), pConfig->strConfigFile.c_str(),
                             pConfig->strAlias.c_str(), pConfig->strUserName.c_str(),
                             pConfig->password.c_str()};
    ULONG count = 0;
    for (ULONG i = 0; i < 5 && texts != WriteTexts::kNone; ++i) {
        // Writing back a value the section already holds changes nothing.
        if (texts == WriteTexts::kMissing && (pConfig->ulTaken & (1u << i))) {
            continue;
        }
        values[count].ulPropTag = kConfigTags.aulPropTag[i];
        values[count].Value.lpszA = const_cast<char*>(strings[i]);
        ++count;
    }
    if (count > 0) {
        if (HRESULT hr = lpSection->SetProps(count, values, nullptr); FAILED(hr)) {
            return hr;
        }
    }
    if (pConfig->bHaveUid) {
        return S_OK;
    }
    MAPIUID candidate{};
    if (lpCandidate) {
        candidate = *lpCandidate;
    } else if (HRESULT hr = lpSupport->NewUID(&candidate); FAILED(hr)) {
        return hr;
    }
    SPropValue value{};
    value.ulPropTag = PR_AB_PROVIDER_ID;
    value.Value.bin.cb = sizeof candidate;
    value.Value.bin.lpb = candidate.ab;
    LPSPropValue lpStanding = nullptr;
    // Another logon on the same section may have stored a UID in the meantime. The standing value
    // is therefore adopted below instead of the candidate, so that both end up with the same one.
    HRESULT hr = HrSetOnePropIfAbsent(lpSection, &value, &lpStanding);
    std::unique_ptr<SPropValue, MapiBlockDeleter> holder(lpStanding);
    if (hr == MAPI_E_NOT_ENOUGH_MEMORY || hr == MAPI_E_NO_ACCESS) {
        return hr;
    }
    if (FAILED(hr) || !lpStanding || !IsUidValue(*lpStanding)) {
        return MAPI_E_UNCONFIGURED;
    }
    std::memcpy(pConfig->uid.ab, lpStanding->Value.bin.lpb, sizeof(MAPIUID));
    pConfig->bHaveUid = true;
    return S_OK;
}

HRESULT ValidateConfig(const ABConfig& config, bool bShowMessages, ULONG_PTR ulUIParam,
                       std::unique_ptr<CQueryAccess>* pQuery) {
    // Checked first so that a wrong path gets its own message instead of a database error.
    if (!ConfigFileExists(config.strConfigFile)) {
        Tell(bShowMessages, ulUIParam,
             FormatMessageText(kConfigFileMissingText, config.strConfigFile));
        return MAPI_E_UNCONFIGURED;
    }
    std::string alias = config.strAlias;
    std::unique_ptr<CQueryAccess> query = OpenQuery(config, alias);
    if (!query->IsOpen() && !alias.empty()) {
        // The typed alias failed: try the profile's own, for this check and
        // the logon that follows it, without changing what is stored.
        query.reset();
        alias.clear();
        query = OpenQuery(config, alias);
    }
    if (query->IsOpen()) {
        if (pQuery) {
            *pQuery = std::move(query);
        }
        return S_OK;
    }
    const std::string name = alias.empty() ? query->m_strDataSource : alias;
    CBdeDatabase database;
    // Reached when no query could be opened. Opening the database directly separates two causes:
    // if this fails too, the message carries the engine's error text; if it works, the query
    // object's own message is shown.
    unsigned short result = database.Open(name.c_str(), nullptr, dbiREADONLY, dbiOPENSHARED,
                                          config.password.c_str(), 0, nullptr, nullptr);
    if (result != 0) {
        Tell(bShowMessages, ulUIParam,
             FormatMessageText(kDatabaseOpenFailedText, name) + database.GetErrorString(result));
        return MAPI_E_UNCONFIGURED;
    }
    (void)database.Close();  // only its opening was in question
    Tell(bShowMessages, ulUIParam, query->m_strError);
    return MAPI_E_UNCONFIGURED;
}

}  // namespace mtadbk
