// The tree control's widget behind CTreeCtrl, and its in-place label
// editor. Internal to the GUI layer; GUI thread only.
#pragma once

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QScopedValueRollback>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTreeWidget>
#include <memory>
#include <string>
#include <unordered_set>

#include "internal.h"
#include "ui/edit.h"
#include "ui/sorting.h"
#include "ui/tree_ctrl.h"

namespace ui::detail {

// Where a TreeControl's items keep what the control needs of them.
inline constexpr int kDataRole = Qt::UserRole;
// Indices into the image list for the normal and the selected picture. ApplyIcon turns them into
// the item's icon.
inline constexpr int kImageRole = Qt::UserRole + 1;
inline constexpr int kSelectedImageRole = Qt::UserRole + 2;
// The expanded state as last requested or shown. It is kept apart from Qt's own state so that an
// item without children can remember it.
inline constexpr int kExpandedRole = Qt::UserRole + 3;

// An item of a TreeControl. While SortChildren runs, items compare by its
// callback, which the comparison finds through the item's own tree.
class TreeItem : public QTreeWidgetItem {
public:
    bool operator<(const QTreeWidgetItem& other) const override;
};

class TreeControl;

// The in-place label editor. Enter and Escape end the editing here and go
// no further, so the dialog's default and cancel buttons never see them.
class LabelEditor : public QLineEdit {
public:
    // The two pointers differ: pParent is the widget the editor lies in, which BeginEditor sets to
    // the viewport, while pTree is the control that is told when the editing ends.
    LabelEditor(QWidget* pParent, TreeControl* pTree) : QLineEdit(pParent), m_pTree(pTree) {}

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    TreeControl* m_pTree;
};

// The tree control's widget. It owns the items' bookkeeping (which handles
// are alive, the image list, the label editor) and every operation of
// CTreeCtrl, which forwards to it.
class TreeControl : public QTreeWidget {
public:
    TreeControl(QWidget* pParent, std::uint32_t ulStyle)
        : QTreeWidget(pParent), m_ulStyle(ulStyle) {
        setHeaderHidden(true);
        setColumnCount(1);
        setSelectionMode(QAbstractItemView::SingleSelection);
        // Qt's built-in editing stays off because EditLabel opens its own editor, after asking the
        // owner.
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        // mouseDoubleClickEvent does the expanding itself, once the owner has had its chance to
        // handle the double click.
        setExpandsOnDoubleClick(false);
        setRootIsDecorated(ulStyle & res::LinesAtRoot);
        setItemsExpandable(ulStyle & (res::HasButtons | res::LinesAtRoot));
        // Qt then measures one row and uses its height for all of them, which is quicker for large
        // trees.
        setUniformRowHeights(true);
        // The icon size used until SetImages supplies a list with its own.
        setIconSize(QSize(19, 16));
        // The hidden header still sets the column's width. Sizing it to the contents lets long
        // labels scroll horizontally instead of being cut off at the viewport's edge.
        header()->setStretchLastSection(false);
        header()->setSectionResizeMode(QHeaderView::ResizeToContents);
        connect(this, &QTreeWidget::currentItemChanged, this,
                [this](QTreeWidgetItem* current, QTreeWidgetItem* previous) {
                    SelectionChanged(current, previous);
                });
        // These two connections copy each change of Qt's state into kExpandedRole, whether it
        // comes from the user or from code, so the remembered state follows what is shown.
        connect(this, &QTreeWidget::itemExpanded, this,
                [](QTreeWidgetItem* item) { item->setData(0, kExpandedRole, true); });
        connect(this, &QTreeWidget::itemCollapsed, this,
                [](QTreeWidgetItem* item) { item->setData(0, kExpandedRole, false); });
    }

    // The operations behind CTreeCtrl. A handle that names no live item gets
    // the operation's failure value.
    HTREEITEM InsertItem(const std::string& text, int nImage, int nSelectedImage, HTREEITEM hParent,
                         HTREEITEM hInsertAfter) {
        // Null and TVI_ROOT both insert at the top level. A stale parent handle fails before
        // anything is allocated.
        QTreeWidgetItem* parent = Parent(hParent);
        if (!parent) {
            return nullptr;
        }
        auto* item = new TreeItem;
        item->setText(0, ToQ(text));
        item->setData(0, kDataRole, QVariant::fromValue(qulonglong(0)));
        item->setData(0, kImageRole, nImage);
        item->setData(0, kSelectedImageRole, nSelectedImage);
        parent->insertChild(InsertionIndex(parent, text, hInsertAfter), item);
        // From here on the handle is valid; every operation looks it up in m_live. The icon comes
        // after the image roles, because ApplyIcon reads them.
        m_live.insert(item);
        ApplyIcon(item);
        // A parent that was expanded while it had no children opens now that it has one. The
        // invisible root has no expanded state to restore.
        if (parent != invisibleRootItem() && parent->data(0, kExpandedRole).toBool()) {
            parent->setExpanded(true);
        }
        return Handle(item);
    }

