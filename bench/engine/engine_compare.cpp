// Compares reading a large result through CBdeSQLQuery + GetFieldValue with
// the raw driver APIs, in one run: wall time and peak memory of each, each
// measured in a child process of its own so that peaks do not mix.
//
//   engine_compare sqlite FILE ROWS          builds FILE (4 text columns) if
//                                            needed and compares against SQLite
//   engine_compare sqlite-one READER FILE ROWS
//                                            runs one reader (raw, raw-copying or
//                                            library) once, in this process, for
//                                            an instruction count under callgrind
//   engine_compare postgres PASSWORD-FILE    compares against libpq on table
//                                            "big" of alias "bench"
//
// Every SQLite reader runs the same SELECT over the same rows, opens the file
// the way the engine does (read-only, no SQLite mutexes: a connection is used
// by one thread at a time) and reads every column's text and its length.
// MT_ENGINE_CONFIG names the aliases; for sqlite the program writes one.
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "mtdb32/mtdb32.h"

namespace {

constexpr const char* kSelect = "SELECT a, b, c, d FROM big";

struct Measure {
    std::string m_strName;
    double m_dSeconds = 0;
    double m_dCpuSeconds = 0;  // user and system time of the reader's process
    long m_nPeakKiB = 0;
    long long m_nRows = 0;
    long long m_nBytes = 0;
    bool m_bOk = false;
};

// Runs `work` in a child; the child writes rows and bytes read to a pipe.
Measure RunChild(const std::string& name, const std::function<bool(long long*, long long*)>& work) {
    Measure measure;
    measure.m_strName = name;
    int fds[2];
    if (pipe(fds) != 0) {
        return measure;
    }
    auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        long long counts[2] = {0, 0};
        bool ok = work(&counts[0], &counts[1]);
        if (write(fds[1], counts, sizeof counts) != sizeof counts) {
            _exit(3);
        }
        _exit(ok ? 0 : 1);
    }
    close(fds[1]);
    long long counts[2] = {0, 0};
    ssize_t got = read(fds[0], counts, sizeof counts);
    close(fds[0]);
    int status = 0;
    struct rusage usage {};
    wait4(child, &status, 0, &usage);
    measure.m_dSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    measure.m_nPeakKiB = usage.ru_maxrss;
    measure.m_dCpuSeconds =
        static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    measure.m_nRows = counts[0];
    measure.m_nBytes = counts[1];
    measure.m_bOk = got == sizeof counts && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return measure;
}

// The library's read loop: every value of every row through GetFieldValue.
bool ReadThroughLibrary(const char* alias, const char* password, long long* rows,
                        long long* bytes) {
    CBdeDatabase database;
    unsigned short result =
        database.Open(alias, nullptr, dbiREADONLY, dbiOPENSHARED, password, 0, nullptr, nullptr);
    if (result != 0) {
        std::fprintf(stderr, "open: %s\n", database.GetErrorString(result));
        return false;
    }
    CBdeSQLQuery query(&database);
    result = query.Open(kSelect);
    if (result != 0) {
        std::fprintf(stderr, "query: %s\n", database.GetErrorString(result));
        return false;
    }
    CBdeFieldValue value;
    while (query.GetNextRecord(dbiNOLOCK) == 0) {
        ++*rows;
        for (int column = 0; column < 4; ++column) {
            result = query.GetFieldValue(column, &value);
            if (result != 0) {
                std::fprintf(stderr, "value: %s\n", database.GetErrorString(result));
                return false;
            }
            *bytes += static_cast<long long>(std::strlen(value.m_pData));
        }
    }
    return true;
}

// Kept out of line so that callgrind can count each reader alone
// (--toggle-collect=*ReadSqlite*).
__attribute__((noinline)) bool ReadSqliteLibrary(long long* rows, long long* bytes) {
    return ReadThroughLibrary("bench", nullptr, rows, bytes);
}

