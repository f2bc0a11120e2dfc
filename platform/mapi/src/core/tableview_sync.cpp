// How a view keeps its rows in step with its table data: the view's
// order over the data's rows (restriction and sort), rebuilds, and the
// notifications each change sends its sinks. The IMAPITable side of the
// view is in tableview.cpp.
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "mapi/memory.h"
#include "mapi/table.h"
#include "mapi/textfold.h"
#include "mapi/util.h"
#include "propvalue.h"
#include "tableimpl.h"

namespace mapi::core {

namespace {
// Keeps m_rows, the ordered list of rows that pass the restriction, matched to the table data.
// Rebuild makes the list anew, while OnRowAdded, OnRowModified and OnRowRemoved patch it one row
// at a time. A row is found again by searching on its sort keys, so a change or removal must bring
// the values the row was last placed by. Edits of the list also shift m_cursor and m_bookmarks,
// which hold positions in it. Notifications are not sent here: Notify appends them to the
// Deliveries list its caller passes in.
constexpr std::size_t npos = static_cast<std::size_t>(-1);

// One block holding a NOTIFICATION and the values it carries; null when
// memory runs out.
LPNOTIFICATION BuildTableNotification(ULONG ulEvent, const SPropValue* lpIndex,
                                      const SPropValue* lpPrior, const SPropValue* lpRow,
                                      ULONG cRow) {
    LPVOID block = nullptr;
    if (MAPIAllocateBuffer(sizeof(NOTIFICATION), &block) != S_OK) {
        return nullptr;
    }
    auto* lpNotif = static_cast<LPNOTIFICATION>(block);
    lpNotif->ulEventType = fnevTableModified;
    TABLE_NOTIFICATION& tab = lpNotif->info.tab;
    tab.ulTableEvent = ulEvent;
    tab.hResult = S_OK;
    // PR_NULL marks both values as absent until a copy fills them. A deleted row is sent without a
    // prior, and a row at the top of the view has none to name.
    tab.propIndex.ulPropTag = PR_NULL;
    tab.propPrior.ulPropTag = PR_NULL;
    auto fail = [&] {
        MAPIFreeBuffer(block);
        return nullptr;
    };
    // Whatever the value points to is hung on block through MAPIAllocateMore, so a single
    // MAPIFreeBuffer of block releases the whole notification.
    if (lpIndex &&
        PropCopyMore(&tab.propIndex, const_cast<LPSPropValue>(lpIndex), MAPIAllocateMore, block)) {
        return fail();
    }
    if (lpPrior &&
        PropCopyMore(&tab.propPrior, const_cast<LPSPropValue>(lpPrior), MAPIAllocateMore, block)) {
        return fail();
    }
    if (lpRow && cRow > 0) {
        ULONG cb = 0;
        LPVOID values = nullptr;
        // The count covers the array and the data it points to, so one allocation takes it all. A
        // deep copy is needed because OnRowAdded and OnRowModified free their projected row right
        // after Notify.
        if (ScCountProps(static_cast<int>(cRow), const_cast<LPSPropValue>(lpRow), &cb) ||
            MAPIAllocateMore(cb, block, &values) ||
            ScCopyProps(static_cast<int>(cRow), const_cast<LPSPropValue>(lpRow), values, nullptr)) {
            return fail();
        }
        tab.row.cValues = cRow;
        tab.row.lpProps = static_cast<LPSPropValue>(values);
    }
    return lpNotif;
}

}  // namespace

// The keys of the returned row point into lpProps, so the row may stay in m_rows only while those
// values live.
ViewRow CTableView::MakeRow(RowSlot* slot, const SPropValue* lpProps, ULONG cValues) const {
    ViewRow row;
    FillRow(slot, lpProps, cValues, &row);
    return row;
}

// Fills a row in place so that Locate can reuse m_probe and its string storage. The first sort
// column goes to row.first and the others to row.rest: with three columns, rest has two keys and
// m_sort[2] fills rest[1].
void CTableView::FillRow(RowSlot* slot, const SPropValue* lpProps, ULONG cValues,
                         ViewRow* pRow) const {
    ViewRow& row = *pRow;
    row.slot = slot;
    row.rest.resize(m_sort.empty() ? 0 : m_sort.size() - 1);
    for (std::size_t i = 0; i < m_sort.size(); ++i) {
        SortKey& key = i == 0 ? row.first : row.rest[i - 1];
        // A reused row may still hold folded text from an earlier search. Clearing the pointer and
        // type keeps Less from reading it.
        key.lpValue = nullptr;
        key.ulType = PT_UNSPECIFIED;
        const SPropValue* value = FindValue(lpProps, cValues, m_sort[i].ulPropTag);
        // A column that is absent or holds an error leaves a null key, which Less treats as
        // missing.
        if (!value || PROP_TYPE(value->ulPropTag) == PT_ERROR) {
            continue;
        }
        key.lpValue = value;
        key.ulType = PROP_TYPE(value->ulPropTag);
        if (key.ulType == PT_STRING8) {
            // Folding once per row lets Less compare strings without folding them at each
            // comparison. A null string counts as empty.
            FoldCaseInto(value->Value.lpszA ? value->Value.lpszA : "", &key.strFolded);
        }
    }
}

// The first sort column that differs decides, and full ties go to ullOrder. That tie-break lets
// Locate land on one exact row among equal keys, provided ullOrder differs between slots.
bool CTableView::Less(const ViewRow& a, const ViewRow& b) const {
    for (std::size_t i = 0; i < m_sort.size(); ++i) {
        const SortKey& ka = a.Key(i);
        const SortKey& kb = b.Key(i);
        LONG cmp;
        if (!ka.lpValue || !kb.lpValue) {
            // With a missing and b present this gives 1 - 0 = 1, so a comes after b in ascending
            // order and before it in descending order. If both are missing it gives 0 and the next
            // column decides.
            cmp = (ka.lpValue ? 0 : 1) - (kb.lpValue ? 0 : 1);
        } else if (ka.ulType == PT_STRING8 && kb.ulType == PT_STRING8) {
            int c = ka.strFolded.compare(kb.strFolded);
            cmp = c < 0 ? -1 : (c > 0 ? 1 : 0);
        } else {
            cmp = LPropCompareProp(const_cast<LPSPropValue>(ka.lpValue),
                                   const_cast<LPSPropValue>(kb.lpValue));
        }
        if (cmp != 0) {
            return m_sort[i].ulOrder == TABLE_SORT_DESCEND ? cmp > 0 : cmp < 0;
        }
    }
    return a.slot->ullOrder < b.slot->ullOrder;
}

bool CTableView::Passes(const SPropValue* lpProps, ULONG cValues) const {
    return !m_restriction || m_restriction->Matches(lpProps, cValues);
}

// Pass the values the row was last placed by, not its new ones, since the search follows the sort
// order. The slot check tells the row itself from one that merely sorts at that place; npos means
// the view does not show it. m_probe is shared, so searches on one view must not overlap.
std::size_t CTableView::Locate(RowSlot* slot, const SPropValue* lpProps, ULONG cValues) const {
    FillRow(slot, lpProps, cValues, &m_probe);
    std::size_t pos = m_rows.LowerBound(m_probe);
    if (pos < m_rows.Size() && m_rows.At(pos).slot == slot) {
        return pos;
    }
    return npos;
}

std::size_t CTableView::Insert(ViewRow row) {
    const std::size_t pos = m_rows.Insert(std::move(row));
    // The cursor and bookmarks stay on the rows they were on.
    if (pos < m_cursor || (pos == m_cursor && m_cursor < m_rows.Size() - 1)) {
        ++m_cursor;
    }
    for (auto& [bk, mark] : m_bookmarks) {
        if (pos < mark.index || (pos == mark.index && mark.slot)) {
            ++mark.index;
        }
    }
    return pos;
}

void CTableView::RemoveAt(std::size_t pos) {
    // Taken before the erase, as the bookmarks below are matched against it.
    RowSlot* slot = m_rows.At(pos).slot;
    m_rows.EraseAt(pos);
    // A cursor or bookmark on the row moves to the row after it.
    if (pos < m_cursor) {
        --m_cursor;
    }
    for (auto& [bk, mark] : m_bookmarks) {
        if (pos < mark.index) {
            --mark.index;
        } else if (pos == mark.index && mark.slot == slot) {
            // The mark records that its own row is gone. If that row was the last, the slot
            // becomes null and the bookmark stands at the end.
            mark.bMoved = true;
            mark.slot = pos < m_rows.Size() ? m_rows.At(pos).slot : nullptr;
        }
    }
}

void CTableView::Rebuild() {
    std::vector<ViewRow> rows;
    const auto& all = m_data->Rows();
    rows.reserve(all.size());
    for (const RowPtr& slot : all) {
        if (!slot->bDeleted && Passes(slot->lpProps, slot->cValues)) {
            rows.push_back(MakeRow(slot.get(), slot->lpProps, slot->cValues));
        }
    }
    // Without sort columns Less compares ullOrder alone, so skipping the sort relies on the data
    // keeping its rows in that order.
    if (!m_sort.empty()) {
        std::sort(rows.begin(), rows.end(),
                  [this](const ViewRow& a, const ViewRow& b) { return Less(a, b); });
    }
    m_rows.Assign(std::move(rows));
    m_cursor = 0;
    if (m_bookmarks.empty()) {
        return;
    }
    // Bookmarks follow their rows where they are still shown: their rows'
    // new positions, found in one pass.
    std::unordered_map<const RowSlot*, std::size_t> found;
    for (const auto& [bk, mark] : m_bookmarks) {
        if (mark.slot) {
            // npos stands for a row not shown until the pass below finds it. Bookmarks on the same
            // row share one entry.
            found.emplace(mark.slot, npos);
        }
    }
    std::size_t pos = 0;
    m_rows.VisitFrom(0, [&](const ViewRow& row) {
        auto it = found.find(row.slot);
        if (it != found.end()) {
            it->second = pos;
        }
        ++pos;
        return true;
    });
    for (auto& [bk, mark] : m_bookmarks) {
        const std::size_t index = mark.slot ? found[mark.slot] : npos;
        if (index != npos) {
            mark.index = index;
        } else {
            // The old slot decides both bMoved and index, so it is replaced last. In a view of 5
            // rows, a bookmark whose row is gone goes to index 0 and takes the first row's slot,
            // while one at the end gets index 5 and a null slot.
            mark.bMoved = mark.slot != nullptr;
            mark.index = mark.slot ? 0 : m_rows.Size();
            mark.slot = mark.index < m_rows.Size() ? m_rows.At(mark.index).slot : nullptr;
        }
    }
}

// ---------------------------------------------------------------------------
// Changes from the table data

const SPropValue* CTableView::IndexValueOf(const RowSlot& slot) const {
    return FindValue(slot.lpProps, slot.cValues, m_data->IndexTag());
}

void CTableView::Notify(ULONG ulEvent, const SPropValue* lpIndex, const RowSlot* prior,
                        const SPropValue* lpRow, ULONG cRow, Deliveries& out) {
    Delivery delivery;
    for (const Sink& sink : m_sinks) {
        if (sink.ulEventMask & fnevTableModified) {
            delivery.sinks.push_back(sink.sink);
        }
    }
    // Leaving here spares the copying when no sink asked for table events.
    if (delivery.sinks.empty()) {
        return;
    }
    const SPropValue* lpPrior = prior ? IndexValueOf(*prior) : nullptr;
    delivery.lpNotification = BuildTableNotification(ulEvent, lpIndex, lpPrior, lpRow, cRow);
    if (!delivery.lpNotification) {
        return;  // out of memory: the change stands untold
    }
    out.push_back(std::move(delivery));
}

// Carries no index, prior or row, so a sink learns only that the view changed and has to read it
// again.
void CTableView::NotifyChanged(Deliveries& out) {
    Notify(TABLE_CHANGED, nullptr, nullptr, nullptr, 0, out);
}

void CTableView::OnRowAdded(RowSlot* slot, Deliveries& out) {
    if (!Passes(slot->lpProps, slot->cValues)) {
        return;
    }
    // The row goes in before sinks are considered, so the view stays in step even if nobody
    // listens or the projection fails.
    const std::size_t pos = Insert(MakeRow(slot, slot->lpProps, slot->cValues));
    if (!HasSinks()) {
        return;
    }
    LPSPropValue lpProps = nullptr;
    ULONG cValues = 0;
    if (FAILED(Project(*slot, &lpProps, &cValues))) {
        return;
    }
    Notify(TABLE_ROW_ADDED, IndexValueOf(*slot), pos > 0 ? m_rows.At(pos - 1).slot : nullptr,
           lpProps, cValues, out);
    MAPIFreeBuffer(lpProps);
}

// The event depends on whether the view showed the row before and whether it passes now: shown and
// failing is a delete, shown and passing a modify, not shown and passing an add. A row that is
// neither shown nor passing changes nothing.
void CTableView::OnRowModified(RowSlot* slot, const SPropValue* lpOldProps, ULONG cOldValues,
                               bool bNotify, Deliveries& out) {
    const std::size_t oldPos = Locate(slot, lpOldProps, cOldValues);
    const bool bPasses = Passes(slot->lpProps, slot->cValues);
    if (oldPos == npos && !bPasses) {
        return;
    }
    ULONG ulEvent;
    std::size_t pos = 0;
    if (oldPos != npos && !bPasses) {
        RemoveAt(oldPos);
        ulEvent = TABLE_ROW_DELETED;
    } else {
        ViewRow row = MakeRow(slot, slot->lpProps, slot->cValues);
        if (oldPos != npos) {
            ulEvent = TABLE_ROW_MODIFIED;
            // Still between its neighbours: the row keeps its place (its
            // keys are replaced, as the old ones point into values that go).
            const bool bKeepsPlace =
                (oldPos == 0 || Less(m_rows.At(oldPos - 1), row)) &&
                (oldPos + 1 == m_rows.Size() || Less(row, m_rows.At(oldPos + 1)));
            if (bKeepsPlace) {
                m_rows.At(oldPos) = std::move(row);
                pos = oldPos;
            } else {
                // It moves: the rows between its two places shift by one,
                // and the cursor stays on this row if it was on it.
                const bool bCursorHere = m_cursor == oldPos;
                // Erasing first means pos is counted in the list without the old entry, which the
                // shift below relies on.
                m_rows.EraseAt(oldPos);
                pos = m_rows.Insert(std::move(row));
                auto shift = [&](std::size_t& index, bool bOnRow) {
                    if (bOnRow) {
                        index = pos;
                        return;
                    }
                    // Rows A B C D with B moving from 1 to 3: a cursor on C goes from 2 to 1 and
                    // stays there, as 1 < 3. A cursor at the end goes from 4 to 3, then back to 4.
                    if (index > oldPos) {
                        --index;
                    }
                    if (index >= pos && index < m_rows.Size()) {
                        ++index;
                    }
                };
                shift(m_cursor, bCursorHere);
                for (auto& [bk, mark] : m_bookmarks) {
                    shift(mark.index, mark.slot == slot);
                }
            }
        } else {
            pos = Insert(std::move(row));
            ulEvent = TABLE_ROW_ADDED;
        }
    }
    if (!bNotify || !HasSinks()) {
        return;
    }
    if (ulEvent == TABLE_ROW_DELETED) {
        // A deleted row is named by its index value alone.
        Notify(ulEvent, IndexValueOf(*slot), nullptr, nullptr, 0, out);
        return;
    }
    LPSPropValue lpProps = nullptr;
    ULONG cValues = 0;
    if (FAILED(Project(*slot, &lpProps, &cValues))) {
        return;
    }
    Notify(ulEvent, IndexValueOf(*slot), pos > 0 ? m_rows.At(pos - 1).slot : nullptr, lpProps,
           cValues, out);
    MAPIFreeBuffer(lpProps);
}

void CTableView::OnRowRemoved(RowSlot* slot, const SPropValue* lpOldProps, ULONG cOldValues,
                              bool bNotify, Deliveries& out) {
    // The stored keys still point into the old values, so these must stay alive until the row is
    // out of m_rows.
    const std::size_t pos = Locate(slot, lpOldProps, cOldValues);
    if (pos == npos) {
        return;
    }
    RemoveAt(pos);
    if (bNotify) {
        Notify(TABLE_ROW_DELETED, IndexValueOf(*slot), nullptr, nullptr, 0, out);
    }
}

// ---------------------------------------------------------------------------
// Reading rows

}  // namespace mapi::core
