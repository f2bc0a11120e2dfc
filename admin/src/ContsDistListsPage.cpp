/*
 * Shows the model's container records as a tree and passes the user's edits on to both. The low
 * byte of a 32-bit record ID is the item's level, the next byte its number and the third its
 * parent's number; RebuildTree finds the nesting from these bytes alone. A tree item keeps only
 * its ID, so handlers look the record up again in theApp.m_DataManager before using it. Buttons,
 * menu entries and keys lead to shared handlers, and those that change the model call
 * MarkModified. OnSelectionChanged decides which commands the selected item allows.
 */
#include "ContsDistListsPage.h"

#include <algorithm>
#include <unordered_map>

#include "AdminApp.h"
#include "ContComposerDlg.h"
#include "TestQueryDlg.h"
#include "mtprof32/ContExp.h"
#include "resource.h"
#include "ui/data_exchange.h"
#include "ui/graphics.h"
#include "ui/message_box.h"

namespace {

// Pixels of this colour are masked out when the item bitmaps join the image list, so a picture
// cannot use it for a visible part.
constexpr COLORREF kTransparent = RGB(0, 255, 0);
constexpr unsigned kLastLevel = 255;

unsigned LevelOf(std::uint32_t id) {
    return id & 0xFFu;
}
// For ID 0x00030502 the level is 2, the number 5 and the parent's number 3.
unsigned NumberOf(std::uint32_t id) {
    return (id >> 8) & 0xFFu;
}

// Record indices grouped by (level, parent number), each group in list
// order: the children of the item with level L and number N are the group
// (L + 1, N).
using ChildGroups = std::unordered_map<std::uint16_t, std::vector<int>>;

// Level 2 and parent number 3 give 0x0203. Both values must fit a byte: level 256 would be cut to
// 0, which is why RebuildTree skips level 255 before asking for the level below.
std::uint16_t GroupKey(unsigned level, unsigned parentNumber) {
    return static_cast<std::uint16_t>((level << 8) | parentNumber);
}

// The groups hold indices into `records`, so they are good only while that array stays unchanged.
// A record whose parent does not exist lands in a group that the walk in RebuildTree never looks
// up, and so it is not shown.
ChildGroups GroupChildren(const CContainerArray& records) {
    ChildGroups groups;
    for (int i = 0; i < records.GetSize(); ++i) {
        const std::uint32_t id = records[i]->m_ulContainerId;
        // Level 0 holds the root only; another level-0 record is no child.
        if (LevelOf(id) == 0) {
            continue;
        }
        // The third byte gives only the parent's number; the parent's level is taken to be one
        // less than the record's own.
        groups[GroupKey(LevelOf(id), (id >> 16) & 0xFFu)].push_back(i);
    }
    return groups;
}

// The tree control hands over the data of two items, which are container IDs, so the comparison
// can work on the records themselves.
int TreeCompare(LPARAM first, LPARAM second, LPARAM) {
    return CContsDistListsPage::CompareItems(static_cast<std::uint32_t>(first),
                                             static_cast<std::uint32_t>(second));
}

}  // namespace

