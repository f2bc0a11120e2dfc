/*
 * Each edit follows one path: a composer dialog or a question, then the change in theApp's model,
 * then the list row and fields, then MarkModified. The model is changed before a list is sorted,
 * because the comparison callbacks read rule and join texts from the model and not from the rows.
 * Rows carry a property identifier or a join handle as item data, so they still find their record
 * after sorting has moved them. RefreshFromProfile rebuilds everything from the model, and it also
 * serves as the first fill when the window is created.
 */
#include "MapPropertiesPage.h"

#include <string>
#include <unordered_map>

#include "AdminApp.h"
#include "ContsDistListsPage.h"
#include "JoinComposerDlg.h"
#include "MainSheet.h"
#include "OrderComposerDlg.h"
#include "PropComposerDlg.h"
#include "TablesSelectorDlg.h"
#include "TestQueryDlg.h"
#include "TokenInsertion.h"
#include "mtprof32/PropTagTable.h"
#include "resource.h"
#include "ui/data_exchange.h"
#include "ui/message_box.h"

namespace {

// Byte-wise, case-sensitive order of two texts as -1, 0 or 1.
int CompareBytes(const std::string& a, const std::string& b) {
    const int result = a.compare(b);
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

// The display name of a property identifier; empty outside 101 to 138.
std::string PropertyName(std::int16_t propId) {
    // A property identifier is also the string-table number of its name, so without this range
    // check another identifier would load an unrelated string.
    if (propId < IDS_FIRST_PROPERTY || propId > IDS_LAST_PROPERTY) {
        return std::string();
    }
    return AfxLoadString(static_cast<UINT>(propId));
}

// Sort callback for the mapping list. The first two arguments are item data, narrowed back to the
// signed identifiers AppendMapping stored, and the third is the column. Rules are looked up in the
// model, so a mapping has to be there before the list is sorted.
int CompareMappings(LPARAM first, LPARAM second, LPARAM column) {
    const auto a = static_cast<std::int16_t>(first);
    const auto b = static_cast<std::int16_t>(second);
    if (column == 0) {
        return CompareBytes(PropertyName(a), PropertyName(b));
    }
    std::string ruleA;
    std::string ruleB;
    theApp.m_DataManager.GetPropExp(a, ruleA);
    theApp.m_DataManager.GetPropExp(b, ruleB);
    return CompareBytes(ruleA, ruleB);
}

// What the join comparison needs: the sort column and each handle's record,
// resolved once per sort.
struct JoinSort {
    int nColumn = 0;
    std::unordered_map<JoinHandle, const CJoinExp*> records;
};

const std::string& JoinText(const JoinSort& sort, LPARAM handle) {
    // Static, because the function returns a reference that must outlive the call. A handle
    // without a record compares as empty text and so sorts ahead of every non-empty one.
    static const std::string kNone;
    const auto found = sort.records.find(static_cast<JoinHandle>(handle));
    if (found == sort.records.end()) {
        return kNone;
    }
    const CJoinExp& join = *found->second;
    return sort.nColumn == 0 ? join.m_strLeft
                             : (sort.nColumn == 1 ? join.m_strOperator : join.m_strRight);
}

int CompareJoins(LPARAM first, LPARAM second, LPARAM data) {
    const auto& sort = *reinterpret_cast<const JoinSort*>(data);
    return CompareBytes(JoinText(sort, first), JoinText(sort, second));
}

int SelectedItem(const CListCtrl& list) {
    // Gives -1 when nothing is selected, which the callers test as a negative index. The lists
    // allow a single selection, so the first hit is the only one.
    return list.GetNextItem(-1, LVNI_SELECTED);
}

}  // namespace

CMapPropertiesPage::CMapPropertiesPage() : CAdminPage(IDD_MAP_PROPERTIES_PAGE) {
    m_MappingMenu.LoadMenu(IDR_MAPPING_MENU);
    m_JoinMenu.LoadMenu(IDR_JOIN_MENU);

    // Buttons and context menu entries have identifiers of their own but lead to the same
    // handlers, so a change to a handler covers both ways in.
    MapCommand(IDC_ADD_MAPPING, [this] { OnAddMapping(); });
    MapCommand(IDC_MODIFY_MAPPING, [this] { OnModifyMapping(); });
    MapCommand(ID_MODIFY_MAPPING, [this] { OnModifyMapping(); });
    MapCommand(IDC_REMOVE_MAPPING, [this] { OnRemoveMapping(); });
    MapCommand(ID_REMOVE_MAPPING, [this] { OnRemoveMapping(); });
    MapCommand(IDC_ADD_JOIN, [this] { OnAddJoin(); });
    MapCommand(IDC_REMOVE_JOIN, [this] { OnRemoveJoin(); });
    MapCommand(ID_REMOVE_JOIN, [this] { OnRemoveJoin(); });
    MapCommand(IDC_EDIT_ORDER_BY, [this] { OnEditOrderBy(); });
    MapCommand(IDC_CHOOSE_TABLES, [this] { OnChooseTables(); });
    MapCommand(IDC_TEST, [this] { OnTest(); });

    MapNotify(NM_DBLCLK, IDC_MAPPING_LIST, [this](NMHDR*, LRESULT*) { OnModifyMapping(); });
    MapNotify(LVN_KEYDOWN, IDC_MAPPING_LIST,
              [this](NMHDR* hdr, LRESULT*) { OnListKey(hdr, false); });
    MapNotify(LVN_KEYDOWN, IDC_JOIN_LIST, [this](NMHDR* hdr, LRESULT*) { OnListKey(hdr, true); });
    // The clicked column is remembered, so later additions and refreshes sort by it too. A second
    // click on the same column sorts ascending again and does not reverse the order.
    MapNotify(LVN_COLUMNCLICK, IDC_MAPPING_LIST, [this](NMHDR* hdr, LRESULT*) {
        m_nMappingSortColumn = reinterpret_cast<NMLISTVIEW*>(hdr)->iSubItem;
        SortMappings();
    });
    MapNotify(LVN_COLUMNCLICK, IDC_JOIN_LIST, [this](NMHDR* hdr, LRESULT*) {
        m_nJoinSortColumn = reinterpret_cast<NMLISTVIEW*>(hdr)->iSubItem;
        SortJoins();
    });
    MapNotify(NM_RCLICK, IDC_MAPPING_LIST,
              [this](NMHDR*, LRESULT*) { OnContextMenu(m_lcMappings, m_MappingMenu); });
    MapNotify(NM_RCLICK, IDC_JOIN_LIST,
              [this](NMHDR*, LRESULT*) { OnContextMenu(m_lcJoins, m_JoinMenu); });
}

void CMapPropertiesPage::DoDataExchange(CDataExchange* pDX) {
    CAdminPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_TEST, m_btnTest);
    DDX_Control(pDX, IDC_TABLES_FIELD, m_editTables);
    DDX_Control(pDX, IDC_ORDER_BY_FIELD, m_editOrderBy);
    DDX_Control(pDX, IDC_MAPPING_LIST, m_lcMappings);
    DDX_Control(pDX, IDC_JOIN_LIST, m_lcJoins);
}

