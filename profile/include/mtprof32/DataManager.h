// CDataManager: the in-memory mapping profile.
//
// A profile says how rows of a database are published as an address book:
// the engine alias (m_strDataSource), one SQL expression per address-book
// property (m_PropsMap, in SELECT column order), the tables of the FROM
// clause (m_Tables), the join conditions (m_Joins), the ORDER BY expression
// (m_strOrderBy) and the tree of containers and distribution lists
// (m_Containers, in the order they were added). m_Database is the connection
// that OpenDataSource opens.
//
// Ownership: the model owns every record in its three arrays and deletes
// them on removal, on cleaning and on destruction. Callers hand over records
// built on the heap.
//
// Results, never exceptions: lookups answer -1 (an index), 0 (an ID or a
// handle) or false (outputs untouched) when nothing is found. String
// comparisons are exact and case-sensitive. Scans start at index 0 and stop
// at the first match.
//
// Threads: the model has no lock. Lookups, reading operations and statement
// generation never write to the model (the container indexes are brought up
// to date when records are added, removed or loaded, never inside a lookup),
// so several threads may read a model at once as long as none changes it.
// Changing operations need the caller to exclude every other user.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mtdb32/BdeDatabase.h"
#include "mtprof32/ContExp.h"
#include "mtprof32/ContainerArray.h"
#include "mtprof32/JoinExp.h"
#include "mtprof32/Object.h"
#include "mtprof32/PropExp.h"
#include "mtprof32/RecordArray.h"

class CArchive;

// Name of the root that EnsureRootContainerExists creates.
inline constexpr const char* kRootContainerName = "Marrowby Tessaline";

class CDataManager : public CObject {
public:
    static const CRuntimeClass classCDataManager;  // "CDataManager", schema 1
    static CObject* CreateObject();

    // Empty: no records, no tables, empty alias and ORDER BY, database closed.
    CDataManager() = default;

    const CRuntimeClass* GetRuntimeClass() const override;
    // Deletes every record, then closes m_Database if it is open.
    ~CDataManager() override;

    // Storing: writes the profile file (alias, ORDER BY, the three record
    // arrays, the table names). Loading: first deletes every record and
    // table name the model holds, then reads the file into it. When the
    // archive fails while loading, the model is emptied (CleanAllData), so a
    // partly read profile is never left behind; the archive tells why
    // (CArchive::GetError, GetErrorText). Returns true when the archive is
    // sound afterwards. m_Database is not touched.
    [[nodiscard]] bool Serialize(CArchive& archive) override;

    // ---- adding ----

    // Append `record` (a heap object; the model owns it from now on) and
    // return its index, the element count before the call.
    int AddPropToMap(CPropExp* record);
    int AddJoin(CJoinExp* record);
    int AddContainer(CContExp* record);
    // Appends `name` unconditionally; returns its index.
    int AddTable(const std::string& name);
    // Appends `name` unless FindTableEntry finds it; returns the new index,
    // or -1 for a name already present.
    int AddTableCheck(const std::string& name);
    // Adds the root CContExp(0, 0, "Marrowby Tessaline", "") when the tree
    // has no item at all; otherwise does nothing, even without an item 0.
    void EnsureRootContainerExists();
    // The ID for a new item at `level` under the parent whose number is
    // `parentNumber`: (parentNumber << 16) | (n << 8) | level for the first
    // number n not used by any item of that level; 0 when all 256 are used.
    // Adds nothing.
    std::uint32_t DefineNewContainerId(unsigned char level, unsigned char parentNumber) const;

    // ---- finding ----