CContsDistListsPage::CContsDistListsPage() : CAdminPage(IDD_CONTAINERS_PAGE) {
    m_ItemMenu.LoadMenu(IDR_ITEM_MENU);
    m_AddNewMenu.LoadMenu(IDR_ADD_NEW_MENU);
    // The popup pointers come from the two menu members, so those menus must stay loaded for as
    // long as the pointers are used.
    m_pItemPopup = m_ItemMenu.GetSubMenu(0);
    m_pAddNewPopup = m_AddNewMenu.GetSubMenu(0);

    // A button and its menu entry share one handler, so a check made there covers both ways in.
    MapCommand(IDC_ADD_NEW_ITEM, [this] { OnAddNew(); });
    MapCommand(ID_NEW_CONTAINER, [this] { OnNewContainer(); });
    MapCommand(ID_NEW_DISTLIST, [this] { OnNewDistList(); });
    MapCommand(IDC_MODIFY_ITEM, [this] { OnModify(); });
    MapCommand(ID_MODIFY_ITEM, [this] { OnModify(); });
    MapCommand(IDC_REMOVE_ITEM, [this] { OnRemove(); });
    MapCommand(ID_REMOVE_ITEM, [this] { OnRemove(); });
    MapCommand(IDC_EDIT_CONDITION, [this] { OnExpression(); });
    MapCommand(ID_ITEM_EXPRESSION, [this] { OnExpression(); });
    MapCommand(IDC_TEST, [this] { OnTest(); });
    MapCommand(ID_TEST_ITEM, [this] { OnTest(); });

    // The new item is taken from the notification itself and may be null, which blanks the
    // right-hand side.
    MapNotify(TVN_SELCHANGED, IDC_CONTAINER_TREE, [this](NMHDR* hdr, LRESULT*) {
        OnSelectionChanged(reinterpret_cast<NMTREEVIEW*>(hdr)->itemNew.hItem);
    });
    MapNotify(TVN_KEYDOWN, IDC_CONTAINER_TREE, [this](NMHDR* hdr, LRESULT*) {
        const WORD key = reinterpret_cast<NMTVKEYDOWN*>(hdr)->wVKey;
        if (key == VK_F2) {
            BeginRename(m_Tree.GetSelectedItem());
        } else if (key == VK_DELETE) {
            // The key bypasses the disabled state of the Remove button, so OnRemove has to turn
            // the root away itself.
            OnRemove();
        }
    });
    // A zero result lets the edit begin. The flag then stays set until OnEndLabelEdit clears it,
    // or BeginRename does when no edit control appears.
    MapNotify(TVN_BEGINLABELEDIT, IDC_CONTAINER_TREE, [this](NMHDR*, LRESULT* result) {
        m_bEditingLabel = true;
        *result = 0;
    });
    MapNotify(TVN_ENDLABELEDIT, IDC_CONTAINER_TREE, [this](NMHDR* hdr, LRESULT*) {
        OnEndLabelEdit(reinterpret_cast<NMTVDISPINFO*>(hdr));
    });
    // The non-zero result keeps the tree from also expanding or collapsing the item on a
    // double-click.
    MapNotify(NM_DBLCLK, IDC_CONTAINER_TREE, [this](NMHDR*, LRESULT* result) {
        OnExpression();
        *result = 1;
    });
    // The tree stores the screen position in m_ptRButton before it reports the click, for the
    // mouse and the keyboard alike.
    MapNotify(NM_RCLICK, IDC_CONTAINER_TREE, [this](NMHDR*, LRESULT* result) {
        theApp.TrackContextMenu(this, m_pItemPopup, m_Tree.m_ptRButton.x, m_Tree.m_ptRButton.y);
        *result = 0;
    });
}

void CContsDistListsPage::DoDataExchange(CDataExchange* pDX) {
    CAdminPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_TEST, m_btnTest);
    DDX_Control(pDX, IDC_CONDITION_LABEL, m_stConditionLabel);
    DDX_Control(pDX, IDC_ITEM_CONDITION, m_editCondition);
    DDX_Control(pDX, IDC_REMOVE_ITEM, m_btnRemove);
    DDX_Control(pDX, IDC_CONTAINER_TREE, m_Tree);
    DDX_Control(pDX, IDC_ADD_NEW_ITEM, m_btnAddNew);
}

bool CContsDistListsPage::OnInitDialog() {
    CAdminPage::OnInitDialog();
    if (!m_ImageList.IsCreated()) {
        m_ImageList.Create(19, 16, ILC_MASK | ILC_COLOR4, 5, 0);
        // The order fixes the picture indices: 0 for the root, 1 for a container, 2 for a
        // distribution list. Code that inserts items relies on it by using the record type plus 1.
        for (int id : {IDB_ROOT_ITEM, IDB_CONTAINER_ITEM, IDB_DISTLIST_ITEM}) {
            CBitmap bitmap;
            bitmap.LoadBitmap(static_cast<UINT>(id));
            // The image list copies the picture, so the bitmap may go at the end of each round.
            m_ImageList.Add(&bitmap, kTransparent);
        }
    }
    m_Tree.SetImageList(&m_ImageList, TVSIL_NORMAL);
    RebuildTree();
    return true;
}

bool CContsDistListsPage::OnKillActive() {
    if (m_Tree.GetEditControl() != nullptr) {
        // False means the edit is not cancelled: the end notification stores the name in the model
        // before the base class decides about leaving.
        m_Tree.EndEditLabelNow(false);
    }
    return CAdminPage::OnKillActive();
}

