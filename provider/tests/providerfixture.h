// The provider loaded the way a client meets it: a temporary profile store
// and service registry naming libmtadbk.so, a MAPI profile configured
// without user interface over a mapping profile written for the test, and a
// small database of its own on either driver. A scripted text renderer is
// always set, so that nothing ever waits on the terminal.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mapi/comptr.h"
#include "mapi/memory.h"
#include "mapi/profile.h"
#include "mapi/session.h"
#include "mapi/textrenderer.h"
#include "mapi/util.h"
#include "mtadbk32/tags.h"
#include "mtprof32/Archive.h"
#include "mtprof32/DataManager.h"
#include "tablerows.h"
#include "testsupport/testsupport.h"

namespace providertest {

using mapi::ComPtr;
using testsupport::Driver;

// Short names for the provider's own tags, taken from its header so that tests and provider cannot
// differ.
inline constexpr ULONG PR_CONFIG_FILE = mtadbk::PR_CONFIG_FILE;
inline constexpr ULONG PR_DATABASE_ALIAS = mtadbk::PR_DATABASE_ALIAS;
inline constexpr ULONG PR_DB_USER_NAME = mtadbk::PR_DB_USER_NAME;
inline constexpr ULONG PR_DB_PASSWORD = mtadbk::PR_DB_PASSWORD;
inline constexpr ULONG PR_CONTAINER_SQL = mtadbk::PR_CONTAINER_SQL;

// A small staff table: the fixture's people, in surname order.
inline const char* kPeopleSql =
    "CREATE TABLE people (person_id INTEGER PRIMARY KEY, surname VARCHAR(40),"
    " given_name VARCHAR(40), email TEXT, dept INTEGER, title VARCHAR(40));\n"
    "INSERT INTO people VALUES (1, 'Smith', 'John', 'john@example.com', 1, 'Manager');\n"
    "INSERT INTO people VALUES (2, 'Smith', 'Anna', 'anna@example.com', 2, 'Engineer');\n"
    "INSERT INTO people VALUES (3, 'Müller', 'Anja', 'anja@example.com', 2, 'Engineer');\n"
    "INSERT INTO people VALUES (4, 'Jones', 'Bob', 'bob@example.com', 1, 'Clerk');\n"
    "INSERT INTO people VALUES (5, 'Brown', 'Carol', 'carol@example.com', 2, 'Manager');\n";

// Container IDs of the fixture's tree.
inline constexpr ULONG kRoot = 0x0;
// The low byte is the level, and in a level 1 ID the next byte is the number: 0x701 is 7 * 0x100 +
// 1.
inline constexpr ULONG kSales = 0x001;        // level 1, number 0
inline constexpr ULONG kEngineering = 0x101;  // level 1, number 1
inline constexpr ULONG kManagers = 0x301;     // list, level 1, number 3
inline constexpr ULONG kEngineers = 0x701;    // list, level 1, number 7
inline constexpr ULONG kJuniors = 0x10002;    // level 2 under Engineering

// The fixture's mapping profile: surname, given name and e-mail mapped, the
// display name composed, the tree above.
inline void FillPeopleProfile(CDataManager& model, const std::string& alias) {
    model.m_strDataSource = alias;
    // The order ends with the primary key, so people with equal names still have a fixed order.
    // Tests rely on this because they address a person by position: Brown 0, Jones 1, Müller 2,
    // Smith Anna 3, Smith John 4.
    model.m_strOrderBy = "people.surname, people.given_name, people.person_id";
    // These are the tags of surname, given name and e-mail address written out; the low half,
    // 0x001E, is the 8-bit string type.
    model.AddPropToMap(new CPropExp(137, 0x3A11001E, "people.surname"));
    model.AddPropToMap(new CPropExp(116, 0x3A06001E, "people.given_name"));
    model.AddPropToMap(new CPropExp(114, 0x3003001E, "people.email"));
    model.AddTable("people");
    model.AddContainer(new CContExp(kRoot, kContainerType, "Staff", ""));
    // The conditions select from the staff table: Sales has Smith John and Jones; Engineering has
    // Smith Anna, Müller and Brown. Managers are Smith John and Brown, Engineers are Smith Anna
    // and Müller. The root's empty condition leaves everyone in.
    model.AddContainer(new CContExp(kSales, kContainerType, "Sales", "people.dept = 1"));
    model.AddContainer(
        new CContExp(kEngineering, kContainerType, "Engineering", "people.dept = 2"));
    model.AddContainer(
        new CContExp(kManagers, kDistributionListType, "Managers", "people.title = 'Manager'"));
    model.AddContainer(
        new CContExp(kEngineers, kDistributionListType, "Engineers", "people.title = 'Engineer'"));
    model.AddContainer(new CContExp(kJuniors, kContainerType, "Juniors", "people.person_id > 2"));
}

// Returns nothing because the fatal assertions used here need a void function. A failure therefore
// ends only this function, and the caller goes on.
inline void WriteProfileFile(CDataManager& model, const std::string& path) {
    // Declared before the archive, so the file is still open when the archive is destroyed.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"),
                                                         &std::fclose);
    ASSERT_NE(file, nullptr) << path;
    CArchive archive(file.get(), CArchive::Mode::kStore);
    ASSERT_TRUE(model.Serialize(archive));
    // Closed explicitly so that an error while flushing is reported and not lost in a destructor.
    ASSERT_TRUE(archive.Close());
}