bool CMapPropertiesPage::OnInitDialog() {
    // The base class goes first, because the list controls must be bound to their windows before
    // columns can be inserted.
    CAdminPage::OnInitDialog();
    m_lcMappings.InsertColumn(0, AfxLoadString(IDS_COLUMN_PROPERTY), LVCFMT_LEFT, 200);
    m_lcMappings.InsertColumn(1, AfxLoadString(IDS_COLUMN_RULE), LVCFMT_LEFT, 297);
    m_lcJoins.InsertColumn(0, AfxLoadString(IDS_COLUMN_OPERAND1), LVCFMT_LEFT, 220);
    m_lcJoins.InsertColumn(1, AfxLoadString(IDS_COLUMN_OPERATOR), LVCFMT_CENTER, 57);
    m_lcJoins.InsertColumn(2, AfxLoadString(IDS_COLUMN_OPERAND2), LVCFMT_LEFT, 220);
    RefreshFromProfile();
    return true;
}

void CMapPropertiesPage::ResetContents() {
    // The call can come while the page has no window. Nothing is lost by returning, since
    // OnInitDialog fills the page from the model once the window exists.
    if (GetSafeHwnd() == nullptr) {
        return;
    }
    m_lcMappings.DeleteAllItems();
    m_lcJoins.DeleteAllItems();
    m_editTables.SetWindowText("");
    m_editOrderBy.SetWindowText("");
    EnableTestButtons();
    EnableAddMapping();
}

