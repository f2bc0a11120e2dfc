// Compares reading a large result through CBdeSQLQuery + GetFieldValue with
// the raw driver APIs, in one run: wall time and peak memory of each, each
// measured in a child process of its own so that peaks do not mix.
//
//   engine_compare sqlite FILE ROWS           builds FILE (4 text columns) if
//                                             needed and compares against SQLite
//   engine_compare postgres ALIAS PASSWORD-FILE
//                                             compares against libpq on table
//                                             "big" of alias ALIAS
//
// MT_ENGINE_CONFIG names the aliases; for sqlite the program writes one.
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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
    measure.m_nRows = counts[0];
    measure.m_nBytes = counts[1];
    measure.m_bOk = got == sizeof counts && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return measure;
}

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
            query.GetFieldValue(column, &value);
            *bytes += static_cast<long long>(std::strlen(value.m_pData));
        }
    }
    return true;
}

// The raw loop with the copy that GetFieldValue's contract implies: every
// value into a buffer of its own, freed before the next.
bool ReadSqliteRawCopying(const std::string& file, long long* rows, long long* bytes) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        return false;
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, kSelect, -1, &stmt, nullptr) != SQLITE_OK) {
        return false;
    }
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        ++*rows;
        for (int column = 0; column < 4; ++column) {
            const unsigned char* text = sqlite3_column_text(stmt, column);
            int size = sqlite3_column_bytes(stmt, column);
            char* copy = new char[size + 1];
            std::memcpy(copy, text, size);
            copy[size] = '\0';
            *bytes += static_cast<long long>(std::strlen(copy));
            delete[] copy;
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return true;
}

bool ReadSqliteRaw(const std::string& file, long long* rows, long long* bytes) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        return false;
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, kSelect, -1, &stmt, nullptr) != SQLITE_OK) {
        return false;
    }
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        ++*rows;
        for (int column = 0; column < 4; ++column) {
            const unsigned char* text = sqlite3_column_text(stmt, column);
            *bytes +=
                text ? static_cast<long long>(std::strlen(reinterpret_cast<const char*>(text))) : 0;
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return true;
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
    std::printf("%-34s %10s %12s %10s %14s\n", "read", "seconds", "peak KiB", "rows", "text bytes");
    for (const Measure& m : measures) {
        std::printf("%-34s %10.3f %12ld %10lld %14lld%s\n", m.m_strName.c_str(), m.m_dSeconds,
                    m.m_nPeakKiB, m.m_nRows, m.m_nBytes, m.m_bOk ? "" : "  FAILED");
    }
}

int CompareSqlite(const std::string& file, long rows) {
    std::ifstream exists(file);
    if (!exists) {
        std::printf("building %s with %ld rows...\n", file.c_str(), rows);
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
            return 1;
        }
        sqlite3_close(db);
    }
    std::string config = file + ".ini";
    std::ofstream(config) << "[alias bench]\ndriver = sqlite\npath = " << file << "\n";
    setenv("MT_ENGINE_CONFIG", config.c_str(), 1);

    std::vector<Measure> measures;
    // Alternate the readers so that none profits alone from a warm cache.
    const char* kRaw = "raw SQLite C API";
    const char* kRawCopy = "raw SQLite C API, copying values";
    const char* kLibrary = "CBdeSQLQuery + GetFieldValue";
    for (int round = 0; round < 3; ++round) {
        measures.push_back(
            RunChild(kRaw, [&](long long* r, long long* b) { return ReadSqliteRaw(file, r, b); }));
        measures.push_back(RunChild(kRawCopy, [&](long long* r, long long* b) {
            return ReadSqliteRawCopying(file, r, b);
        }));
        measures.push_back(RunChild(kLibrary, [&](long long* r, long long* b) {
            return ReadThroughLibrary("bench", nullptr, r, b);
        }));
    }
    Print(measures);
    auto best = [&](const char* name) {
        double seconds = 1e9;
        for (const Measure& m : measures) {
            if (m.m_strName == name) {
                seconds = std::min(seconds, m.m_dSeconds);
            }
        }
        return seconds;
    };
    std::printf("\nbest of 3: raw %.3f s, raw copying %.3f s, library %.3f s\n", best(kRaw),
                best(kRawCopy), best(kLibrary));
    std::printf("ratio library/raw = %.2f, library/raw copying = %.2f\n",
                best(kLibrary) / best(kRaw), best(kLibrary) / best(kRawCopy));
    return 0;
}

int ComparePostgres(const std::string& passwordFile) {
    std::string password;
    std::ifstream(passwordFile) >> password;
    std::string conninfo = Conninfo(password);
    std::vector<Measure> measures;
    for (int round = 0; round < 2; ++round) {
        measures.push_back(RunChild(
            "raw libpq, PQexec (whole result)",
            [&](long long* r, long long* b) { return ReadPostgresWhole(conninfo, r, b); }));
        measures.push_back(RunChild("raw libpq, single-row mode", [&](long long* r, long long* b) {
            return ReadPostgresSingleRow(conninfo, r, b);
        }));
        measures.push_back(
            RunChild("CBdeSQLQuery + GetFieldValue", [&](long long* r, long long* b) {
                return ReadThroughLibrary("bench", password.c_str(), r, b);
            }));
    }
    Print(measures);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "sqlite") == 0) {
        return CompareSqlite(argv[2], std::atol(argv[3]));
    }
    if (argc == 3 && std::strcmp(argv[1], "postgres") == 0) {
        return ComparePostgres(argv[2]);
    }
    std::fprintf(
        stderr, "usage: engine_compare sqlite FILE ROWS | engine_compare postgres PASSWORD-FILE\n");
    return 2;
}
