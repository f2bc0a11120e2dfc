// mtsql -p: the password it reads lives only in memory a core dump leaves
// out, from the moment it is read, while the database opens.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "testsupport/testsupport.h"

namespace {

TEST(MtsqlPassword, NoCopyInDumpableMemoryWhileOpening) {
    testsupport::EngineEnvironment environment;
    // Held exclusively, the database keeps mtsql waiting inside its open
    // (the engine waits up to five seconds for a lock) with the password
    // read.
    sqlite3* lock = nullptr;
    ASSERT_EQ(sqlite3_open(environment.StaffPath().c_str(), &lock), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(lock, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    int input[2];
    ASSERT_EQ(::pipe(input), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(input[0], STDIN_FILENO);
        ::close(input[0]);
        ::close(input[1]);
        ::execl(MT_MTSQL, "mtsql", "-a", "staff", "-p", "SELECT 1", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    CSecretBuffer password = testsupport::MakeSecret(40, 12);
    ASSERT_EQ(::write(input[1], password.CStr(), password.Size()),
              static_cast<ssize_t>(password.Size()));
    ASSERT_EQ(::write(input[1], "\n", 1), 1);
    ::close(input[1]);
    // Scan once mtsql has taken the whole line (the read end, still open
    // here too, shows what is left in the pipe), and a little later.
    for (int wait = 0; wait < 400; ++wait) {
        int left = -1;
        if (::ioctl(input[0], FIONREAD, &left) == 0 && left == 0) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::close(input[0]);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The tail: a freed block keeps all but its first bytes.
    std::string_view tail(password.CStr() + 20, 20);
    std::size_t copies = testsupport::CountInDumpableMemory(child, tail);
    int status = 0;
    bool waiting = ::waitpid(child, &status, WNOHANG) == 0;

    sqlite3_exec(lock, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(lock);
    if (waiting) {
        ASSERT_EQ(::waitpid(child, &status, 0), child);
    }
    EXPECT_TRUE(waiting) << "mtsql was not waiting for its database";
    EXPECT_EQ(copies, 0u);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