void CMapPropertiesPage::RefreshFromProfile() {
    if (GetSafeHwnd() == nullptr) {
        return;
    }
    const CDataManager& model = theApp.m_DataManager;
    m_lcMappings.DeleteAllItems();
    m_lcJoins.DeleteAllItems();
    std::int16_t propId = 0;
    std::uint32_t tag = 0;
    std::string rule;
    // The model signals the end by returning false, so no count is needed. Rows go in unsorted and
    // are sorted once afterwards, not after each insertion.
    for (int index = 0; model.GetPropData(index, propId, tag, rule); ++index) {
        AppendMapping(propId, rule);
    }
    if (m_lcMappings.GetItemCount() > 0) {
        SortMappings();
    }

    std::string left;
    std::string right;
    std::string op;
    for (int index = 0; model.GetJoinData(index, left, right, op); ++index) {
        const int item = m_lcJoins.InsertItem(index, left);
        // The handle is stored and not the index, because sorting moves rows away from the model's
        // order and removing a join can shift the indexes behind it.
        m_lcJoins.SetItemData(item, model.GetJoinEntryAddress(index));
        m_lcJoins.SetItemText(item, 1, op);
        m_lcJoins.SetItemText(item, 2, right);
    }
    if (m_lcJoins.GetItemCount() > 0) {
        SortJoins();
    }

    ShowTables();
    m_editOrderBy.SetWindowText(model.m_strOrderBy);
    EnableTestButtons();
    EnableAddMapping();
}

void CMapPropertiesPage::AppendMapping(std::int16_t propId, const std::string& rule) {
    const int item = m_lcMappings.InsertItem(m_lcMappings.GetItemCount(), PropertyName(propId));
    // Widening through the unsigned type keeps the sign from spreading into the upper bits: -1
    // would be stored as 65535, and the casts back to int16_t when reading give -1 again. An
    // identifier such as 101 is stored unchanged.
    m_lcMappings.SetItemData(item, static_cast<DWORD_PTR>(static_cast<std::uint16_t>(propId)));
    m_lcMappings.SetItemText(item, 1, rule);
}

void CMapPropertiesPage::ShowTables() {
    m_editTables.SetWindowText(theApp.m_DataManager.GetTablesExp());
}

void CMapPropertiesPage::EnableTestButtons() {
    // The count is taken from the list, not the model, so call this after the rows have changed.
    // The window test comes first so that the list is not asked before it exists; a page without a
    // window counts as having no mappings.
    const bool mapped = GetSafeHwnd() != nullptr && m_lcMappings.GetItemCount() > 0;
    if (GetSafeHwnd() != nullptr) {
        m_btnTest.EnableWindow(mapped);
    }
    if (CMainSheet* sheet = theApp.m_pMainSheet) {
        if (sheet->m_ContsDistListsPage.GetSafeHwnd() != nullptr) {
            sheet->m_ContsDistListsPage.EnableTestButton(mapped);
        }
    }
}

