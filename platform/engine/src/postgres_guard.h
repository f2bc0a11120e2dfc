// What a read-only PostgreSQL handle promises, and the checks that keep the
// promise.
//
// A read-only handle runs every statement in a READ ONLY transaction, and
// runs only statements that begin (after blanks and comments) with SELECT,
// WITH, VALUES or TABLE: COPY, DO, CALL, SET and the like never reach the
// server. A READ ONLY transaction still lets a superuser, or a role holding
// pg_execute_server_program, pg_read_server_files or pg_write_server_files,
// run programs and read or write the server's files from a SELECT, so a
// read-only open refuses such a login unless its alias sets
// kPrivilegedRoleKey = yes (for local development). Large objects are not
// covered by a READ ONLY transaction on every server version: revoke the
// lo_* functions from the role when that matters.
#ifndef ENGINE_SRC_POSTGRES_GUARD_H_
#define ENGINE_SRC_POSTGRES_GUARD_H_

#include <libpq-fe.h>

#include <string>
#include <string_view>

#include "engine/dbitypes.h"

namespace engine {

// The alias key that lets a read-only open use a privileged login.
inline constexpr const char* kPrivilegedRoleKey = "allow_privileged_role";

// The first keyword of `sql` in upper case, after blanks, "--" comments
// and (nested, as PostgreSQL reads them) block comments; "" when the text
// starts with anything else.
std::string FirstKeyword(std::string_view sql);

// True when nothing but blanks and comments is in `sql`.
bool IsBlank(std::string_view sql);

// Whether `sql` starts with one of the transaction-control keywords that
// the engine keeps to itself.
bool IsTransactionControl(std::string_view sql);

// Whether a read-only handle may run `sql`: it starts with SELECT, WITH,
// VALUES or TABLE.
bool IsReadingStatement(std::string_view sql);

// Refuses (DBIERR_CANTOPENDB, naming the role and why) a login that is a
// superuser, can become one, or holds one of the server-file roles.
// Runs one query on `conn`, outside any transaction.
[[nodiscard]] DBIResult CheckReadOnlyLogin(PGconn* conn);

}  // namespace engine

#endif  // ENGINE_SRC_POSTGRES_GUARD_H_