    bool DeleteItem(HTREEITEM hItem) {
        // TVI_ROOT empties the tree and succeeds even when it is empty already. Any other handle
        // must name a live item.
        if (hItem == TVI_ROOT) {
            return DeleteAllItems();
        }
        QTreeWidgetItem* item = Item(hItem);
        if (item) {
            DeleteSubtree(item);
        }
        return item != nullptr;
    }

    bool DeleteAllItems() {
        // The edit is cancelled while its item still exists, since FinishEdit describes that item
        // to the owner.
        FinishEdit(true);
        // With signals blocked, emptying the tree sends no TVN_SELCHANGED for items that are going
        // away.
        QSignalBlocker block(this);
        m_live.clear();
        clear();
        return true;
    }

    // Counts the items at every depth, not just the top level.
    int Count() const { return static_cast<int>(m_live.size()); }

    std::string ItemText(HTREEITEM hItem) const {
        const QTreeWidgetItem* item = Item(hItem);
        return item ? FromQ(item->text(0)) : std::string();
    }

    bool SetItemText(HTREEITEM hItem, const std::string& text) {
        return Change(hItem, [&](QTreeWidgetItem& item) { item.setText(0, ToQ(text)); });
    }

    DWORD_PTR ItemData(HTREEITEM hItem) const {
        const QTreeWidgetItem* item = Item(hItem);
        // A result of 0 may mean an unknown handle or an item whose data is 0.
        return item ? item->data(0, kDataRole).value<qulonglong>() : 0;
    }

    bool SetItemData(HTREEITEM hItem, DWORD_PTR dwData) {
        return Change(hItem, [&](QTreeWidgetItem& item) {
            item.setData(0, kDataRole, QVariant::fromValue(qulonglong(dwData)));
        });
    }

    bool ItemImage(HTREEITEM hItem, int& nImage, int& nSelectedImage) const {
        const QTreeWidgetItem* item = Item(hItem);
        // On failure both output arguments keep their previous values.
        if (!item) {
            return false;
        }
        nImage = item->data(0, kImageRole).toInt();
        nSelectedImage = item->data(0, kSelectedImageRole).toInt();
        return true;
    }

    bool SetItemImage(HTREEITEM hItem, int nImage, int nSelectedImage) {
        return Change(hItem, [&](QTreeWidgetItem& item) {
            item.setData(0, kImageRole, nImage);
            item.setData(0, kSelectedImageRole, nSelectedImage);
            // The icon holds pixmaps rather than indices, so it has to be rebuilt when the indices
            // change.
            ApplyIcon(&item);
        });
    }

    UINT ItemState(HTREEITEM hItem, UINT nStateMask) const {
        const QTreeWidgetItem* item = Item(hItem);
        if (!item) {
            return 0;
        }
        UINT state = 0;
        if (item->font(0).bold()) {
            state |= TVIS_BOLD;
        }
        // With children the visible state counts; without them the remembered one does, since
        // there is nothing to show as expanded.
        if (item->childCount() > 0 ? item->isExpanded() : item->data(0, kExpandedRole).toBool()) {
            state |= TVIS_EXPANDED;
        }
        if (currentItem() == item) {
            state |= TVIS_SELECTED;
        }
        return state & nStateMask;
    }

    // Only the bits in nStateMask are considered: a mask of TVIS_BOLD with a state of TVIS_BOLD
    // and TVIS_EXPANDED changes the font alone. Selecting works in one direction, so a cleared
    // TVIS_SELECTED bit leaves the selection as it is.
    bool SetItemState(HTREEITEM hItem, UINT nState, UINT nStateMask) {
        QTreeWidgetItem* item = Item(hItem);
        if (!item) {
            return false;
        }
        if (nStateMask & TVIS_BOLD) {
            QFont font = item->font(0);
            font.setBold(nState & TVIS_BOLD);
            item->setFont(0, font);
        }
        if (nStateMask & TVIS_EXPANDED) {
            SetExpanded(item, nState & TVIS_EXPANDED);
        }
        if ((nStateMask & TVIS_SELECTED) && (nState & TVIS_SELECTED)) {
            Select(hItem);
        }
        return true;
    }

