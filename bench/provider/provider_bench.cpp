// Times the provider through the MAPI subsystem against a baseline that does
// the same work directly on the database class library and the table
// service, on one container of ROWS people:
//   contents   first GetContentsTable  | the statement through CBdeSQLQuery,
//                                       CreateTable and HrModifyRow of the rows
//   resolve    ResolveNames, rows built | HrQueryAllRows with the same content
//                                       restriction
//   getprops   GetProps (all) of the    | open the statement, step to the row,
//              middle row               | read it
//   logon      MTLogonProfile           | open the database and the root
//                                       statement, read a row
// Each figure is the median of three runs.
//
// Usage: provider_bench sqlite|postgres ROWS [PASSWORD-FILE] [--count REGION]
//   REGION: contents|resolve|getprops|logon . provider|baseline, for
//   valgrind --tool=callgrind --collect-atstart=no
//   sqlite: builds the database itself; postgres: alias "bench" of
//   MT_ENGINE_CONFIG must hold table people (person_id, surname,
//   given_name, email) with ROWS rows.
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>
#include <valgrind/callgrind.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "mapi/comptr.h"
#include "mapi/memory.h"
#include "mapi/profile.h"
#include "mapi/session.h"
#include "mapi/table.h"
#include "mapi/textrenderer.h"
#include "mapi/util.h"
#include "mtadbk32/tags.h"
#include "mtdb32/BdeTable.h"
#include "mtprof32/Archive.h"
#include "mtprof32/DataManager.h"

