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
    DWORD_PTR data = 0;
    int nImage = -1;
};

Qt::Alignment AlignmentOf(int nFormat) {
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
    std::vector<Column> m_columns;
    std::vector<Row> m_rows;
    CImageList* m_pImages = nullptr;

    int rowCount(const QModelIndex& parent) const override {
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
                return column < row.texts.size() ? ToQ(row.texts[column]) : QString();
            case Qt::TextAlignmentRole:
                return QVariant::fromValue(AlignmentOf(m_columns[column].nFormat));
            case Qt::DecorationRole:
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
    void Clear() {
        beginResetModel();
        m_rows.clear();
        endResetModel();
    }
    void CellChanged(int row, int column) {
        const QModelIndex i = index(row, column);
        emit dataChanged(i, i);
    }
    void Sort(PFNLVCOMPARE compare, LPARAM param) {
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
            sorted.push_back(std::move(m_rows[static_cast<std::size_t>(order[i])]));
            newPosition[static_cast<std::size_t>(order[i])] = static_cast<int>(i);
        }
        m_rows = std::move(sorted);
        const QModelIndexList from = persistentIndexList();
        QModelIndexList to;
        to.reserve(from.size());
        for (const QModelIndex& i : from) {
            to.append(index(newPosition[static_cast<std::size_t>(i.row())], i.column()));
        }
        changePersistentIndexList(from, to);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }
};

class ListControl : public QTreeView {
public:
    ListControl(QWidget* pParent, std::uint32_t ulStyle) : QTreeView(pParent) {
        setModel(&m_model);
        setRootIsDecorated(false);
        setItemsExpandable(false);
        setUniformRowHeights(true);
        setAllColumnsShowFocus(true);
        setSelectionBehavior(QAbstractItemView::SelectRows);
        setSelectionMode((ulStyle & res::SingleSelection) ? QAbstractItemView::SingleSelection
                                                          : QAbstractItemView::ExtendedSelection);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setTextElideMode(Qt::ElideRight);
        header()->setStretchLastSection(false);
        header()->setSectionsClickable(true);
        header()->setSectionsMovable(false);
        header()->setSortIndicatorShown(false);
        header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        connect(header(), &QHeaderView::sectionClicked, this, [this](int section) {
            NMLISTVIEW nm;
            nm.iItem = -1;
            nm.iSubItem = section;
            Notify(this, &nm.hdr, LVN_COLUMNCLICK);
        });
        connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this](const QItemSelection& selected, const QItemSelection& deselected) {
                    StatesChanged(deselected, LVIS_SELECTED, 0);
                    StatesChanged(selected, 0, LVIS_SELECTED);
                });
    }

    ListModel m_model;

    void StatesChanged(const QItemSelection& range, UINT oldState, UINT newState) {
        QPointer<ListControl> self(this);
        for (const QItemSelectionRange& r : range) {
            for (int row = r.top(); row <= r.bottom() && self; ++row) {
                if (row >= static_cast<int>(m_model.m_rows.size())) {
                    break;
                }
                NMLISTVIEW nm;
                nm.iItem = row;
                nm.uChanged = LVIF_STATE;
                nm.uOldState = oldState;
                nm.uNewState = newState;
                nm.lParam = static_cast<LPARAM>(m_model.m_rows[static_cast<std::size_t>(row)].data);
                Notify(this, &nm.hdr, LVN_ITEMCHANGED);
            }
        }
    }

    int RowAt(const QPoint& p) const {
        const QModelIndex i = indexAt(p);
        return i.isValid() ? i.row() : -1;
    }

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

protected:
    void keyPressEvent(QKeyEvent* e) override {
        NMLVKEYDOWN kd;
        kd.wVKey = VirtualKeyOf(e->key());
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
            if (nm.iItem >= 0) {
                const QModelIndex i = m_model.index(nm.iItem, 0);
                selectionModel()->setCurrentIndex(
                    i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            }
            Notify(this, &nm.hdr, NM_RCLICK);
            e->accept();
            return;
        }
        QPointer<ListControl> self(this);
        QTreeView::mousePressEvent(e);
        if (self && e->button() == Qt::LeftButton) {
            NMITEMACTIVATE nm = Activation(e);
            Notify(this, &nm.hdr, NM_CLICK);
        }
    }

    void mouseDoubleClickEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) {
            return;
        }
        NMITEMACTIVATE nm = Activation(e);
        Notify(this, &nm.hdr, NM_DBLCLK);
    }
};