    bool Expand(HTREEITEM hItem, UINT nCode) {
        QTreeWidgetItem* item = Item(hItem);
        if (!item) {
            return false;
        }
        bool expanded = item->data(0, kExpandedRole).toBool();
        // TVE_TOGGLE contains the bits of both TVE_EXPAND and TVE_COLLAPSE, so it serves as the
        // mask. Other bits in nCode are ignored, and a code with neither bit fails.
        switch (nCode & TVE_TOGGLE) {
            case TVE_EXPAND:
                expanded = true;
                break;
            case TVE_COLLAPSE:
                expanded = false;
                break;
            case TVE_TOGGLE:
                // Toggles what the user sees for an item with children, and the remembered state
                // for one without.
                expanded = !(item->childCount() > 0 ? item->isExpanded() : expanded);
                break;
            default:
                return false;
        }
        SetExpanded(item, expanded);
        return true;
    }

    bool HasChildren(HTREEITEM hItem) const {
        const QTreeWidgetItem* item = Item(hItem);
        return item && item->childCount() > 0;
    }

    HTREEITEM RootItem() const {
        return topLevelItemCount() > 0 ? Handle(topLevelItem(0)) : nullptr;
    }

    HTREEITEM ParentItem(HTREEITEM hItem) const {
        const QTreeWidgetItem* item = Item(hItem);
        return item ? Handle(item->parent()) : nullptr;
    }

    HTREEITEM ChildItem(HTREEITEM hItem) const {
        // Going through Parent means that null or TVI_ROOT gives the first top-level item.
        const QTreeWidgetItem* item = Parent(hItem);
        return item && item->childCount() > 0 ? Handle(item->child(0)) : nullptr;
    }

    HTREEITEM SiblingItem(HTREEITEM hItem, int nStep) const {
        QTreeWidgetItem* item = Item(hItem);
        if (!item) {
            return nullptr;
        }
        // Qt returns a null parent for a top-level item, although its siblings are kept under the
        // invisible root.
        const QTreeWidgetItem* parent = item->parent() ? item->parent() : invisibleRootItem();
        // A step of 1 gives the next sibling and -1 the previous one. For the last of three
        // children, 2 + 1 is out of range and the result is null.
        const int index = parent->indexOfChild(item) + nStep;
        return index >= 0 && index < parent->childCount() ? Handle(parent->child(index)) : nullptr;
    }

    HTREEITEM SelectedItem() const { return Handle(currentItem()); }

    bool Select(HTREEITEM hItem) {
        if (!hItem) {
            // Clearing the current item and clearing the highlight are separate steps in Qt, and
            // SelectedItem reads the current item.
            setCurrentItem(nullptr);
            clearSelection();
            return true;
        }
        QTreeWidgetItem* item = Item(hItem);
        if (!item) {
            return false;
        }
        ExpandAncestors(item);
        // Changing the current item runs SelectionChanged and so notifies the owner. Selecting the
        // item that is already current sends nothing.
        setCurrentItem(item);
        return true;
    }

    bool MakeVisible(HTREEITEM hItem) {
        return Change(hItem, [&](QTreeWidgetItem& item) {
            // An item inside a collapsed branch has no position to scroll to, so its ancestors are
            // opened first.
            ExpandAncestors(&item);
            scrollToItem(&item);
        });
    }

    bool ItemRect(HTREEITEM hItem, CRect* pRect, bool bTextOnly) const {
        QTreeWidgetItem* item = Item(hItem);
        if (!item || !pRect) {
            return false;
        }
        QRect row;
        QRect label;
        ItemRects(item, &row, nullptr, &label);
        // An item inside a collapsed branch has no rectangle.
        if (!row.isValid()) {
            return false;
        }
        // The full row starts at the viewport's left edge, not at the indentation. CRect excludes
        // its right and bottom edges while QRect::right() is the last pixel inside, so the edges
        // are computed from the size: left 10 and width 5 give right 15.
        const QRect r = bTextOnly ? label : QRect(0, row.top(), viewport()->width(), row.height());
        *pRect = CRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
        return true;
    }

