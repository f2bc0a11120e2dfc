#include "ui/tree_ctrl.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTreeWidget>
#include <unordered_set>

#include "controls_internal.h"
#include "internal.h"
#include "ui/edit.h"
#include "ui/sorting.h"

using ui::detail::FromQ;
using ui::detail::ToQ;

const HTREEITEM TVI_ROOT = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x10000));
const HTREEITEM TVI_FIRST = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x0FFFF));
const HTREEITEM TVI_LAST = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x0FFFE));
const HTREEITEM TVI_SORT = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x0FFFD));

namespace ui::detail {

namespace {

constexpr int kDataRole = Qt::UserRole;
constexpr int kImageRole = Qt::UserRole + 1;
constexpr int kSelectedImageRole = Qt::UserRole + 2;
constexpr int kExpandedRole = Qt::UserRole + 3;

const TVSORTCB* g_pSort = nullptr;

// Items compare by the sort callback while SortChildrenCB runs.
class TreeItem : public QTreeWidgetItem {
public:
    bool operator<(const QTreeWidgetItem& other) const override {
        if (!g_pSort || !g_pSort->lpfnCompare) {
            return QTreeWidgetItem::operator<(other);
        }
        const auto a = static_cast<LPARAM>(data(0, kDataRole).value<qulonglong>());
        const auto b = static_cast<LPARAM>(other.data(0, kDataRole).value<qulonglong>());
        return g_pSort->lpfnCompare(a, b, g_pSort->lParam) < 0;
    }
};

}  // namespace

class TreeControl;

// The in-place label editor. Enter and Escape end the editing here and go
// no further, so the dialog's default and cancel buttons never see them.
class LabelEditor : public QLineEdit {
public:
    LabelEditor(QWidget* pParent, TreeControl* pTree) : QLineEdit(pParent), m_pTree(pTree) {}

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    TreeControl* m_pTree;
};

class TreeControl : public QTreeWidget {
public:
    TreeControl(QWidget* pParent, std::uint32_t ulStyle)
        : QTreeWidget(pParent), m_ulStyle(ulStyle) {
        setHeaderHidden(true);
        setColumnCount(1);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setExpandsOnDoubleClick(false);
        setRootIsDecorated(ulStyle & res::LinesAtRoot);
        setItemsExpandable(ulStyle & (res::HasButtons | res::LinesAtRoot));
        setUniformRowHeights(true);
        setIconSize(QSize(19, 16));
        header()->setStretchLastSection(false);
        header()->setSectionResizeMode(QHeaderView::ResizeToContents);
        connect(this, &QTreeWidget::currentItemChanged, this,
                [this](QTreeWidgetItem* current, QTreeWidgetItem* previous) {
                    SelectionChanged(current, previous);
                });
        connect(this, &QTreeWidget::itemExpanded, this,
                [](QTreeWidgetItem* item) { item->setData(0, kExpandedRole, true); });
        connect(this, &QTreeWidget::itemCollapsed, this,
                [](QTreeWidgetItem* item) { item->setData(0, kExpandedRole, false); });
    }

    std::uint32_t Style() const { return m_ulStyle; }
    CImageList* m_pImages = nullptr;
    std::unordered_set<QTreeWidgetItem*> m_live;
    QPointer<LabelEditor> m_pEditor;
    std::unique_ptr<CEdit> m_pEditorWnd;
    QTreeWidgetItem* m_pEditing = nullptr;
    bool m_bFinishing = false;

    QTreeWidgetItem* Item(HTREEITEM h) const {
        auto* item = reinterpret_cast<QTreeWidgetItem*>(h);
        return m_live.count(item) ? item : nullptr;
    }
    QTreeWidgetItem* Parent(HTREEITEM h) {
        if (h == TVI_ROOT || h == nullptr) {
            return invisibleRootItem();
        }
        return Item(h);
    }
    static HTREEITEM Handle(QTreeWidgetItem* item) { return reinterpret_cast<HTREEITEM>(item); }

