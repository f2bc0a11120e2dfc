/*
 * Implements the report list as a QTreeView over a table model. CListCtrl holds no rows itself:
 * its methods go through Forward to the ListControl widget, which checks the indexes and then
 * changes or reads its ListModel. In the other direction, clicks, keys and selection changes in
 * the widget become notifications to the dialog through Notify. Handlers may destroy the widget
 * while they run, so code that continues after a notification checks a QPointer first. Only the
 * image list pointer and the extended style are kept on the CListCtrl side.
 */
#include "ui/list_ctrl.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QTreeView>
#include <algorithm>
#include <numeric>

#include "controls_internal.h"
#include "internal.h"

using ui::detail::FromQ;
using ui::detail::ToQ;

namespace ui::detail {

namespace {

struct Column {
    std::string strHeading;
    int nFormat = LVCFMT_LEFT;
};

struct Row {
    std::vector<std::string> texts;  // one per column at most; missing ones are empty
    // The caller's own value; it is passed to the sort callback and sent along with
    // LVN_ITEMCHANGED.
    DWORD_PTR data = 0;
    // Index into the image list; a negative value means no image.
    int nImage = -1;
};

Qt::Alignment AlignmentOf(int nFormat) {
    // Only the two lowest bits carry the alignment; other format bits are ignored, and anything
    // but right or center is drawn left.
    switch (nFormat & 0x3) {
        case LVCFMT_RIGHT:
            return Qt::AlignRight | Qt::AlignVCenter;
        case LVCFMT_CENTER:
            return Qt::AlignHCenter | Qt::AlignVCenter;
        default:
            return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

}  // namespace

// The rows of a report list. The view asks for the cells it shows, so the
// cost of a fill is the cost of storing the texts.
class ListModel : public QAbstractTableModel {
public:
    const std::vector<Column>& Columns() const { return m_columns; }
    const std::vector<Row>& Rows() const { return m_rows; }
    // Unchecked access for callers that have tested the index. Changing a text through it does not
    // tell the view, so CellChanged has to follow.
    Row& RowAt(int row) { return m_rows[static_cast<std::size_t>(row)]; }
    // Keeps the pointer without owning the list and emits no signal; the widget repaints itself
    // afterwards.
    void SetImages(CImageList* pImages) { m_pImages = pImages; }

    int rowCount(const QModelIndex& parent) const override {
        // A valid parent is a row, and rows have no children in this flat table.
        return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
    }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= static_cast<int>(m_rows.size())) {
            return {};
        }
        const Row& row = m_rows[static_cast<std::size_t>(index.row())];
        const auto column = static_cast<std::size_t>(index.column());
        switch (role) {
            case Qt::DisplayRole:
                // Rows store only the texts that were set, so a column past the end shows as
                // empty.
                return column < row.texts.size() ? ToQ(row.texts[column]) : QString();
            case Qt::TextAlignmentRole:
                return QVariant::fromValue(AlignmentOf(m_columns[column].nFormat));
            case Qt::DecorationRole:
                // Images appear in the first column only.
                if (column == 0 && m_pImages && row.nImage >= 0) {
                    return m_pImages->GetImage(row.nImage);
                }
                return {};
            default:
                return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || section < 0 ||
            section >= static_cast<int>(m_columns.size())) {
            return {};
        }
        if (role == Qt::DisplayRole) {
            return ToQ(m_columns[static_cast<std::size_t>(section)].strHeading);
        }
        if (role == Qt::TextAlignmentRole) {
            return QVariant::fromValue(
                AlignmentOf(m_columns[static_cast<std::size_t>(section)].nFormat));
        }
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

    // A row {"a","b","c"} with a column inserted at 1 becomes {"a","","b","c"}; a row holding just
    // {"a"} needs no change, since its missing texts already count as empty. The position must lie
    // between 0 and the column count. Header and rows change between the begin and end calls, so
    // the view does not see them out of step.
    void InsertColumn(int at, Column column) {
        beginInsertColumns(QModelIndex(), at, at);
        m_columns.insert(m_columns.begin() + at, std::move(column));
        for (Row& row : m_rows) {
            if (static_cast<std::size_t>(at) < row.texts.size()) {
                row.texts.insert(row.texts.begin() + at, std::string());
            }
        }
        endInsertColumns();
    }
    // The counterpart of InsertColumn: texts to the right of the column move one place left, and
    // rows too short to reach it stay as they are.
    void RemoveColumn(int at) {
        beginRemoveColumns(QModelIndex(), at, at);
        m_columns.erase(m_columns.begin() + at);
        for (Row& row : m_rows) {
            if (static_cast<std::size_t>(at) < row.texts.size()) {
                row.texts.erase(row.texts.begin() + at);
            }
        }
        endRemoveColumns();
    }
    // A position equal to the row count appends.
    void InsertRow(int at, Row row) {
        beginInsertRows(QModelIndex(), at, at);
        m_rows.insert(m_rows.begin() + at, std::move(row));
        endInsertRows();
    }
    void RemoveRow(int at) {
        beginRemoveRows(QModelIndex(), at, at);
        m_rows.erase(m_rows.begin() + at);
        endRemoveRows();
    }
    // Removes the rows but keeps the columns. A model reset clears the selection without
    // selectionChanged, so no LVN_ITEMCHANGED is sent for rows that were selected.
    void Clear() {
        beginResetModel();
        m_rows.clear();
        endResetModel();
    }
    void CellChanged(int row, int column) {
        const QModelIndex i = index(row, column);
        emit dataChanged(i, i);
    }
    // Sorts a list of row numbers by the caller's data values, then moves the rows into that
    // order. With data 30, 10, 20 order becomes {1, 2, 0} and newPosition, which maps old to new,
    // becomes {2, 0, 1}. Rows that compare equal keep their order.
    void Sort(PFNLVCOMPARE compare, LPARAM param) {
        // Has to be emitted before a row moves, so that the views can save their state as
        // persistent indexes.
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        std::vector<int> order(m_rows.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return compare(static_cast<LPARAM>(m_rows[static_cast<std::size_t>(a)].data),
                           static_cast<LPARAM>(m_rows[static_cast<std::size_t>(b)].data),
                           param) < 0;
        });
        std::vector<Row> sorted;
        sorted.reserve(m_rows.size());
        std::vector<int> newPosition(m_rows.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            // Moving empties the rows in m_rows, which is possible only because the comparisons,
            // which read them, are finished.
            sorted.push_back(std::move(m_rows[static_cast<std::size_t>(order[i])]));
            newPosition[static_cast<std::size_t>(order[i])] = static_cast<int>(i);
        }
        m_rows = std::move(sorted);
        // Selection and current item rest on persistent indexes; mapping them through newPosition
        // makes them follow their rows instead of staying at the old positions.
        const QModelIndexList from = persistentIndexList();
        QModelIndexList to;
        to.reserve(from.size());
        for (const QModelIndex& i : from) {
            to.append(index(newPosition[static_cast<std::size_t>(i.row())], i.column()));
        }
        changePersistentIndexList(from, to);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }

private:
    std::vector<Column> m_columns;
    std::vector<Row> m_rows;
    CImageList* m_pImages = nullptr;
};

// The list control's widget. It owns the rows and columns (its model) and
// every operation of CListCtrl, which forwards to it; an item or column
// outside the list gets the operation's failure value.
class ListControl : public QTreeView {
public:
    ListControl(QWidget* pParent, std::uint32_t ulStyle) : QTreeView(pParent) {
        setModel(&m_model);
        // Without expanders and indentation for the root the tree view looks like a plain table.
        setRootIsDecorated(false);
        setItemsExpandable(false);
        // Lets the view measure a single row instead of all of them, which matters for long lists.
        setUniformRowHeights(true);
        setAllColumnsShowFocus(true);
        setSelectionBehavior(QAbstractItemView::SelectRows);
        setSelectionMode((ulStyle & res::SingleSelection) ? QAbstractItemView::SingleSelection
                                                          : QAbstractItemView::ExtendedSelection);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setTextElideMode(Qt::ElideRight);
        // Otherwise the last column would fill the free space and not keep the width it was given.
        header()->setStretchLastSection(false);
        header()->setSectionsClickable(true);
        header()->setSectionsMovable(false);
        header()->setSortIndicatorShown(false);
        header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        connect(header(), &QHeaderView::sectionClicked, this, [this](int section) {
            NMLISTVIEW nm;
            // A header click concerns a column and no item.
            nm.iItem = -1;
            nm.iSubItem = section;
            Notify(this, &nm.hdr, LVN_COLUMNCLICK);
        });
        // Must come after setModel, which creates the selection model connected here.
        connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this](const QItemSelection& selected, const QItemSelection& deselected) {
                    // Deselected rows are reported first: when the selection moves from row 2 to
                    // row 5, the dialog hears that 2 lost LVIS_SELECTED and then that 5 gained it.
                    StatesChanged(deselected, LVIS_SELECTED, 0);
                    StatesChanged(selected, 0, LVIS_SELECTED);
                });
    }

    // Positions past the end append, and the result is the position really used. A negative width
    // asks for a column just wide enough for its heading and the header margins.
    int InsertColumn(int nCol, const std::string& heading, int nFormat, int nWidth) {
        if (nCol < 0) {
            return -1;
        }
        const int at = std::min(nCol, ColumnCount());
        m_model.InsertColumn(at, Column{heading, nFormat});
        const int margin = 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this);
        header()->resizeSection(
            at, nWidth >= 0 ? nWidth
                            : header()->fontMetrics().horizontalAdvance(ToQ(heading)) + margin);
        return at;
    }

    bool DeleteColumn(int nCol) {
        if (!IsColumn(nCol)) {
            return false;
        }
        m_model.RemoveColumn(nCol);
        return true;
    }

    int ColumnCount() const { return static_cast<int>(m_model.Columns().size()); }
    int ColumnWidth(int nCol) const { return IsColumn(nCol) ? header()->sectionSize(nCol) : 0; }

    bool SetColumnWidth(int nCol, int cx) {
        if (!IsColumn(nCol)) {
            return false;
        }
        header()->resizeSection(nCol, cx);
        return true;
    }

    std::string ColumnHeading(int nCol) const {
        return IsColumn(nCol) ? m_model.Columns()[static_cast<std::size_t>(nCol)].strHeading
                              : std::string();
    }

    int ColumnFormat(int nCol) const {
        return IsColumn(nCol) ? m_model.Columns()[static_cast<std::size_t>(nCol)].nFormat : -1;
    }

    // With 3 rows, inserting at 99 appends and returns 3, so later calls should use the result and
    // not the number passed in. The text goes to the first column.
    int InsertItem(int nItem, const std::string& text, int nImage) {
        if (nItem < 0) {
            return -1;
        }
        const int at = std::min(nItem, ItemCount());
        Row row;
        row.texts.push_back(text);
        row.nImage = nImage;
        m_model.InsertRow(at, std::move(row));
        return at;
    }

    bool DeleteItem(int nItem) {
        if (!IsRow(nItem)) {
            return false;
        }
        m_model.RemoveRow(nItem);
        return true;
    }

    // Succeeds for an empty list too.
    bool DeleteAllItems() {
        m_model.Clear();
        return true;
    }

    int ItemCount() const { return static_cast<int>(m_model.Rows().size()); }

    bool SetItemText(int nItem, int nSubItem, const std::string& text) {
        // The first column is accepted even before a column exists, as InsertItem stores its text
        // the same way; higher ones need an existing column.
        if (!IsRow(nItem) || nSubItem < 0 || (nSubItem > 0 && nSubItem >= ColumnCount())) {
            return false;
        }
        std::vector<std::string>& texts = m_model.RowAt(nItem).texts;
        // Setting column 3 of a row with one text grows it to four, leaving empty texts between.
        if (texts.size() <= static_cast<std::size_t>(nSubItem)) {
            texts.resize(static_cast<std::size_t>(nSubItem) + 1);
        }
        texts[static_cast<std::size_t>(nSubItem)] = text;
        m_model.CellChanged(nItem, nSubItem);
        return true;
    }

    // A column that does not exist is treated like one without a text: both give an empty string.
    std::string ItemText(int nItem, int nSubItem) const {
        if (!IsRow(nItem) || nSubItem < 0) {
            return {};
        }
        const std::vector<std::string>& texts = RowOf(nItem).texts;
        return static_cast<std::size_t>(nSubItem) < texts.size()
                   ? texts[static_cast<std::size_t>(nSubItem)]
                   : std::string();
    }

    bool SetItemData(int nItem, DWORD_PTR dwData) {
        if (!IsRow(nItem)) {
            return false;
        }
        m_model.RowAt(nItem).data = dwData;
        return true;
    }

    // A result of 0 can mean a missing row or a stored 0.
    DWORD_PTR ItemData(int nItem) const { return IsRow(nItem) ? RowOf(nItem).data : 0; }

    // The mask names the bits to change and nState their new values; item -1 means the whole list.
    // So (-1, 0, LVIS_SELECTED) clears the selection. In an empty list last is -1, the loop does
    // not run and the call still succeeds.
    bool SetItemState(int nItem, UINT nState, UINT nMask) {
        if (nItem != -1 && !IsRow(nItem)) {
            return false;
        }
        const int first = nItem == -1 ? 0 : nItem;
        const int last = nItem == -1 ? ItemCount() - 1 : nItem;
        for (int row = first; row <= last; ++row) {
            const QModelIndex i = m_model.index(row, 0);
            if (nMask & LVIS_SELECTED) {
                selectionModel()->select(
                    i, ((nState & LVIS_SELECTED) ? QItemSelectionModel::Select
                                                 : QItemSelectionModel::Deselect) |
                           QItemSelectionModel::Rows);
            }
            if ((nMask & LVIS_FOCUSED) && (nState & LVIS_FOCUSED)) {
                // NoUpdate moves the focus alone and leaves the selection as it is.
                selectionModel()->setCurrentIndex(i, QItemSelectionModel::NoUpdate);
            }
        }
        return true;
    }

    // Computes both bits from the selection model and then cuts them down to the mask; a row
    // outside the list has no state.
    UINT ItemState(int nItem, UINT nMask) const {
        if (!IsRow(nItem)) {
            return 0;
        }
        UINT state = 0;
        if (selectionModel()->isRowSelected(nItem, QModelIndex())) {
            state |= LVIS_SELECTED;
        }
        if (selectionModel()->currentIndex().row() == nItem) {
            state |= LVIS_FOCUSED;
        }
        return state & nMask;
    }

    // Searches strictly after nItem, so -1 starts at the top and feeding the result back in walks
    // through all matches until -1 comes back.
    int NextItem(int nItem, UINT nFlags) const {
        if ((nFlags & (LVNI_SELECTED | LVNI_FOCUSED)) == LVNI_SELECTED) {
            // Ask the selection rather than every row: lists can be long.
            int best = -1;
            // Qt does not promise an order for the selected rows, so the smallest one past nItem
            // is picked: with 7, 2 and 5 selected and nItem 2, the result is 5.
            for (const QModelIndex& i : selectionModel()->selectedRows()) {
                if (i.row() > nItem && (best < 0 || i.row() < best)) {
                    best = i.row();
                }
            }
            return best;
        }
        // Handles searches that involve the focus or neither flag. A flag that is not given does
        // not restrict, so without flags the next row matches.
        for (int row = nItem + 1; row < ItemCount(); ++row) {
            const UINT state = ItemState(row, LVIS_SELECTED | LVIS_FOCUSED);
            if ((!(nFlags & LVNI_SELECTED) || (state & LVIS_SELECTED)) &&
                (!(nFlags & LVNI_FOCUSED) || (state & LVIS_FOCUSED))) {
                return row;
            }
        }
        return -1;
    }

    int SelectedCount() const { return static_cast<int>(selectionModel()->selectedRows().size()); }

    // The current item serves as the mark; -1 when there is none.
    int SelectionMark() const {
        const QModelIndex current = selectionModel()->currentIndex();
        return current.isValid() ? current.row() : -1;
    }

    bool MakeVisible(int nItem, bool bPartialOK) {
        if (!IsRow(nItem)) {
            return false;
        }
        const QModelIndex i = m_model.index(nItem, 0);
        // With bPartialOK a row that is partly in view counts as visible and nothing scrolls.
        if (!bPartialOK || !viewport()->rect().intersects(visualRect(i))) {
            scrollTo(i, QAbstractItemView::EnsureVisible);
        }
        return true;
    }

    // Looks up the row at the upper left corner of the viewport; an empty list has none there, and
    // the -1 is raised to 0.
    int TopIndex() const { return std::max(0, RowAt(QPoint(1, 1))); }

    int CountPerPage() const {
        // sizeHintForRow is not positive without rows, so the height is then estimated from the
        // font.
        const int rowHeight =
            sizeHintForRow(0) > 0 ? sizeHintForRow(0) : fontMetrics().height() + 4;
        // Counts whole rows: a viewport 200 high with rows of 18 gives 11. The minimum of 1 keeps
        // paging by this number from standing still.
        return std::max(1, viewport()->height() / rowHeight);
    }

    // nIconWidth: the width of the small images (0 without a list).
    bool ItemRect(int nItem, CRect* pRect, int nCode, int nIconWidth) const {
        if (!IsRow(nItem) || !pRect) {
            return false;
        }
        // Starts from the first column's cell, which is also the answer for codes other than the
        // two below.
        QRect r = visualRect(m_model.index(nItem, 0));
        if (nCode == LVIR_BOUNDS) {
            r.setLeft(0);
            // QRect's right edge is inclusive, hence the -1. With a header length of 300 scrolled
            // by 40 it is 259, the width is 260, and the returned CRect, whose right edge is
            // exclusive, ends at 260.
            r.setRight(header()->length() - 1 - horizontalScrollBar()->value());
        } else if (nCode == LVIR_ICON) {
            r.setWidth(nIconWidth);
        }
        *pRect = CRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
        return true;
    }

    // The icon area is the icon width plus 4 pixels from the left of the first cell: with icons 16
    // wide and the cell at 0, x from 0 to 19 hits the icon and 20 the label. Other columns count
    // as label, and a point outside the rows gives LVHT_NOWHERE and -1.
    int HitTest(CPoint pt, UINT* pFlags, int nIconWidth) const {
        const QPoint p(pt.x, pt.y);
        const QModelIndex i = indexAt(p);
        UINT flags = LVHT_NOWHERE;
        if (i.isValid()) {
            const QRect cell = visualRect(m_model.index(i.row(), 0));
            flags = (i.column() == 0 && nIconWidth > 0 && p.x() < cell.left() + nIconWidth + 4)
                        ? LVHT_ONITEMICON
                        : LVHT_ONITEMLABEL;
        }
        if (pFlags) {
            *pFlags = flags;
        }
        return i.isValid() ? i.row() : -1;
    }

    bool SortItems(PFNLVCOMPARE pfnCompare, DWORD_PTR dwData) {
        if (!pfnCompare) {
            return false;
        }
        m_model.Sort(pfnCompare, static_cast<LPARAM>(dwData));
        return true;
    }

    // A null list removes the images but keeps the icon size last set. The repaint is requested
    // here because the model does not announce the change.
    void SetImages(CImageList* pImageList) {
        m_model.SetImages(pImageList);
        if (pImageList) {
            setIconSize(QSize(pImageList->GetImageSize().cx, pImageList->GetImageSize().cy));
        }
        viewport()->update();
    }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        NMLVKEYDOWN kd;
        kd.wVKey = VirtualKeyOf(e->key());
        // The dialog hears of the key before the list acts on it, and its handler may close the
        // window. The guarded pointer then turns null and the base class is not called on a
        // deleted widget.
        QPointer<ListControl> self(this);
        Notify(this, &kd.hdr, LVN_KEYDOWN);
        if (self) {
            QTreeView::keyPressEvent(e);
        }
    }

    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::RightButton) {
            // The control's own handling of a right press: select the item
            // under the pointer, then report the right click.
            NMITEMACTIVATE nm = Activation(e);
            // A right press outside the rows keeps the selection and is reported with item -1.
            if (nm.iItem >= 0) {
                const QModelIndex i = m_model.index(nm.iItem, 0);
                // Reduces a multiple selection to this row. The resulting LVN_ITEMCHANGED
                // notifications arrive before NM_RCLICK.
                selectionModel()->setCurrentIndex(
                    i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            }
            Notify(this, &nm.hdr, NM_RCLICK);
            e->accept();
            return;
        }
        QPointer<ListControl> self(this);
        // The base class selects first, so the NM_CLICK handler finds the new selection. That
        // selection already sends notifications, which may destroy the widget; hence the guard.
        QTreeView::mousePressEvent(e);
        if (self && e->button() == Qt::LeftButton) {
            NMITEMACTIVATE nm = Activation(e);
            Notify(this, &nm.hdr, NM_CLICK);
        }
    }

    // Qt sends this event in place of the second press, so a double click yields one NM_CLICK and
    // then NM_DBLCLK. Other buttons are ignored.
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) {
            return;
        }
        NMITEMACTIVATE nm = Activation(e);
        Notify(this, &nm.hdr, NM_DBLCLK);
    }