void CContsDistListsPage::ResetContents() {
    if (GetSafeHwnd() == nullptr) {
        return;
    }
    m_Tree.DeleteAllItems();
    OnSelectionChanged(nullptr);
}

void CContsDistListsPage::EnableTestButton(bool bEnable) {
    if (GetSafeHwnd() != nullptr) {
        m_btnTest.EnableWindow(bEnable);
    }
}

void CContsDistListsPage::RebuildTree() {
    if (GetSafeHwnd() == nullptr) {
        return;
    }
    const CDataManager& model = theApp.m_DataManager;
    const CContainerArray& records = model.m_Containers;
    m_Tree.DeleteAllItems();
    // The Test button depends on the mappings and not on the selection; EnableItemCommands leaves
    // it alone. It is set before the early return so that an empty profile gets it right too.
    EnableTestButton(!model.m_PropsMap.empty());
    if (records.empty()) {
        OnSelectionChanged(nullptr);
        return;
    }
    // The root is the record with ID 0; only a profile without one is
    // named after its first record.
    const int rootIndex = model.FindContainer(0);
    const std::string& rootName = records[rootIndex >= 0 ? rootIndex : 0]->m_strName;
    HTREEITEM root = m_Tree.InsertItem(rootName, 0, 0, TVI_ROOT, TVI_LAST);
    m_Tree.SetItemData(root, 0);
    m_Tree.SetItemState(root, TVIS_BOLD | TVIS_EXPANDED, TVIS_BOLD | TVIS_EXPANDED);

    // One pass groups the records by parent; the walk then visits each
    // group once. Deeper levels keep the order of the list.
    const ChildGroups groups = GroupChildren(records);
    struct Pending {
        HTREEITEM item;
        std::uint32_t id;
    };
    // The walk uses its own stack instead of recursion. Each step goes exactly one level down and
    // level 255 is skipped, so it ends whatever the IDs contain. The root enters as ID 0, which
    // makes its children the group of level 1, parent 0.
    std::vector<Pending> stack{{root, 0}};
    while (!stack.empty()) {
        const Pending parent = stack.back();
        stack.pop_back();
        if (LevelOf(parent.id) == kLastLevel) {
            continue;
        }
        // An item with ID 0x00030502 looks up level 3, parent 5, key 0x0305; a record with ID
        // 0x00050103 is in that group.
        const auto group = groups.find(GroupKey(LevelOf(parent.id) + 1, NumberOf(parent.id)));
        if (group == groups.end()) {
            continue;
        }
        const std::size_t first = stack.size();
        for (int index : group->second) {
            const CContExp& record = *records[index];
            HTREEITEM item = m_Tree.InsertItem(record.m_strName, record.m_nType + 1,
                                               record.m_nType + 1, parent.item, TVI_LAST);
            m_Tree.SetItemData(item, record.m_ulContainerId);
            m_Tree.SetItemState(item, TVIS_EXPANDED, TVIS_EXPANDED);
            stack.push_back({item, record.m_ulContainerId});
        }
        // Children are taken from the back: reverse them so that the walk
        // stays in list order (which only matters for duplicate numbers).
        std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(first), stack.end());
    }
    SortSiblings(root);
    m_Tree.SelectItem(root);
    // Called directly so that buttons and condition are filled in whether or not selecting the
    // root sent a notification.
    OnSelectionChanged(root);
}

