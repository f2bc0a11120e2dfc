/*
 * Passes the tree control's public calls on to the TreeControl widget behind the window handle.
 * Nearly every method goes through Forward, which checks the handle's type at call time and gives
 * a neutral answer, such as null, false or zero, when no such widget is attached. Items, texts and
 * selection therefore live in the widget, not in this object. Image lists are the exception: their
 * pointers are also kept in the object, so they can be set and read back before there is a widget.
 */
#include "ui/tree_ctrl.h"

#include "tree_control.h"

// These four are marker values, -65536 to -65533, turned into handles. They point at no item, so
// they may be compared but must not be dereferenced. Going through intptr_t gives the negative
// number pointer width before the cast.
const HTREEITEM TVI_ROOT = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x10000));
const HTREEITEM TVI_FIRST = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x0FFFF));
const HTREEITEM TVI_LAST = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x0FFFE));
const HTREEITEM TVI_SORT = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x0FFFD));

using ui::detail::TreeControl;

namespace {

// Runs `call` on the control's widget, or answers `fallback` without one.
template <typename Result, typename Call>
Result Forward(const CWnd* wnd, Result fallback, Call&& call) {
    // The cast gives null both for a missing handle and for a widget of another class, so the two
    // cases share the fallback.
    TreeControl* tree = dynamic_cast<TreeControl*>(wnd->GetSafeHwnd());
    // Result is deduced from the fallback argument alone, so the type a caller passes there fixes
    // the return type. That is why callers spell out HTREEITEM{} or UINT{0}.
    return tree ? call(*tree) : fallback;
}

}  // namespace

CTreeCtrl::CTreeCtrl() = default;
CTreeCtrl::~CTreeCtrl() = default;

HTREEITEM CTreeCtrl::InsertItem(const std::string& text, int nImage, int nSelectedImage,
                                HTREEITEM hParent, HTREEITEM hInsertAfter) {
    return Forward(this, HTREEITEM{}, [&](TreeControl& t) {
        return t.InsertItem(text, nImage, nSelectedImage, hParent, hInsertAfter);
    });
}

HTREEITEM CTreeCtrl::InsertItem(const std::string& text, HTREEITEM hParent,
                                HTREEITEM hInsertAfter) {
    // Passes 0 for both images, so the widget cannot tell this call from one that asked for image
    // 0.
    return InsertItem(text, 0, 0, hParent, hInsertAfter);
}

bool CTreeCtrl::DeleteItem(HTREEITEM hItem) {
    return Forward(this, false, [&](TreeControl& t) { return t.DeleteItem(hItem); });
}

bool CTreeCtrl::DeleteAllItems() {
    return Forward(this, false, [&](TreeControl& t) { return t.DeleteAllItems(); });
}

int CTreeCtrl::GetCount() const {
    return Forward(this, 0, [&](TreeControl& t) { return t.Count(); });
}

std::string CTreeCtrl::GetItemText(HTREEITEM hItem) const {
    return Forward(this, std::string(), [&](TreeControl& t) { return t.ItemText(hItem); });
}

bool CTreeCtrl::SetItemText(HTREEITEM hItem, const std::string& text) {
    return Forward(this, false, [&](TreeControl& t) { return t.SetItemText(hItem, text); });
}

DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM hItem) const {
    // Without a widget the answer is 0, which a caller cannot tell from a stored 0.
    return Forward(this, DWORD_PTR{0}, [&](TreeControl& t) { return t.ItemData(hItem); });
}

bool CTreeCtrl::SetItemData(HTREEITEM hItem, DWORD_PTR dwData) {
    return Forward(this, false, [&](TreeControl& t) { return t.SetItemData(hItem, dwData); });
}

bool CTreeCtrl::GetItemImage(HTREEITEM hItem, int& nImage, int& nSelectedImage) const {
    // Without a widget both output arguments keep their old values, so check the result before
    // reading them.
    return Forward(this, false,
                   [&](TreeControl& t) { return t.ItemImage(hItem, nImage, nSelectedImage); });
}

bool CTreeCtrl::SetItemImage(HTREEITEM hItem, int nImage, int nSelectedImage) {
    return Forward(this, false,
                   [&](TreeControl& t) { return t.SetItemImage(hItem, nImage, nSelectedImage); });
}

UINT CTreeCtrl::GetItemState(HTREEITEM hItem, UINT nStateMask) const {
    return Forward(this, UINT{0}, [&](TreeControl& t) { return t.ItemState(hItem, nStateMask); });
}

bool CTreeCtrl::SetItemState(HTREEITEM hItem, UINT nState, UINT nStateMask) {
    return Forward(this, false,
                   [&](TreeControl& t) { return t.SetItemState(hItem, nState, nStateMask); });
}

