/*
 * Keeps container records in insertion order together with three indexes: by full ID, by low word,
 * and the child numbers in use per level and parent number. Add extends the indexes, while
 * removals rebuild them, because they store positions that shift. Lookups therefore avoid a scan,
 * provided a record's ID is not changed while it is in the array.
 */
#include "mtprof32/ContainerArray.h"

#include <algorithm>

namespace {

const std::vector<std::uint8_t> kNoNumbers;

// Level 2 under parent number 5 gives the key 0x0205.
std::uint16_t NumbersKey(unsigned level, unsigned parentNumber) {
    return static_cast<std::uint16_t>(((level & 0xFFu) << 8) | (parentNumber & 0xFFu));
}

}  // namespace

int CContainerArray::Add(CContExp* record) {
    int index = m_Items.Add(record);
    IndexRecord(index);
    return index;
}

void CContainerArray::RemoveAt(int index) {
    m_Items.RemoveAt(index);
    Reindex();
}

std::size_t CContainerArray::RemoveIds(const std::vector<std::uint32_t>& ids) {
    std::vector<bool> marked(m_Items.size(), false);
    std::size_t removed = 0;
    for (std::uint32_t id : ids) {
        // The index holds the first record with the ID; when that one is
        // already marked, a later duplicate is the one Find would give now.
        int index = Find(id);
        while (index >= 0 && marked[static_cast<std::size_t>(index)]) {
            int next = -1;
            for (int i = index + 1; i < m_Items.GetSize(); ++i) {
                if (!marked[static_cast<std::size_t>(i)] && m_Items[i]->m_ulContainerId == id) {
                    next = i;
                    break;
                }
            }
            index = next;
        }
        if (index < 0) {
            break;
        }
        marked[static_cast<std::size_t>(index)] = true;
        ++removed;
    }
    // Records are marked first and removed in one pass, so positions stay valid during the search
    // and the indexes are rebuilt only once.
    if (removed > 0) {
        m_Items.RemoveMarked(marked);
        Reindex();
    }
    return removed;
}

void CContainerArray::RemoveAll() {
    m_Items.RemoveAll();
    Reindex();
}

void CContainerArray::Reindex() {
    m_ById.clear();
    m_ByLoword.clear();
    m_Numbers.clear();
    for (int i = 0; i < m_Items.GetSize(); ++i) {
        IndexRecord(i);
    }
}

void CContainerArray::IndexRecord(int index) {
    std::uint32_t id = m_Items[index]->m_ulContainerId;
    // emplace keeps an existing entry, so each index holds the first match.
    m_ById.emplace(id, index);
    m_ByLoword.emplace(ContainerLoword(id), index);
    // GetChildIds rebuilds IDs from level, parent number and number, which leaves the top byte 0.
    // A record with other bits there would come back under an ID it does not have.
    if ((id >> 24) == 0) {
        auto& numbers = m_Numbers[NumbersKey(ContainerLevel(id), ContainerParentNumber(id))];
        auto number = static_cast<std::uint8_t>(ContainerNumber(id));
        // Keeps the numbers ascending and free of duplicates, which gives children their tree
        // order.
        auto position = std::lower_bound(numbers.begin(), numbers.end(), number);
        if (position == numbers.end() || *position != number) {
            numbers.insert(position, number);
        }
    }
}

int CContainerArray::Find(std::uint32_t id) const {
    auto found = m_ById.find(id);
    return found == m_ById.end() ? -1 : found->second;
}

int CContainerArray::FindByLoword(std::uint16_t loword) const {
    auto found = m_ByLoword.find(loword);
    return found == m_ByLoword.end() ? -1 : found->second;
}

// The reference is good only until the array changes; an unused level and parent yield the shared
// empty list.
const std::vector<std::uint8_t>& CContainerArray::NumbersAt(unsigned level,
                                                            unsigned parentNumber) const {
    auto found = m_Numbers.find(NumbersKey(level, parentNumber));
    return found == m_Numbers.end() ? kNoNumbers : found->second;
}