private:
    bool IsRow(int nItem) const { return nItem >= 0 && nItem < ItemCount(); }
    bool IsColumn(int nCol) const { return nCol >= 0 && nCol < ColumnCount(); }
    // Unchecked like the model's RowAt; callers test the index with IsRow or against the row
    // count.
    const Row& RowOf(int nItem) const { return m_model.Rows()[static_cast<std::size_t>(nItem)]; }

    // Sends one LVN_ITEMCHANGED per row of the ranges, carrying the row's data value.
    void StatesChanged(const QItemSelection& range, UINT oldState, UINT newState) {
        QPointer<ListControl> self(this);
        for (const QItemSelectionRange& r : range) {
            // A handler may destroy the widget or delete rows, so both self and the current row
            // count are tested again before the next row is read.
            for (int row = r.top(); row <= r.bottom() && self; ++row) {
                if (row >= static_cast<int>(m_model.Rows().size())) {
                    break;
                }
                NMLISTVIEW nm;
                nm.iItem = row;
                nm.uChanged = LVIF_STATE;
                nm.uOldState = oldState;
                nm.uNewState = newState;
                nm.lParam = static_cast<LPARAM>(RowOf(row).data);
                Notify(this, &nm.hdr, LVN_ITEMCHANGED);
            }
        }
    }

    int RowAt(const QPoint& p) const {
        const QModelIndex i = indexAt(p);
        return i.isValid() ? i.row() : -1;
    }

    // Describes where the mouse event hit: outside the rows the item is -1 and the subitem 0. The
    // point is in viewport coordinates.
    NMITEMACTIVATE Activation(QMouseEvent* e) const {
        NMITEMACTIVATE nm;
        const QPoint p = e->position().toPoint();
        const QModelIndex i = indexAt(p);
        nm.iItem = i.isValid() ? i.row() : -1;
        nm.iSubItem = i.isValid() ? i.column() : 0;
        nm.ptAction = CPoint(p.x(), p.y());
        nm.uKeyFlags = MouseFlagsOf(e->buttons(), e->modifiers());
        return nm;
    }

    // Held by value, since setModel does not take ownership; the rows live exactly as long as the
    // widget.
    ListModel m_model;
};

