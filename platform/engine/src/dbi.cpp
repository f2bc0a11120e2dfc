// The engine's operations: start and exit, the session, databases and the
// cursors opened on them.
#include "engine/dbi.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "config.h"
#include "cursor.h"
#include "driver.h"
#include "errors.h"

// Process-wide settings behind the session handle. The mode is atomic because opening a database
// reads it without holding g_mutex, while another thread may be setting it.
struct DbiSession {
    std::atomic<std::uint32_t> configMode{cfgFROMALL};
};

// What a database handle points to. The cursor set does not own its members: closing the database
// orphans them, and the holder of each handle still frees it. The set is changed without g_mutex,
// under the rule that a database and its cursors are used by one thread at a time.
struct DbiDatabase {
    std::unique_ptr<engine::Connection> connection;
    std::string alias;
    // The folder that DbiSetDirectory returns to when it is given null; set once, when the
    // database is opened.
    std::string defaultDirectory;
    std::string directory;
    bool readOnly = false;
    std::set<DbiCursor*> cursors;
};

namespace {

using engine::Fail;

// Process-wide engine state. g_mutex guards start, exit and the registries
// of open databases and list cursors; a database and its cursors are used
// by one thread at a time.
std::mutex g_mutex;
bool g_bUp = false;
// Counts real starts of the engine, not calls of DbiInit: a call while it is already up adds
// nothing.
std::uint32_t g_ulInitCount = 0;
// The one session there is. Its address serves as the session handle, and the property calls
// recognise it by comparing addresses.
DbiSession g_session;
std::set<DbiDatabase*> g_databases;
std::set<DbiCursor*> g_listCursors;
// Atomic because cursors on a database are registered and closed without g_mutex. Relaxed ordering
// is enough, since the number is only reported and guards no other data.
std::atomic<std::uint32_t> g_ulOpenCursors{0};

// The lock is gone when the answer is returned, so another thread may stop the engine right after.
// Code that must rely on the answer tests g_bUp again under its own lock, as DbiOpenDatabase does.
bool IsUp() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_bUp;
}

// Looks the address up without reading through it, so the handle of a database that was closed is
// refused and not followed.
bool IsKnownDatabase(DbiDatabase* database) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_bUp && g_databases.count(database) != 0;
}

DBIResult CheckDatabase(hDBIDb database) {
    if (database == nullptr) {
        return DBIERR_INVALIDHNDL;
    }
    if (!IsKnownDatabase(database)) {
        // Stopping the engine empties the registry, so a handle that is no longer found may be
        // wrong or may just be left from before DbiExit; this tells the two cases apart.
        return IsUp() ? DBIERR_INVALIDHNDL : DBIERR_NOTINITIALIZED;
    }
    return DBIERR_NONE;
}

// Orphans a cursor whose database or engine goes away under it; the
// handle's holder still frees it with DbiCloseCursor.
void OrphanCursor(DbiCursor* cursor) {
    cursor->Orphan();
    // Takes the cursor out of the open count here. DbiCloseCursor therefore leaves the count alone
    // for an orphaned cursor, and each one is subtracted once.
    g_ulOpenCursors.fetch_sub(1, std::memory_order_relaxed);
}

// Reads the flag through the pointer, so the handle must not have been freed yet. An orphaned
// cursor stays allocated for exactly this test.
bool Usable(hDBICur cursor) {
    return cursor != nullptr && !cursor->m_bOrphaned;
}

// Registers a new cursor on `database` (null: a list cursor of the engine).
hDBICur Register(std::unique_ptr<DbiCursor> cursor, DbiDatabase* database) {
    // From here the cursor is held by raw pointer: the caller has the handle, the set only refers
    // to it, and DbiCloseCursor deletes it. The set chosen here must be the one that
    // DbiCloseCursor erases from, which it finds through m_pDatabase.
    cursor->m_pDatabase = database;
    DbiCursor* raw = cursor.release();
    if (database != nullptr) {
        database->cursors.insert(raw);
    } else {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_listCursors.insert(raw);
    }
    g_ulOpenCursors.fetch_add(1, std::memory_order_relaxed);
    return raw;
}