// The text renderer over a pipe with the given input; output to a file.
class ScriptedRenderer {
public:
    // The renderer in place is remembered before this one is installed. Instances must nest, the
    // last one made being the first destroyed, as each puts back what it found.
    ScriptedRenderer(const std::string& input, const std::string& outputPath)
        : m_strOutput(outputPath), m_pPrevious(mapi::GetRenderer()) {
        int fds[2];
        if (pipe(fds) == 0) {
            // The whole input is written before anything reads it, so it has to fit into the
            // pipe's buffer, or the write would block.
            ssize_t written = write(fds[1], input.data(), input.size());
            (void)written;
            // With the writing end closed, a reader gets the end of input after the last scripted
            // byte and does not wait for more.
            close(fds[1]);
            m_fdIn = fds[0];
        }
        m_fdOut = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        m_pRenderer = std::make_unique<mapi::CTextRenderer>(m_fdIn, m_fdOut);
        mapi::SetRenderer(m_pRenderer.get());
    }
    ~ScriptedRenderer() {
        // The previous renderer is put back first, so nothing can be drawn through this one once
        // its descriptors are closed.
        mapi::SetRenderer(m_pPrevious);
        if (m_fdIn >= 0) {
            close(m_fdIn);
        }
        if (m_fdOut >= 0) {
            close(m_fdOut);
        }
    }
    std::string Output() const { return testsupport::ReadFile(m_strOutput); }

private:
    int m_fdIn = -1;
    int m_fdOut = -1;
    std::string m_strOutput;
    // Borrowed and never deleted here; it must outlive this object.
    mapi::IRenderer* m_pPrevious;
    std::unique_ptr<mapi::CTextRenderer> m_pRenderer;
};

// An entry identifier of this provider, packed as the provider packs it.
inline std::string PackEntryId(const std::string& uid, ULONG item, ULONG context, ULONG extra,
                               ULONG type, ULONG level) {
    // With a 16-byte UID the result is 44 bytes: four zero bytes, the UID at 4, a zero field at
    // 20, then item at 24, context at 28, extra at 32, type at 36 and level at 40.
    std::string bytes(4, '\0');
    bytes += uid;
    for (ULONG value : {0u, item, context, extra, type, level}) {
        for (int i = 0; i < 4; ++i) {
            // Lowest byte first, whatever the machine's own order: 0x10002 becomes 02 00 01 00.
            bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
        }
    }
    return bytes;
}
// Reads back what PackEntryId writes, so offset 24 gives the item. Starting at the highest byte
// lets each step shift the earlier ones up; the unsigned cast keeps bytes above 0x7F from being
// sign-extended. Four bytes must exist at the offset.
inline ULONG FieldAt(const std::string& bytes, size_t offset) {
    ULONG value = 0;
    for (int i = 3; i >= 0; --i) {
        value = value << 8 | static_cast<unsigned char>(bytes[offset + i]);
    }
    return value;
}
// The pointer leads into the string and is valid while that string lives unchanged. The non-const
// reference keeps a temporary from being passed.
inline LPENTRYID AsEntryId(std::string& bytes) {
    return reinterpret_cast<LPENTRYID>(bytes.data());
}

