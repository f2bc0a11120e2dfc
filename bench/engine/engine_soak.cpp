// engine_soak: many threads open, query, read and close databases through
// the class library for a while, on both drivers at once, and report every
// failure and whether file descriptors leaked. Run by bench/engine/soak,
// which starts the PostgreSQL server and writes the aliases.
//
//   engine_soak SECONDS THREADS PASSWORD-FILE
//
// Even threads use alias "soaklite" (SQLite), odd ones "soakpg". Exits 0
// when nothing failed and as many descriptors are open at the end as at the
// start.
#include <dirent.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "mtdb32/mtdb32.h"
#include "secret/secret_buffer.h"

namespace {

// Worker threads repeat Round until a shared deadline, and each round works on a database object
// of its own, so no connection is shared. Rounds add to one of two Totals, picked by driver; the
// counters are atomic because several workers share one, and only the error lines need the mutex.
// main counts descriptors before the first worker starts and again after the last is joined, then
// turns the totals, both counts and the engine users left into the exit code.
constexpr const char* kStatement =
    "SELECT people.surname, people.given_name, people.email, departments.name "
    "FROM people, departments WHERE people.dept_id = departments.dept_id "
    "ORDER BY people.person_id";

// The count includes the entries "." and ".." and the descriptor opendir itself holds. These
// extras are the same in both calls, so only the difference between two results means anything.
// The result is 0 when the folder cannot be opened.
int OpenDescriptors() {
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (::readdir(dir) != nullptr) {
            ++count;
        }
        ::closedir(dir);
    }
    return count;
}

struct Totals {
    std::atomic<long> rounds{0};
    std::atomic<long> rows{0};
    std::atomic<long> failures{0};
};

std::mutex g_reportLock;  // guards stderr lines from several threads

void Report(const char* alias, const char* what, CBdeEngineUser& user, unsigned short code) {
    std::lock_guard<std::mutex> lock(g_reportLock);
    std::fprintf(stderr, "%s: %s: %s\n", alias, what, user.GetErrorString(code));
}

// One open, two statements read whole, one close.
void Round(const char* alias, const char* password, Totals* totals) {
    // Declared before the query that points at it, so it is destroyed after the query on every
    // path out.
    CBdeDatabase database;
    unsigned short result =
        database.Open(alias, nullptr, dbiREADONLY, dbiOPENSHARED, password, 0, nullptr, nullptr);
    if (result != 0) {
        Report(alias, "open", database, result);
        ++totals->failures;
        return;
    }
    CBdeSQLQuery query(&database);
    for (const char* sql : {kStatement, "SELECT count(*) FROM people"}) {
        result = query.Open(sql);
        if (result != 0) {
            Report(alias, "statement", database, result);
            ++totals->failures;
            // The other statement is skipped, but control still reaches the closes below and the
            // round is counted.
            break;
        }
        CBdeFieldValue value;
        while ((result = query.GetNextRecord(dbiNOLOCK)) == 0) {
            ++totals->rows;
            for (int column = 0; column < query.m_CurProps.iFields; ++column) {
                unsigned short read = query.GetFieldValue(column, &value);
                if (read != 0) {
                    Report(alias, "value", database, read);
                    ++totals->failures;
                }
            }
        }
        // The read loop stops on any nonzero code, and only the end-of-data code is the normal way
        // out. Anything else is a read that broke off.
        if (result != DBIERR_EOF) {
            Report(alias, "rows", database, result);
            ++totals->failures;
        }
    }
    // The query is closed before its database. IsOpen keeps a statement that failed to open from
    // being counted a second time as a failed close.
    if (query.IsOpen() && query.Close(0) != 0) {
        ++totals->failures;
    }
    if (database.Close() != 0) {
        ++totals->failures;
    }
    ++totals->rounds;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: engine_soak SECONDS THREADS PASSWORD-FILE\n");
        return 2;
    }
    const int seconds = std::atoi(argv[1]);
    const int threads = std::atoi(argv[2]);
    std::string line;
    // Only the first line is read. A file that cannot be opened leaves the string empty, which the
    // Empty test below turns into exit code 2.
    std::getline(std::ifstream(argv[3]), line);
    CSecretBuffer password(line);
    // The plain string is wiped as soon as the buffer has been built from it; doing this earlier
    // would give an empty password.
    CSecretBuffer::Wipe(line);
    if (seconds <= 0 || threads <= 0 || password.Empty()) {
        std::fprintf(stderr, "engine_soak: give seconds, threads and a password file\n");
        return 2;
    }

    const int descriptorsBefore = OpenDescriptors();
    Totals totals[2];  // SQLite, PostgreSQL
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i) {
        // i is captured by value because the loop goes on changing it; the rest is captured by
        // reference and outlives the workers, which are joined below. The deadline is tested
        // between rounds only, so a round begun in time runs to its end.
        workers.emplace_back([&, i] {
            const bool postgres = i % 2 == 1;
            const char* alias = postgres ? "soakpg" : "soaklite";
            while (std::chrono::steady_clock::now() < end) {
                Round(alias, postgres ? password.CStr() : nullptr, &totals[postgres ? 1 : 0]);
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    const int descriptorsAfter = OpenDescriptors();

    long failures = 0;
    const char* names[] = {"SQLite", "PostgreSQL"};
    for (int driver = 0; driver < 2; ++driver) {
        std::printf("%-10s %8ld rounds %10ld rows %6ld failures\n", names[driver],
                    totals[driver].rounds.load(), totals[driver].rows.load(),
                    totals[driver].failures.load());
        failures += totals[driver].failures.load();
    }
    std::printf("descriptors: %d before, %d after; engine users left: %d\n", descriptorsBefore,
                descriptorsAfter, g_nEngineUsers.load());
    // Both drivers must have finished a round, so THREADS has to be at least 2: with 1, only
    // thread 0 runs, "soakpg" has no rounds and the result is a failure.
    const bool sound = failures == 0 && descriptorsAfter == descriptorsBefore &&
                       g_nEngineUsers.load() == 0 && totals[0].rounds > 0 && totals[1].rounds > 0;
    std::printf("%s\n", sound ? "soak: no failure, no leak" : "soak: FAILED");
    return sound ? 0 : 1;
}