bool CTreeCtrl::Expand(HTREEITEM hItem, UINT nCode) {
    return Forward(this, false, [&](TreeControl& t) { return t.Expand(hItem, nCode); });
}

bool CTreeCtrl::ItemHasChildren(HTREEITEM hItem) const {
    return Forward(this, false, [&](TreeControl& t) { return t.HasChildren(hItem); });
}

HTREEITEM CTreeCtrl::GetRootItem() const {
    return Forward(this, HTREEITEM{}, [&](TreeControl& t) { return t.RootItem(); });
}

HTREEITEM CTreeCtrl::GetParentItem(HTREEITEM hItem) const {
    return Forward(this, HTREEITEM{}, [&](TreeControl& t) { return t.ParentItem(hItem); });
}

HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM hItem) const {
    return Forward(this, HTREEITEM{}, [&](TreeControl& t) { return t.ChildItem(hItem); });
}

HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM hItem) const {
    // Both sibling calls share one widget method; 1 steps forward and -1, used below, steps back.
    return Forward(this, HTREEITEM{}, [&](TreeControl& t) { return t.SiblingItem(hItem, 1); });
}

HTREEITEM CTreeCtrl::GetPrevSiblingItem(HTREEITEM hItem) const {
    return Forward(this, HTREEITEM{}, [&](TreeControl& t) { return t.SiblingItem(hItem, -1); });
}

HTREEITEM CTreeCtrl::GetSelectedItem() const {
    return Forward(this, HTREEITEM{}, [&](TreeControl& t) { return t.SelectedItem(); });
}

bool CTreeCtrl::SelectItem(HTREEITEM hItem) {
    return Forward(this, false, [&](TreeControl& t) { return t.Select(hItem); });
}

bool CTreeCtrl::EnsureVisible(HTREEITEM hItem) {
    return Forward(this, false, [&](TreeControl& t) { return t.MakeVisible(hItem); });
}

bool CTreeCtrl::GetItemRect(HTREEITEM hItem, CRect* pRect, bool bTextOnly) const {
    // The rectangle is left untouched when there is no widget; only the false result tells the
    // caller.
    return Forward(this, false,
                   [&](TreeControl& t) { return t.ItemRect(hItem, pRect, bTextOnly); });
}

HTREEITEM CTreeCtrl::HitTest(CPoint pt, UINT* pFlags) const {
    // Set first, so that a caller without a widget reads "nowhere" along with the null item rather
    // than an unset value. The pointer is optional.
    if (pFlags) {
        *pFlags = TVHT_NOWHERE;
    }
    return Forward(this, HTREEITEM{}, [&](TreeControl& t) { return t.HitTest(pt, pFlags); });
}

CImageList* CTreeCtrl::SetImageList(CImageList* pImageList, int nImageListType) {
    // The window keeps the normal list; the control keeps what it was given
    // for a state list, or before it has a window.
    CImageList*& slot = nImageListType == TVSIL_STATE ? m_pStateImages : m_pNormalImages;
    // Must be read before the next line, because slot is a reference to the member itself.
    CImageList* previous = slot;
    slot = pImageList;
    // A state list stops here: it is only stored, and the widget is not told about it.
    if (nImageListType != TVSIL_NORMAL) {
        return previous;
    }
    // With a widget, the returned list is the one SetImages reports; without one, it is the
    // pointer stored before. Setting A and then B with no widget returns A from the second call.
    return Forward(this, previous, [&](TreeControl& t) { return t.SetImages(pImageList); });
}

CImageList* CTreeCtrl::GetImageList(int nImageListType) const {
    if (nImageListType == TVSIL_STATE) {
        return m_pStateImages;
    }
    // The widget's own answer wins here; the stored pointer serves only while there is no widget.
    return Forward(this, m_pNormalImages, [&](TreeControl& t) { return t.Images(); });
}

CEdit* CTreeCtrl::EditLabel(HTREEITEM hItem) {
    // The cast is needed because a bare nullptr would make Result std::nullptr_t, to which the
    // CEdit pointer from the widget cannot convert.
    return Forward(this, static_cast<CEdit*>(nullptr),
                   [&](TreeControl& t) { return t.EditLabel(hItem); });
}

CEdit* CTreeCtrl::GetEditControl() const {
    return Forward(this, static_cast<CEdit*>(nullptr),
                   [&](TreeControl& t) { return t.EditControl(); });
}

bool CTreeCtrl::EndEditLabelNow(bool bCancel) {
    return Forward(this, false, [&](TreeControl& t) { return t.EndEditNow(bCancel); });
}

bool CTreeCtrl::SortChildrenCB(const TVSORTCB* pSort) {
    return Forward(this, false, [&](TreeControl& t) { return t.SortChildren(pSort); });
}