// The length comes from cb because identifiers contain zero bytes. The value must be of binary
// type.
inline std::string BinaryOf(const SPropValue& value) {
    return std::string(reinterpret_cast<const char*>(value.Value.bin.lpb), value.Value.bin.cb);
}

// Prepares database, aliases, registry and profile store in the constructor but does not log on. A
// test calls LogonFixture, or makes its own profile and session, before it uses the helpers that
// open entries, since these need m_logon and m_strUid.
class ProviderTest : public ::testing::TestWithParam<Driver> {
protected:
    ProviderTest() : ProviderTest(kPeopleSql) {}
    // The SQL creates the test's tables and rows. The driver is the test's parameter; both
    // branches register the database under the same alias, so mapping profiles need not know which
    // one is in use.
    explicit ProviderTest(const std::string& sql)
        : m_renderer("", m_environment.File("renderer.out")) {
        if (GetParam() == Driver::kPostgres) {
            m_pPostgres = std::make_unique<testsupport::PostgresDatabase>(sql);
            m_strPassword = testsupport::PostgresPassword();
            m_environment.AddPostgresAlias("abdb", m_pPostgres->Name());
        } else {
            m_strSqlitePath = m_environment.AddSqliteDatabase("abdb", sql);
        }
        m_environment.Write();
        m_strProfiles = m_environment.File("profiles");
        m_strRegistry = m_environment.File("services.inf");
        // One service with one provider, both in the same module. The display name given here is
        // the one the status row is expected to show.
        testsupport::WriteFile(m_strRegistry,
                               "[Services]\nMTAB=Marrowby Tessaline\n"
                               "[MTAB]\nProviders=MTAB_AB\nPR_SERVICE_DLL_NAME=libmtadbk.so\n"
                               "[MTAB_AB]\nPR_PROVIDER_DLL_NAME=libmtadbk.so\n"
                               "PR_RESOURCE_TYPE=MAPI_AB_PROVIDER\n"
                               "PR_DISPLAY_NAME=Marrowby Tessaline\n");
        // The environment is shared by the whole process, so the destructor takes the variable out
        // again.
        setenv("MT_MAPI_MODULE_PATH", MT_PROVIDER_MODULE_DIR, 1);
        m_pAdmin = std::make_unique<mapi::ProfileAdmin>(m_strProfiles, m_strRegistry);
    }
    ~ProviderTest() override { unsetenv("MT_MAPI_MODULE_PATH"); }

    mapi::ProfileAdmin& Admin() { return *m_pAdmin; }
    // What opening the test database needs: the server's password, or none.
    const char* Password() const { return m_pPostgres ? m_strPassword.c_str() : nullptr; }

    // Runs statements on the test database behind the provider's back.
    void ExecuteSql(const std::string& sql) {
        if (m_pPostgres) {
            testsupport::ExecutePostgres(m_pPostgres->Name(), sql);
            return;
        }
        // A connection of its own, closed again at once. Outside a transaction each statement is
        // committed as it finishes, so the provider can see the change on its next read.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(m_strSqlitePath.c_str(), &db), SQLITE_OK);
        char* error = nullptr;
        int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
        EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
    }