QWidget* CreateListControl(QWidget* pParent, std::uint32_t ulStyle) {
    return new ListControl(pParent, ulStyle);
}

}  // namespace ui::detail

using ui::detail::ListControl;

namespace {

// Runs `call` on the control's widget, or answers `fallback` without one.
template <typename Result, typename Call>
Result Forward(const CWnd* wnd, Result fallback, Call&& call) {
    // The cast gives null both when no widget is attached and when it is of another kind, so
    // either case ends in the fallback.
    ListControl* list = dynamic_cast<ListControl*>(wnd->GetSafeHwnd());
    return list ? call(*list) : fallback;
}

int IconWidthOf(const CImageList* pImages) {
    return pImages ? pImages->GetImageSize().cx : 0;
}

}  // namespace

CListCtrl::CListCtrl() = default;
CListCtrl::~CListCtrl() = default;

// The last parameter is accepted but not used.
int CListCtrl::InsertColumn(int nCol, const std::string& heading, int nFormat, int nWidth, int) {
    return Forward(this, -1,
                   [&](ListControl& l) { return l.InsertColumn(nCol, heading, nFormat, nWidth); });
}

bool CListCtrl::DeleteColumn(int nCol) {
    return Forward(this, false, [&](ListControl& l) { return l.DeleteColumn(nCol); });
}