QWidget* CreateListControl(QWidget* pParent, std::uint32_t ulStyle) {
    return new ListControl(pParent, ulStyle);
}

}  // namespace ui::detail

using ui::detail::ListControl;

namespace {
ListControl* ListOf(const CWnd* w) {
    return dynamic_cast<ListControl*>(w->GetSafeHwnd());
}
bool ValidRow(const ListControl* list, int nItem) {
    return list && nItem >= 0 && nItem < static_cast<int>(list->m_model.m_rows.size());
}
}  // namespace

CListCtrl::CListCtrl() = default;
CListCtrl::~CListCtrl() = default;

int CListCtrl::InsertColumn(int nCol, const std::string& heading, int nFormat, int nWidth, int) {
    ListControl* list = ListOf(this);
    if (!list || nCol < 0) {
        return -1;
    }
    const int at = std::min(nCol, static_cast<int>(list->m_model.m_columns.size()));
    list->m_model.InsertColumn(at, ui::detail::Column{heading, nFormat});
    const int margin = 2 * list->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, list);
    const int width = nWidth >= 0
                          ? nWidth
                          : list->header()->fontMetrics().horizontalAdvance(ToQ(heading)) + margin;
    list->header()->resizeSection(at, width);
    return at;
}

bool CListCtrl::DeleteColumn(int nCol) {
    ListControl* list = ListOf(this);
    if (!list || nCol < 0 || nCol >= static_cast<int>(list->m_model.m_columns.size())) {
        return false;
    }
    list->m_model.RemoveColumn(nCol);
    return true;
}

int CListCtrl::GetColumnCount() const {
    ListControl* list = ListOf(this);
    return list ? static_cast<int>(list->m_model.m_columns.size()) : 0;
}

int CListCtrl::GetColumnWidth(int nCol) const {
    ListControl* list = ListOf(this);
    if (!list || nCol < 0 || nCol >= GetColumnCount()) {
        return 0;
    }
    return list->header()->sectionSize(nCol);
}

bool CListCtrl::SetColumnWidth(int nCol, int cx) {
    ListControl* list = ListOf(this);
    if (!list || nCol < 0 || nCol >= GetColumnCount()) {
        return false;
    }
    list->header()->resizeSection(nCol, cx);
    return true;
}

std::string CListCtrl::GetColumnHeading(int nCol) const {
    ListControl* list = ListOf(this);
    if (!list || nCol < 0 || nCol >= GetColumnCount()) {
        return {};
    }
    return list->m_model.m_columns[static_cast<std::size_t>(nCol)].strHeading;
}

int CListCtrl::GetColumnFormat(int nCol) const {
    ListControl* list = ListOf(this);
    if (!list || nCol < 0 || nCol >= GetColumnCount()) {
        return -1;
    }
    return list->m_model.m_columns[static_cast<std::size_t>(nCol)].nFormat;
}

int CListCtrl::InsertItem(int nItem, const std::string& text) {
    return InsertItem(nItem, text, -1);
}

int CListCtrl::InsertItem(int nItem, const std::string& text, int nImage) {
    ListControl* list = ListOf(this);
    if (!list || nItem < 0) {
        return -1;
    }
    const int at = std::min(nItem, static_cast<int>(list->m_model.m_rows.size()));
    ui::detail::Row row;
    row.texts.push_back(text);
    row.nImage = nImage;
    list->m_model.InsertRow(at, std::move(row));
    return at;
}

bool CListCtrl::DeleteItem(int nItem) {
    ListControl* list = ListOf(this);
    if (!ValidRow(list, nItem)) {
        return false;
    }
    list->m_model.RemoveRow(nItem);
    return true;
}

bool CListCtrl::DeleteAllItems() {
    ListControl* list = ListOf(this);
    if (!list) {
        return false;
    }
    list->m_model.Clear();
    return true;
}

