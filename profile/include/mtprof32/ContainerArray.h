// CContainerArray: the owning, ordered array of a profile's tree items, with
// the indexes that make ID lookups and child listing constant-time.
//
// The indexes are brought up to date by every operation that changes the
// array (Add, RemoveAt, RemoveAll, Reindex) and are only read by lookups, so
// lookups on an array that nobody changes never write and may run on several
// threads at once. A caller that changes m_ulContainerId of a record already
// in the array calls Reindex before the next lookup.
//
// Lookups give exactly the answers of a scan from index 0 that stops at the
// first match, also when a malformed profile holds duplicate IDs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "mtprof32/ContExp.h"
#include "mtprof32/RecordArray.h"

class CContainerArray {
public:
    using const_iterator = CRecordArray<CContExp>::const_iterator;

    CContainerArray() = default;
    CContainerArray(const CContainerArray&) = delete;
    CContainerArray& operator=(const CContainerArray&) = delete;

    int GetSize() const { return m_Items.GetSize(); }
    std::size_t size() const { return m_Items.size(); }
    bool empty() const { return m_Items.empty(); }
    CContExp* operator[](int index) const { return m_Items[index]; }
    CContExp* GetAt(int index) const { return m_Items[index]; }
    const_iterator begin() const { return m_Items.begin(); }
    const_iterator end() const { return m_Items.end(); }

    // Appends `record` (ownership passes to the array) and returns its index.
    int Add(CContExp* record);
    // Deletes the record at `index` (below GetSize()); later records move
    // down by one.
    void RemoveAt(int index);
    // Deletes the records with the IDs in `ids`, in that order, as that
    // many calls of RemoveAt(Find(id)) would, stopping at the first ID no
    // remaining record has; reindexes once. Returns how many were removed.
    std::size_t RemoveIds(const std::vector<std::uint32_t>& ids);
    // Deletes every record.
    void RemoveAll();
    // Rebuilds the indexes from the records' current IDs.
    void Reindex();
    void Reserve(std::size_t count) { m_Items.Reserve(count); }

    // Index of the first record whose ID equals `id`, or -1.
    int Find(std::uint32_t id) const;
    // Index of the first record whose ID's low 16 bits equal `loword`, or -1.
    int FindByLoword(std::uint16_t loword) const;

    // The numbers n, ascending, for which a record with the ID
    // (parentNumber << 16) | (n << 8) | level exists.
    const std::vector<std::uint8_t>& NumbersAt(unsigned level, unsigned parentNumber) const;

private:
    void IndexRecord(int index);

    CRecordArray<CContExp> m_Items;
    std::unordered_map<std::uint32_t, int> m_ById;
    std::unordered_map<std::uint16_t, int> m_ByLoword;
    // Key (level << 8) | parentNumber; sorted, without duplicates.
    std::unordered_map<std::uint16_t, std::vector<std::uint8_t>> m_Numbers;
};