int CListCtrl::GetColumnCount() const {
    return Forward(this, 0, [&](ListControl& l) { return l.ColumnCount(); });
}

int CListCtrl::GetColumnWidth(int nCol) const {
    return Forward(this, 0, [&](ListControl& l) { return l.ColumnWidth(nCol); });
}

bool CListCtrl::SetColumnWidth(int nCol, int cx) {
    return Forward(this, false, [&](ListControl& l) { return l.SetColumnWidth(nCol, cx); });
}

std::string CListCtrl::GetColumnHeading(int nCol) const {
    return Forward(this, std::string(), [&](ListControl& l) { return l.ColumnHeading(nCol); });
}

int CListCtrl::GetColumnFormat(int nCol) const {
    // The failure value is -1 because 0 is a real format, LVCFMT_LEFT.
    return Forward(this, -1, [&](ListControl& l) { return l.ColumnFormat(nCol); });
}

int CListCtrl::InsertItem(int nItem, const std::string& text) {
    // Image -1 means the row shows none.
    return InsertItem(nItem, text, -1);
}

int CListCtrl::InsertItem(int nItem, const std::string& text, int nImage) {
    return Forward(this, -1, [&](ListControl& l) { return l.InsertItem(nItem, text, nImage); });
}

bool CListCtrl::DeleteItem(int nItem) {
    return Forward(this, false, [&](ListControl& l) { return l.DeleteItem(nItem); });
}