    // Writes the fixture's mapping profile, changed by `edit`, and returns
    // its path.
    std::string WriteMappingProfile(const std::string& name,
                                    const std::function<void(CDataManager&)>& edit = {}) {
        // The edit runs last, so it can take away what the fixture put in as well as add to it.
        // Writing the same name again replaces the file.
        CDataManager model;
        FillPeopleProfile(model, "abdb");
        if (edit) {
            edit(model);
        }
        std::string path = m_environment.File(name);
        WriteProfileFile(model, path);
        return path;
    }

    // A MAPI profile with the service, configured without user interface.
    // Returns the configuration's result (the silent check's).
    HRESULT MakeMapiProfile(const std::string& profile, const std::string& configFile,
                            const std::string& alias = "", MAPIUID* pService = nullptr) {
        EXPECT_EQ(Admin().CreateProfile(profile), S_OK) << mapi::ProfileAdmin::LastError();
        MAPIUID service{};
        EXPECT_EQ(Admin().CreateMsgService(profile, "MTAB", 0, 0, &service), S_OK)
            << mapi::ProfileAdmin::LastError();
        if (pService) {
            *pService = service;
        }
        // The values borrow the strings of the arguments, which is enough because they are used
        // only during the call below.
        std::vector<SPropValue> values(3);
        values[0].ulPropTag = PR_CONFIG_FILE;
        values[0].Value.lpszA = const_cast<char*>(configFile.c_str());
        values[1].ulPropTag = PR_DATABASE_ALIAS;
        values[1].Value.lpszA = const_cast<char*>(alias.c_str());
        values[2].ulPropTag = PR_DB_PASSWORD;
        values[2].Value.lpszA = const_cast<char*>(Password() ? Password() : "");
        // Handed back unchecked, so a test can expect a configuration to fail; only the steps
        // before it must succeed.
        return Admin().ConfigureMsgService(profile, service, 0, 0, 3, values.data());
    }

    // The provider's section of the profile's only service.
    MAPIUID ProviderSection(const std::string& profile) {
        std::vector<mapi::ProviderInfo> providers;
        EXPECT_EQ(Admin().ListProviders(profile, &providers), S_OK);
        EXPECT_EQ(providers.size(), 1u);
        // The zero UID avoids reading an empty list after the count check has already recorded the
        // failure.
        return providers.empty() ? MAPIUID{} : providers[0].uid;
    }

    // A test may expect the logon to fail, so the session returned has to be checked before it is
    // used.
    ComPtr<mapi::CMAPISession> Logon(const std::string& profile, HRESULT expected = S_OK) {
        ComPtr<mapi::CMAPISession> session;
        EXPECT_EQ(MTLogonProfile(m_strProfiles, 0, profile, 0, session.put()), expected);
        return session;
    }

    // The provider's logon in the session.
    static ComPtr<IABLogon> ProviderLogon(mapi::CMAPISession* session) {
        std::vector<LPABLOGON> logons;
        EXPECT_EQ(session->GetABLogons(&logons), S_OK);
        EXPECT_EQ(logons.size(), 1u);
        // Each logon in the list comes with a reference. The first is handed to the smart pointer
        // and the others are released, so nothing leaks even if the count is wrong.
        ComPtr<IABLogon> logon(logons.empty() ? nullptr : logons[0]);
        for (size_t i = 1; i < logons.size(); ++i) {
            logons[i]->Release();
        }
        return logon;
    }

    // A session on a fresh profile over the fixture's mapping profile, and
    // its provider logon.
    void LogonFixture(const std::function<void(CDataManager&)>& edit = {}) {
        // The order is fixed: configured profile, session, the provider's logon, and last the UID
        // from which entry identifiers are packed. The profile name is always the same, so a test
        // that logs on several times makes its own profiles, as LookupTest does.
        ASSERT_EQ(MakeMapiProfile("p", WriteMappingProfile("people.mtp", edit)), S_OK);
        m_session = Logon("p");
        ASSERT_TRUE(m_session);
        m_logon = ProviderLogon(m_session.get());
        ASSERT_TRUE(m_logon);
        m_strUid = StoredUid("p");
    }