    HTREEITEM HitTest(CPoint pt, UINT* pFlags) const {
        UINT flags = TVHT_NOWHERE;
        HTREEITEM found = nullptr;
        const QPoint p(pt.x, pt.y);
        const QSize client = viewport()->size();
        // Points outside the viewport are sorted out first, vertical before horizontal, so one
        // that is both above and to the left reports TVHT_ABOVE. Inside the viewport but below the
        // last row the result stays TVHT_NOWHERE.
        if (p.y() < 0) {
            flags = TVHT_ABOVE;
        } else if (p.y() >= client.height()) {
            flags = TVHT_BELOW;
        } else if (p.x() < 0) {
            flags = TVHT_TOLEFT;
        } else if (p.x() >= client.width()) {
            flags = TVHT_TORIGHT;
        } else if (QTreeWidgetItem* item = itemAt(QPoint(0, p.y()))) {
            // The row under the point, whatever its x: the indentation and
            // the space right of the label belong to the item as well.
            QRect row;
            QRect icon;
            QRect label;
            ItemRects(item, &row, &icon, &label);
            found = Handle(item);
            // An item without an icon has a picture rectangle of width 0, which must not count as
            // a hit.
            if (icon.width() > 0 && icon.contains(p)) {
                flags = TVHT_ONITEMICON;
            } else if (label.contains(p)) {
                flags = TVHT_ONITEMLABEL;
            } else if (p.x() < row.left()) {
                // The button takes up the last indentation step before the row's content. With an
                // indentation of 20 and row.left() at 40, x from 20 to 39 is the button if there
                // are children; anything further left is plain indentation.
                flags = (p.x() >= row.left() - indentation() && item->childCount() > 0)
                            ? TVHT_ONITEMBUTTON
                            : TVHT_ONITEMINDENT;
            } else {
                flags = TVHT_ONITEMRIGHT;
            }
        }
        if (pFlags) {
            *pFlags = flags;
        }
        return found;
    }

    // The normal image list; returns the previous one.
    CImageList* SetImages(CImageList* pImages) {
        CImageList* previous = m_pImages;
        // The tree keeps the pointer without owning the list, so the caller must keep the list
        // alive until it is replaced.
        m_pImages = pImages;
        if (pImages) {
            setIconSize(QSize(pImages->GetImageSize().cx, pImages->GetImageSize().cy));
        }
        // Every item's icon came from the old list, so all of them are rebuilt; a null list clears
        // them.
        ApplyIcons(invisibleRootItem());
        return previous;
    }

    CImageList* Images() const { return m_pImages; }

    CEdit* EditLabel(HTREEITEM hItem) {
        if (!Item(hItem) || !(m_ulStyle & res::EditLabels)) {
            return nullptr;
        }
        FinishEdit(false);
        // Ending the previous edit notifies the owner, who may delete this item in response. The
        // handle is therefore looked up again.
        QTreeWidgetItem* item = Item(hItem);
        if (!item) {
            return nullptr;
        }
        NMTVDISPINFO di;
        std::string store;
        di.item = ItemInfo(item, store);
        QPointer<TreeControl> alive(this);
        // A nonzero answer refuses the edit. The handler may also have destroyed the tree or the
        // item, so both are checked before either is used again.
        if (Notify(this, &di.hdr, TVN_BEGINLABELEDIT) != 0 || !alive || !Item(hItem)) {
            return nullptr;
        }
        BeginEditor(item);
        return m_pEditorWnd.get();
    }

    // Null when no label is being edited. While TVN_ENDLABELEDIT is sent the wrapper still exists,
    // so the owner can reach the editor from its handler.
    CEdit* EditControl() const { return m_pEditorWnd.get(); }

    bool EndEditNow(bool bCancel) {
        if (!m_pEditor) {
            return false;
        }
        FinishEdit(bCancel);
        return true;
    }

    bool SortChildren(const TVSORTCB* pSort) {
        // A missing callback and a stale parent handle both fail here, before any item moves.
        QTreeWidgetItem* parent = pSort && pSort->lpfnCompare ? Parent(pSort->hParent) : nullptr;
        if (!parent) {
            return false;
        }
        // TreeItem's comparison finds the callback through m_pSort. The rollback restores the
        // previous value on return, so pSort need only live as long as this call.
        QScopedValueRollback<const TVSORTCB*> sorting(m_pSort, pSort);
        parent->sortChildren(0, Qt::AscendingOrder);
        return true;
    }