bool CListCtrl::DeleteAllItems() {
    return Forward(this, false, [&](ListControl& l) { return l.DeleteAllItems(); });
}

int CListCtrl::GetItemCount() const {
    return Forward(this, 0, [&](ListControl& l) { return l.ItemCount(); });
}

bool CListCtrl::SetItemText(int nItem, int nSubItem, const std::string& text) {
    return Forward(this, false,
                   [&](ListControl& l) { return l.SetItemText(nItem, nSubItem, text); });
}

std::string CListCtrl::GetItemText(int nItem, int nSubItem) const {
    return Forward(this, std::string(),
                   [&](ListControl& l) { return l.ItemText(nItem, nSubItem); });
}

bool CListCtrl::SetItemData(int nItem, DWORD_PTR dwData) {
    return Forward(this, false, [&](ListControl& l) { return l.SetItemData(nItem, dwData); });
}

DWORD_PTR CListCtrl::GetItemData(int nItem) const {
    // The braces fix the type to DWORD_PTR, since Forward deduces its result type from the
    // fallback.
    return Forward(this, DWORD_PTR{0}, [&](ListControl& l) { return l.ItemData(nItem); });
}

bool CListCtrl::SetItemState(int nItem, UINT nState, UINT nMask) {
    return Forward(this, false,
                   [&](ListControl& l) { return l.SetItemState(nItem, nState, nMask); });
}

