// The view's rows as a treap with subtree counts (see viewrows.h).
#include "viewrows.h"

#include <utility>

namespace mapi::core {

std::uint32_t CViewRows::NextPriority() {
    // xorshift64*: cheap, and random enough to keep the tree balanced.
    m_ullRandom ^= m_ullRandom >> 12;
    m_ullRandom ^= m_ullRandom << 25;
    m_ullRandom ^= m_ullRandom >> 27;
    return static_cast<std::uint32_t>((m_ullRandom * 0x2545F4914F6CDD1Dull) >> 32);
}

std::uint32_t CViewRows::NewNode(ViewRow row) {
    std::uint32_t n;
    if (!m_free.empty()) {
        n = m_free.back();
        m_free.pop_back();
        m_nodes[n] = Node{};
    } else {
        n = static_cast<std::uint32_t>(m_nodes.size());
        m_nodes.emplace_back();
    }
    m_nodes[n].row = std::move(row);
    m_nodes[n].priority = NextPriority();
    return n;
}

std::uint32_t CViewRows::NodeAt(std::size_t pos) const {
    std::uint32_t n = m_root;
    while (true) {
        const std::size_t left = SizeOf(m_nodes[n].left);
        if (pos < left) {
            n = m_nodes[n].left;
        } else if (pos == left) {
            return n;
        } else {
            pos -= left + 1;
            n = m_nodes[n].right;
        }
    }
}

void CViewRows::SplitBefore(std::uint32_t t, const ViewRow& probe, std::uint32_t* left,
                            std::uint32_t* right) {
    if (t == kNil) {
        *left = *right = kNil;
        return;
    }
    if (m_order.Less(m_nodes[t].row, probe)) {
        SplitBefore(m_nodes[t].right, probe, &m_nodes[t].right, right);
        *left = t;
    } else {
        SplitBefore(m_nodes[t].left, probe, left, &m_nodes[t].left);
        *right = t;
    }
    Update(t);
}

std::uint32_t CViewRows::Merge(std::uint32_t left, std::uint32_t right) {
    if (left == kNil) {
        return right;
    }
    if (right == kNil) {
        return left;
    }
    if (m_nodes[left].priority > m_nodes[right].priority) {
        m_nodes[left].right = Merge(m_nodes[left].right, right);
        Update(left);
        return left;
    }
    m_nodes[right].left = Merge(left, m_nodes[right].left);
    Update(right);
    return right;
}

std::size_t CViewRows::Insert(ViewRow row) {
    const std::uint32_t n = NewNode(std::move(row));
    const ViewRow& inserted = m_nodes[n].row;
    // Down to where the new node's priority puts it, counting it in on the
    // way; the subtree found there is split around it.
    std::size_t pos = 0;
    std::uint32_t* link = &m_root;
    while (*link != kNil && m_nodes[*link].priority > m_nodes[n].priority) {
        Node& node = m_nodes[*link];
        ++node.size;
        if (m_order.Less(node.row, inserted)) {
            pos += SizeOf(node.left) + 1;
            link = &node.right;
        } else {
            link = &node.left;
        }
    }
    SplitBefore(*link, inserted, &m_nodes[n].left, &m_nodes[n].right);
    pos += SizeOf(m_nodes[n].left);
    Update(n);
    *link = n;
    return pos;
}

std::size_t CViewRows::LowerBound(const ViewRow& probe) const {
    std::size_t pos = 0;
    for (std::uint32_t n = m_root; n != kNil;) {
        if (m_order.Less(m_nodes[n].row, probe)) {
            pos += SizeOf(m_nodes[n].left) + 1;
            n = m_nodes[n].right;
        } else {
            n = m_nodes[n].left;
        }
    }
    return pos;
}

void CViewRows::EraseAt(std::size_t pos) {
    // Down to the row, counting it out on the way; its two subtrees take
    // its place.
    std::uint32_t* link = &m_root;
    while (true) {
        Node& node = m_nodes[*link];
        const std::size_t left = SizeOf(node.left);
        --node.size;
        if (pos < left) {
            link = &node.left;
        } else if (pos > left) {
            pos -= left + 1;
            link = &node.right;
        } else {
            break;
        }
    }
    const std::uint32_t gone = *link;
    *link = Merge(m_nodes[gone].left, m_nodes[gone].right);
    m_nodes[gone].row = ViewRow{};  // let go of the keys' strings now
    m_free.push_back(gone);
}

void CViewRows::Assign(std::vector<ViewRow> sorted) {
    m_nodes.clear();
    m_free.clear();
    m_root = kNil;
    m_nodes.reserve(sorted.size());
    // The treap of rows in order, built along its right spine: each row
    // goes to the right of the last one whose priority is higher.
    std::vector<std::uint32_t> spine;
    for (ViewRow& row : sorted) {
        const std::uint32_t n = NewNode(std::move(row));
        std::uint32_t last = kNil;
        while (!spine.empty() && m_nodes[spine.back()].priority < m_nodes[n].priority) {
            last = spine.back();
            spine.pop_back();
        }
        m_nodes[n].left = last;
        if (!spine.empty()) {
            m_nodes[spine.back()].right = n;
        }
        spine.push_back(n);
    }
    if (spine.empty()) {
        return;
    }
    m_root = spine.front();
    // Counts, children before parents: an explicit post-order walk.
    std::vector<std::pair<std::uint32_t, bool>> stack = {{m_root, false}};
    while (!stack.empty()) {
        auto [n, bChildrenDone] = stack.back();
        stack.pop_back();
        if (bChildrenDone) {
            Update(n);
            continue;
        }
        stack.push_back({n, true});
        for (std::uint32_t child : {m_nodes[n].left, m_nodes[n].right}) {
            if (child != kNil) {
                stack.push_back({child, false});
            }
        }
    }
}

}  // namespace mapi::core
