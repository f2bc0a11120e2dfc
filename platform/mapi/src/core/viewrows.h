// The rows a view shows, in the view's order.
//
// They are kept in a treap: a binary search tree balanced by random
// priorities, whose nodes count the rows below them. Inserting a row,
// removing one, finding where a row goes and reaching the row at a position
// each take O(log n) expected steps and move no other row, so that a view
// over a million rows follows each change of its table data in about the
// time it takes over ten thousand. Nodes live in one vector and are reused
// through a free list: rows coming and going allocate nothing once it has
// grown. Rebuilding from rows already in order takes O(n).
//
// Not safe across threads; the view guards it with its table's lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "mapi/mapidefs.h"

namespace mapi::core {

struct RowSlot;

// One sort key of a row: a present value, folded when it is a string.
struct SortKey {
    const SPropValue* lpValue = nullptr;
    ULONG ulType = PT_UNSPECIFIED;  // the value's type, kept here to spare a lookup
    std::string strFolded;
};

// A row as a view keeps it: the table data's row and its sort keys. The
// first key lives in the row itself so that sorting on one column walks
// memory in order.
struct ViewRow {
    RowSlot* slot = nullptr;
    SortKey first;
    std::vector<SortKey> rest;
    const SortKey& Key(std::size_t i) const { return i == 0 ? first : rest[i - 1]; }
};

// The order the rows are kept in: a strict weak order in which no two rows
// of a view are equivalent (the view breaks ties by the table's order).
class IViewOrder {
public:
    virtual bool Less(const ViewRow& a, const ViewRow& b) const = 0;

protected:
    ~IViewOrder() = default;
};

class CViewRows {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    // order must outlive the rows.
    explicit CViewRows(const IViewOrder& order) : m_order(order) {}

    std::size_t Size() const { return m_root == kNil ? 0 : m_nodes[m_root].size; }

    // Inserts the row at its place in the order; returns that position.
    std::size_t Insert(ViewRow row);
    // The position of the first row that is not less than probe: where a
    // row like probe is, or would go.
    std::size_t LowerBound(const ViewRow& probe) const;
    // The row at pos, which must be below Size(). A caller may change the
    // row's keys only so that it keeps its place in the order.
    const ViewRow& At(std::size_t pos) const { return m_nodes[NodeAt(pos)].row; }
    ViewRow& At(std::size_t pos) { return m_nodes[NodeAt(pos)].row; }
    // Removes the row at pos (below Size()).
    void EraseAt(std::size_t pos);
    // Replaces every row by rows already in the order.
    void Assign(std::vector<ViewRow> sorted);

    // Calls visit(row) for the rows from position first on, in order, until
    // it returns false or the rows end.
    template <class Visit>
    void VisitFrom(std::size_t first, Visit visit) const {
        std::vector<std::uint32_t>& path = m_path;
        path.clear();
        for (std::uint32_t n = m_root; n != kNil;) {
            const std::size_t left = SizeOf(m_nodes[n].left);
            if (first < left) {
                path.push_back(n);
                n = m_nodes[n].left;
            } else if (first == left) {
                path.push_back(n);
                break;
            } else {
                first -= left + 1;
                n = m_nodes[n].right;
            }
        }
        while (!path.empty()) {
            const std::uint32_t n = path.back();
            path.pop_back();
            if (!visit(m_nodes[n].row)) {
                return;
            }
            for (std::uint32_t m = m_nodes[n].right; m != kNil; m = m_nodes[m].left) {
                path.push_back(m);
            }
        }
    }

private:
    static constexpr std::uint32_t kNil = 0xFFFFFFFF;
    struct Node {
        ViewRow row;
        std::uint32_t left = kNil;
        std::uint32_t right = kNil;
        std::uint32_t size = 1;  // rows in this subtree
        std::uint32_t priority = 0;
    };

    std::size_t SizeOf(std::uint32_t n) const { return n == kNil ? 0 : m_nodes[n].size; }
    void Update(std::uint32_t n) {
        m_nodes[n].size =
            static_cast<std::uint32_t>(1 + SizeOf(m_nodes[n].left) + SizeOf(m_nodes[n].right));
    }
    std::uint32_t NodeAt(std::size_t pos) const;
    std::uint32_t NewNode(ViewRow row);
    std::uint32_t NextPriority();
    // Splits t into the rows less than probe and the others.
    void SplitBefore(std::uint32_t t, const ViewRow& probe, std::uint32_t* left,
                     std::uint32_t* right);
    std::uint32_t Merge(std::uint32_t left, std::uint32_t right);

    const IViewOrder& m_order;
    std::vector<Node> m_nodes;
    std::vector<std::uint32_t> m_free;  // nodes to reuse
    std::uint32_t m_root = kNil;
    std::uint64_t m_ullRandom = 0x9E3779B97F4A7C15ull;  // the priorities' generator state
    mutable std::vector<std::uint32_t> m_path;          // VisitFrom's stack, kept to reuse
};

}  // namespace mapi::core
