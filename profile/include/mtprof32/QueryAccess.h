// CQueryAccess: a mapping profile at run time. It loads a profile file,
// lists the tree in tree order, opens the profile's database and the root's
// query, and then runs the query of any container or distribution list.
//
// Construction ends in one of four states:
//   - profile unreadable: m_strError is "Invalid Quorvex profile.", the
//     model and m_ContainerIds are empty, no cursor. This covers a file that
//     cannot be opened and a file that opens but is not a well-formed
//     profile (GetProfileError then says why);
//   - database not opened: model and m_ContainerIds filled, no cursor,
//     m_strError the engine's text;
//   - root query failed: cursor present but closed, m_strError the engine's
//     text;
//   - open: IsOpen() true, the cursor on the root's result set.
// Construction never throws for a missing file or a failed open.
//
// Without a cursor (the first two states) PerformQuery and the navigation
// operations answer DBIERR_DBNOTOPEN (0x3101) and do nothing else.
//
// Threads: no lock of its own. The model may be read from several threads
// while nobody changes it (see CDataManager); the cursor is used by one
// thread at a time, and callers serialise PerformQuery and navigation.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mtdb32/BdeFieldValue.h"
#include "mtdb32/BdeTable.h"
#include "mtprof32/Archive.h"
#include "mtprof32/DataManager.h"

// The text of a profile that cannot be read.
inline constexpr const char* kInvalidProfileText = "Invalid Quorvex profile.";

class CQueryAccess : public CDataManager {
public:
    // Loads `profilePath`, lists the tree, opens the database (a non-empty
    // `alias` replaces the profile's, `password` is passed on, null means
    // none) and the root's query. Test IsOpen(); show m_strError when false.
    CQueryAccess(const char* profilePath, const char* password, const char* alias);
    // Deletes the cursor, then the model and its database.
    ~CQueryAccess() override;

    bool IsOpen() const { return m_bOpen; }

    // Reads the profile file at `path` into the model through a 4096-byte
    // buffer. Returns false, changing nothing, when the file cannot be
    // opened; returns false with an empty model when it opens but is not a
    // well-formed profile. GetProfileError tells which.
    bool LoadProfile(const std::string& path);

    // m_ContainerIds = 0, then the root's descendants in tree order.
    void SortContainers();

    // Generates the statement of `containerId` and opens it on the cursor,
    // replacing the previous result set. Returns 0 with the cursor before
    // the first row, or the engine's result code. A statement holding a NUL
    // byte (from an expression or condition of the profile) is not run:
    // DBIERR_NULINSQL, the cursor closed.
    unsigned short PerformQuery(std::uint32_t containerId);

    // Forward to the cursor without record locks. GetNextRecord answers
    // DBIERR_EOF (0x2202) after the last row; GetAbsoluteRecord(1) is the
    // first row; GetFieldValue reads column `column` (from 0) of the
    // current row.
    unsigned short SetToBegin();
    unsigned short GetNextRecord();
    unsigned short GetAbsoluteRecord(int n);
    unsigned short GetFieldValue(int column, CBdeFieldValue* value);

    // Number of property mappings, which is the number of result columns.
    unsigned int GetPropsNumber() const;
    // Column of the first mapping whose tag is `propTag`, or -1.
    int PropTag2Column(std::uint32_t propTag) const;

    // Why the last LoadProfile failed: kNone after a successful load,
    // kReadFailed when the file could not be opened, else the first fault
    // found in the file. GetProfileErrorText adds the offset.
    ArchiveError GetProfileError() const { return m_nProfileError; }
    const std::string& GetProfileErrorText() const { return m_strProfileError; }

    CBdeSQLQuery* m_pQuery = nullptr;           // owned; null without a database
    std::vector<std::uint32_t> m_ContainerIds;  // the tree in tree order
    std::string m_strError;                     // why construction failed, or empty
    bool m_bOpen = false;

protected:
    // Appends the descendants of `id` in tree order: for each child number
    // n = 0..255 that FindSubcontainerId finds, the child and then its own
    // descendants. Each item is listed once even when a malformed tree
    // reaches it twice, and an item at level 255 has no children, so the
    // walk always ends.
    void SortChildren(std::uint32_t id);

private:
    ArchiveError m_nProfileError = ArchiveError::kNone;
    std::string m_strProfileError;
};
