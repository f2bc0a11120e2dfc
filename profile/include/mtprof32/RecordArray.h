// CRecordArray<T>: an ordered array that owns the records it holds.
//
// Add takes over a heap record; RemoveAt and RemoveAll delete. Element order
// is insertion order and is never changed behind the caller's back.
// Reading (GetSize, operator[], iteration) never writes, so a model that
// nobody changes may be read from several threads at once.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

template <typename T>
class CRecordArray {
public:
    using const_iterator = typename std::vector<T*>::const_iterator;

    CRecordArray() = default;
    CRecordArray(const CRecordArray&) = delete;
    CRecordArray& operator=(const CRecordArray&) = delete;
    ~CRecordArray() { RemoveAll(); }

    int GetSize() const { return static_cast<int>(m_Items.size()); }
    std::size_t size() const { return m_Items.size(); }
    bool empty() const { return m_Items.empty(); }

    // The record at `index`, which must be below GetSize(). The array keeps
    // ownership.
    T* operator[](int index) const { return m_Items[static_cast<std::size_t>(index)]; }
    T* GetAt(int index) const { return (*this)[index]; }

    const_iterator begin() const { return m_Items.begin(); }
    const_iterator end() const { return m_Items.end(); }

    // Appends `record` (a heap object; the array owns it from now on, also
    // when growing the array fails: the record is then deleted and
    // std::bad_alloc goes on) and returns its index, the element count
    // before the call.
    int Add(T* record) {
        std::unique_ptr<T> owned(record);
        m_Items.push_back(owned.get());
        owned.release();
        return static_cast<int>(m_Items.size()) - 1;
    }

    // Deletes the record at `index` (below GetSize()); later records move
    // down by one.
    void RemoveAt(int index) {
        auto position = m_Items.begin() + index;
        T* record = *position;
        m_Items.erase(position);
        delete record;
    }

    // Deletes the records whose index is marked in `marked` (one flag per
    // record) in one pass; the others keep their order.
    void RemoveMarked(const std::vector<bool>& marked) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < m_Items.size(); ++i) {
            if (i < marked.size() && marked[i]) {
                delete m_Items[i];
            } else {
                m_Items[kept++] = m_Items[i];
            }
        }
        m_Items.resize(kept);
    }

    // Deletes every record and empties the array.
    void RemoveAll() {
        std::vector<T*> items;
        items.swap(m_Items);
        for (T* record : items) {
            delete record;
        }
    }

    // Room for `count` records without reallocation.
    void Reserve(std::size_t count) { m_Items.reserve(count); }

private:
    std::vector<T*> m_Items;
};