    int FindPropEntry(std::int16_t propId) const;
    int FindTableEntry(const std::string& name) const;
    // Index of the join whose three strings all equal the arguments, or -1.
    int FindJoinEntry(const std::string& left, const std::string& right,
                      const std::string& op) const;
    // Index of the join with that handle, or -1.
    int FindJoinEntry(JoinHandle handle) const;
    // Handle of the join at `index`; 0 when index is negative or not below
    // the join count.
    JoinHandle GetJoinEntryAddress(int index) const;
    // Index of the first item whose full ID equals `id`, or -1.
    int FindContainer(std::uint32_t id) const;
    // Index of the first item whose ID's low 16 bits equal `loword`, or -1.
    int FindContainerByLoword(std::uint16_t loword) const;
    bool IsContNumberOccupied(std::uint16_t loword) const;
    // The ID of the child with number n of the item `parentId`, or 0: the
    // candidate ((parentId >> 8) & 0xFF) << 16 | n << 8 | (level + 1) when an
    // item has exactly that ID. 0 for n outside 0..255, and 0 for every n
    // when parentId is at level 255, which has no room for children (the
    // level byte would wrap to the root's level).
    std::uint32_t FindSubcontainerId(std::uint32_t parentId, int n) const;
    // The IDs FindSubcontainerId(parentId, n) gives for n = 0..255, without
    // the zeros, in that order; found through the index, not by probing.
    std::vector<std::uint32_t> GetChildIds(std::uint32_t parentId) const;

    // ---- reading ----

    // False, outputs untouched, when index is negative or not below the count.
    bool GetPropData(int index, std::int16_t& propId, std::uint32_t& propTag,
                     std::string& expression) const;
    bool GetPropExp(std::int16_t propId, std::string& expression) const;
    bool GetJoinData(int index, std::string& left, std::string& right, std::string& op) const;
    bool GetContainerData(std::uint32_t id, std::int16_t& type, std::string& name,
                          std::string& condition) const;
    // The table names joined by ", ".
    std::string GetTablesExp() const;

    // The SELECT statement of the item `containerId` (0: the root):
    // "SELECT " and the mapping expressions separated by ", "; then
    // "\r\n   FROM " and the tables when there are any; then
    // "\r\n   WHERE " and the joins separated by "\r\n      AND " when there
    // are any; then the conditions of the item and its ancestors
    // (AddContainerExpression); then "\r\n   ORDER BY " and m_strOrderBy
    // when it is not empty. Every text is inserted as stored. Never fails.
    std::string GenerateSQLStatement(std::uint32_t containerId) const;
    // Appends the non-empty conditions of the item, its parent, ... up to the
    // root, separated by "\r\n      AND ", after "\r\n      AND " when
    // hasWhere is true, else after "\r\n   WHERE ". Appends nothing when no
    // condition is found. A missing item or parent ends the walk.
    void AddContainerExpression(std::string& sql, std::uint32_t containerId, bool hasWhere) const;

    // ---- changing and removing ----

    bool ModifyPropExp(std::int16_t propId, const std::string& expression);
    // Delete the record found by FindPropEntry, FindJoinEntry(handle) or
    // FindContainer; later records move down, order kept. False when none.
    // RemoveContainer removes that one item, never its descendants.
    bool RemovePropFromMap(std::int16_t propId);
    bool RemoveJoin(JoinHandle handle);
    bool RemoveContainer(std::uint32_t id);
    // RemoveContainer for each ID in order, stopping at the first that
    // finds nothing, with one reindex at the end; returns how many records
    // were removed. For removing a subtree, children first.
    std::size_t RemoveContainers(const std::vector<std::uint32_t>& ids);
    void CleanPropsMap();
    void CleanJoins();
    void CleanContainers();
    void CleanTables();
    // All four cleans, then empties m_strDataSource and m_strOrderBy.
    // m_Database is left as it is.
    void CleanAllData();

    // ---- database ----

    // Opens m_Database read-only and shared on m_strDataSource, after a
    // non-empty `alias` has replaced m_strDataSource. A null password means
    // none. Returns 0 or the engine's result code (text: GetErrorString).
    unsigned short OpenDataSource(const char* password, const char* alias);

    CRecordArray<CPropExp> m_PropsMap;
    CRecordArray<CJoinExp> m_Joins;
    CContainerArray m_Containers;
    std::vector<std::string> m_Tables;
    std::string m_strDataSource;
    std::string m_strOrderBy;
    CBdeDatabase m_Database;
};