// The cursors must be orphaned first: that frees their row sources while the connection behind
// them still exists. The caller has already taken the database out of g_databases, so no new call
// can find it.
void CloseDatabaseNow(DbiDatabase* database) {
    for (DbiCursor* cursor : database->cursors) {
        OrphanCursor(cursor);
    }
    database->cursors.clear();
    delete database;
}

// No type given means any driver will do. Otherwise the case is ignored on the caller's side only:
// "SQLITE" is lowered and matches the alias's "sqlite".
bool SameDriver(const char* type, const std::string& driver) {
    if (type == nullptr || type[0] == '\0') {
        return true;
    }
    std::string wanted(type);
    std::transform(wanted.begin(), wanted.end(), wanted.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return wanted == driver;
}

// Follows symbolic links, so a link to a folder counts as one. A path that cannot be examined
// counts as no folder.
bool IsFolder(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Simple wildcard match: '*' any run of characters, '?' one byte.
bool Matches(const char* pattern, const char* text) {
    // Remembers the latest star and where its run began; on a mismatch the star takes one more
    // byte and the rest is tried again. For "a*c" and "abcc" the star first takes "b", the c
    // matches too early, the star then takes "bc", and the last c fits. Going back to an earlier
    // star is not needed.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*text != '\0') {
        if (*pattern == '*') {
            star = pattern++;
            resume = text;
        } else if (*pattern == '?' || *pattern == *text) {
            ++pattern;
            ++text;
        } else if (star != nullptr) {
            pattern = star + 1;
            text = ++resume;
        } else {
            return false;
        }
    }
    // The text is used up, so what is left of the pattern may only be stars, which match nothing
    // at all: "ab*" accepts "ab", while "ab?" does not.
    while (*pattern == '*') {
        ++pattern;
    }
    return *pattern == '\0';
}

// Gives the file path for sqlite and otherwise the parameters in file order, joined as in
// "host=local port=5432". The values are not quoted, so the text is for showing and not for
// parsing.
std::string DescribeConnection(const engine::AliasConfig& alias) {
    if (alias.driver == "sqlite") {
        return alias.path;
    }
    std::string text;
    for (const auto& [key, value] : alias.parameters) {
        if (!text.empty()) {
            text += ' ';
        }
        text += key + "=" + value;
    }
    return text;
}

}  // namespace

// Calls do not nest: a second DbiInit while the engine is up succeeds and changes nothing, and a
// single DbiExit stops the engine however many calls came before.
DBIResult DbiInit(std::uint16_t version, void* env) {
    if (version != DBIINTFVER) {
        return Fail(DBIERR_INVALIDVERSION, "the engine speaks version 400");
    }
    if (env != nullptr) {
        return Fail(DBIERR_INVALIDPARAM, "no environment settings are supported");
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_bUp) {
        g_bUp = true;
        ++g_ulInitCount;
        // A fresh start forgets the configuration mode set before the last DbiExit.
        g_session.configMode = cfgFROMALL;
    }
    return DBIERR_NONE;
}

// Stops the engine in two steps. Under the lock it goes down and both registries are emptied, so
// other threads find neither the engine nor its handles; the closing itself, which can take time
// in the drivers, happens after the lock is released.
DBIResult DbiExit() {
    std::set<DbiDatabase*> databases;
    std::set<DbiCursor*> lists;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!g_bUp) {
            return DBIERR_NOTINITIALIZED;
        }
        g_bUp = false;
        databases.swap(g_databases);
        lists.swap(g_listCursors);
    }
    // List cursors have no database that would orphan them, so they are handled here on their own.
    // Their holders still have to free them with DbiCloseCursor.
    for (DbiCursor* cursor : lists) {
        OrphanCursor(cursor);
    }
    for (DbiDatabase* database : databases) {
        CloseDatabaseNow(database);
    }
    return DBIERR_NONE;
}

