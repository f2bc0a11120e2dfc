/*
 * Classifies SQL text by its leading keyword and vets a login's rights. The text tests share one
 * scanner that steps over leading blanks and comments; nothing after the first word is examined.
 * PgConnection::Execute consults them before it opens a transaction or savepoint. OpenPostgres
 * runs the login check once, right after connecting, for a read-only open whose alias does not opt
 * out.
 */
#include "postgres_guard.h"

#include <cctype>
#include <memory>

#include "errors.h"

namespace engine {
namespace {

// The offset of the first character after blanks and comments.
std::size_t SkipBlanksAndComments(std::string_view sql) {
    std::size_t i = 0;
    while (i < sql.size()) {
        if (std::isspace(static_cast<unsigned char>(sql[i]))) {
            ++i;
        } else if (sql.substr(i, 2) == "--") {
            std::size_t end = sql.find('\n', i);
            i = end == std::string_view::npos ? sql.size() : end + 1;
        } else if (sql.substr(i, 2) == "/*") {
            // PostgreSQL nests block comments: "/* /* */ x */" is one comment.
            int depth = 1;
            i += 2;
            // An unterminated comment runs to the end of the text, which then counts as blank.
            while (i < sql.size() && depth > 0) {
                if (sql.substr(i, 2) == "/*") {
                    ++depth;
                    i += 2;
                } else if (sql.substr(i, 2) == "*/") {
                    --depth;
                    i += 2;
                } else {
                    ++i;
                }
            }
        } else {
            break;
        }
    }
    return i;
}

}  // namespace

std::string FirstKeyword(std::string_view sql) {
    std::size_t i = SkipBlanksAndComments(sql);
    std::string word;
    while (i < sql.size() && std::isalpha(static_cast<unsigned char>(sql[i]))) {
        word += static_cast<char>(std::toupper(static_cast<unsigned char>(sql[i])));
        ++i;
    }
    return word;
}

// Execute lets blank text through on a read-only database, so that it ends as DBIERR_EMPTYSTMT
// rather than DBIERR_READONLYDB.
bool IsBlank(std::string_view sql) {
    return SkipBlanksAndComments(sql) == sql.size();
}

// Such statements would end or alter the transaction behind PgConnection's back, leaving
// m_bInTransaction and its savepoints out of step with the server.
bool IsTransactionControl(std::string_view sql) {
    static const char* const kWords[] = {"BEGIN", "START",     "COMMIT",  "END",    "ROLLBACK",
                                         "ABORT", "SAVEPOINT", "RELEASE", "PREPARE"};
    std::string word = FirstKeyword(sql);
    for (const char* keyword : kWords) {
        if (word == keyword) {
            return true;
        }
    }
    return false;
}

bool IsReadingStatement(std::string_view sql) {
    std::string word = FirstKeyword(sql);
    return word == "SELECT" || word == "WITH" || word == "VALUES" || word == "TABLE";
}

DBIResult CheckReadOnlyLogin(PGconn* conn) {
    // Membership counts, inherited or not: a member can SET ROLE to it.
    static const char* const kQuery =
        "SELECT session_user, "
        "  EXISTS (SELECT 1 FROM pg_catalog.pg_roles r WHERE r.rolsuper "
        "          AND pg_catalog.pg_has_role(session_user, r.oid, 'MEMBER')), "
        "  pg_catalog.pg_has_role(session_user, 'pg_execute_server_program', 'MEMBER'), "
        "  pg_catalog.pg_has_role(session_user, 'pg_read_server_files', 'MEMBER'), "
        "  pg_catalog.pg_has_role(session_user, 'pg_write_server_files', 'MEMBER')";
    std::unique_ptr<PGresult, void (*)(PGresult*)> result(PQexec(conn, kQuery), PQclear);
    // An unreadable answer refuses the login, including when the server lacks one of the named
    // roles and pg_has_role raises an error.
    if (PQresultStatus(result.get()) != PGRES_TUPLES_OK || PQntuples(result.get()) != 1) {
        return Fail(DBIERR_CANTOPENDB,
                    std::string("cannot read the login's rights: ") + PQerrorMessage(conn));
    }
    std::string role = PQgetvalue(result.get(), 0, 0);
    // Indexed by the query's column; column 0 is the role's name, so the loop starts at 1 and
    // reports the first right found.
    static const char* const kWhy[] = {nullptr, "is or can become a superuser",
                                       "holds pg_execute_server_program",
                                       "holds pg_read_server_files", "holds pg_write_server_files"};
    for (int column = 1; column < 5; ++column) {
        if (PQgetvalue(result.get(), 0, column)[0] == 't') {
            return Fail(DBIERR_CANTOPENDB, "role \"" + role + "\" " + kWhy[column] +
                                               ": read-only cannot hold for it (alias key " +
                                               kPrivilegedRoleKey + ")");
        }
    }
    return DBIERR_NONE;
}

}  // namespace engine
