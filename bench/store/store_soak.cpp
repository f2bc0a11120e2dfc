// Soak of the profile store: writers in several processes change one
// profile (an ordinary and a secure value that must always agree, and a
// shared counter), one more process creates and deletes other profiles in
// the same folder, and writers are killed with SIGKILL at random moments and
// started again. After every kill the profile is read back; at the end one
// more write must leave no temporary or stale secure file.
//
// Prints the committed writes per second beside the rate of the plain file
// replacement the store performs twice per write, so the store's cost shows
// against the file system it runs on.
//
//   store_soak [SECONDS [WRITERS]]     (defaults 60 and 4)
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "files/replace.h"
#include "mapi/profilestore.h"

namespace {

using Clock = std::chrono::steady_clock;
const std::string kSection(16, '\x11');
constexpr std::uint32_t kCounterId = 0x6600, kPlainId = 0x3001, kSecureId = 0x67F0;

mapi::StoredProp Text(std::uint32_t id, const std::string& text) {
    mapi::StoredProp prop;
    prop.ulTag = id << 16 | 0x001E;
    prop.strBytes = text;
    return prop;
}

[[noreturn]] void Writer(const std::string& folder) {
    mapi::ProfileStore store(folder);
    while (true) {
        mapi::StoreStatus status = store.Modify("p", [](mapi::ProfileData& data) {
            mapi::StoredProp& counter = data.sections[kSection][kCounterId];
            counter.ulTag = kCounterId << 16 | 0x0014;
            std::string value = std::to_string(++counter.lValue);
            data.sections[kSection][kPlainId] = Text(kPlainId, value);
            data.sections[kSection][kSecureId] = Text(kSecureId, value);
            return true;
        });
        if (status != mapi::StoreStatus::Ok) {
            std::fprintf(stderr, "writer: %s\n", mapi::ProfileStore::LastError().c_str());
            _exit(1);
        }
    }
}

[[noreturn]] void Creator(const std::string& folder) {
    mapi::ProfileStore store(folder);
    for (unsigned i = 0;; ++i) {
        std::string name = "other" + std::to_string(i % 16);
        if (store.Create(name) == mapi::StoreStatus::Exists) {
            (void)store.Delete(name);  // either answer is fine here
        }
    }
}

pid_t Start(void (*body)(const std::string&), const std::string& folder) {
    pid_t child = fork();
    if (child == 0) {
        body(folder);
    }
    return child;
}

// Reads the profile; false when it cannot be read or its values disagree.
bool ReadWhole(const mapi::ProfileStore& store, std::int64_t* pCounter) {
    mapi::ProfileData data;
    if (store.Read("p", &data) != mapi::StoreStatus::Ok) {
        std::fprintf(stderr, "read: %s\n", mapi::ProfileStore::LastError().c_str());
        return false;
    }
    mapi::StoredSection& section = data.sections[kSection];
    *pCounter = section[kCounterId].lValue;
    return section[kPlainId].strBytes == section[kSecureId].strBytes &&
           (*pCounter == 0 || section[kPlainId].strBytes == std::to_string(*pCounter));
}

// Temporary files of profile "p" and its secure files beyond the one it names.
int CountLeftovers(const std::string& folder) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        count += name.starts_with(".p.") || (name.starts_with("p.") && name.ends_with(".secure"));
    }
    return count - 1;
}

// Plain replacements of a file the size of the profile, per second.
double ReplaceRate(const std::string& folder, std::size_t size) {
    const std::string text(size, 'x');
    const auto end = Clock::now() + std::chrono::seconds(2);
    int count = 0;
    std::string error;
    while (Clock::now() < end) {
        if (!files::ReplaceFileContents(folder + "/plain", text, 0600, &error)) {
            std::fprintf(stderr, "replace: %s\n", error.c_str());
            return 0;
        }
        ++count;
    }
    std::filesystem::remove(folder + "/plain");
    return count / 2.0;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    const int writers = argc > 2 ? std::atoi(argv[2]) : 4;
    std::string folder = (std::filesystem::temp_directory_path() / "mtstore-XXXXXX").string();
    if (!mkdtemp(folder.data())) {
        return 1;
    }
    mapi::ProfileStore store(folder);
    if (store.Create("p") != mapi::StoreStatus::Ok) {
        return 1;
    }
    // The baseline, on the same file system before the load starts: one file
    // of 400 bytes, about the size of the profile's files.
    const double plain = ReplaceRate(folder, 400);

    std::vector<pid_t> children;
    for (int i = 0; i < writers; ++i) {
        children.push_back(Start(Writer, folder));
    }
    pid_t creator = Start(Creator, folder);
    std::mt19937 random(42);
    std::uniform_int_distribution<int> pause(0, 20000);
    int kills = 0, torn = 0;
    std::int64_t counter = 0;
    const auto start = Clock::now();
    const auto end = start + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
        pid_t& victim = children[random() % children.size()];
        kill(victim, SIGKILL);
        int status = 0;
        waitpid(victim, &status, 0);
        ++kills;
        if (!WIFSIGNALED(status)) {
            std::fprintf(stderr, "a writer failed\n");
            ++torn;
        }
        if (!ReadWhole(store, &counter)) {
            ++torn;
        }
        victim = Start(Writer, folder);
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    for (pid_t child : children) {
        kill(child, SIGKILL);
    }
    kill(creator, SIGKILL);
    for (pid_t child : children) {
        waitpid(child, nullptr, 0);
    }
    waitpid(creator, nullptr, 0);
    if (!ReadWhole(store, &counter)) {
        ++torn;
    }

    // One clean write removes whatever the kills left.
    for (int i = 0; i < 16; ++i) {
        (void)store.Delete("other" + std::to_string(i));
    }
    const int before = CountLeftovers(folder);
    std::int64_t last = 0;
    if (store.Modify("p", [](mapi::ProfileData&) { return true; }) != mapi::StoreStatus::Ok) {
        ++torn;
    }
    (void)ReadWhole(store, &last);
    const int leftovers = CountLeftovers(folder);

    std::printf("store soak: %.0f s, %d writers and a creator, %d kills\n", elapsed, writers,
                kills);
    std::printf("  committed writes   %lld (%.0f per second)\n", static_cast<long long>(counter),
                counter / elapsed);
    std::printf("  one file replace   %.0f per second alone (the store replaces two per write)\n",
                plain);
    std::printf("  torn or failed reads %d, files left after the next write %d (of %d before)\n",
                torn, leftovers, before);
    std::filesystem::remove_all(folder);
    return torn == 0 && leftovers == 0 ? 0 : 1;
}