    void ApplyIcon(QTreeWidgetItem* item) {
        if (!m_pImages) {
            item->setIcon(0, QIcon());
            return;
        }
        QIcon icon;
        const QPixmap normal = m_pImages->GetImage(item->data(0, kImageRole).toInt());
        const QPixmap selected = m_pImages->GetImage(item->data(0, kSelectedImageRole).toInt());
        if (!normal.isNull()) {
            icon.addPixmap(normal, QIcon::Normal);
        }
        if (!selected.isNull()) {
            icon.addPixmap(selected, QIcon::Selected);
        }
        item->setIcon(0, icon);
    }

    void ApplyIcons(QTreeWidgetItem* parent) {
        for (int i = 0; i < parent->childCount(); ++i) {
            ApplyIcon(parent->child(i));
            ApplyIcons(parent->child(i));
        }
    }

    void Forget(QTreeWidgetItem* item) {
        m_live.erase(item);
        for (int i = 0; i < item->childCount(); ++i) {
            Forget(item->child(i));
        }
    }

    TVITEM ItemInfo(QTreeWidgetItem* item, std::string& textStore) const {
        TVITEM info;
        if (!item) {
            return info;
        }
        textStore = FromQ(item->text(0));
        info.hItem = Handle(item);
        info.pszText = textStore.c_str();
        info.iImage = item->data(0, kImageRole).toInt();
        info.iSelectedImage = item->data(0, kSelectedImageRole).toInt();
        info.lParam = static_cast<LPARAM>(item->data(0, kDataRole).value<qulonglong>());
        info.state =
            (item->font(0).bold() ? TVIS_BOLD : 0) | (item->isExpanded() ? TVIS_EXPANDED : 0);
        return info;
    }

    void SelectionChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous) {
        if (current && !current->isSelected()) {
            current->setSelected(true);
        }
        NMTREEVIEW nm;
        nm.action = m_nAction;
        std::string oldText;
        std::string newText;
        nm.itemOld = ItemInfo(previous && m_live.count(previous) ? previous : nullptr, oldText);
        nm.itemNew = ItemInfo(current, newText);
        Notify(this, &nm.hdr, TVN_SELCHANGED);
    }

    // Rectangles of an item in viewport coordinates: the whole row (from
    // the item's indentation on), its picture and its label.
    void ItemRects(QTreeWidgetItem* item, QRect* row, QRect* icon, QRect* label) const {
        const QRect r = visualItemRect(item);
        if (row) {
            *row = r;
        }
        QStyleOptionViewItem opt;
        const_cast<TreeControl*>(this)->initViewItemOption(&opt);
        opt.rect = r;
        opt.text = item->text(0);
        opt.icon = item->icon(0);
        opt.font = item->font(0);
        opt.fontMetrics = QFontMetrics(opt.font);
        opt.features |= QStyleOptionViewItem::HasDisplay;
        if (!opt.icon.isNull()) {
            opt.features |= QStyleOptionViewItem::HasDecoration;
        }
        opt.decorationSize = iconSize();
        const QRect decoration =
            opt.icon.isNull()
                ? QRect(r.left(), r.top(), 0, r.height())
                : style()->subElementRect(QStyle::SE_ItemViewItemDecoration, &opt, this);
        QRect text = style()->subElementRect(QStyle::SE_ItemViewItemText, &opt, this);
        const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
        text.setWidth(
            std::min(text.width(), opt.fontMetrics.horizontalAdvance(opt.text) + 2 * margin));
        if (icon) {
            *icon = decoration;
        }
        if (label) {
            *label = text;
        }
    }

    void BeginEditor(QTreeWidgetItem* item) {
        scrollToItem(item);
        QRect label;
        ItemRects(item, nullptr, nullptr, &label);
        m_pEditor = new LabelEditor(viewport(), this);
        m_pEditor->setFrame(true);
        m_pEditor->setText(item->text(0));
        const int height = std::max(label.height(), m_pEditor->sizeHint().height());
        const int width = std::max(label.width() + 40, viewport()->width() - label.left() - 2);
        m_pEditor->setGeometry(label.left(), label.top() - (height - label.height()) / 2, width,
                               height);
        m_pEditor->selectAll();
        m_pEditor->show();
        m_pEditor->setFocus(Qt::OtherFocusReason);
        m_pEditing = item;
        m_pEditorWnd = std::make_unique<CEdit>();
        m_pEditorWnd->Attach(m_pEditor);
    }

