#include "sqlite_guard.h"

#include <strings.h>

#include <cstring>

namespace engine {
namespace {

// Ignores case, as SQLite does for these names, and compares lengths first, so "editor" does not
// match "edit".
template <std::size_t N>
bool Listed(const std::string_view (&names)[N], const char* name) {
    if (name == nullptr) {
        return false;
    }
    for (std::string_view listed : names) {
        if (listed.size() == std::char_traits<char>::length(name) &&
            strncasecmp(listed.data(), name, listed.size()) == 0) {
            return true;
        }
    }
    return false;
}

int AuthorizeReading(void*, int action, const char* first, const char* second, const char*,
                     const char*) {
    switch (action) {
        case SQLITE_SELECT:
        case SQLITE_READ:
        case SQLITE_RECURSIVE:
            return SQLITE_OK;
        case SQLITE_FUNCTION:
            // For a function call SQLite passes the name as the second argument, not the first.
            return Listed(kRefusedFunctions, second) ? SQLITE_DENY : SQLITE_OK;
        case SQLITE_PRAGMA:
            if (Listed(kReadablePragmas, first)) {
                return SQLITE_OK;
            }
            return second == nullptr && Listed(kQueriedPragmas, first) ? SQLITE_OK : SQLITE_DENY;
        case SQLITE_UPDATE:
            // Connecting a virtual table (a full-text table, pragma_table_info)
            // checks the schema row it would record; nothing is written on a
            // handle opened read-only and defensive.
            return first != nullptr && std::strcmp(first, "sqlite_master") == 0 ? SQLITE_OK
                                                                                : SQLITE_DENY;
        default:
            // Anything not named above is refused, including action codes a newer SQLite may add.
            return SQLITE_DENY;
    }
}

}  // namespace

int HardenHandle(sqlite3* db) {
    struct Setting {
        int option;
        int value;
    };
    static constexpr Setting kSettings[] = {
        {SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0},
        {SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0},
        {SQLITE_DBCONFIG_DEFENSIVE, 1},
        {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
    };
    for (const Setting& setting : kSettings) {
        int now = -1;
        int rc = sqlite3_db_config(db, setting.option, setting.value, &now);
        if (rc != SQLITE_OK) {
            return rc;
        }
        // `now` is the setting in force after the call, so an option that did not take effect
        // fails the open.
        if (now != setting.value) {
            return SQLITE_MISUSE;
        }
    }
    return sqlite3_enable_load_extension(db, 0);
}

void RestrictToReading(sqlite3* db) {
    sqlite3_set_authorizer(db, AuthorizeReading, nullptr);
}

}  // namespace engine