void CMapPropertiesPage::EnableAddMapping() {
    bool unmapped = false;
    // Stops at the first free property. With 101 and 102 mapped and 103 not, the loop ends after
    // looking at 103 and the button is enabled; it is disabled only when all 38 identifiers from
    // 101 to 138 are mapped.
    for (int id = IDS_FIRST_PROPERTY; id <= IDS_LAST_PROPERTY && !unmapped; ++id) {
        unmapped = theApp.m_DataManager.FindPropEntry(static_cast<std::int16_t>(id)) == -1;
    }
    if (CWnd* add = GetDlgItem(IDC_ADD_MAPPING)) {
        add->EnableWindow(unmapped);
    }
}

void CMapPropertiesPage::SortMappings() {
    m_lcMappings.SortItems(CompareMappings, static_cast<DWORD_PTR>(m_nMappingSortColumn));
}

void CMapPropertiesPage::SortJoins() {
    JoinSort sort;
    sort.nColumn = m_nJoinSortColumn;
    // Built afresh for each sort, so the record pointers cannot be left over from joins removed
    // since the last one. A new join has to be in the model before this runs.
    for (const CJoinExp* join : theApp.m_DataManager.m_Joins) {
        sort.records.emplace(join->GetHandle(), join);
    }
    // The address of a local may be passed because SortItems makes all its comparisons before it
    // returns.
    m_lcJoins.SortItems(CompareJoins, reinterpret_cast<DWORD_PTR>(&sort));
}

void CMapPropertiesPage::OnAddMapping() {
    CPropComposerDlg dialog(0, "", false);
    if (dialog.DoModal() != IDOK) {
        return;
    }
    const std::int16_t propId = dialog.m_nPropId;
    // With every property mapped the composer offers none; nothing without
    // a valid identifier may reach the model.
    const mtprof::PropTagEntry* entry = mtprof::FindPropTagEntry(propId);
    // The second test keeps a property from being mapped twice: the page and the model both find a
    // mapping by its identifier alone.
    if (entry == nullptr || theApp.m_DataManager.FindPropEntry(propId) != -1) {
        return;
    }
    const std::string rule = TrimWhiteSpace(dialog.m_strExpression);
    // The record goes into the model before SortMappings runs, since sorting by the rule column
    // reads the rule from there. The page keeps no pointer to it, only the identifier in the row.
    theApp.m_DataManager.AddPropToMap(new CPropExp(propId, entry->ulPropTag, rule));
    AppendMapping(propId, rule);
    SortMappings();
    ShowTables();
    MarkModified();
    EnableTestButtons();
    EnableAddMapping();
}

void CMapPropertiesPage::OnModifyMapping() {
    const int item = SelectedItem(m_lcMappings);
    if (item < 0) {
        return;
    }
    const auto propId = static_cast<std::int16_t>(m_lcMappings.GetItemData(item));
    std::string rule;
    theApp.m_DataManager.GetPropExp(propId, rule);
    CPropComposerDlg dialog(propId, rule, true);
    if (dialog.DoModal() != IDOK) {
        return;
    }
    // The model is changed first. If it refuses, the row keeps its old text and the page is not
    // marked modified.
    if (!theApp.m_DataManager.ModifyPropExp(propId, dialog.m_strExpression)) {
        theApp.ReportInternalError();
        return;
    }
    m_lcMappings.SetItemText(item, 1, dialog.m_strExpression);
    ShowTables();
    MarkModified();
}

void CMapPropertiesPage::OnRemoveMapping() {
    const int item = SelectedItem(m_lcMappings);
    if (item < 0) {
        return;
    }
    const std::string question =
        AfxFormatString(IDS_REMOVE_MAPPING, {m_lcMappings.GetItemText(item, 0)});
    if (AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION) != IDYES) {
        return;
    }
    // The identifier comes from the row's item data, as the row's position says nothing about the
    // position in the model once the list is sorted.
    const auto propId = static_cast<std::int16_t>(m_lcMappings.GetItemData(item));
    // A row without its mapping stays, so the page never shows less than
    // the profile will store.
    if (!theApp.m_DataManager.RemovePropFromMap(propId)) {
        theApp.ReportInternalError();
        return;
    }
    m_lcMappings.DeleteItem(item);
    MarkModified();
    EnableTestButtons();
    EnableAddMapping();
}