int CContsDistListsPage::CompareItems(std::uint32_t first, std::uint32_t second) {
    // Names are read from the model and not from the tree's text, so a new name must reach its
    // record before the siblings are sorted, as OnEndLabelEdit does.
    const CDataManager& model = theApp.m_DataManager;
    const int a = model.FindContainer(first);
    const int b = model.FindContainer(second);
    if (a < 0 || b < 0) {
        return 0;
    }
    const CContExp& recordA = *model.m_Containers[a];
    const CContExp& recordB = *model.m_Containers[b];
    if (recordA.m_nType != recordB.m_nType) {
        return recordA.m_nType < recordB.m_nType ? -1 : 1;
    }
    const int result = recordA.m_strName.compare(recordB.m_strName);
    // compare() promises only a sign, so its result is folded to -1, 0 or 1.
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

// Sorts the direct children of `item`, not the levels below them. Null does nothing, which covers
// renaming the root, since the root has no parent item.
void CContsDistListsPage::SortSiblings(HTREEITEM item) {
    if (item == nullptr) {
        return;
    }
    TVSORTCB sort;
    sort.hParent = item;
    sort.lpfnCompare = TreeCompare;
    m_Tree.SortChildrenCB(&sort);
}

// A result of 0 means either the root or no selection. Callers that must tell them apart pass
// `pItem` and test it for null.
std::uint32_t CContsDistListsPage::SelectedId(HTREEITEM* pItem) const {
    HTREEITEM item = m_Tree.GetSelectedItem();
    if (pItem != nullptr) {
        *pItem = item;
    }
    return item == nullptr ? 0 : static_cast<std::uint32_t>(m_Tree.GetItemData(item));
}

// Switches all the listed commands together. OnSelectionChanged calls this first and then narrows
// Remove and the adding commands; in the other order its finer settings would be overwritten.
void CContsDistListsPage::EnableItemCommands(bool bEnable) {
    for (int id : {IDC_ADD_NEW_ITEM, IDC_MODIFY_ITEM, IDC_REMOVE_ITEM, IDC_EDIT_CONDITION}) {
        if (CWnd* control = GetDlgItem(id)) {
            control->EnableWindow(bEnable);
        }
    }
    const UINT state = bEnable ? MF_ENABLED : MF_GRAYED;
    for (UINT id :
         {ID_NEW_CONTAINER, ID_NEW_DISTLIST, ID_MODIFY_ITEM, ID_REMOVE_ITEM, ID_ITEM_EXPRESSION}) {
        m_pItemPopup->EnableMenuItem(id, MF_BYCOMMAND | state);
    }
}

void CContsDistListsPage::OnSelectionChanged(HTREEITEM item) {
    if (item == nullptr) {
        EnableItemCommands(false);
        m_stConditionLabel.SetWindowText("");
        m_editCondition.SetWindowText("");
        return;
    }
    EnableItemCommands(true);
    const auto id = static_cast<std::uint32_t>(m_Tree.GetItemData(item));
    // The root has ID 0 and cannot be removed.
    m_btnRemove.EnableWindow(id != 0);
    m_pItemPopup->EnableMenuItem(ID_REMOVE_ITEM, MF_BYCOMMAND | (id != 0 ? MF_ENABLED : MF_GRAYED));
    std::int16_t type = 0;
    std::string name;
    std::string condition;
    if (!theApp.m_DataManager.GetContainerData(id, type, name, condition)) {
        return;
    }
    // Only containers, type 0, can take new items, so adding is off while a distribution list is
    // selected.
    m_btnAddNew.EnableWindow(type == 0);
    const UINT adding = MF_BYCOMMAND | (type == 0 ? MF_ENABLED : MF_GRAYED);
    m_pItemPopup->EnableMenuItem(ID_NEW_CONTAINER, adding);
    m_pItemPopup->EnableMenuItem(ID_NEW_DISTLIST, adding);
    m_stConditionLabel.SetWindowText(
        AfxLoadString(type == 0 ? IDS_CONTAINER_CONDITION : IDS_DISTLIST_CONDITION));
    m_editCondition.SetWindowText(condition);
}

// Numbers are unique across a whole level, not just below one parent, so a level holds at most 256
// items. With numbers 0 to 4 taken at level 2 and parent number 3, the result is 0x00030502. The
// caller passes a level of at least 1, so no real ID is 0 and 0 can stand for failure.
std::uint32_t CContsDistListsPage::NewContainerId(unsigned level, unsigned parentNumber) {
    const CDataManager& model = theApp.m_DataManager;
    for (unsigned number = 0; number <= 255; ++number) {
        if (model.IsContNumberOccupied(static_cast<std::uint16_t>((number << 8) | level))) {
            continue;
        }
        // At level 255 there is no level below to search, so the orphan check is left out.
        if (level < kLastLevel && !model.m_Containers.NumbersAt(level + 1, number).empty()) {
            continue;
        }
        return (parentNumber << 16) | (number << 8) | level;
    }
    return 0;
}

// Every refusal comes before the first change, so a result of 0 leaves both tree and model as they
// were.
std::uint32_t CContsDistListsPage::AddNewItem(std::int16_t type, const std::string& name) {
    HTREEITEM parent = nullptr;
    const std::uint32_t parentId = SelectedId(&parent);
    if (parent == nullptr) {
        return 0;
    }
    std::int16_t parentType = 0;
    std::string parentName;
    std::string parentCondition;
    if (theApp.m_DataManager.GetContainerData(parentId, parentType, parentName, parentCondition) &&
        parentType != 0) {
        return 0;  // a distribution list holds nothing
    }
    // Below level 255 the child level would wrap to the root's.
    if (LevelOf(parentId) == kLastLevel) {
        return 0;
    }
    const std::uint32_t id = NewContainerId(LevelOf(parentId) + 1, NumberOf(parentId));
    if (id == 0) {
        return 0;
    }

    // The item goes in last, unsorted. The rename started below puts it in its place, because
    // OnEndLabelEdit sorts the siblings even when the edit is cancelled.
    HTREEITEM item = m_Tree.InsertItem(name, type + 1, type + 1, parent, TVI_LAST);
    m_Tree.SetItemData(item, id);
    m_Tree.SetItemState(item, TVIS_EXPANDED, TVIS_EXPANDED);
    m_Tree.SetFocus();
    m_Tree.EnsureVisible(item);
    m_Tree.SelectItem(item);
    theApp.m_DataManager.AddContainer(new CContExp(id, type, name, ""));
    // Selecting the item above can notify the page before the record exists, and
    // OnSelectionChanged then stops half-way. This call, made after AddContainer, fills in the
    // rest.
    OnSelectionChanged(item);
    MarkModified();
    // Editing starts last because OnEndLabelEdit must find the record, or it reports an internal
    // error.
    BeginRename(item);
    return id;
}

void CContsDistListsPage::OnNewContainer() {
    // AddNewItem also returns 0 without a selection; testing first keeps the message about a full
    // level from appearing in that case.
    if (m_Tree.GetSelectedItem() == nullptr) {
        return;
    }
    if (AddNewItem(0, AfxLoadString(IDS_NEW_CONTAINER)) == 0) {
        AfxMessageBox(IDS_LEVEL_FULL, MB_OK);
    }
}

void CContsDistListsPage::OnNewDistList() {
    if (m_Tree.GetSelectedItem() == nullptr) {
        return;
    }
    if (AddNewItem(1, AfxLoadString(IDS_NEW_DISTLIST)) == 0) {
        AfxMessageBox(IDS_LEVEL_FULL, MB_OK);
    }
}

void CContsDistListsPage::OnAddNew() {
    if (CWnd* button = GetDlgItem(IDC_ADD_NEW_ITEM)) {
        CRect rect;
        // The rectangle is in screen coordinates, so the menu opens right below the button,
        // aligned with its left edge.
        button->GetWindowRect(&rect);
        theApp.TrackContextMenu(this, m_pAddNewPopup, rect.left, rect.bottom);
    }
}

void CContsDistListsPage::BeginRename(HTREEITEM item) {
    if (item == nullptr) {
        return;
    }
    // The tree needs the focus before it can edit a label.
    m_Tree.SetFocus();
    m_Tree.EnsureVisible(item);
    // Editing may be refused after it was announced; the flag must not
    // outlive it, or the sheet could never close again.
    if (m_Tree.EditLabel(item) == nullptr) {
        m_bEditingLabel = false;
    }
}

void CContsDistListsPage::OnModify() {
    BeginRename(m_Tree.GetSelectedItem());
}

void CContsDistListsPage::OnEndLabelEdit(NMTVDISPINFO* pInfo) {
    HTREEITEM item = pInfo->item.hItem;
    // A null text means the edit was cancelled: the name stays, but the flag is still cleared and
    // the siblings sorted below.
    if (pInfo->item.pszText != nullptr && item != nullptr) {
        const std::string text = pInfo->item.pszText;
        CDataManager& model = theApp.m_DataManager;
        const int index = model.FindContainer(static_cast<std::uint32_t>(m_Tree.GetItemData(item)));
        if (index < 0) {
            theApp.ReportInternalError();
        } else {
            model.m_Containers[index]->m_strName = text;
            // The notification's result is not passed to this method, so it writes the new label
            // itself.
            m_Tree.SetItemText(item, text);
            MarkModified();
        }
    }
    m_bEditingLabel = false;
    if (item != nullptr) {
        SortSiblings(m_Tree.GetParentItem(item));
    }
}

// For A holding B and D, with C below B, the list becomes C, B, D, A. The recursion goes no deeper
// than the levels, which end at 255.
void CContsDistListsPage::CollectSubtree(HTREEITEM item, std::vector<HTREEITEM>& items) const {
    // Children first, depth first, as the records must go.
    for (HTREEITEM child = m_Tree.GetChildItem(item); child != nullptr;
         child = m_Tree.GetNextSiblingItem(child)) {
        CollectSubtree(child, items);
    }
    items.push_back(item);
}

bool CContsDistListsPage::RemoveSubtree(HTREEITEM item, bool& removedAny) {
    std::vector<HTREEITEM> items;
    CollectSubtree(item, items);
    // The IDs are gathered in the same order as the items, so the count that RemoveContainers
    // returns also says which tree items have lost their records.
    std::vector<std::uint32_t> ids;
    ids.reserve(items.size());
    for (HTREEITEM each : items) {
        ids.push_back(static_cast<std::uint32_t>(m_Tree.GetItemData(each)));
    }
    const std::size_t removed = theApp.m_DataManager.RemoveContainers(ids);
    removedAny = removed > 0;
    if (removed == items.size()) {
        // Deleting the top item takes its whole branch out of the tree.
        m_Tree.DeleteItem(item);
        return true;
    }
    // Each of the first `removed` items has lost its descendants before it.
    for (std::size_t i = 0; i < removed; ++i) {
        m_Tree.DeleteItem(items[i]);
    }
    return false;
}

void CContsDistListsPage::OnRemove() {
    HTREEITEM item = nullptr;
    const std::uint32_t id = SelectedId(&item);
    if (item == nullptr || id == 0) {
        return;
    }
    std::int16_t type = 0;
    std::string name;
    std::string condition;
    if (!theApp.m_DataManager.GetContainerData(id, type, name, condition)) {
        theApp.ReportInternalError();
        return;
    }
    const std::string description =
        AfxLoadString(type == 0 ? IDS_CONTAINER : IDS_DISTLIST) + " " + name;
    const UINT question = m_Tree.ItemHasChildren(item) ? IDS_REMOVE_WITH_CHILDREN : IDS_REMOVE_ITEM;
    if (AfxMessageBox(AfxFormatString(question, {description}), MB_YESNO | MB_ICONQUESTION) !=
        IDYES) {
        return;
    }
    bool removedAny = false;
    const bool removed = RemoveSubtree(item, removedAny);
    // A removal that failed part-way has still changed the model.
    if (removedAny) {
        MarkModified();
    }
    if (!removed) {
        theApp.ReportInternalError();
    }
}

void CContsDistListsPage::OnExpression() {
    HTREEITEM item = nullptr;
    const std::uint32_t id = SelectedId(&item);
    if (item == nullptr) {
        return;
    }
    CDataManager& model = theApp.m_DataManager;
    if (model.FindContainer(id) < 0) {
        theApp.ReportInternalError();
        return;
    }
    CContComposerDlg dialog;
    // The dialog works on a copy of the condition, so cancelling leaves the record as it was.
    dialog.m_strExpression = model.m_Containers[model.FindContainer(id)]->m_strCondition;
    if (dialog.DoModal() != IDOK) {
        return;
    }
    // The record may have gone while the dialog ran.
    const int index = model.FindContainer(id);
    if (index < 0) {
        theApp.ReportInternalError();
        return;
    }
    // The index was looked up again by ID after the dialog, because an index from before it might
    // no longer point to the same record.
    model.m_Containers[index]->m_strCondition = dialog.m_strExpression;
    m_editCondition.SetWindowText(dialog.m_strExpression);
    MarkModified();
}

void CContsDistListsPage::OnTest() {
    HTREEITEM item = nullptr;
    const std::uint32_t id = SelectedId(&item);
    if (item == nullptr) {
        return;
    }
    if (theApp.m_DataManager.FindContainer(id) < 0) {
        theApp.ReportInternalError();
        return;
    }
    // The dialog gets only the ID, and the page is not marked as modified afterwards.
    CTestQueryDlg dialog(id);
    dialog.DoModal();
}
