// The profile file: CDataManager's fields, written and read in order.
#include "mtprof32/Archive.h"
#include "mtprof32/DataManager.h"

namespace {

// The fewest bytes one array element can take in a file: a two-byte class
// reference and the shortest fields (empty strings take one byte).
constexpr std::size_t kMinPropBytes = 2 + 2 + 4 + 1;
// A class reference and three empty strings: 5 bytes.
constexpr std::size_t kMinJoinBytes = 2 + 1 + 1 + 1;
// A class reference, the four-byte ID, the two-byte type and two empty strings: 10 bytes.
constexpr std::size_t kMinContainerBytes = 2 + 4 + 2 + 1 + 1;
constexpr std::size_t kMinTableBytes = 1;

// Reads a count and then that many objects of one class. On a failure the records read so far stay
// in the array, and the caller clears them.
template <typename Record, typename Array>
bool ReadRecords(CArchive& archive, Array& array, const CRuntimeClass& runtimeClass,
                 std::size_t minimumBytes) {
    std::uint32_t count = 0;
    if (!archive.ReadCount(count, minimumBytes)) {
        return false;
    }
    array.Reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::unique_ptr<CObject> object = archive.ReadObject(runtimeClass);
        if (object == nullptr) {
            return false;
        }
        // release() ends the unique_ptr's ownership, so the array now holds the only pointer. The
        // static_cast is unchecked: Record and runtimeClass must name the same class.
        array.Add(static_cast<Record*>(object.release()));
    }
    return true;
}

template <typename Array>
void WriteRecords(CArchive& archive, const Array& array) {
    archive.WriteCount(array.size());
    for (auto* record : array) {
        archive.WriteObject(*record);
    }
}

}  // namespace

// Both directions must handle the items in the same order, because a reader finds each one only by
// its position. An empty model gives two one-byte strings and four two-byte counts, 10 bytes.
bool CDataManager::Serialize(CArchive& archive) {
    if (archive.IsStoring()) {
        archive.WriteString(m_strDataSource);
        archive.WriteString(m_strOrderBy);
        WriteRecords(archive, m_PropsMap);
        WriteRecords(archive, m_Joins);
        WriteRecords(archive, m_Containers);
        archive.WriteCount(m_Tables.size());
        for (const std::string& table : m_Tables) {
            archive.WriteString(table);
        }
        return archive.IsOk();
    }

    // Whatever the model held is replaced, not leaked.
    CleanAllData();
    // The chain stops at the first failed read, so nothing later is read from a wrong position.
    bool ok =
        archive.ReadString(m_strDataSource) && archive.ReadString(m_strOrderBy) &&
        ReadRecords<CPropExp>(archive, m_PropsMap, CPropExp::classCPropExp, kMinPropBytes) &&
        ReadRecords<CJoinExp>(archive, m_Joins, CJoinExp::classCJoinExp, kMinJoinBytes) &&
        ReadRecords<CContExp>(archive, m_Containers, CContExp::classCContExp, kMinContainerBytes);
    std::uint32_t count = 0;
    ok = ok && archive.ReadCount(count, kMinTableBytes);
    if (ok) {
        m_Tables.reserve(count);
        for (std::uint32_t i = 0; ok && i < count; ++i) {
            std::string table;
            ok = archive.ReadString(table);
            m_Tables.push_back(std::move(table));
        }
    }
    // A failed load leaves an empty model, not a half-filled one.
    if (!ok || !archive.IsOk()) {
        CleanAllData();
        return false;
    }
    return true;
}