    // The callback SortChildren sorts by while it runs, else null.
    const TVSORTCB* SortCallback() const { return m_pSort; }

    // Ends the label editing with the editor's text, or cancelled; the
    // owner's answer to TVN_ENDLABELEDIT decides whether the label changes.
    void FinishEdit(bool bCancel) {
        // Sending the notification can lead back here, for example when the owner's handler ends
        // the edit too. The flag makes such a nested call do nothing.
        if (!m_pEditor || m_bFinishing) {
            return;
        }
        QScopedValueRollback<bool> finishing(m_bFinishing, true);
        QPointer<LabelEditor> editor = m_pEditor;
        // The edited item is used only if it is still live; otherwise the owner gets an empty
        // description.
        QTreeWidgetItem* item = m_live.count(m_pEditing) ? m_pEditing : nullptr;
        const std::string text = FromQ(editor->text());
        // Cleared before the owner is told, so that deleting this item from the handler does not
        // try to end the same edit again.
        m_pEditing = nullptr;
        NMTVDISPINFO di;
        std::string store;
        di.item = ItemInfo(item, store);
        di.item.hItem = Handle(item);
        // A null text tells the owner that the edit was cancelled. Otherwise it points into the
        // local copy, which outlives the notification.
        di.item.pszText = bCancel ? nullptr : text.c_str();
        const LRESULT result = Notify(this, &di.hdr, TVN_ENDLABELEDIT);
        // The item is checked once more because the owner may have deleted it while answering.
        if (result != 0 && !bCancel && item && m_live.count(item)) {
            item->setText(0, ToQ(text));
        }
        m_pEditorWnd.reset();
        m_pEditor = nullptr;
        if (editor) {
            // Read before hiding, because hide() moves the focus elsewhere.
            const bool hadFocus = editor->window()->focusWidget() == editor;
            editor->hide();
            // The call may come from the editor's own key handler, so the widget has to survive
            // until control is back in the event loop.
            editor->deleteLater();
            if (hadFocus) {
                setFocus(Qt::OtherFocusReason);
            }
        }
    }

    // Lets the queued focus check skip an editor that has been closed or replaced in the meantime.
    bool IsEditor(const LabelEditor* pEditor) const { return m_pEditor == pEditor; }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        NMTVKEYDOWN kd;
        kd.wVKey = VirtualKeyOf(e->key());
        // The owner's handler may destroy the tree, for instance when a key closes the dialog. No
        // member may be touched after that.
        QPointer<TreeControl> self(this);
        Notify(this, &kd.hdr, TVN_KEYDOWN);
        if (!self) {
            return;
        }
        // A selection change made while Qt handles the key is reported as TVC_BYKEYBOARD. The
        // rollback then restores the earlier value.
        QScopedValueRollback<UINT> action(m_nAction, TVC_BYKEYBOARD);
        QTreeWidget::keyPressEvent(e);
    }

    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::RightButton) {
            // The control's own handling of a right press: report the click.
            NMHDR hdr;
            // Qt does not see the right press, so the selection stays where it was and the owner
            // decides what the click means.
            Notify(this, &hdr, NM_RCLICK);
            e->accept();
            return;
        }
        QScopedValueRollback<UINT> action(m_nAction, TVC_BYMOUSE);
        QTreeWidget::mousePressEvent(e);
    }

    void mouseDoubleClickEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) {
            return;
        }
        // Taken before the notification, whose handler may scroll or change the tree. The live
        // check below keeps a deleted item from being used.
        QTreeWidgetItem* item = itemAt(e->position().toPoint());
        NMHDR hdr;
        QPointer<TreeControl> self(this);
        // A nonzero answer means the owner dealt with the double click, and the item is then
        // neither opened nor closed.
        const LRESULT handled = Notify(this, &hdr, NM_DBLCLK);
        if (self && !handled && item && m_live.count(item) && item->childCount() > 0) {
            item->setExpanded(!item->isExpanded());
        }
    }