UINT CListCtrl::GetItemState(int nItem, UINT nMask) const {
    return Forward(this, UINT{0}, [&](ListControl& l) { return l.ItemState(nItem, nMask); });
}

int CListCtrl::GetNextItem(int nItem, UINT nFlags) const {
    return Forward(this, -1, [&](ListControl& l) { return l.NextItem(nItem, nFlags); });
}

int CListCtrl::GetSelectedCount() const {
    return Forward(this, 0, [&](ListControl& l) { return l.SelectedCount(); });
}

int CListCtrl::GetSelectionMark() const {
    return Forward(this, -1, [&](ListControl& l) { return l.SelectionMark(); });
}

bool CListCtrl::EnsureVisible(int nItem, bool bPartialOK) {
    return Forward(this, false, [&](ListControl& l) { return l.MakeVisible(nItem, bPartialOK); });
}

int CListCtrl::GetTopIndex() const {
    return Forward(this, 0, [&](ListControl& l) { return l.TopIndex(); });
}

int CListCtrl::GetCountPerPage() const {
    return Forward(this, 0, [&](ListControl& l) { return l.CountPerPage(); });
}

bool CListCtrl::GetItemRect(int nItem, CRect* pRect, int nCode) const {
    return Forward(this, false, [&](ListControl& l) {
        // The widget is not asked for the icon width; it is taken from the image list kept here,
        // with 0 when there is none.
        return l.ItemRect(nItem, pRect, nCode, IconWidthOf(m_pSmallImages));
    });
}