int CListCtrl::GetItemCount() const {
    ListControl* list = ListOf(this);
    return list ? static_cast<int>(list->m_model.m_rows.size()) : 0;
}

bool CListCtrl::SetItemText(int nItem, int nSubItem, const std::string& text) {
    ListControl* list = ListOf(this);
    if (!ValidRow(list, nItem) || nSubItem < 0 ||
        (nSubItem > 0 && nSubItem >= static_cast<int>(list->m_model.m_columns.size()))) {
        return false;
    }
    std::vector<std::string>& texts = list->m_model.m_rows[static_cast<std::size_t>(nItem)].texts;
    if (texts.size() <= static_cast<std::size_t>(nSubItem)) {
        texts.resize(static_cast<std::size_t>(nSubItem) + 1);
    }
    texts[static_cast<std::size_t>(nSubItem)] = text;
    list->m_model.CellChanged(nItem, nSubItem);
    return true;
}

std::string CListCtrl::GetItemText(int nItem, int nSubItem) const {
    ListControl* list = ListOf(this);
    if (!ValidRow(list, nItem) || nSubItem < 0) {
        return {};
    }
    const std::vector<std::string>& texts =
        list->m_model.m_rows[static_cast<std::size_t>(nItem)].texts;
    return static_cast<std::size_t>(nSubItem) < texts.size()
               ? texts[static_cast<std::size_t>(nSubItem)]
               : std::string();
}

bool CListCtrl::SetItemData(int nItem, DWORD_PTR dwData) {
    ListControl* list = ListOf(this);
    if (!ValidRow(list, nItem)) {
        return false;
    }
    list->m_model.m_rows[static_cast<std::size_t>(nItem)].data = dwData;
    return true;
}

DWORD_PTR CListCtrl::GetItemData(int nItem) const {
    ListControl* list = ListOf(this);
    return ValidRow(list, nItem) ? list->m_model.m_rows[static_cast<std::size_t>(nItem)].data : 0;
}

bool CListCtrl::SetItemState(int nItem, UINT nState, UINT nMask) {
    ListControl* list = ListOf(this);
    if (!list || (nItem != -1 && !ValidRow(list, nItem))) {
        return false;
    }
    QItemSelectionModel* selection = list->selectionModel();
    auto apply = [&](int row) {
        const QModelIndex i = list->m_model.index(row, 0);
        if (nMask & LVIS_SELECTED) {
            selection->select(i, ((nState & LVIS_SELECTED) ? QItemSelectionModel::Select
                                                           : QItemSelectionModel::Deselect) |
                                     QItemSelectionModel::Rows);
        }
        if ((nMask & LVIS_FOCUSED) && (nState & LVIS_FOCUSED)) {
            selection->setCurrentIndex(i, QItemSelectionModel::NoUpdate);
        }
    };
    if (nItem == -1) {
        for (int row = 0; row < GetItemCount(); ++row) {
            apply(row);
        }
    } else {
        apply(nItem);
    }
    return true;
}

UINT CListCtrl::GetItemState(int nItem, UINT nMask) const {
    ListControl* list = ListOf(this);
    if (!ValidRow(list, nItem)) {
        return 0;
    }
    UINT state = 0;
    if (list->selectionModel()->isRowSelected(nItem, QModelIndex())) {
        state |= LVIS_SELECTED;
    }
    if (list->selectionModel()->currentIndex().row() == nItem) {
        state |= LVIS_FOCUSED;
    }
    return state & nMask;
}

int CListCtrl::GetNextItem(int nItem, UINT nFlags) const {
    ListControl* list = ListOf(this);
    if (!list) {
        return -1;
    }
    const int count = GetItemCount();
    if ((nFlags & (LVNI_SELECTED | LVNI_FOCUSED)) == LVNI_SELECTED) {
        // Ask the selection rather than every row: lists can be long.
        int best = -1;
        for (const QModelIndex& i : list->selectionModel()->selectedRows()) {
            if (i.row() > nItem && (best < 0 || i.row() < best)) {
                best = i.row();
            }
        }
        return best;
    }
    for (int row = nItem + 1; row < count; ++row) {
        const UINT state = GetItemState(row, LVIS_SELECTED | LVIS_FOCUSED);
        if ((!(nFlags & LVNI_SELECTED) || (state & LVIS_SELECTED)) &&
            (!(nFlags & LVNI_FOCUSED) || (state & LVIS_FOCUSED))) {
            return row;
        }
    }
    return -1;
}