void CMapPropertiesPage::OnAddJoin() {
    CJoinComposerDlg dialog;
    if (dialog.DoModal() != IDOK) {
        return;
    }
    // Operands are stored as "table.column": table ORDERS and column ID give "ORDERS.ID". The row
    // shows the same text as the record.
    std::string left = dialog.m_strLeftTable + "." + dialog.m_strLeftColumn;
    std::string right = dialog.m_strRightTable + "." + dialog.m_strRightColumn;
    std::string op = dialog.m_strOperator;
    CDataManager& model = theApp.m_DataManager;
    const int index = model.AddJoin(new CJoinExp(left, right, op));
    const int item = m_lcJoins.InsertItem(m_lcJoins.GetItemCount(), left);
    // AddJoin returns the index of the new record, used here at once to fetch the handle.
    // OnRemoveJoin later finds the record by that handle.
    m_lcJoins.SetItemData(item, model.GetJoinEntryAddress(index));
    m_lcJoins.SetItemText(item, 1, op);
    m_lcJoins.SetItemText(item, 2, right);
    MarkModified();
    SortJoins();
    ShowTables();
}

void CMapPropertiesPage::OnRemoveJoin() {
    const int item = SelectedItem(m_lcJoins);
    if (item < 0) {
        return;
    }
    CDataManager& model = theApp.m_DataManager;
    const JoinHandle handle = m_lcJoins.GetItemData(item);
    // Looked up before the question is asked, because the question quotes the record's whole
    // expression. The index serves only for that; the removal itself goes by handle.
    const int index = model.FindJoinEntry(handle);
    if (index < 0) {
        theApp.ReportInternalError();
        return;
    }
    const std::string question =
        AfxFormatString(IDS_REMOVE_JOIN, {model.m_Joins[index]->GetJoinExpression()});
    if (AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION) != IDYES) {
        return;
    }
    if (!model.RemoveJoin(handle)) {
        theApp.ReportInternalError();
        return;
    }
    m_lcJoins.DeleteItem(item);
    MarkModified();
}

void CMapPropertiesPage::OnEditOrderBy() {
    CDataManager& model = theApp.m_DataManager;
    COrderComposerDlg dialog;
    dialog.m_strExpression = model.m_strOrderBy;
    if (dialog.DoModal() != IDOK) {
        return;
    }
    const std::string orderBy = TrimWhiteSpace(dialog.m_strExpression);
    // Compared after trimming, so spaces typed around an unchanged expression do not mark the
    // profile as modified.
    if (orderBy == model.m_strOrderBy) {
        return;
    }
    model.m_strOrderBy = orderBy;
    m_editOrderBy.SetWindowText(orderBy);
    ShowTables();
    MarkModified();
}

void CMapPropertiesPage::OnChooseTables() {
    CTablesSelectorDlg dialog;
    if (dialog.DoModal() != IDOK) {
        return;
    }
    // The field is read again from the model, as the dialog hands nothing back here. OK marks the
    // page modified without comparing the old and new tables.
    ShowTables();
    MarkModified();
}

void CMapPropertiesPage::OnTest() {
    CTestQueryDlg dialog(0);
    dialog.DoModal();
}

void CMapPropertiesPage::OnListKey(NMHDR* pNMHDR, bool joins) {
    const WORD key = reinterpret_cast<NMLVKEYDOWN*>(pNMHDR)->wVKey;
    if (key == VK_DELETE) {
        if (joins) {
            OnRemoveJoin();
        } else {
            OnRemoveMapping();
        }
    } else if (key == VK_F2 && !joins) {
        OnModifyMapping();
    }
}

void CMapPropertiesPage::OnContextMenu(CPopupListCtrl& list, CMenu& menu) {
    // A loaded menu resource is a menu bar, so the popup to show is its first submenu. It opens at
    // the right-button point held by the list.
    theApp.TrackContextMenu(this, menu.GetSubMenu(0), list.m_ptRButton.x, list.m_ptRButton.y);
}