    void FinishEdit(bool bCancel) {
        if (!m_pEditor || m_bFinishing) {
            return;
        }
        m_bFinishing = true;
        QPointer<LabelEditor> editor = m_pEditor;
        QTreeWidgetItem* item = m_live.count(m_pEditing) ? m_pEditing : nullptr;
        const std::string text = FromQ(editor->text());
        m_pEditing = nullptr;
        NMTVDISPINFO di;
        std::string store;
        di.item = ItemInfo(item, store);
        di.item.hItem = Handle(item);
        di.item.pszText = bCancel ? nullptr : text.c_str();
        const LRESULT result = Notify(this, &di.hdr, TVN_ENDLABELEDIT);
        if (result != 0 && !bCancel && item && m_live.count(item)) {
            item->setText(0, ToQ(text));
        }
        m_pEditorWnd.reset();
        m_pEditor = nullptr;
        if (editor) {
            const bool hadFocus = editor->window()->focusWidget() == editor;
            editor->hide();
            editor->deleteLater();
            if (hadFocus) {
                setFocus(Qt::OtherFocusReason);
            }
        }
        m_bFinishing = false;
    }

    void DeleteSubtree(QTreeWidgetItem* item) {
        if (m_pEditing && (m_pEditing == item || IsAncestor(item, m_pEditing))) {
            FinishEdit(true);
        }
        QTreeWidgetItem* current = currentItem();
        if (current && (current == item || IsAncestor(item, current))) {
            // The platform's choice: the next sibling, the previous one, the parent.
            QTreeWidgetItem* parent = item->parent() ? item->parent() : invisibleRootItem();
            const int index = parent->indexOfChild(item);
            QTreeWidgetItem* next = index + 1 < parent->childCount()
                                        ? parent->child(index + 1)
                                        : (index > 0 ? parent->child(index - 1) : item->parent());
            setCurrentItem(next);
            if (!next) {
                clearSelection();
            }
        }
        Forget(item);
        QSignalBlocker block(this);
        delete item;
    }

    static bool IsAncestor(const QTreeWidgetItem* ancestor, const QTreeWidgetItem* item) {
        for (const QTreeWidgetItem* p = item ? item->parent() : nullptr; p; p = p->parent()) {
            if (p == ancestor) {
                return true;
            }
        }
        return false;
    }

    UINT m_nAction = TVC_UNKNOWN;

protected:
    void keyPressEvent(QKeyEvent* e) override {
        NMTVKEYDOWN kd;
        kd.wVKey = VirtualKeyOf(e->key());
        QPointer<TreeControl> self(this);
        Notify(this, &kd.hdr, TVN_KEYDOWN);
        if (!self) {
            return;
        }
        m_nAction = TVC_BYKEYBOARD;
        QTreeWidget::keyPressEvent(e);
        m_nAction = TVC_UNKNOWN;
    }

    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::RightButton) {
            // The control's own handling of a right press: report the click.
            NMHDR hdr;
            Notify(this, &hdr, NM_RCLICK);
            e->accept();
            return;
        }
        m_nAction = TVC_BYMOUSE;
        QTreeWidget::mousePressEvent(e);
        m_nAction = TVC_UNKNOWN;
    }

    void mouseDoubleClickEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) {
            return;
        }
        QTreeWidgetItem* item = itemAt(e->position().toPoint());
        NMHDR hdr;
        QPointer<TreeControl> self(this);
        const LRESULT handled = Notify(this, &hdr, NM_DBLCLK);
        if (self && !handled && item && m_live.count(item) && item->childCount() > 0) {
            item->setExpanded(!item->isExpanded());
        }
    }

private:
    std::uint32_t m_ulStyle;
};

void LabelEditor::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->accept();
        m_pTree->FinishEdit(false);
        return;
    }
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        m_pTree->FinishEdit(true);
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void LabelEditor::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    QMetaObject::invokeMethod(
        m_pTree,
        [tree = QPointer<TreeControl>(m_pTree), self = QPointer<LabelEditor>(this)] {
            if (tree && self && tree->m_pEditor == self && self->window()->focusWidget() != self) {
                tree->FinishEdit(false);
            }
        },
        Qt::QueuedConnection);
}

