// One open database: an alias of the engine or its default database.
#ifndef MTDB32_BDEDATABASE_H_
#define MTDB32_BDEDATABASE_H_

#include "mtdb32/BdeEngineUser.h"

// A database handle with its engine user. Open holds one engine user until
// Close or destruction. Not copyable: a copy would close the same handle
// twice. Used by one thread at a time.
class CBdeDatabase : public CBdeEngineUser {
public:
    // Closed: m_hDb null.
    CBdeDatabase();
    CBdeDatabase(const CBdeDatabase&) = delete;
    CBdeDatabase& operator=(const CBdeDatabase&) = delete;

    // Closes the database if it is open.
    virtual ~CBdeDatabase();

    // Opens database `name` (an alias; null: the engine's default) with the
    // arguments of DbiOpenDatabase, closing an open one first. Returns 0 on
    // success; otherwise the engine's result, with m_hDb null and the user
    // count where it was before the call. When the engine cannot be started
    // the result is DBIERR_NOTINITIALIZED.
    [[nodiscard]] unsigned short Open(const char* name, const char* type, DBIOpenMode openMode,
                                      DBIShareMode shareMode, const char* password,
                                      unsigned short optionCount, FLDDesc* optionDescs,
                                      unsigned char* optionValues);

    // Closes an open database and releases its engine user. Returns the
    // engine's result; DBIERR_DBNOTOPEN (and no other effect) when closed.
    [[nodiscard]] unsigned short Close();

    // Sets the working directory of the open database.
    [[nodiscard]] unsigned short SetDirectory(const char* directory);

    // Non-zero when open.
    int IsOpen() const { return m_hDb != nullptr; }

    hDBIDb m_hDb;
};

#endif  // MTDB32_BDEDATABASE_H_