namespace {

using mapi::ComPtr;
using Clock = std::chrono::steady_clock;

// Times four operations of the provider, each against a baseline that does comparable work
// directly on the database classes or on a table view. Bench::Setup writes one model out as the
// provider's profile and keeps it to generate the baselines' statements, so it has to run before
// any measurement. The measuring methods place StartTimer and StopTimer tightly around the work
// that counts and leave checks of row counts, freeing and logging off outside. One global region
// name switches the same code from timing to callgrind collection. A failed check ends the process
// through Die, so a figure that gets printed comes from calls whose checks passed.
[[noreturn]] void Die(const std::string& message) {
    std::fprintf(stderr, "provider_bench: %s\n", message.c_str());
    std::exit(1);
}
// The message is built before the call even when ok is true, so a Check between the timers adds
// the cost of a short string to the figure.
void Check(bool ok, const std::string& what) {
    if (!ok) {
        Die(what);
    }
}

// Under callgrind (--count REGION) only that region's instructions are
// collected, and each figure is run once.
std::string g_strCounted;

// The middle of three sorted times keeps one outlier from moving the figure: 5, 3 and 9 sort to 3,
// 5, 9 and give 5. With a region named, one run is enough and keeps the collected instructions
// those of a single pass; the regions not named still run once each.
double Median3(const std::function<double()>& run) {
    if (!g_strCounted.empty()) {
        return run();
    }
    double times[3] = {run(), run(), run()};
    std::sort(times, times + 3);
    return times[1];
}
// The macro flips the collection state instead of setting it, so collection must be off when the
// program starts and each start needs a stop with the same region name. The clock is read last,
// which keeps the comparison and the toggle out of the time.
Clock::time_point StartTimer(const char* region) {
    if (g_strCounted == region) {
        CALLGRIND_TOGGLE_COLLECT;
    }
    return Clock::now();
}
// The clock is read first, for the same reason: the toggle and the comparison come after the
// measured span.
double StopTimer(const char* region, Clock::time_point start) {
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (g_strCounted == region) {
        CALLGRIND_TOGGLE_COLLECT;
    }
    return seconds;
}

void MakeSqliteDatabase(const std::string& path, int rows) {
    sqlite3* db = nullptr;
    Check(sqlite3_open(path.c_str(), &db) == SQLITE_OK, "cannot create " + path);
    std::string sql =
        "CREATE TABLE people (person_id INTEGER PRIMARY KEY, surname TEXT, given_name TEXT,"
        " email TEXT);"
        "WITH RECURSIVE x(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM x WHERE n < " +
        std::to_string(rows) +
        ") INSERT INTO people SELECT n, 'Name' || n, 'Given' || (n * 7 % 1000),"
        " 'person' || n || '@example.org' FROM x;";
    Check(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK,
          sqlite3_errmsg(db));
    sqlite3_close(db);
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// strDir and strPassword must be filled in before Setup, which writes files below the one and puts
// the other into the service's configuration. nRows is the row count that both contents
// measurements check their result against.
struct Bench {
    std::string strDir, strProfiles, strPassword;
    std::unique_ptr<mapi::ProfileAdmin> admin;
    CDataManager model;
    int nRows = 0;

    void Setup(int rows) {
        nRows = rows;
        model.m_strDataSource = "bench";
        // person_id comes last to break ties between people of the same name; without it their
        // order could differ from one run to the next.
        model.m_strOrderBy = "people.surname, people.given_name, people.person_id";
        // The baselines read fields by position and ContentsBaseline takes 0, 1 and 2 as surname,
        // given name and email, so the order of these three calls matters.
        model.AddPropToMap(new CPropExp(137, PR_SURNAME, "people.surname"));
        model.AddPropToMap(new CPropExp(116, PR_GIVEN_NAME, "people.given_name"));
        model.AddPropToMap(new CPropExp(114, PR_EMAIL_ADDRESS, "people.email"));
        model.AddTable("people");
        model.AddContainer(new CContExp(0, kContainerType, "Everyone", ""));
        const std::string profile = strDir + "/bench.mtp";
        std::FILE* file = std::fopen(profile.c_str(), "wb");
        Check(file != nullptr, "cannot write " + profile);
        CArchive archive(file, CArchive::Mode::kStore);
        // The archive works on the open file, so it is closed before fclose, and its result is
        // checked along with that of the store. The service reads this file through
        // PR_CONFIG_FILE.
        Check(model.Serialize(archive) && archive.Close(), "cannot write " + profile);
        std::fclose(file);

        const std::string registry = strDir + "/services.inf";
        WriteFile(
            registry,
            "[Services]\nMTAB=Marrowby Tessaline\n[MTAB]\nProviders=MTAB_AB\n"
            "PR_SERVICE_DLL_NAME=libmtadbk.so\n[MTAB_AB]\nPR_RESOURCE_TYPE=MAPI_AB_PROVIDER\n");
        // The folder is a macro fixed at build time. It goes into the environment before the
        // service is created and before any logon, so that it is in place whenever the module is
        // looked up.
        setenv("MT_MAPI_MODULE_PATH", MT_PROVIDER_MODULE_DIR, 1);
        strProfiles = strDir + "/profiles";
        admin = std::make_unique<mapi::ProfileAdmin>(strProfiles, registry);
        Check(admin->CreateProfile("bench") == S_OK, "CreateProfile");
        MAPIUID service{};
        Check(admin->CreateMsgService("bench", "MTAB", 0, 0, &service) == S_OK,
              "CreateMsgService: " + mapi::ProfileAdmin::LastError());
        SPropValue values[2] = {};
        // Both values point straight into profile and strPassword, which stay alive through the
        // call; the casts are there because the MAPI string member is not const.
        values[0].ulPropTag = mtadbk::PR_CONFIG_FILE;
        values[0].Value.lpszA = const_cast<char*>(profile.c_str());
        values[1].ulPropTag = mtadbk::PR_DB_PASSWORD;
        values[1].Value.lpszA = strPassword.data();
        Check(admin->ConfigureMsgService("bench", service, 0, 0, 2, values) == S_OK,
              "the configuration check failed");
    }

    // Each call makes a new session that the caller has to log off itself. Logon1 times this whole
    // method, so work added here changes the logon figure.
    ComPtr<mapi::CMAPISession> Logon() {
        ComPtr<mapi::CMAPISession> session;
        Check(MTLogonProfile(strProfiles, 0, "bench", 0, session.put()) == S_OK, "logon");
        return session;
    }
    // Setup puts a single service into the profile, so exactly one address book logon is expected
    // and index 0 can be taken without a search.
    static ComPtr<IABLogon> ProviderLogon(mapi::CMAPISession* session) {
        std::vector<LPABLOGON> logons;
        session->GetABLogons(&logons);
        Check(logons.size() == 1, "one provider logon");
        return ComPtr<IABLogon>(logons[0]);
    }
    // Walks from the top level, opened with an empty entry id, through its hierarchy table to the
    // first row, and opens that row's entry as the root container. It also hands back the
    // provider's uid, from which GetProps builds an entry id of its own.
    static ComPtr<IABContainer> Root(IABLogon* logon, std::string* pUid) {
        ULONG type = 0;
        ComPtr<IUnknown> top;
        Check(logon->OpenEntry(0, nullptr, nullptr, 0, &type, top.put()) == S_OK, "top level");
        ComPtr<IMAPITable> hierarchy;
        Check(reinterpret_cast<IABContainer*>(top.get())->GetHierarchyTable(0, hierarchy.put()) ==
                  S_OK,
              "hierarchy");
        LPSRowSet rows = nullptr;
        HrQueryAllRows(hierarchy.get(), nullptr, nullptr, nullptr, 0, &rows);
        LPSPropValue id = PpropFindProp(rows->aRow[0].lpProps, rows->aRow[0].cValues, PR_ENTRYID);
        // A MAPI entry id starts with 4 flag bytes, followed by the 16-byte uid of the provider.
        pUid->assign(reinterpret_cast<char*>(id->Value.bin.lpb) + 4, 16);
        ComPtr<IUnknown> root;
        Check(logon->OpenEntry(id->Value.bin.cb, reinterpret_cast<LPENTRYID>(id->Value.bin.lpb),
                               nullptr, 0, &type, root.put()) == S_OK,
              "root");
        // id points into these rows, so they can be freed only after OpenEntry has used it.
        FreeProws(rows);
        return ComPtr<IABContainer>(reinterpret_cast<IABContainer*>(root.release()));
    }

    // ---- the provider ----

    double Contents() {
        // Logging on afresh in each run makes every figure that of the session's first contents
        // table, not of one an earlier run had already asked for.
        ComPtr<mapi::CMAPISession> session = Logon();
        ComPtr<IABLogon> logon = ProviderLogon(session.get());
        std::string uid;
        ComPtr<IABContainer> root = Root(logon.get(), &uid);
        ComPtr<IMAPITable> table;
        auto start = StartTimer("contents.provider");
        Check(root->GetContentsTable(0, table.put()) == S_OK, "GetContentsTable");
        double seconds = StopTimer("contents.provider", start);
        ULONG count = 0;
        table->GetRowCount(0, &count);
        Check(count == static_cast<ULONG>(nRows), "contents rows");
        // The objects are released from the innermost outwards, and all of them before the session
        // that produced them logs off. The other provider methods keep the same order.
        table.reset();
        root.reset();
        logon.reset();
        session->Logoff(0, 0, 0);
        return seconds;
    }

    // The restriction returned holds a pointer to pattern, which in turn points at key, so the
    // caller must keep both alive until the query has run.
    static SRestriction ContentRestriction(SPropValue* pattern, const char* key) {
        pattern->ulPropTag = PR_DISPLAY_NAME;
        pattern->Value.lpszA = const_cast<char*>(key);
        SRestriction restriction{};
        restriction.rt = RES_CONTENT;
        restriction.res.resContent.ulFuzzyLevel = FL_SUBSTRING | FL_IGNORECASE;
        restriction.res.resContent.ulPropTag = PR_DISPLAY_NAME;
        restriction.res.resContent.lpProp = pattern;
        return restriction;
    }

    std::pair<double, double> Resolve() {
        ComPtr<mapi::CMAPISession> session = Logon();
        ComPtr<IABLogon> logon = ProviderLogon(session.get());
        std::string uid;
        ComPtr<IABContainer> root = Root(logon.get(), &uid);
        ComPtr<IMAPITable> table;
        // Opened ahead of both measurements because the baseline queries this table; creating it
        // inside the baseline's timer would count the view as part of the query.
        Check(root->GetContentsTable(0, table.put()) == S_OK, "GetContentsTable");
        const std::string middle = std::to_string(nRows / 2);
        // Builds the full name of the middle person by the formula of the generated data: with
        // 2,468 rows the middle is 1234, and 1234 * 7 = 8638, modulo 1000, gives "Name1234
        // Given638". A database not built here needs the same naming, and ROWS must be at least 2,
        // since ids start at 1.
        const std::string typed = "Name" + middle + " Given" + std::to_string(nRows / 2 * 7 % 1000);
        // The first resolution also makes the view the container keeps for
        // it; the figure is the resolution itself, as the baseline's query
        // runs on a view that exists.
        auto resolveOnce = [&](bool timed) {
            // ResolveNames writes its result back into the list and the flags, so every run needs
            // a new list holding just the typed name and a flag set to unresolved again.
            LPADRLIST list = nullptr;
            MAPIAllocateBuffer(CbNewADRLIST(1), reinterpret_cast<LPVOID*>(&list));
            list->cEntries = 1;
            SPropValue name{};
            name.ulPropTag = PR_DISPLAY_NAME;
            name.Value.lpszA = const_cast<char*>(typed.c_str());
            // The properties need an allocation of their own, because FreePadrlist frees each
            // entry's array separately from the list.
            ScDupPropset(1, &name, MAPIAllocateBuffer, &list->aEntries[0].rgPropVals);
            list->aEntries[0].cValues = 1;
            FlagList flags{1, {MAPI_UNRESOLVED}};
            // The first resolution has a region name of its own, so collecting "resolve.provider"
            // leaves out the making of the view.
            auto start = StartTimer(timed ? "resolve.provider" : "resolve.first");
            Check(root->ResolveNames(nullptr, 0, list, &flags) == S_OK, "ResolveNames");
            double seconds = StopTimer(timed ? "resolve.provider" : "resolve.first", start);
            Check(flags.ulFlag[0] == MAPI_RESOLVED, "resolved");
            FreePadrlist(list);
            return seconds;
        };
        const double first = resolveOnce(false);
        double provider = Median3([&] { return resolveOnce(true); });
        // Upper case makes the query depend on FL_IGNORECASE. In the generated data the key fits
        // one person only: with 10,000 rows "NAME5000" could otherwise match just ids from 50000
        // up, which do not exist.
        const std::string key = "NAME" + middle;
        double baseline = Median3([&] {
            SPropValue pattern{};
            SRestriction restriction = ContentRestriction(&pattern, key.c_str());
            LPSRowSet rows = nullptr;
            auto start = StartTimer("resolve.baseline");
            Check(HrQueryAllRows(table.get(), nullptr, &restriction, nullptr, 0, &rows) == S_OK,
                  "HrQueryAllRows");
            double seconds = StopTimer("resolve.baseline", start);
            FreeProws(rows);
            return seconds;
        });
        table.reset();
        root.reset();
        logon.reset();
        session->Logoff(0, 0, 0);
        std::printf("%-10s provider %9.3f ms  (the first resolution, which makes its view)\n",
                    "resolve1", first * 1e3);
        return {provider, baseline};
    }

    std::pair<double, double> GetProps() {
        ComPtr<mapi::CMAPISession> session = Logon();
        ComPtr<IABLogon> logon = ProviderLogon(session.get());
        std::string uid;
        ComPtr<IABContainer> root = Root(logon.get(), &uid);
        const ULONG item = static_cast<ULONG>(nRows / 2);
        std::string id(4, '\0');
        id += uid;
        // Appends six 32-bit numbers, low byte first, to the 4 zero bytes and the uid: 4 + 16 + 24
        // = 44, the length given to OpenEntry. The item number lands at offset 24, where
        // ContentsBaseline puts its row number too. Item 5000 is 0x1388 and is stored as 88 13 00
        // 00.
        for (ULONG value : {0u, item, 0u, 0u, static_cast<ULONG>(MAPI_MAILUSER), 0u}) {
            for (int i = 0; i < 4; ++i) {
                id += static_cast<char>((value >> (8 * i)) & 0xFF);
            }
        }
        ULONG type = 0;
        ComPtr<IUnknown> user;
        Check(logon->OpenEntry(44, reinterpret_cast<LPENTRYID>(id.data()), nullptr, 0, &type,
                               user.put()) == S_OK,
              "mail user");
        // The mail user is opened once, outside the timer, and the three runs ask the same object.
        // The values are freed after the clock has stopped.
        double provider = Median3([&] {
            ULONG count = 0;
            LPSPropValue values = nullptr;
            auto start = StartTimer("getprops.provider");
            Check(reinterpret_cast<IMailUser*>(user.get())->GetProps(nullptr, 0, &count, &values) ==
                      S_OK,
                  "GetProps");
            double seconds = StopTimer("getprops.provider", start);
            MAPIFreeBuffer(values);
            return seconds;
        });
        double baseline = Median3([&] {
            CBdeDatabase database;
            // Each run gets a new database object, opened before the timer starts; opening the
            // statement, by contrast, is part of the measured work.
            OpenDatabase(&database);
            CBdeSQLQuery query(&database);
            const std::string sql = model.GenerateSQLStatement(0);
            auto start = StartTimer("getprops.baseline");
            Check(query.Open(sql.c_str()) == 0, "statement");
            // item counts from 0 and the record number from 1: with 10,000 rows, item 5000 is
            // record 5001.
            Check(query.GetAbsoluteRecord(static_cast<int>(item) + 1, dbiNOLOCK) == 0, "row");
            for (int column = 0; column < 3; ++column) {
                CBdeFieldValue value;
                Check(query.GetFieldValue(column, &value) == 0, "value");
            }
            double seconds = StopTimer("getprops.baseline", start);
            (void)query.Close(0);  // measured already
            return seconds;
        });
        user.reset();
        root.reset();
        logon.reset();
        session->Logoff(0, 0, 0);
        return {provider, baseline};
    }

    // The figure covers the logon alone; logging off comes after the timer has stopped.
    double Logon1() {
        auto start = StartTimer("logon.provider");
        ComPtr<mapi::CMAPISession> session = Logon();
        double seconds = StopTimer("logon.provider", start);
        session->Logoff(0, 0, 0);
        return seconds;
    }

    // ---- the baselines ----

    void OpenDatabase(CBdeDatabase* pDatabase) const {
        Check(pDatabase->Open("bench", nullptr, dbiREADONLY, dbiOPENSHARED, strPassword.c_str(), 0,
                              nullptr, nullptr) == 0,
              "cannot open alias bench");
    }

    // Opens the database and generates the statement before the timer starts, as the provider run
    // has logged on by then. Measured are the statement, the reading of every row, the filling of
    // the table and the making of a view.
    double ContentsBaseline() {
        CBdeDatabase database;
        OpenDatabase(&database);
        CBdeSQLQuery query(&database);
        const std::string sql = model.GenerateSQLStatement(0);
        static const SizedSPropTagArray<9> kColumns = {
            9,
            {PR_INSTANCE_KEY, PR_ENTRYID, PR_RECORD_KEY, PR_SEARCH_KEY, PR_OBJECT_TYPE,
             PR_DISPLAY_TYPE, PR_DISPLAY_NAME, PR_ADDRTYPE, PR_EMAIL_ADDRESS}};
        auto start = StartTimer("contents.baseline");
        Check(query.Open(sql.c_str()) == 0, "statement");
        ComPtr<IMAPITableData> data;
        Check(CreateTable(&IID_IMAPITableData, MAPIAllocateBuffer, MAPIAllocateMore, MAPIFreeBuffer,
                          nullptr, TBLTYPE_DYNAMIC, PR_INSTANCE_KEY, kColumns.get(),
                          data.put()) == S_OK,
              "CreateTable");
        // One buffer serves all rows. It stays zero except for the row number at offset 24, which
        // is enough to make each entry id different while keeping the provider's length of 44
        // bytes.
        BYTE entryId[44] = {};
        ULONG row = 0;
        // Any nonzero code ends the loop, so a read error looks like the end of the data here; the
        // row count checked after the timer is what tells them apart.
        while (query.GetNextRecord(dbiNOLOCK) == 0) {
            CBdeFieldValue surname, given, email;
            Check(query.GetFieldValue(0, &surname) == 0 && query.GetFieldValue(1, &given) == 0 &&
                      query.GetFieldValue(2, &email) == 0,
                  "value");
            // The properties below only point at name, email, row and entryId, so these must keep
            // their contents until HrModifyRow has returned.
            std::string name = std::string(surname.m_pData) + " " + given.m_pData;
            std::memcpy(entryId + 24, &row, 4);
            SPropValue values[9] = {};
            values[0].ulPropTag = PR_INSTANCE_KEY;
            // The table is indexed by this property, and a row with a known key would replace the
            // earlier one. The running number is unique, so each call adds a row.
            values[0].Value.bin = {4, reinterpret_cast<LPBYTE>(&row)};
            values[1].ulPropTag = PR_ENTRYID;
            values[1].Value.bin = {44, entryId};
            values[2].ulPropTag = PR_RECORD_KEY;
            // The record key is the tail of the entry id, bytes 24 to 43, and so starts with the
            // row number.
            values[2].Value.bin = {20, entryId + 24};
            values[3].ulPropTag = PR_SEARCH_KEY;
            values[3].Value.bin = {44, entryId};
            values[4].ulPropTag = PR_OBJECT_TYPE;
            values[4].Value.l = MAPI_MAILUSER;
            values[5].ulPropTag = PR_DISPLAY_TYPE;
            values[5].Value.l = DT_MAILUSER;
            values[6].ulPropTag = PR_DISPLAY_NAME;
            values[6].Value.lpszA = name.data();
            values[7].ulPropTag = PR_ADDRTYPE;
            values[7].Value.lpszA = const_cast<char*>("SMTP");
            values[8].ulPropTag = PR_EMAIL_ADDRESS;
            values[8].Value.lpszA = email.m_pData;
            SRow srow{0, 9, values};
            data->HrModifyRow(&srow);
            // Raised only after HrModifyRow, because the instance key points at this very
            // variable.
            ++row;
        }
        ComPtr<IMAPITable> view;
        data->HrGetView(nullptr, nullptr, 0, view.put());
        double seconds = StopTimer("contents.baseline", start);
        Check(row == static_cast<ULONG>(nRows), "baseline rows");
        return seconds;
    }

    // The timer starts before the database is opened, unlike in the other baselines, because
    // opening it is what a logon is compared with. Generating the statement is counted as well.
    double LogonBaseline() {
        auto start = StartTimer("logon.baseline");
        CBdeDatabase database;
        OpenDatabase(&database);
        CBdeSQLQuery query(&database);
        const std::string sql = model.GenerateSQLStatement(0);
        Check(query.Open(sql.c_str()) == 0, "statement");
        Check(query.GetNextRecord(dbiNOLOCK) == 0, "row");
        CBdeFieldValue value;
        Check(query.GetFieldValue(0, &value) == 0, "value");
        (void)query.Close(0);  // closing belongs to the measured logoff, not to its result
        (void)database.Close();
        return StopTimer("logon.baseline", start);
    }
};

// Takes seconds and prints milliseconds: 0.012 and 0.010 show as 12.000 and 10.000 with a ratio of
// 1.20. The goal is only printed; missing it does not change the exit code.
void Report(const char* name, double provider, double baseline, double goal) {
    std::printf("%-10s provider %9.3f ms  baseline %9.3f ms  ratio %5.2f (goal: at most %.1f)\n",
                name, provider * 1e3, baseline * 1e3, provider / baseline, goal);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        Die("usage: provider_bench sqlite|postgres ROWS [PASSWORD-FILE]");
    }
    const std::string driver = argv[1];
    const int rows = std::atoi(argv[2]);
    Bench bench;
    // An array and not a pointer to a literal, because mkdtemp writes the name it chose over the
    // X's.
    char pattern[] = "/tmp/mtabbench-XXXXXX";
    Check(mkdtemp(pattern) != nullptr, "temporary folder");
    bench.strDir = pattern;
    // The password file and --count may come in either order. Whatever is not --count followed by
    // a value is taken as a password file, of which the first line is used.
    for (int i = 3; i < argc; ++i) {
        if (std::string(argv[i]) == "--count" && i + 1 < argc) {
            g_strCounted = argv[++i];
        } else {
            std::ifstream in(argv[i]);
            std::getline(in, bench.strPassword);
        }
    }
    if (driver == "sqlite") {
        MakeSqliteDatabase(bench.strDir + "/bench.db", rows);
        // The alias has to be called "bench", the name that both the model's data source and
        // OpenDatabase use. The variable is set before Setup and the first open; with postgres it
        // must come from the caller's environment.
        WriteFile(bench.strDir + "/engine.ini",
                  "[alias bench]\ndriver = sqlite\npath = " + bench.strDir + "/bench.db\n");
        setenv("MT_ENGINE_CONFIG", (bench.strDir + "/engine.ini").c_str(), 1);
    }
    mapi::CTextRenderer renderer(-1, -1);
    mapi::SetRenderer(&renderer);
    bench.Setup(rows);

    std::printf("== %s, %d rows\n", driver.c_str(), rows);
    // C++ leaves open which of the two medians is computed first. Either order works, since each
    // run opens and closes its own session or database.
    Report("contents", Median3([&] { return bench.Contents(); }),
           Median3([&] { return bench.ContentsBaseline(); }), 1.5);
    // Resolve and GetProps return both medians together because their runs share one session,
    // which a Median3 out here would open anew each time.
    auto [resolve, query] = bench.Resolve();
    Report("resolve", resolve, query, 1.5);
    auto [props, read] = bench.GetProps();
    Report("getprops", props, read, 2.0);
    Report("logon", Median3([&] { return bench.Logon1(); }),
           Median3([&] { return bench.LogonBaseline(); }), 2.0);
    // The renderer is a local of main, so the pointer to it is withdrawn before it goes out of
    // scope.
    mapi::SetRenderer(nullptr);
    std::filesystem::remove_all(bench.strDir);
    return 0;
}