    // The 16-byte provider UID stored in the provider's section.
    std::string StoredUid(const std::string& profile) {
        ComPtr<IProfSect> section;
        EXPECT_EQ(Admin().OpenProfileSection(profile, ProviderSection(profile), 0, section.put()),
                  S_OK);
        LPSPropValue value = nullptr;
        // An empty string stands for no UID. Identifiers packed from it would be 16 bytes short.
        if (FAILED(HrGetOneProp(section.get(), PR_AB_PROVIDER_ID, &value))) {
            return {};
        }
        // The bytes are copied before the value is freed, and only if the value is really binary.
        std::string bytes = PROP_TYPE(value->ulPropTag) == PT_BINARY ? BinaryOf(*value) : "";
        MAPIFreeBuffer(value);
        return bytes;
    }

    template <class T>
    ComPtr<T> Open(std::string id, ULONG* pType = nullptr, HRESULT expected = S_OK) {
        // An empty identifier is passed as null with length 0 and opens the top-level container.
        // No interface is named, so the object comes with the default one for its type.
        ULONG type = 0;
        ComPtr<IUnknown> unknown;
        EXPECT_EQ(
            m_logon->OpenEntry(static_cast<ULONG>(id.size()), id.empty() ? nullptr : AsEntryId(id),
                               nullptr, 0, &type, unknown.put()),
            expected);
        if (pType) {
            *pType = type;
        }
        // The cast does not ask the object, so T must suit the type in the identifier: IMailUser
        // for a mail user, IABContainer for containers and lists. The reference moves to the
        // result.
        return ComPtr<T>(reinterpret_cast<T*>(unknown.release()));
    }
    ComPtr<IABContainer> OpenContainer(ULONG item, ULONG type = MAPI_ABCONT) {
        return Open<IABContainer>(PackEntryId(m_strUid, item, 0, 0, type, 0));
    }
    ComPtr<IMAPITable> Contents(IABContainer* container) {
        ComPtr<IMAPITable> table;
        EXPECT_EQ(container->GetContentsTable(0, table.put()), S_OK);
        return table;
    }
    // Names come in the table's own order. A container or table that could not be opened gives an
    // empty list, after the failure has been recorded.
    std::vector<std::string> ContentsNames(ULONG item, ULONG type = MAPI_ABCONT) {
        ComPtr<IABContainer> container = OpenContainer(item, type);
        if (!container) {
            return {};
        }
        ComPtr<IMAPITable> table = Contents(container.get());
        if (!table) {
            return {};
        }
        RowSetPtr rows = AllRows(table.get());
        return rows ? Column(*rows, PR_DISPLAY_NAME) : std::vector<std::string>{};
    }

    // The order of the members matters. The environment comes first because the renderer's output
    // file lies in it. Destruction runs backwards, so the logon goes before the session, and both
    // go before the renderer, the database and the environment.
    testsupport::EngineEnvironment m_environment;
    std::unique_ptr<testsupport::PostgresDatabase> m_pPostgres;
    std::string m_strPassword;
    std::string m_strSqlitePath;
    ScriptedRenderer m_renderer;
    std::string m_strProfiles, m_strRegistry;
    std::unique_ptr<mapi::ProfileAdmin> m_pAdmin;
    ComPtr<mapi::CMAPISession> m_session;
    ComPtr<IABLogon> m_logon;
    std::string m_strUid;
};

inline std::string DriverTestName(const ::testing::TestParamInfo<Driver>& info) {
    return testsupport::DriverName(info.param);
}

// Each test of the suite runs once per driver and carries the driver's name as its suffix. Driver
// is not qualified, so the macro has to be used where that name is visible, as it is inside
// providertest.
#define PROVIDER_DRIVERS(Suite)                                                     \
    INSTANTIATE_TEST_SUITE_P(Drivers, Suite,                                        \
                             ::testing::Values(Driver::kSqlite, Driver::kPostgres), \
                             ::providertest::DriverTestName)

}  // namespace providertest