private:
    // The handle is only compared as an address until m_live confirms it, so a stale one is never
    // dereferenced.
    QTreeWidgetItem* Item(HTREEITEM h) const {
        auto* item = reinterpret_cast<QTreeWidgetItem*>(h);
        return m_live.count(item) ? item : nullptr;
    }
    // The item that holds children: the invisible root for TVI_ROOT and null.
    QTreeWidgetItem* Parent(HTREEITEM h) const {
        return h == TVI_ROOT || h == nullptr ? invisibleRootItem() : Item(h);
    }
    // A handle is the item's own address, and a null item gives a null handle.
    static HTREEITEM Handle(QTreeWidgetItem* item) { return reinterpret_cast<HTREEITEM>(item); }

    // Applies `change` to the item named by hItem; false when there is none.
    template <typename Edit>
    bool Change(HTREEITEM hItem, Edit&& change) {
        QTreeWidgetItem* item = Item(hItem);
        if (item) {
            change(*item);
        }
        return item != nullptr;
    }

    // Where InsertItem puts a new child of `parent` with this text.
    int InsertionIndex(QTreeWidgetItem* parent, const std::string& text,
                       HTREEITEM hInsertAfter) const {
        if (hInsertAfter == TVI_FIRST) {
            return 0;
        }
        if (hInsertAfter == TVI_SORT) {
            // Expects the siblings to be in order already and stops at the first greater one.
            // Equal texts are passed, so adding "c" to "a", "c", "d" gives index 2.
            int index = 0;
            while (index < parent->childCount() &&
                   ui::CompareListText(FromQ(parent->child(index)->text(0)), text) <= 0) {
                ++index;
            }
            return index;
        }
        QTreeWidgetItem* after = hInsertAfter == TVI_LAST ? nullptr : Item(hInsertAfter);
        // A sibling that is unknown or belongs to another parent gives -1, and the new item goes
        // to the end. After index 2 the result is 3.
        const int at = after ? parent->indexOfChild(after) : -1;
        return at >= 0 ? at + 1 : parent->childCount();
    }

    // The expanded state, kept also for an item without children yet.
    static void SetExpanded(QTreeWidgetItem* item, bool bExpanded) {
        // Written directly, since Qt may emit no signal for an item without children and the state
        // would then be lost.
        item->setData(0, kExpandedRole, bExpanded);
        item->setExpanded(bExpanded);
    }

    static void ExpandAncestors(QTreeWidgetItem* item) {
        // The invisible root is not part of this chain; the walk ends after the top-level
        // ancestor.
        for (QTreeWidgetItem* p = item->parent(); p; p = p->parent()) {
            p->setExpanded(true);
        }
    }

    void ApplyIcon(QTreeWidgetItem* item) {
        // Removes icons left over from an earlier list.
        if (!m_pImages) {
            item->setIcon(0, QIcon());
            return;
        }
        QIcon icon;
        const QPixmap normal = m_pImages->GetImage(item->data(0, kImageRole).toInt());
        const QPixmap selected = m_pImages->GetImage(item->data(0, kSelectedImageRole).toInt());
        // Pictures the list cannot supply are left out. With neither present the icon stays null,
        // and ItemRects then reserves no room for it.
        if (!normal.isNull()) {
            icon.addPixmap(normal, QIcon::Normal);
        }
        if (!selected.isNull()) {
            icon.addPixmap(selected, QIcon::Selected);
        }
        item->setIcon(0, icon);
    }

    // Covers everything below parent but not parent itself, which lets the invisible root be
    // passed in.
    void ApplyIcons(QTreeWidgetItem* parent) {
        for (int i = 0; i < parent->childCount(); ++i) {
            ApplyIcon(parent->child(i));
            ApplyIcons(parent->child(i));
        }
    }

    // Deleting an item destroys its whole subtree, so every handle in it has to stop being valid,
    // not just the top one. It must run while the children can still be walked.
    void Forget(QTreeWidgetItem* item) {
        m_live.erase(item);
        for (int i = 0; i < item->childCount(); ++i) {
            Forget(item->child(i));
        }
    }

    // pszText points into textStore, so the caller must keep that string alive and unchanged for
    // as long as the result is used. A null item gives a default description and leaves textStore
    // alone.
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
        // Qt can change the current item before the selection follows. Selecting it here means the
        // owner does not find a current item that is still unselected.
        if (current && !current->isSelected()) {
            current->setSelected(true);
        }
        NMTREEVIEW nm;
        nm.action = m_nAction;
        // Each description needs its own buffer, because both texts are in use during the one
        // notification.
        std::string oldText;
        std::string newText;
        // The previous item may no longer be registered as live; it is then reported as empty
        // rather than read.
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
        // Builds the options an item is drawn with and asks the style for the areas, so that hit
        // tests and the editor agree with the display.
        QStyleOptionViewItem opt;
        const_cast<TreeControl*>(this)->initViewItemOption(&opt);
        opt.rect = r;
        opt.text = item->text(0);
        opt.icon = item->icon(0);
        opt.font = item->font(0);
        opt.fontMetrics = QFontMetrics(opt.font);
        // The style reserves space for text and picture according to these flags, not because the
        // values are set.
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
        // The style's text area can extend well past the label, so it is cut to the text plus a
        // margin on each side. A 50 pixel text with a margin of 3 gives at most 56.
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
        // Scrolling moves the label, so it comes before the rectangle is read.
        scrollToItem(item);
        QRect label;
        ItemRects(item, nullptr, nullptr, &label);
        // The viewport is the parent because the label's rectangle is in its coordinates.
        m_pEditor = new LabelEditor(viewport(), this);
        m_pEditor->setFrame(true);
        m_pEditor->setText(item->text(0));
        // The editor is at least as tall as it needs and centred on the label: 22 pixels over a
        // label of 16 start 3 pixels higher. Its width reaches almost to the viewport's right
        // edge, and is at least 40 pixels more than the label's.
        const int height = std::max(label.height(), m_pEditor->sizeHint().height());
        const int width = std::max(label.width() + 40, viewport()->width() - label.left() - 2);
        m_pEditor->setGeometry(label.left(), label.top() - (height - label.height()) / 2, width,
                               height);
        m_pEditor->selectAll();
        m_pEditor->show();
        m_pEditor->setFocus(Qt::OtherFocusReason);
        m_pEditing = item;
        m_pEditorWnd = std::make_unique<CEdit>();
        // The wrapper gives the owner a CEdit for the editor. FinishEdit releases it before the
        // widget is deleted.
        m_pEditorWnd->Attach(m_pEditor);
    }

    void DeleteSubtree(QTreeWidgetItem* item) {
        // The edit ends first, while its item can still be described to the owner.
        if (m_pEditing && (m_pEditing == item || IsAncestor(item, m_pEditing))) {
            FinishEdit(true);
        }
        QTreeWidgetItem* current = currentItem();
        if (current && (current == item || IsAncestor(item, current))) {
            // The platform's choice: the next sibling, the previous one, the parent.
            QTreeWidgetItem* parent = item->parent() ? item->parent() : invisibleRootItem();
            // With three children, deleting index 2 selects index 1. An only child passes the
            // selection to its parent, and an only top-level item leaves nothing selected.
            const int index = parent->indexOfChild(item);
            QTreeWidgetItem* next = index + 1 < parent->childCount()
                                        ? parent->child(index + 1)
                                        : (index > 0 ? parent->child(index - 1) : item->parent());
            // Signals are still on and the old item is still live, so the owner gets a
            // TVN_SELCHANGED that describes both items.
            setCurrentItem(next);
            if (!next) {
                clearSelection();
            }
        }
        Forget(item);
        // The selection has already moved, so whatever Qt signals during the removal is kept from
        // the owner. Deleting the item also detaches it from its parent.
        QSignalBlocker block(this);
        delete item;
    }

    // An item is not its own ancestor, so callers test for equality separately. A null item gives
    // false.
    static bool IsAncestor(const QTreeWidgetItem* ancestor, const QTreeWidgetItem* item) {
        for (const QTreeWidgetItem* p = item ? item->parent() : nullptr; p; p = p->parent()) {
            if (p == ancestor) {
                return true;
            }
        }
        return false;
    }

    std::uint32_t m_ulStyle;
    // Not owned; null means the items have no icons.
    CImageList* m_pImages = nullptr;
    // The items alive, so that a stale handle names nothing.
    std::unordered_set<QTreeWidgetItem*> m_live;
    // Turns null by itself if the viewport destroys the editor.
    QPointer<LabelEditor> m_pEditor;
    std::unique_ptr<CEdit> m_pEditorWnd;
    // Set only while an edit is open. It may outlive its item, so FinishEdit checks it against
    // m_live before use.
    QTreeWidgetItem* m_pEditing = nullptr;
    bool m_bFinishing = false;
    // How the selection is changing, for TVN_SELCHANGED.
    UINT m_nAction = TVC_UNKNOWN;
    const TVSORTCB* m_pSort = nullptr;
};

}  // namespace ui::detail