DBIResult DbiGetErrorString(DBIResult code, char* buffer) {
    if (buffer == nullptr) {
        return DBIERR_INVALIDPARAM;
    }
    // The buffer must have room for DBIMAXMSGLEN + 1 bytes; its size is not passed in.
    engine::CopyText(engine::ErrorText(code), buffer, DBIMAXMSGLEN + 1);
    return DBIERR_NONE;
}

// Answers even when the engine is down, with bUp 0, so it can be used to find out whether DbiInit
// is needed.
DBIResult DbiGetSysInfo(SYSInfo* info) {
    if (info == nullptr) {
        return DBIERR_INVALIDPARAM;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    info->bUp = g_bUp ? 1 : 0;
    info->iInitCount = g_ulInitCount;
    info->iOpenDatabases = static_cast<std::uint32_t>(g_databases.size());
    info->iOpenCursors = g_ulOpenCursors.load(std::memory_order_relaxed);
    return DBIERR_NONE;
}

DBIResult DbiGetCurrSession(hDBISes* session) {
    if (session == nullptr) {
        return DBIERR_INVALIDPARAM;
    }
    if (!IsUp()) {
        *session = nullptr;
        return DBIERR_NOTINITIALIZED;
    }
    *session = &g_session;
    return DBIERR_NONE;
}

DBIResult DbiSetProp(hDBIObj object, std::uint32_t property, std::uint32_t value) {
    if (object != &g_session) {
        return DBIERR_INVALIDHNDL;
    }
    if (property != sesCFGMODE) {
        return DBIERR_NOTSUPPORTED;
    }
    // Refuses a value with any bit outside the three known places: 5 is accepted, 8 is not. The
    // new mode counts from the next time the configuration is read.
    if ((value & ~cfgFROMALL) != 0) {
        return Fail(DBIERR_INVALIDPARAM, "configuration mode takes bits 1, 2 and 4");
    }
    g_session.configMode = value;
    return DBIERR_NONE;
}

DBIResult DbiGetProp(hDBIObj object, std::uint32_t property, std::uint32_t* value) {
    if (object != &g_session) {
        return DBIERR_INVALIDHNDL;
    }
    if (property != sesCFGMODE || value == nullptr) {
        return DBIERR_NOTSUPPORTED;
    }
    *value = g_session.configMode;
    return DBIERR_NONE;
}

// Reads the configuration, picks the alias, checks the driver, gathers the options and connects,
// in that order, so mistakes in the arguments or the file show before a driver is called. The
// handle is null unless the call succeeds.
DBIResult DbiOpenDatabase(const char* name, const char* type, DBIOpenMode openMode,
                          DBIShareMode shareMode, const char* password, std::uint16_t optionCount,
                          const FLDDesc* optionDescs, const unsigned char* optionValues,
                          hDBIDb* database) {
    if (database == nullptr) {
        return DBIERR_INVALIDPARAM;
    }
    *database = nullptr;
    if (!IsUp()) {
        return DBIERR_NOTINITIALIZED;
    }
    if (optionCount > 0 && (optionDescs == nullptr || optionValues == nullptr)) {
        return Fail(DBIERR_INVALIDPARAM, "options without descriptions or values");
    }
    // Read again on each call, so a changed file takes effect at the next open without restarting
    // the engine. It must stay alive until the driver returns, because the request points at an
    // entry inside it.
    engine::EngineConfig config;
    DBIResult result = engine::LoadEngineConfig(g_session.configMode, &config);
    if (result != DBIERR_NONE) {
        return result;
    }
    std::string alias = name != nullptr ? name : "";
    // A null or empty name means the default alias. Having no default is an error of its own,
    // apart from naming an alias that the file lacks.
    if (alias.empty()) {
        if (config.defaultAlias.empty()) {
            return Fail(DBIERR_NODEFAULTDB, "set default = <alias> in [engine] of " + config.file);
        }
        alias = config.defaultAlias;
    }
    const engine::AliasConfig* entry = config.Find(alias);
    if (entry == nullptr) {
        return Fail(DBIERR_UNKNOWNDB, "'" + alias + "' is not in " + config.file);
    }
    if (!SameDriver(type, entry->driver)) {
        return Fail(DBIERR_UNKNOWNDRIVER,
                    "alias '" + alias + "' uses " + entry->driver + ", not " + type);
    }
    engine::OpenRequest request;
    request.alias = entry;
    request.readOnly = openMode == dbiREADONLY;
    request.exclusive = shareMode == dbiOPENEXCL;
    // Assign reports failure instead of throwing, and the open stops there: going on without the
    // password would show up later as a confusing refusal by the driver.
    if (password != nullptr && !request.password.Assign(password)) {
        return Fail(DBIERR_NOMEMORY, "no memory for the password");
    }
    for (std::uint16_t i = 0; i < optionCount; ++i) {
        std::string key = optionDescs[i].szName;
        std::transform(key.begin(), key.end(), key.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // Option names are compared in lower case, and this one is renamed to the key used for the
        // connection: "USER NAME" arrives as "user".
        if (key == "user name") {
            key = "user";
        }
        // Keeps the password out of the plain strings of the option list; it travels in the
        // request's own password member only.
        if (key == "password") {
            return Fail(DBIERR_INVALIDPARAM, "a password is given as the password argument");
        }
        // The field's iOffset says where its value starts in the shared buffer. The value is read
        // up to its terminating zero; the length in the description is not looked at.
        request.options.emplace_back(
            key, reinterpret_cast<const char*>(optionValues + optionDescs[i].iOffset));
    }
    std::unique_ptr<engine::Connection> connection;
    result = entry->driver == "sqlite" ? engine::OpenSqlite(request, &connection)
                                       : engine::OpenPostgres(request, &connection);
    if (result != DBIERR_NONE) {
        return result;
    }
    auto opened = std::make_unique<DbiDatabase>();
    opened->connection = std::move(connection);
    opened->alias = alias;
    opened->readOnly = request.readOnly;
    if (entry->driver == "sqlite") {
        // Cuts the file name off: "/data/shop/main.db" gives "/data/shop". For "/main.db" the last
        // slash is at 0 and nothing is left, so the root is put in by hand below. Other drivers
        // keep an empty directory.
        opened->defaultDirectory = entry->path.substr(0, entry->path.rfind('/'));
        if (opened->defaultDirectory.empty()) {
            opened->defaultDirectory = "/";
        }
    }
    opened->directory = opened->defaultDirectory;
    std::lock_guard<std::mutex> lock(g_mutex);
    // Connecting ran without the lock, and DbiExit may have come in between. Registering now would
    // leave a database that no exit closes; returning instead destroys it together with its
    // connection.
    if (!g_bUp) {
        return DBIERR_NOTINITIALIZED;
    }
    *database = opened.release();
    g_databases.insert(*database);
    return DBIERR_NONE;
}

DBIResult DbiCloseDatabase(hDBIDb* database) {
    if (database == nullptr) {
        return DBIERR_INVALIDPARAM;
    }
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // Erasing from the registry under the lock decides who closes: if two calls come with the
        // same handle, only one finds it, and the other gets DBIERR_INVALIDHNDL.
        if (*database == nullptr || g_databases.erase(*database) == 0) {
            return g_bUp ? DBIERR_INVALIDHNDL : DBIERR_NOTINITIALIZED;
        }
    }
    // Cursors still open on the database are orphaned, not freed; their handles answer
    // DBIERR_INVALIDHNDL until each is closed.
    CloseDatabaseNow(*database);
    *database = nullptr;
    return DBIERR_NONE;
}

DBIResult DbiSetDirectory(hDBIDb database, const char* directory) {
    DBIResult result = CheckDatabase(database);
    if (result != DBIERR_NONE) {
        return result;
    }
    if (directory == nullptr) {
        database->directory = database->defaultDirectory;
        return DBIERR_NONE;
    }
    // The length is limited so that DbiGetDirectory can return the path uncut in a buffer of
    // DBIMAXPATHLEN + 1 bytes. On failure the old directory stays.
    if (std::strlen(directory) > static_cast<std::size_t>(DBIMAXPATHLEN) || !IsFolder(directory)) {
        return Fail(DBIERR_INVALIDPARAM, std::string("no such folder: ") + directory);
    }
    database->directory = directory;
    return DBIERR_NONE;
}

DBIResult DbiGetDirectory(hDBIDb database, char* directory) {
    DBIResult result = CheckDatabase(database);
    if (result != DBIERR_NONE) {
        return result;
    }
    if (directory == nullptr) {
        return DBIERR_INVALIDPARAM;
    }
    engine::CopyText(database->directory, directory, DBIMAXPATHLEN + 1);
    return DBIERR_NONE;
}

// Opens a table by running a query over it. The open mode given here is ignored: whether the
// cursor is read-only follows from how the database was opened.
DBIResult DbiOpenTable(hDBIDb database, const char* table, const char* driverType,
                       const char* indexName, const char* indexTagName, std::uint16_t indexId,
                       DBIOpenMode openMode, DBIShareMode shareMode, XLTMode translateMode,
                       int uniDirectional, const unsigned char* optionValues, hDBICur* cursor) {
    (void)openMode;
    (void)shareMode;
    (void)translateMode;
    (void)optionValues;
    if (cursor == nullptr) {
        return DBIERR_INVALIDPARAM;
    }
    *cursor = nullptr;
    DBIResult result = CheckDatabase(database);
    if (result != DBIERR_NONE) {
        return result;
    }
    if (table == nullptr || table[0] == '\0') {
        return Fail(DBIERR_INVALIDPARAM, "no table name");
    }
    // Null, an empty name and id 0 all mean no index. Anything else is refused, since ignoring it
    // would give the caller rows in an order it did not ask for.
    if ((indexName != nullptr && indexName[0] != '\0') ||
        (indexTagName != nullptr && indexTagName[0] != '\0') || indexId != 0) {
        return Fail(DBIERR_NOTSUPPORTED, "tables are read in their natural order");
    }
    if (driverType != nullptr && driverType[0] != '\0' &&
        strcasecmp(driverType, database->connection->TypeName()) != 0) {
        return Fail(DBIERR_UNKNOWNDRIVER, driverType);
    }
    std::unique_ptr<engine::RowSource> rows;
    // The name goes through QuoteTableName because it becomes part of the SQL text, where it
    // cannot be passed as a parameter.
    result = database->connection->Execute("SELECT * FROM " + engine::QuoteTableName(table), &rows);
    if (result != DBIERR_NONE) {
        return result;
    }
    // Rows are read forward either way; the flag is reported as given.
    auto opened = engine::MakeRowCursor(std::move(rows), table, database->connection->TypeName(),
                                        database->readOnly);
    opened->SetUniDirectional(uniDirectional != 0);
    *cursor = Register(std::move(opened), database);
    return DBIERR_NONE;
}

DBIResult DbiQExecDirect(hDBIDb database, DBIQryLang language, const char* sql, hDBICur* cursor) {
    if (cursor != nullptr) {
        *cursor = nullptr;
    }
    DBIResult result = CheckDatabase(database);
    if (result != DBIERR_NONE) {
        return result;
    }
    if (language != qrylangSQL) {
        return Fail(DBIERR_NOTSUPPORTED, "only SQL is understood");
    }
    if (sql == nullptr) {
        // Only a null pointer is caught here; an empty text goes on to the driver.
        return Fail(DBIERR_EMPTYSTMT);
    }
    std::unique_ptr<engine::RowSource> rows;
    result = database->connection->Execute(sql, &rows);
    // A statement without a result set, such as an update, succeeds with no row source. The caller
    // then sees DBIERR_NONE and a null cursor, and must test the cursor before using it.
    if (result != DBIERR_NONE || rows == nullptr) {
        return result;
    }
    // The statement has run by now; a caller that passes no cursor only gives up its rows, which
    // are released on return.
    if (cursor == nullptr) {
        return DBIERR_NONE;
    }
    *cursor = Register(engine::MakeRowCursor(std::move(rows), "", database->connection->TypeName(),
                                             database->readOnly),
                       database);
    return DBIERR_NONE;
}

// Lists the aliases of the configuration file without connecting to any of them. The cursor keeps
// its own copy of the entries, so it does not follow later changes to the file.
DBIResult DbiOpenDatabaseList(hDBICur* cursor) {
    if (cursor == nullptr) {
        return DBIERR_INVALIDPARAM;
    }
    *cursor = nullptr;
    if (!IsUp()) {
        return DBIERR_NOTINITIALIZED;
    }
    engine::EngineConfig config;
    DBIResult result = engine::LoadEngineConfig(g_session.configMode, &config);
    if (result != DBIERR_NONE) {
        return result;
    }
    std::vector<DBDesc> entries;
    for (const engine::AliasConfig& alias : config.aliases) {
        DBDesc entry;
        // The whole struct is later copied out as the record, so the bytes after each text and
        // between the members are zeroed too.
        std::memset(&entry, 0, sizeof entry);
        engine::CopyText(alias.name, entry.szName, sizeof entry.szName);
        engine::CopyText(alias.description, entry.szText, sizeof entry.szText);
        engine::CopyText(DescribeConnection(alias), entry.szPhyName, sizeof entry.szPhyName);
        engine::CopyText(alias.driver == "sqlite" ? "SQLITE" : "POSTGRES", entry.szDbType,
                         sizeof entry.szDbType);
        entries.push_back(entry);
    }
    *cursor = Register(engine::MakeDatabaseListCursor(std::move(entries)), nullptr);
    return DBIERR_NONE;
}

DBIResult DbiOpenTableList(hDBIDb database, int extended, int system, const char* pattern,
                           hDBICur* cursor) {
    if (cursor == nullptr) {
        return DBIERR_INVALIDPARAM;
    }
    *cursor = nullptr;
    DBIResult result = CheckDatabase(database);
    if (result != DBIERR_NONE) {
        return result;
    }
    std::vector<engine::TableEntry> tables;
    result = database->connection->ListTables(system != 0, extended != 0, &tables);
    if (result != DBIERR_NONE) {
        return result;
    }
    // Sorted by the bytes of the name, so the order does not depend on the driver and capital
    // ASCII letters come before small ones.
    std::sort(
        tables.begin(), tables.end(),
        [](const engine::TableEntry& a, const engine::TableEntry& b) { return a.name < b.name; });
    // An absent or empty pattern lists everything. Matching respects case, so "ORD*" does not find
    // "orders".
    const char* wanted = pattern != nullptr && pattern[0] != '\0' ? pattern : "*";
    std::vector<TBLExtDesc> entries;
    for (const engine::TableEntry& table : tables) {
        // A name that does not fit would open another table: leave it out.
        if (table.name.size() > static_cast<std::size_t>(DBIMAXTBLNAMELEN) ||
            !Matches(wanted, table.name.c_str())) {
            continue;
        }
        TBLExtDesc entry;
        std::memset(&entry, 0, sizeof entry);
        engine::CopyText(table.name, entry.szName, sizeof entry.szName);
        engine::CopyText(table.view ? "VIEW" : "TABLE", entry.szType, sizeof entry.szType);
        entry.bView = table.view ? 1 : 0;
        entry.bSystem = table.system ? 1 : 0;
        // Field counts are asked of the driver only for an extended list; otherwise 0 means not
        // determined, not a table without fields.
        entry.iFields = extended ? table.fields : 0;
        entries.push_back(entry);
    }
    *cursor = Register(engine::MakeTableListCursor(std::move(entries)), database);
    return DBIERR_NONE;
}

DBIResult DbiCloseCursor(hDBICur* cursor) {
    if (cursor == nullptr || *cursor == nullptr) {
        return DBIERR_INVALIDHNDL;
    }
    DbiCursor* open = *cursor;
    // The flag must be tested before m_pDatabase is used: for an orphaned cursor that pointer may
    // lead to a database already deleted. Such a cursor has also left its registry and the open
    // count, so only the memory remains to be freed.
    if (!open->m_bOrphaned) {
        if (open->m_pDatabase != nullptr) {
            open->m_pDatabase->cursors.erase(open);
        } else {
            std::lock_guard<std::mutex> lock(g_mutex);
            g_listCursors.erase(open);
        }
        g_ulOpenCursors.fetch_sub(1, std::memory_order_relaxed);
    }
    delete open;
    *cursor = nullptr;
    return DBIERR_NONE;
}

DBIResult DbiGetCursorProps(hDBICur cursor, CURProps* properties) {
    if (!Usable(cursor)) {
        return DBIERR_INVALIDHNDL;
    }
    if (properties == nullptr) {
        return DBIERR_INVALIDPARAM;
    }
    *properties = cursor->Props();
    return DBIERR_NONE;
}

DBIResult DbiGetFieldDescs(hDBICur cursor, FLDDesc* descriptions) {
    if (!Usable(cursor)) {
        return DBIERR_INVALIDHNDL;
    }
    if (descriptions == nullptr) {
        return DBIERR_INVALIDPARAM;
    }
    // The array must have room for as many entries as the iFields of DbiGetCursorProps says, which
    // callers therefore ask for first.
    std::copy(cursor->Fields().begin(), cursor->Fields().end(), descriptions);
    return DBIERR_NONE;
}

DBIResult DbiSetToBegin(hDBICur cursor) {
    return !Usable(cursor) ? DBIERR_INVALIDHNDL : cursor->SetToBegin();
}

// The lock type is accepted and ignored, here and in the other record calls. Both pointers may be
// null, which makes this a plain step forward.
DBIResult DbiGetNextRecord(hDBICur cursor, DBILockType, unsigned char* record,
                           RECProps* properties) {
    return !Usable(cursor) ? DBIERR_INVALIDHNDL : cursor->Move(1, record, properties);
}

DBIResult DbiGetPriorRecord(hDBICur cursor, DBILockType, unsigned char* record,
                            RECProps* properties) {
    // On a row cursor this restarts the source and reads up to the row before, so it costs far
    // more than a step forward.
    return !Usable(cursor) ? DBIERR_INVALIDHNDL : cursor->Move(-1, record, properties);
}

DBIResult DbiGetRelativeRecord(hDBICur cursor, std::int32_t offset, DBILockType,
                               unsigned char* record, RECProps* properties) {
    return !Usable(cursor) ? DBIERR_INVALIDHNDL : cursor->Move(offset, record, properties);
}

DBIResult DbiGetRecord(hDBICur cursor, DBILockType, unsigned char* record, RECProps* properties) {
    // Reads the row the cursor stands on. Before the first move and after the end there is none,
    // and the answer is DBIERR_NOCURRREC.
    return !Usable(cursor) ? DBIERR_INVALIDHNDL : cursor->Current(record, properties);
}

DBIResult DbiGetFieldLength(hDBICur cursor, std::uint16_t field, const unsigned char* record,
                            std::uint32_t* length) {
    if (!Usable(cursor)) {
        return DBIERR_INVALIDHNDL;
    }
    if (length == nullptr) {
        return DBIERR_INVALIDPARAM;
    }
    return cursor->FieldLength(field, record, length);
}

// Reads from the record the caller passes, not from the cursor's position. An older record still
// gives its short values, but a long one only while the cursor stands on the same row. Unlike in
// DbiGetFieldData, the blank pointer may be null.
DBIResult DbiGetField(hDBICur cursor, std::uint16_t field, const unsigned char* record,
                      unsigned char* destination, int* blank) {
    if (!Usable(cursor)) {
        return DBIERR_INVALIDHNDL;
    }
    if (destination == nullptr) {
        return DBIERR_INVALIDPARAM;
    }
    return cursor->GetField(field, record, destination, blank);
}

DBIResult DbiGetFieldData(hDBICur cursor, std::uint16_t field, const unsigned char* record,
                          const unsigned char** data, std::uint32_t* length, int* blank) {
    if (!Usable(cursor)) {
        return DBIERR_INVALIDHNDL;
    }
    // All three results are needed here: without the length the bytes have no known end, and
    // without the flag a null looks like an empty value.
    if (data == nullptr || length == nullptr || blank == nullptr) {
        return DBIERR_INVALIDPARAM;
    }
    return cursor->FieldData(field, record, data, length, blank);
}