// Opens `file` as the engine does and prepares kSelect.
bool OpenSqlite(const std::string& file, sqlite3** db, sqlite3_stmt** stmt) {
    if (sqlite3_open_v2(file.c_str(), db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(*db));
        return false;
    }
    if (sqlite3_prepare_v2(*db, kSelect, -1, stmt, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(*db));
        return false;
    }
    return true;
}

// The raw loop: each column's text and its length, nothing kept.
__attribute__((noinline)) bool ReadSqliteRaw(const std::string& file, long long* rows,
                                             long long* bytes) {
    sqlite3* db = nullptr;
    sqlite3_stmt* stmt = nullptr;
    bool ok = OpenSqlite(file, &db, &stmt);
    int rc = SQLITE_DONE;
    while (ok && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        ++*rows;
        for (int column = 0; column < 4; ++column) {
            const unsigned char* text = sqlite3_column_text(stmt, column);
            *bytes +=
                text ? static_cast<long long>(std::strlen(reinterpret_cast<const char*>(text))) : 0;
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return ok && rc == SQLITE_DONE;
}

// The raw loop with the copy that GetFieldValue's contract implies: every
// value into a buffer of its own, freed before the next.
__attribute__((noinline)) bool ReadSqliteRawCopying(const std::string& file, long long* rows,
                                                    long long* bytes) {
    sqlite3* db = nullptr;
    sqlite3_stmt* stmt = nullptr;
    bool ok = OpenSqlite(file, &db, &stmt);
    int rc = SQLITE_DONE;
    while (ok && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        ++*rows;
        for (int column = 0; column < 4; ++column) {
            const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
            std::size_t size = text ? std::strlen(text) : 0;
            char* copy = static_cast<char*>(std::malloc(size + 1));
            if (size > 0) {
                std::memcpy(copy, text, size);
            }
            copy[size] = '\0';
            *bytes += static_cast<long long>(std::strlen(copy));
            std::free(copy);
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return ok && rc == SQLITE_DONE;
}

std::string Conninfo(const std::string& password) {
    // The same keywords the alias names, read back from the engine's list.
    CBdeDbListTable aliases;
    std::string conninfo;
    if (aliases.Open() == 0) {
        while (aliases.GetNextRecord() == 0) {
            if (std::strcmp(aliases.GetName(), "bench") == 0) {
                conninfo = aliases.m_DbDesc.szPhyName;
            }
        }
    }
    return conninfo + " password=" + password;
}

bool ReadPostgresWhole(const std::string& conninfo, long long* rows, long long* bytes) {
    PGconn* conn = PQconnectdb(conninfo.c_str());
    if (PQstatus(conn) != CONNECTION_OK) {
        std::fprintf(stderr, "libpq: %s", PQerrorMessage(conn));
        return false;
    }
    PGresult* result = PQexec(conn, kSelect);
    if (PQresultStatus(result) != PGRES_TUPLES_OK) {
        return false;
    }
    int count = PQntuples(result);
    for (int row = 0; row < count; ++row) {
        ++*rows;
        for (int column = 0; column < 4; ++column) {
            *bytes += PQgetlength(result, row, column);
        }
    }
    PQclear(result);
    PQfinish(conn);
    return true;
}

bool ReadPostgresSingleRow(const std::string& conninfo, long long* rows, long long* bytes) {
    PGconn* conn = PQconnectdb(conninfo.c_str());
    if (PQstatus(conn) != CONNECTION_OK || !PQsendQuery(conn, kSelect) ||
        !PQsetSingleRowMode(conn)) {
        return false;
    }
    while (PGresult* result = PQgetResult(conn)) {
        if (PQresultStatus(result) == PGRES_SINGLE_TUPLE) {
            ++*rows;
            for (int column = 0; column < 4; ++column) {
                *bytes += PQgetlength(result, 0, column);
            }
        }
        PQclear(result);
    }
    PQfinish(conn);
    return true;
}

void Print(const std::vector<Measure>& measures) {
    std::printf("%-34s %10s %10s %12s %10s %14s\n", "read", "seconds", "cpu s", "peak KiB", "rows",
                "text bytes");
    for (const Measure& m : measures) {
        std::printf("%-34s %10.3f %10.3f %12ld %10lld %14lld%s\n", m.m_strName.c_str(),
                    m.m_dSeconds, m.m_dCpuSeconds, m.m_nPeakKiB, m.m_nRows, m.m_nBytes,
                    m.m_bOk ? "" : "  FAILED");
    }
}

// The shortest time of the reader `name`.
double Best(const std::vector<Measure>& measures, const std::string& name) {
    double seconds = 1e9;
    for (const Measure& m : measures) {
        if (m.m_strName == name) {
            seconds = std::min(seconds, m.m_dSeconds);
        }
    }
    return seconds;
}

// The largest peak memory of the reader `name`.
long Peak(const std::vector<Measure>& measures, const std::string& name) {
    long peak = 0;
    for (const Measure& m : measures) {
        if (m.m_strName == name) {
            peak = std::max(peak, m.m_nPeakKiB);
        }
    }
    return peak;
}

// One line per goal that says plainly whether it was met.
void Judge(const char* what, double ratio, double goal) {
    std::printf("%s: %.2f, goal at most %.2f: %s\n", what, ratio, goal,
                ratio <= goal ? "goal met" : "GOAL MISSED");
}

// Builds the SQLite file when it is missing and writes the alias "bench"
// naming it into FILE.ini, which MT_ENGINE_CONFIG then names.
bool PrepareSqlite(const std::string& file, long rows) {
    std::ifstream exists(file);
    if (!exists) {
        std::fprintf(stderr, "building %s with %ld rows...\n", file.c_str(), rows);
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        std::string sql =
            "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;"
            "CREATE TABLE big (a TEXT, b TEXT, c TEXT, d TEXT);"
            "INSERT INTO big WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE "
            "x < " +
            std::to_string(rows) +
            ") SELECT 'surname ' || x, 'given ' || (x * 7 % 1000), 'person' || x || '@example.org',"
            " '+44 20 ' || (7946000 + x % 100000) FROM n;";
        char* error = nullptr;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            std::fprintf(stderr, "engine_compare: %s\n", error);
            sqlite3_free(error);
            sqlite3_close(db);
            std::remove(file.c_str());
            return false;
        }
        sqlite3_close(db);
    }
    std::string config = file + ".ini";
    std::ofstream(config) << "[alias bench]\ndriver = sqlite\npath = " << file << "\n";
    setenv("MT_ENGINE_CONFIG", config.c_str(), 1);
    return true;
}

int CompareSqlite(const std::string& file, long rows) {
    if (!PrepareSqlite(file, rows)) {
        return 1;
    }
    std::vector<Measure> measures;
    // Alternate the readers so that none profits alone from a warm cache;
    // the best of several rounds is the figure least disturbed by other load.
    const char* kRaw = "raw SQLite C API";
    const char* kRawCopy = "raw SQLite C API, copying values";
    const char* kLibrary = "CBdeSQLQuery + GetFieldValue";
    constexpr int kRounds = 5;
    for (int round = 0; round < kRounds; ++round) {
        measures.push_back(
            RunChild(kRaw, [&](long long* r, long long* b) { return ReadSqliteRaw(file, r, b); }));
        measures.push_back(RunChild(kRawCopy, [&](long long* r, long long* b) {
            return ReadSqliteRawCopying(file, r, b);
        }));
        measures.push_back(RunChild(
            kLibrary, [&](long long* r, long long* b) { return ReadSqliteLibrary(r, b); }));
    }
    Print(measures);
    bool ok = true;
    for (const Measure& m : measures) {
        ok = ok && m.m_bOk && m.m_nRows == rows && m.m_nBytes == measures[0].m_nBytes;
    }
    if (!ok) {
        std::printf("\nthe readers did not all read the same %ld rows and bytes\n", rows);
        return 1;
    }
    std::printf("\nbest of %d: raw %.3f s, raw copying %.3f s, library %.3f s\n", kRounds,
                Best(measures, kRaw), Best(measures, kRawCopy), Best(measures, kLibrary));
    std::printf("ratio library/raw = %.2f, library/raw copying = %.2f\n",
                Best(measures, kLibrary) / Best(measures, kRaw),
                Best(measures, kLibrary) / Best(measures, kRawCopy));
    Judge("library/raw copying time", Best(measures, kLibrary) / Best(measures, kRawCopy), 1.15);
    return 0;
}

// One reader, once, in this process: what bench/engine/run --callgrind counts.
int RunOneSqlite(const std::string& reader, const std::string& file, long rows) {
    if (!PrepareSqlite(file, rows)) {
        return 1;
    }
    long long count = 0;
    long long bytes = 0;
    bool ok = false;
    if (reader == "raw") {
        ok = ReadSqliteRaw(file, &count, &bytes);
    } else if (reader == "raw-copying") {
        ok = ReadSqliteRawCopying(file, &count, &bytes);
    } else if (reader == "library") {
        ok = ReadSqliteLibrary(&count, &bytes);
    } else {
        std::fprintf(stderr, "engine_compare: no reader '%s'\n", reader.c_str());
        return 2;
    }
    std::printf("%s: %lld rows, %lld text bytes\n", reader.c_str(), count, bytes);
    return ok && count == rows ? 0 : 1;
}

int ComparePostgres(const std::string& passwordFile) {
    std::string password;
    std::ifstream(passwordFile) >> password;
    std::string conninfo = Conninfo(password);
    std::vector<Measure> measures;
    const char* kWhole = "raw libpq, PQexec (whole result)";
    const char* kSingleRow = "raw libpq, single-row mode";
    const char* kLibrary = "CBdeSQLQuery + GetFieldValue";
    constexpr int kRounds = 5;
    for (int round = 0; round < kRounds; ++round) {
        measures.push_back(RunChild(
            kWhole, [&](long long* r, long long* b) { return ReadPostgresWhole(conninfo, r, b); }));
        measures.push_back(RunChild(kSingleRow, [&](long long* r, long long* b) {
            return ReadPostgresSingleRow(conninfo, r, b);
        }));
        measures.push_back(RunChild(kLibrary, [&](long long* r, long long* b) {
            return ReadThroughLibrary("bench", password.c_str(), r, b);
        }));
    }
    Print(measures);
    bool ok = true;
    for (const Measure& m : measures) {
        ok =
            ok && m.m_bOk && m.m_nRows == measures[0].m_nRows && m.m_nBytes == measures[0].m_nBytes;
    }
    if (!ok) {
        std::printf("\nthe readers did not all read the same rows and bytes\n");
        return 1;
    }
    std::printf(
        "\nbest of %d: raw whole %.3f s, raw single-row %.3f s, library %.3f s; "
        "peak KiB: raw whole %ld, raw single-row %ld, library %ld\n",
        kRounds, Best(measures, kWhole), Best(measures, kSingleRow), Best(measures, kLibrary),
        Peak(measures, kWhole), Peak(measures, kSingleRow), Peak(measures, kLibrary));
    Judge("library/raw single-row time", Best(measures, kLibrary) / Best(measures, kSingleRow),
          1.2);
    Judge("library/raw single-row peak memory",
          static_cast<double>(Peak(measures, kLibrary)) / Peak(measures, kSingleRow), 2.0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "sqlite") == 0) {
        return CompareSqlite(argv[2], std::atol(argv[3]));
    }
    if (argc == 5 && std::strcmp(argv[1], "sqlite-one") == 0) {
        return RunOneSqlite(argv[2], argv[3], std::atol(argv[4]));
    }
    if (argc == 3 && std::strcmp(argv[1], "postgres") == 0) {
        return ComparePostgres(argv[2]);
    }
    std::fprintf(stderr,
                 "usage: engine_compare sqlite FILE ROWS | engine_compare sqlite-one "
                 "raw|raw-copying|library FILE ROWS | engine_compare postgres PASSWORD-FILE\n");
    return 2;
}