int CListCtrl::GetSelectedCount() const {
    ListControl* list = ListOf(this);
    return list ? static_cast<int>(list->selectionModel()->selectedRows().size()) : 0;
}

int CListCtrl::GetSelectionMark() const {
    ListControl* list = ListOf(this);
    if (!list) {
        return -1;
    }
    const QModelIndex current = list->selectionModel()->currentIndex();
    return current.isValid() ? current.row() : -1;
}

bool CListCtrl::EnsureVisible(int nItem, bool bPartialOK) {
    ListControl* list = ListOf(this);
    if (!ValidRow(list, nItem)) {
        return false;
    }
    const QModelIndex i = list->m_model.index(nItem, 0);
    if (bPartialOK && list->viewport()->rect().intersects(list->visualRect(i))) {
        return true;
    }
    list->scrollTo(i, QAbstractItemView::EnsureVisible);
    return true;
}

int CListCtrl::GetTopIndex() const {
    ListControl* list = ListOf(this);
    if (!list) {
        return 0;
    }
    const int row = list->RowAt(QPoint(1, 1));
    return row < 0 ? 0 : row;
}

int CListCtrl::GetCountPerPage() const {
    ListControl* list = ListOf(this);
    if (!list) {
        return 0;
    }
    const int rowHeight =
        list->sizeHintForRow(0) > 0 ? list->sizeHintForRow(0) : list->fontMetrics().height() + 4;
    return std::max(1, list->viewport()->height() / rowHeight);
}

bool CListCtrl::GetItemRect(int nItem, CRect* pRect, int nCode) const {
    ListControl* list = ListOf(this);
    if (!ValidRow(list, nItem) || !pRect) {
        return false;
    }
    QRect r = list->visualRect(list->m_model.index(nItem, 0));
    if (nCode == LVIR_BOUNDS) {
        r.setLeft(0);
        r.setRight(list->header()->length() - 1 - list->horizontalScrollBar()->value());
    } else if (nCode == LVIR_ICON) {
        r.setWidth(m_pSmallImages ? m_pSmallImages->GetImageSize().cx : 0);
    }
    *pRect = CRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
    return true;
}

int CListCtrl::HitTest(CPoint pt, UINT* pFlags) const {
    ListControl* list = ListOf(this);
    int row = -1;
    UINT flags = LVHT_NOWHERE;
    if (list) {
        const QPoint p(pt.x, pt.y);
        const QModelIndex i = list->indexAt(p);
        if (i.isValid()) {
            row = i.row();
            const int iconWidth = m_pSmallImages ? m_pSmallImages->GetImageSize().cx : 0;
            const QRect cell = list->visualRect(list->m_model.index(row, 0));
            flags = (i.column() == 0 && iconWidth > 0 && p.x() < cell.left() + iconWidth + 4)
                        ? LVHT_ONITEMICON
                        : LVHT_ONITEMLABEL;
        }
    }
    if (pFlags) {
        *pFlags = flags;
    }
    return row;
}

bool CListCtrl::SortItems(PFNLVCOMPARE pfnCompare, DWORD_PTR dwData) {
    ListControl* list = ListOf(this);
    if (!list || !pfnCompare) {
        return false;
    }
    list->m_model.Sort(pfnCompare, static_cast<LPARAM>(dwData));
    return true;
}

CImageList* CListCtrl::SetImageList(CImageList* pImageList, int nImageListType) {
    CImageList* previous = m_pSmallImages;
    if (nImageListType == LVSIL_SMALL || nImageListType == LVSIL_NORMAL) {
        m_pSmallImages = pImageList;
        if (ListControl* list = ListOf(this)) {
            list->m_model.m_pImages = pImageList;
            if (pImageList) {
                list->setIconSize(
                    QSize(pImageList->GetImageSize().cx, pImageList->GetImageSize().cy));
            }
            list->viewport()->update();
        }
    }
    return previous;
}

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