QWidget* CreateTreeControl(QWidget* pParent, std::uint32_t ulStyle) {
    return new TreeControl(pParent, ulStyle);
}

}  // namespace ui::detail

using ui::detail::TreeControl;

namespace {
TreeControl* TreeOf(const CWnd* w) {
    return dynamic_cast<TreeControl*>(w->GetSafeHwnd());
}
}  // namespace

CTreeCtrl::CTreeCtrl() = default;
CTreeCtrl::~CTreeCtrl() = default;

HTREEITEM CTreeCtrl::InsertItem(const std::string& text, int nImage, int nSelectedImage,
                                HTREEITEM hParent, HTREEITEM hInsertAfter) {
    TreeControl* tree = TreeOf(this);
    if (!tree) {
        return nullptr;
    }
    QTreeWidgetItem* parent = tree->Parent(hParent);
    if (!parent) {
        return nullptr;
    }
    auto* item = new ui::detail::TreeItem;
    item->setText(0, ToQ(text));
    item->setData(0, ui::detail::kDataRole, QVariant::fromValue(qulonglong(0)));
    item->setData(0, ui::detail::kImageRole, nImage);
    item->setData(0, ui::detail::kSelectedImageRole, nSelectedImage);
    int index = parent->childCount();
    if (hInsertAfter == TVI_FIRST) {
        index = 0;
    } else if (hInsertAfter == TVI_SORT) {
        index = 0;
        while (index < parent->childCount() &&
               ui::CompareListText(FromQ(parent->child(index)->text(0)), text) <= 0) {
            ++index;
        }
    } else if (hInsertAfter != TVI_LAST) {
        QTreeWidgetItem* after = tree->Item(hInsertAfter);
        const int at = after ? parent->indexOfChild(after) : -1;
        if (at >= 0) {
            index = at + 1;
        }
    }
    parent->insertChild(index, item);
    tree->m_live.insert(item);
    tree->ApplyIcon(item);
    if (parent != tree->invisibleRootItem() &&
        parent->data(0, ui::detail::kExpandedRole).toBool()) {
        parent->setExpanded(true);
    }
    return TreeControl::Handle(item);
}

HTREEITEM CTreeCtrl::InsertItem(const std::string& text, HTREEITEM hParent,
                                HTREEITEM hInsertAfter) {
    return InsertItem(text, 0, 0, hParent, hInsertAfter);
}

bool CTreeCtrl::DeleteItem(HTREEITEM hItem) {
    TreeControl* tree = TreeOf(this);
    if (!tree) {
        return false;
    }
    if (hItem == TVI_ROOT) {
        return DeleteAllItems();
    }
    QTreeWidgetItem* item = tree->Item(hItem);
    if (!item) {
        return false;
    }
    tree->DeleteSubtree(item);
    return true;
}

bool CTreeCtrl::DeleteAllItems() {
    TreeControl* tree = TreeOf(this);
    if (!tree) {
        return false;
    }
    tree->FinishEdit(true);
    QSignalBlocker block(tree);
    tree->m_live.clear();
    tree->clear();
    return true;
}

int CTreeCtrl::GetCount() const {
    TreeControl* tree = TreeOf(this);
    return tree ? static_cast<int>(tree->m_live.size()) : 0;
}

std::string CTreeCtrl::GetItemText(HTREEITEM hItem) const {
    TreeControl* tree = TreeOf(this);
    QTreeWidgetItem* item = tree ? tree->Item(hItem) : nullptr;
    return item ? FromQ(item->text(0)) : std::string();
}

bool CTreeCtrl::SetItemText(HTREEITEM hItem, const std::string& text) {
    TreeControl* tree = TreeOf(this);
    QTreeWidgetItem* item = tree ? tree->Item(hItem) : nullptr;
    if (!item) {
        return false;
    }
    item->setText(0, ToQ(text));
    return true;
}

DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM hItem) const {
    TreeControl* tree = TreeOf(this);
    QTreeWidgetItem* item = tree ? tree->Item(hItem) : nullptr;
    return item ? item->data(0, ui::detail::kDataRole).value<qulonglong>() : 0;
}

bool CTreeCtrl::SetItemData(HTREEITEM hItem, DWORD_PTR dwData) {
    TreeControl* tree = TreeOf(this);
    QTreeWidgetItem* item = tree ? tree->Item(hItem) : nullptr;
    if (!item) {
        return false;
    }
    item->setData(0, ui::detail::kDataRole, QVariant::fromValue(qulonglong(dwData)));
    return true;
}

bool CTreeCtrl::GetItemImage(HTREEITEM hItem, int& nImage, int& nSelectedImage) const {
    TreeControl* tree = TreeOf(this);
    QTreeWidgetItem* item = tree ? tree->Item(hItem) : nullptr;
    if (!item) {
        return false;
    }
    nImage = item->data(0, ui::detail::kImageRole).toInt();
    nSelectedImage = item->data(0, ui::detail::kSelectedImageRole).toInt();
    return true;
}

bool CTreeCtrl::SetItemImage(HTREEITEM hItem, int nImage, int nSelectedImage) {
    TreeControl* tree = TreeOf(this);
    QTreeWidgetItem* item = tree ? tree->Item(hItem) : nullptr;
    if (!item) {
        return false;
    }
    item->setData(0, ui::detail::kImageRole, nImage);
    item->setData(0, ui::detail::kSelectedImageRole, nSelectedImage);
    tree->ApplyIcon(item);
    return true;
}

UINT CTreeCtrl::GetItemState(HTREEITEM hItem, UINT nStateMask) const {
    TreeControl* tree = TreeOf(this);
    QTreeWidgetItem* item = tree ? tree->Item(hItem) : nullptr;
    if (!item) {
        return 0;
    }
    UINT state = 0;
    if (item->font(0).bold()) {
        state |= TVIS_BOLD;
    }
    if (item->childCount() > 0 ? item->isExpanded()
                               : item->data(0, ui::detail::kExpandedRole).toBool()) {
        state |= TVIS_EXPANDED;
    }
    if (tree->currentItem() == item) {
        state |= TVIS_SELECTED;
    }
    return state & nStateMask;
}

bool CTreeCtrl::SetItemState(HTREEITEM hItem, UINT nState, UINT nStateMask) {
    TreeControl* tree = TreeOf(this);
    QTreeWidgetItem* item = tree ? tree->Item(hItem) : nullptr;
    if (!item) {
        return false;
    }
    if (nStateMask & TVIS_BOLD) {
        QFont font = item->font(0);
        font.setBold(nState & TVIS_BOLD);
        item->setFont(0, font);
    }
    if (nStateMask & TVIS_EXPANDED) {
        const bool expanded = nState & TVIS_EXPANDED;
        item->setData(0, ui::detail::kExpandedRole, expanded);
        item->setExpanded(expanded);
    }
    if ((nStateMask & TVIS_SELECTED) && (nState & TVIS_SELECTED)) {
        SelectItem(hItem);
    }
    return true;
}

bool CTreeCtrl::Expand(HTREEITEM hItem, UINT nCode) {
    TreeControl* tree = TreeOf(this);
    QTreeWidgetItem* item = tree ? tree->Item(hItem) : nullptr;
    if (!item) {
        return false;
    }
    bool expanded = item->data(0, ui::detail::kExpandedRole).toBool();
    switch (nCode & TVE_TOGGLE) {
        case TVE_EXPAND:
            expanded = true;
            break;
        case TVE_COLLAPSE:
            expanded = false;
            break;
        case TVE_TOGGLE:
            expanded = !(item->childCount() > 0 ? item->isExpanded() : expanded);
            break;
        default:
            return false;
    }
    item->setData(0, ui::detail::kExpandedRole, expanded);
    item->setExpanded(expanded);
    return true;
}

bool CTreeCtrl::ItemHasChildren(HTREEITEM hItem) const {
    TreeControl* tree = TreeOf(this);
    QTreeWidgetItem* item = tree ? tree->Item(hItem) : nullptr;
    return item && item->childCount() > 0;
}

