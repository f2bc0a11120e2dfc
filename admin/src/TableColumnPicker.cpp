/*
 * Keeps two lists, two type labels and one cursor in step. Fill binds the cursor to the database,
 * lists the tables and passes on to OnTableChange, which points the cursor at the selected table,
 * refills the columns and passes on to OnColumnChange for the type label. Item data links the
 * parts: a table entry carries its kind, a column entry its field number in the cursor's
 * descriptions. The lists must be bound through Exchange before Fill uses them.
 */
#include "TableColumnPicker.h"

#include "resource.h"
#include "ui/application.h"
#include "ui/data_exchange.h"

namespace {

// Item data of the table entries: the view flag, or the placeholder mark.
constexpr DWORD_PTR kTableEntry = 0;
constexpr DWORD_PTR kViewEntry = 1;
constexpr DWORD_PTR kPlaceholderEntry = 2;

}  // namespace

// Several codes share one name, for example 5, 6, 12 and 13 are all shown as integer. Codes
// without a case, such as 3 and 8, come out as unsupported.
UINT FieldTypeNameString(int fieldType) {
    switch (fieldType) {
        case 1:
        case 9:
            return IDS_TYPE_STRING;
        case 2:
            return IDS_TYPE_DATE;
        case 4:
            return IDS_TYPE_BOOLEAN;
        case 5:
        case 6:
        case 12:
        case 13:
            return IDS_TYPE_INTEGER;
        case 7:
            return IDS_TYPE_FLOAT;
        case 10:
            return IDS_TYPE_TIME;
        case 11:
            return IDS_TYPE_TIMESTAMP;
        default:
            return IDS_TYPE_UNSUPPORTED;
    }
}

CTableColumnPicker::CTableColumnPicker(int tableId, int columnId, int tableTypeId, int columnTypeId)
    : m_nTableId(tableId),
      m_nColumnId(columnId),
      m_nTableTypeId(tableTypeId),
      m_nColumnTypeId(columnTypeId) {}

void CTableColumnPicker::Exchange(CDataExchange* pDX, std::string& table, std::string& column) {
    DDX_Control(pDX, m_nTableId, m_cbTables);
    DDX_Control(pDX, m_nColumnId, m_cbColumns);
    DDX_CBString(pDX, m_nTableId, table);
    DDX_CBString(pDX, m_nColumnId, column);
}

void CTableColumnPicker::Fill(CBdeDatabase* database, bool select) {
    m_Cursor.SetDatabase(database);
    m_cbTables.ResetContent();
    if (database->IsOpen()) {
        CBdeTblListTable list(database);
        if (list.Open(0, 0, "*") == 0) {
            while (list.GetNextRecord() == 0) {
                const int index = m_cbTables.AddString(list.GetName());
                m_cbTables.SetItemData(index, list.m_TblDesc.bView != 0 ? kViewEntry : kTableEntry);
            }
        }
    } else {
        const int index = m_cbTables.AddString(AfxLoadString(IDS_CANT_OPEN_DATABASE));
        m_cbTables.SetItemData(index, kPlaceholderEntry);
        // Leaving here also skips OnTableChange, so the cursor, the columns and the labels stay as
        // they were.
        if (!select) {
            return;
        }
    }
    m_cbTables.SetCurSel(0);
    // Selecting an entry from code sends no selection-change notification in Windows, so the
    // handler is called directly.
    OnTableChange();
}

std::string CTableColumnPicker::Table() const {
    const int index = m_cbTables.GetCurSel();
    // The placeholder is recognised by its item data, not its text, so the wording of the string
    // resource does not matter.
    if (index == CB_ERR || m_cbTables.GetItemData(index) == kPlaceholderEntry) {
        return std::string();
    }
    return m_cbTables.GetLBText(index);
}

std::string CTableColumnPicker::Column() const {
    const int index = m_cbColumns.GetCurSel();
    return index == CB_ERR ? std::string() : m_cbColumns.GetLBText(index);
}

void CTableColumnPicker::OnTableChange() {
    m_cbColumns.ResetContent();
    const int index = m_cbTables.GetCurSel();
    // Only a view entry gets the view label; a table, the placeholder and an empty list all get
    // the table label.
    const bool view = index != CB_ERR && m_cbTables.GetItemData(index) == kViewEntry;
    Dialog()->SetDlgItemText(m_nTableTypeId, AfxLoadString(view ? IDS_VIEW : IDS_TABLE));

    // Without an open database there is no table to open. Opening the
    // cursor anyway would make it open the engine's default database, for
    // writing, in the profile's own database object.
    const std::string table = Table();
    if (!table.empty() && m_Cursor.GetDatabase()->IsOpen()) {
        // A table that does not open lists no columns.
        (void)m_Cursor.Open(table.c_str(), nullptr, nullptr, nullptr, 0, dbiREADONLY, dbiOPENSHARED,
                            xltFIELD, 0, nullptr);
    } else if (m_Cursor.IsOpen()) {
        (void)m_Cursor.Close(0);  // the cursor goes whatever its close says
    }
    if (m_Cursor.IsOpen() && m_Cursor.m_pFldDescs != nullptr) {
        for (int field = 0; field < m_Cursor.m_CurProps.iFields; ++field) {
            const int entry = m_cbColumns.AddString(m_Cursor.m_pFldDescs[field].szName);
            // The field number is stored because list order may differ from field order. If field
            // 0 is ZIP and field 1 is CITY, a sorted list shows CITY at index 0, with item data 1.
            m_cbColumns.SetItemData(entry, static_cast<DWORD_PTR>(field));
        }
    }
    m_cbColumns.SetCurSel(0);
    OnColumnChange();
}

void CTableColumnPicker::OnColumnChange() {
    const int index = m_cbColumns.GetCurSel();
    if (index == CB_ERR || !m_Cursor.IsOpen() || m_Cursor.m_pFldDescs == nullptr) {
        return;
    }
    const auto field = static_cast<int>(m_cbColumns.GetItemData(index));
    // The number indexes m_pFldDescs directly, so it must lie between 0 and iFields - 1; with
    // three fields, 3 is already refused.
    if (field < 0 || field >= m_Cursor.m_CurProps.iFields) {
        return;
    }
    Dialog()->SetDlgItemText(
        m_nColumnTypeId, AfxLoadString(FieldTypeNameString(m_Cursor.m_pFldDescs[field].iFldType)));
}
