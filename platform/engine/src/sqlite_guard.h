// The settings every SQLite handle of the engine runs with, and the
// authorizer that keeps a read-only handle to reading.
//
// Every handle: the FTS3 tokenizer pointer interface off (fts3_tokenizer
// neither prints nor takes a pointer), defensive mode on (no writing the
// schema or pages directly), the schema untrusted (functions with side
// effects are not run from views, triggers or indexes), extension loading
// off.
//
// Read-only handles also refuse, when a statement is prepared, everything
// but reading: no write, no ATTACH or DETACH, no transaction control, no
// pragma outside kReadablePragmas (or
// kQueriedPragmas without a value), and none of the functions in
// kRefusedFunctions. A refused statement fails to prepare with SQLite's
// SQLITE_AUTH and its own message ("not authorized ...").
#ifndef ENGINE_SRC_SQLITE_GUARD_H_
#define ENGINE_SRC_SQLITE_GUARD_H_

#include <sqlite3.h>

#include <string_view>

namespace engine {

// Functions that reach memory by pointer, files or extensions. Not every
// build of SQLite has all of them; each is refused where it exists.
inline constexpr std::string_view kRefusedFunctions[] = {
    "fts3_tokenizer",  // reads or installs a tokenizer by raw pointer
    "load_extension",  // loads a shared object
    "readfile",        // reads a file (shell and fileio extension)
    "writefile",       // writes a file (shell and fileio extension)
    "edit",            // runs an editor (shell)
    "lsmode",          // file listing helper (fileio extension)
};

// Pragmas a read-only handle may run: each only describes the schema.
inline constexpr std::string_view kReadablePragmas[] = {
    "table_info", "table_xinfo", "index_list", "index_info", "index_xinfo", "foreign_key_list",
};

// Pragmas a read-only handle may query but not set (full-text tables read
// the page size when they connect).
inline constexpr std::string_view kQueriedPragmas[] = {"page_size"};

// Applies the settings of every handle. Returns SQLITE_OK or the first
// failing call's code.
[[nodiscard]] int HardenHandle(sqlite3* db);

// Installs the read-only authorizer on `db`.
void RestrictToReading(sqlite3* db);

}  // namespace engine

#endif  // ENGINE_SRC_SQLITE_GUARD_H_
