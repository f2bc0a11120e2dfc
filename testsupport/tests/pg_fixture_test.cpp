// The throwaway PostgreSQL server: private to the user who started it, and
// the tests' login can read the sample tables and do nothing else.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "testsupport/testsupport.h"

namespace {

using testsupport::PostgresFailure;
using testsupport::PostgresRole;

// The mask drops the file type and keeps the permission bits with setuid, setgid and sticky, so a
// folder is compared as plain 0700. When stat fails, the expectation records it and the zeroed
// struct yields 0.
mode_t Mode(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

TEST(PostgresFixture, FolderAndPasswordsArePrivate) {
    const std::string dir = testsupport::PostgresSocketDir();
    EXPECT_EQ(Mode(dir), 0700u);
    for (const char* file : {"/password", "/owner.password", "/admin.password"}) {
        EXPECT_EQ(Mode(dir + file), 0600u) << file;
    }
    // Only the group and other bits of the socket count here; the owner's may be anything. An
    // absent socket would give 0 and match, but the check inside Mode has then already failed the
    // test.
    EXPECT_EQ(Mode(dir + "/.s.PGSQL." + std::to_string(testsupport::PostgresPort())) & 0077, 0u);
}

TEST(PostgresFixture, ReaderMaySelectOnly) {
    const PostgresRole reader = PostgresRole::kReader;
    EXPECT_EQ(PostgresFailure("staff", "SELECT count(*) FROM people", reader), "");
    EXPECT_EQ(PostgresFailure("staff",
                              "SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = current_user "
                              "AND NOT rolsuper AND NOT rolcreatedb AND NOT rolcreaterole "
                              "HAVING count(*) = 1",
                              reader),
              "");
    const char* refused[] = {
        "COPY (SELECT 1) TO PROGRAM 'true'", "SELECT pg_catalog.pg_read_file('/etc/passwd')",
        "CREATE TABLE intruder (x int)",     "UPDATE people SET surname = 'x'",
        "CREATE DATABASE intruder",
    };
    for (const char* sql : refused) {
        // A refusal shows as the server's message, so any text at all passes; an empty string
        // would mean the statement ran.
        EXPECT_NE(PostgresFailure("staff", sql, reader), "") << sql;
    }
    // The owner sets data up.
    const std::string database = testsupport::PostgresDatabase("CREATE TABLE t (x int);").Name();
    // The temporary object is already gone: its database was created and dropped within the
    // statement above, and only the copied name remains. A failed creation would have thrown
    // before this line.
    EXPECT_FALSE(database.empty());
}

// Another local user, even one who knows a password, cannot reach the
// server or read its password files.
TEST(PostgresFixture, OtherUsersCannotReachIt) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to act as another user (setpriv); the folder's mode, "
                        "checked above, is what keeps other users out";
    }
    const std::string dir = testsupport::PostgresSocketDir();
    // The command quotes with single quotes only, because it is later placed whole between the
    // double quotes of sh -c.
    const std::string connect = "PGPASSWORD='" + testsupport::PostgresPassword() +
                                "' psql -X -q -h '" + dir + "' -p " +
                                std::to_string(testsupport::PostgresPort()) +
                                " -U mt -d staff -Atc 'SELECT 1' >/dev/null 2>&1";
    const std::string asNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups -- ";
    // This run without setpriv is the control: if psql or the server failed for root too, the
    // non-zero status expected below would prove nothing, so the test stops here.
    ASSERT_EQ(std::system(connect.c_str()), 0) << "the command itself must work: " << connect;
    EXPECT_NE(std::system((asNobody + "sh -c \"" + connect + "\"").c_str()), 0);
    const std::string read = asNobody + "cat '" + dir + "/password' >/dev/null 2>&1";
    EXPECT_NE(std::system(read.c_str()), 0);
}

}  // namespace
