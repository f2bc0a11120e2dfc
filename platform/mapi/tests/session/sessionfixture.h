// A temporary profile store and service registry with the test provider
// registered, plus helpers to build profiles and read the provider's log.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "mapi/comptr.h"
#include "mapi/memory.h"
#include "mapi/profile.h"
#include "mapi/session.h"
#include "mapi/textrenderer.h"
#include "mapi/util.h"
#include "tempdir.h"

namespace mapitest {

// PROP_TAG puts the identifier in the upper 16 bits and the type in the lower ones, so this tag is
// 0x66000003. A test stores it with SetSectionProp in a provider's section to make that provider's
// Logon fail.
inline constexpr ULONG PR_TEST_FAIL_LOGON = PROP_TAG(PT_LONG, 0x6600);
inline constexpr ULONG PR_TEST_USERS = PROP_TAG(PT_MV_STRING8, 0x6601);
inline constexpr ULONG PR_TEST_NO_RESOLVE = PROP_TAG(PT_LONG, 0x6602);
inline constexpr ULONG PR_CONFIG_FILE = PROP_TAG(PT_STRING8, 0x660B);
inline constexpr ULONG PR_DB_PASSWORD = PROP_TAG(PT_STRING8, 0x67F0);

// Cuts the file name off the path the build supplies: /b/lib/x.so gives /b/lib.
inline std::string ModuleDirectory() {
    std::string path = MT_TEST_PROVIDER_PATH;
    return path.substr(0, path.rfind('/'));
}

// Runs the text renderer over a pipe fed with the given input, its output
// collected in a file, for the length of the object.
class ScriptedRenderer {
public:
    // The whole input goes into the pipe before anything reads it, so it must fit the pipe's
    // buffer or the write would block. Closing the write end lets the reader meet end of file
    // after the last byte instead of waiting for more.
    explicit ScriptedRenderer(const std::string& input, const std::string& outputPath) {
        int fds[2];
        if (pipe(fds) == 0) {
            ssize_t written = write(fds[1], input.data(), input.size());
            (void)written;
            close(fds[1]);
            m_fdIn = fds[0];
        }
        m_strOutput = outputPath;
        m_fdOut = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        m_pRenderer = std::make_unique<mapi::CTextRenderer>(m_fdIn, m_fdOut);
        // The library gets a plain pointer; this object keeps ownership and must withdraw it
        // before it goes.
        mapi::SetRenderer(m_pRenderer.get());
    }
    ~ScriptedRenderer() {
        // Withdrawn first, so that the library holds no pointer to a renderer whose descriptors
        // are closed. The renderer itself is destroyed after this body.
        mapi::SetRenderer(nullptr);
        if (m_fdIn >= 0) {
            close(m_fdIn);
        }
        if (m_fdOut >= 0) {
            close(m_fdOut);
        }
    }
    // Reads the file by its path at each call, separately from the descriptor the renderer writes
    // to.
    std::string Output() const { return ReadFile(m_strOutput); }

private:
    // A value of -1 means not open, and the destructor skips it.
    int m_fdIn = -1;
    int m_fdOut = -1;
    std::string m_strOutput;
    std::unique_ptr<mapi::CTextRenderer> m_pRenderer;
};

// Gives each test its own folder with a profile store, a registry and a provider log. SetUp points
// the library and the test provider there through environment variables, and TearDown clears them
// because they belong to the whole process. A test usually calls MakeProfile, then ProviderOf to
// find the section to change or inspect, then Logon, and reads LogLines or CountLog afterwards.
// Helpers that return a value use EXPECT, since gtest's ASSERT macros work only in functions
// returning void.
class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_strProfiles = m_dir / "profiles";
        m_strRegistry = m_dir / "services.inf";
        m_strLog = m_dir / "provider.log";
        WriteRegistry("libmttestprovider.so");
        // The registry names the module by file name alone, so the directory to look in has to
        // come from here.
        setenv("MT_MAPI_MODULE_PATH", ModuleDirectory().c_str(), 1);
        setenv("MT_TESTPROVIDER_LOG", m_strLog.c_str(), 1);
        m_pAdmin = std::make_unique<mapi::ProfileAdmin>(m_strProfiles, m_strRegistry);
    }
    void TearDown() override {
        unsetenv("MT_MAPI_MODULE_PATH");
        unsetenv("MT_TESTPROVIDER_LOG");
    }

    // Only the service names a module; its provider section has none and so takes the same one. A
    // single argument therefore decides both.
    void WriteRegistry(const std::string& module) {
        WriteFile(m_strRegistry,
                  "[Services]\n"
                  "TESTAB=Test Address Book\n"
                  "[TESTAB]\n"
                  "Providers=TESTAB_AB\n"
                  "PR_SERVICE_DLL_NAME=" +
                      module +
                      "\n"
                      "[TESTAB_AB]\n"
                      "PR_RESOURCE_TYPE=MAPI_AB_PROVIDER\n"
                      "PR_DISPLAY_NAME=Test Address Book\n");
    }

    mapi::ProfileAdmin& Admin() { return *m_pAdmin; }

    // A profile with one test service added without user interface.
    MAPIUID MakeProfile(const std::string& name) {
        EXPECT_EQ(Admin().CreateProfile(name), S_OK) << mapi::ProfileAdmin::LastError();
        return AddService(name);
    }
    MAPIUID AddService(const std::string& name) {
        // Zeroed first, so the caller does not receive random bytes if the service cannot be
        // created.
        MAPIUID uid{};
        EXPECT_EQ(Admin().CreateMsgService(name, "TESTAB", 0, 0, &uid), S_OK)
            << mapi::ProfileAdmin::LastError();
        return uid;
    }

    // The UID of the service's provider (its section's UID).
    MAPIUID ProviderOf(const std::string& profile, const MAPIUID& service) {
        std::vector<mapi::ProviderInfo> providers;
        EXPECT_EQ(Admin().ListProviders(profile, &providers), S_OK);
        for (const mapi::ProviderInfo& provider : providers) {
            // A profile may hold several services of the same kind, so the provider is matched by
            // its service's UID and not by name. Without a match the test is marked as failed and
            // a zero UID is returned.
            if (std::memcmp(provider.serviceUid.ab, service.ab, 16) == 0) {
                return provider.uid;
            }
        }
        ADD_FAILURE() << "no provider for the service";
        return {};
    }

    void SetSectionProp(const std::string& profile, const MAPIUID& section,
                        const SPropValue& value) {
        mapi::ComPtr<IProfSect> sect;
        ASSERT_EQ(Admin().OpenProfileSection(profile, section, MAPI_MODIFY, sect.put()), S_OK);
        // SetProps takes a pointer to non-const properties. The copy is shallow: a string or
        // binary value still points to the caller's memory, which must stay valid during the call.
        SPropValue copy = value;
        ASSERT_EQ(sect->SetProps(1, &copy, nullptr), S_OK);
    }

    // The 16 bytes of PR_AB_PROVIDER_ID the provider stored in its section.
    std::string StoredProviderId(const std::string& profile, const MAPIUID& section) {
        mapi::ComPtr<IProfSect> sect;
        EXPECT_EQ(Admin().OpenProfileSection(profile, section, 0, sect.put()), S_OK);
        LPSPropValue value = nullptr;
        // A missing property gives an empty string, which the callers' checks for 16 bytes then
        // report. On success the value is a MAPI allocation, so its bytes are copied out before
        // MAPIFreeBuffer.
        if (FAILED(HrGetOneProp(sect.get(), PROP_TAG(PT_BINARY, 0x3615), &value))) {
            return {};
        }
        std::string bytes(reinterpret_cast<char*>(value->Value.bin.lpb), value->Value.bin.cb);
        MAPIFreeBuffer(value);
        return bytes;
    }

    // Pass MAPI_W_ERRORS_RETURNED as expected when some provider should fail; a session is still
    // returned then.
    mapi::ComPtr<mapi::CMAPISession> Logon(const std::string& profile, HRESULT expected = S_OK) {
        mapi::ComPtr<mapi::CMAPISession> session;
        EXPECT_EQ(MTLogonProfile(m_strProfiles, 0, profile, 0, session.put()), expected);
        return session;
    }

    // Reads the log from disk at each call, so lines written since the last call are included.
    std::vector<std::string> LogLines() const {
        std::vector<std::string> lines;
        std::istringstream in(ReadFile(m_strLog));
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }
    // Counts lines that begin with the prefix: "init" matches every init line, whatever follows.
    int CountLog(const std::string& prefix) const {
        int count = 0;
        for (const std::string& line : LogLines()) {
            if (line.rfind(prefix, 0) == 0) {
                ++count;
            }
        }
        return count;
    }

    // Declared first and so destroyed last, after the ProfileAdmin that works on files in this
    // folder.
    TempDir m_dir;
    std::string m_strProfiles, m_strRegistry, m_strLog;
    std::unique_ptr<mapi::ProfileAdmin> m_pAdmin;
};

// An entry identifier of the test provider: 4 flag bytes, the UID, the
// object type and an index, little-endian.
inline std::string TestEntryId(const std::string& uid, ULONG type, ULONG index) {
    // With a 16-byte UID the result has 4 + 16 + 4 + 4 = 28 bytes. MAPI_MAILUSER, which is 6, is
    // written as 06 00 00 00, lowest byte first on any machine.
    std::string bytes(4, '\0');
    bytes += uid;
    for (ULONG value : {type, index}) {
        for (int i = 0; i < 4; ++i) {
            bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
        }
    }
    return bytes;
}
// Gives a view of the string's own bytes, valid only while the string lives unchanged. The length
// is not part of it and must be passed separately.
inline LPENTRYID AsEntryId(std::string& bytes) {
    return reinterpret_cast<LPENTRYID>(bytes.data());
}

}  // namespace mapitest