HTREEITEM CTreeCtrl::GetRootItem() const {
    TreeControl* tree = TreeOf(this);
    return tree && tree->topLevelItemCount() > 0 ? TreeControl::Handle(tree->topLevelItem(0))
                                                 : nullptr;
}

HTREEITEM CTreeCtrl::GetParentItem(HTREEITEM hItem) const {
    TreeControl* tree = TreeOf(this);
    QTreeWidgetItem* item = tree ? tree->Item(hItem) : nullptr;
    return item ? TreeControl::Handle(item->parent()) : nullptr;
}

HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM hItem) const {
    TreeControl* tree = TreeOf(this);
    if (!tree) {
        return nullptr;
    }
    QTreeWidgetItem* item = tree->Parent(hItem);
    return item && item->childCount() > 0 ? TreeControl::Handle(item->child(0)) : nullptr;
}

HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM hItem) const {
    TreeControl* tree = TreeOf(this);
    QTreeWidgetItem* item = tree ? tree->Item(hItem) : nullptr;
    if (!item) {
        return nullptr;
    }
    QTreeWidgetItem* parent = item->parent() ? item->parent() : tree->invisibleRootItem();
    const int index = parent->indexOfChild(item);
    return index + 1 < parent->childCount() ? TreeControl::Handle(parent->child(index + 1))
                                            : nullptr;
}

HTREEITEM CTreeCtrl::GetPrevSiblingItem(HTREEITEM hItem) const {
    TreeControl* tree = TreeOf(this);
    QTreeWidgetItem* item = tree ? tree->Item(hItem) : nullptr;
    if (!item) {
        return nullptr;
    }
    QTreeWidgetItem* parent = item->parent() ? item->parent() : tree->invisibleRootItem();
    const int index = parent->indexOfChild(item);
    return index > 0 ? TreeControl::Handle(parent->child(index - 1)) : nullptr;
}

HTREEITEM CTreeCtrl::GetSelectedItem() const {
    TreeControl* tree = TreeOf(this);
    return tree ? TreeControl::Handle(tree->currentItem()) : nullptr;
}

bool CTreeCtrl::SelectItem(HTREEITEM hItem) {
    TreeControl* tree = TreeOf(this);
    if (!tree) {
        return false;
    }
    if (!hItem) {
        tree->setCurrentItem(nullptr);
        tree->clearSelection();
        return true;
    }
    QTreeWidgetItem* item = tree->Item(hItem);
    if (!item) {
        return false;
    }
    for (QTreeWidgetItem* p = item->parent(); p; p = p->parent()) {
        p->setExpanded(true);
    }
    tree->setCurrentItem(item);
    return true;
}

bool CTreeCtrl::EnsureVisible(HTREEITEM hItem) {
    TreeControl* tree = TreeOf(this);
    QTreeWidgetItem* item = tree ? tree->Item(hItem) : nullptr;
    if (!item) {
        return false;
    }
    for (QTreeWidgetItem* p = item->parent(); p; p = p->parent()) {
        p->setExpanded(true);
    }
    tree->scrollToItem(item);
    return true;
}

bool CTreeCtrl::GetItemRect(HTREEITEM hItem, CRect* pRect, bool bTextOnly) const {
    TreeControl* tree = TreeOf(this);
    QTreeWidgetItem* item = tree ? tree->Item(hItem) : nullptr;
    if (!item || !pRect) {
        return false;
    }
    QRect row;
    QRect label;
    tree->ItemRects(item, &row, nullptr, &label);
    if (!row.isValid()) {
        return false;
    }
    const QRect r =
        bTextOnly ? label : QRect(0, row.top(), tree->viewport()->width(), row.height());
    *pRect = CRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
    return true;
}