int CListCtrl::HitTest(CPoint pt, UINT* pFlags) const {
    // Set in advance, so the caller gets a defined value even when no widget is attached.
    if (pFlags) {
        *pFlags = LVHT_NOWHERE;
    }
    return Forward(this, -1, [&](ListControl& l) {
        return l.HitTest(pt, pFlags, IconWidthOf(m_pSmallImages));
    });
}

bool CListCtrl::SortItems(PFNLVCOMPARE pfnCompare, DWORD_PTR dwData) {
    return Forward(this, false, [&](ListControl& l) { return l.SortItems(pfnCompare, dwData); });
}

// Small and normal lists share one slot, so setting either replaces the other. Other types change
// nothing and just return the current list. The list is not owned and must outlive its use here.
CImageList* CListCtrl::SetImageList(CImageList* pImageList, int nImageListType) {
    CImageList* previous = m_pSmallImages;
    if (nImageListType == LVSIL_SMALL || nImageListType == LVSIL_NORMAL) {
        m_pSmallImages = pImageList;
        // SetImages returns nothing, so the comma expression supplies the value Forward has to
        // return. Without a widget only the pointer is stored.
        Forward(this, 0, [&](ListControl& l) { return l.SetImages(pImageList), 0; });
    }
    return previous;
}

// The type is ignored, as there is a single slot.
CImageList* CListCtrl::GetImageList(int) const {
    return m_pSmallImages;
}

DWORD CListCtrl::SetExtendedStyle(DWORD dwNewStyle) {
    const DWORD previous = m_dwExStyle;
    // Rows are always selected whole here; the other bits are kept for the caller.
    m_dwExStyle = dwNewStyle | LVS_EX_FULLROWSELECT;
    return previous;
}

DWORD CListCtrl::GetExtendedStyle() const {
    return m_dwExStyle;
}