HTREEITEM CTreeCtrl::HitTest(CPoint pt, UINT* pFlags) const {
    UINT flags = TVHT_NOWHERE;
    HTREEITEM found = nullptr;
    TreeControl* tree = TreeOf(this);
    if (tree) {
        const QPoint p(pt.x, pt.y);
        const QSize client = tree->viewport()->size();
        if (p.y() < 0) {
            flags = TVHT_ABOVE;
        } else if (p.y() >= client.height()) {
            flags = TVHT_BELOW;
        } else if (p.x() < 0) {
            flags = TVHT_TOLEFT;
        } else if (p.x() >= client.width()) {
            flags = TVHT_TORIGHT;
        } else {
            // The row under the point, whatever its x: the indentation and
            // the space right of the label belong to the item as well.
            QTreeWidgetItem* item = tree->itemAt(QPoint(0, p.y()));
            if (item) {
                QRect row;
                QRect icon;
                QRect label;
                tree->ItemRects(item, &row, &icon, &label);
                found = TreeControl::Handle(item);
                if (icon.width() > 0 && icon.contains(p)) {
                    flags = TVHT_ONITEMICON;
                } else if (label.contains(p)) {
                    flags = TVHT_ONITEMLABEL;
                } else if (p.x() < row.left()) {
                    flags = (p.x() >= row.left() - tree->indentation() && item->childCount() > 0)
                                ? TVHT_ONITEMBUTTON
                                : TVHT_ONITEMINDENT;
                } else {
                    flags = TVHT_ONITEMRIGHT;
                }
            }
        }
    }
    if (pFlags) {
        *pFlags = flags;
    }
    return found;
}

CImageList* CTreeCtrl::SetImageList(CImageList* pImageList, int nImageListType) {
    TreeControl* tree = TreeOf(this);
    CImageList*& slot = nImageListType == TVSIL_STATE ? m_pStateImages : m_pNormalImages;
    CImageList* previous = tree && nImageListType == TVSIL_NORMAL ? tree->m_pImages : slot;
    slot = pImageList;
    if (tree && nImageListType == TVSIL_NORMAL) {
        tree->m_pImages = pImageList;
        if (pImageList) {
            tree->setIconSize(QSize(pImageList->GetImageSize().cx, pImageList->GetImageSize().cy));
        }
        tree->ApplyIcons(tree->invisibleRootItem());
    }
    return previous;
}

CImageList* CTreeCtrl::GetImageList(int nImageListType) const {
    TreeControl* tree = TreeOf(this);
    if (tree && nImageListType == TVSIL_NORMAL) {
        return tree->m_pImages;
    }
    return nImageListType == TVSIL_STATE ? m_pStateImages : m_pNormalImages;
}

CEdit* CTreeCtrl::EditLabel(HTREEITEM hItem) {
    TreeControl* tree = TreeOf(this);
    QTreeWidgetItem* item = tree ? tree->Item(hItem) : nullptr;
    if (!item || !(tree->Style() & res::EditLabels)) {
        return nullptr;
    }
    tree->FinishEdit(false);
    if (!tree->Item(hItem)) {
        return nullptr;
    }
    NMTVDISPINFO di;
    std::string store;
    di.item = tree->ItemInfo(item, store);
    QPointer<TreeControl> alive(tree);
    if (ui::detail::Notify(tree, &di.hdr, TVN_BEGINLABELEDIT) != 0 || !alive ||
        !tree->Item(hItem)) {
        return nullptr;
    }
    tree->BeginEditor(item);
    return tree->m_pEditorWnd.get();
}

CEdit* CTreeCtrl::GetEditControl() const {
    TreeControl* tree = TreeOf(this);
    return tree ? tree->m_pEditorWnd.get() : nullptr;
}

bool CTreeCtrl::EndEditLabelNow(bool bCancel) {
    TreeControl* tree = TreeOf(this);
    if (!tree || !tree->m_pEditor) {
        return false;
    }
    tree->FinishEdit(bCancel);
    return true;
}

bool CTreeCtrl::SortChildrenCB(const TVSORTCB* pSort) {
    TreeControl* tree = TreeOf(this);
    if (!tree || !pSort || !pSort->lpfnCompare) {
        return false;
    }
    QTreeWidgetItem* parent = tree->Parent(pSort->hParent);
    if (!parent) {
        return false;
    }
    const TVSORTCB* previous = ui::detail::g_pSort;
    ui::detail::g_pSort = pSort;
    parent->sortChildren(0, Qt::AscendingOrder);
    ui::detail::g_pSort = previous;
    return true;
}
