#include "ComposerDlg.h"

#include "AdminApp.h"
#include "mtdb32/BdeFieldValue.h"
#include "resource.h"
#include "ui/data_exchange.h"

namespace {

// The tokens of buttons 1031 to 1048, in identifier order.
constexpr const char* kOperatorTokens[] = {"+",  "-", "/", "*",   "&", "%",   ">",  "=",   "<",
                                           "<>", "(", ")", "' '", ",", "AND", "OR", "NOT", "LIKE"};

}  // namespace

CComposerDlg::CComposerDlg(UINT nIDTemplate, char separator, CWnd* pParentWnd)
    : CDialog(nIDTemplate, pParentWnd), m_chSeparator(separator) {}

UINT CComposerDlg::TypeNameString(int fieldType) {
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

std::string CComposerDlg::OperatorToken(UINT nID) {
    if (nID < static_cast<UINT>(IDC_FIRST_OPERATOR) || nID > static_cast<UINT>(IDC_LAST_OPERATOR)) {
        return std::string();
    }
    return kOperatorTokens[nID - IDC_FIRST_OPERATOR];
}

void CComposerDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_TABLE, m_cbTables);
    DDX_Control(pDX, IDC_COLUMN, m_cbColumns);
    DDX_Control(pDX, IDC_EXPRESSION, m_editExpression);
    DDX_CBString(pDX, IDC_TABLE, m_strTable);
    DDX_CBString(pDX, IDC_COLUMN, m_strColumn);
    DDX_Text(pDX, IDC_EXPRESSION, m_strExpression);
}

bool CComposerDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_Cursor.SetDatabase(&theApp.m_DataManager.m_Database);
    InitExtraControls();
    FillTableList();
    return true;
}

void CComposerDlg::FillTableList() {
    CBdeDatabase& database = theApp.m_DataManager.m_Database;
    if (database.IsOpen()) {
        CBdeTblListTable list(&database);
        if (list.Open(0, 0, "*") == 0) {
            while (list.GetNextRecord() == 0) {
                const int index = m_cbTables.AddString(list.GetName());
                m_cbTables.SetItemData(index, list.m_TblDesc.bView != 0 ? 1 : 0);
            }
        }
    } else {
        const int index = m_cbTables.AddString(AfxLoadString(IDS_CANT_OPEN_DATABASE));
        m_cbTables.SetItemData(index, 0);
    }
    m_cbTables.SetCurSel(0);
    OnTableChange();
}

void CComposerDlg::OnTableChange() {
    UpdateData(true);
    m_cbColumns.ResetContent();
    const int table = m_cbTables.GetCurSel();
    const bool view = table != CB_ERR && m_cbTables.GetItemData(table) != 0;
    SetDlgItemText(IDC_TABLE_TYPE, AfxLoadString(view ? IDS_VIEW : IDS_TABLE));

    // Without an open database there is no table to open. Opening the
    // cursor anyway would make it open the engine's default database, for
    // writing, in the profile's own database object.
    if (m_Cursor.GetDatabase()->IsOpen()) {
        m_Cursor.Open(m_strTable.c_str(), nullptr, nullptr, nullptr, 0, dbiREADONLY, dbiOPENSHARED,
                      xltFIELD, 0, nullptr);
    } else if (m_Cursor.IsOpen()) {
        m_Cursor.Close(0);
    }
    if (m_Cursor.IsOpen() && m_Cursor.m_pFldDescs != nullptr) {
        for (int field = 0; field < m_Cursor.m_CurProps.iFields; ++field) {
            const int index = m_cbColumns.AddString(m_Cursor.m_pFldDescs[field].szName);
            m_cbColumns.SetItemData(index, static_cast<DWORD_PTR>(field));
        }
    }
    m_cbColumns.SetCurSel(0);
    OnColumnChange();
}

void CComposerDlg::OnColumnChange() {
    const int column = m_cbColumns.GetCurSel();
    if (column == CB_ERR || !m_Cursor.IsOpen())
        return;
    const int field = static_cast<int>(m_cbColumns.GetItemData(column));
    m_Cursor.SetToBegin();
    if (m_Cursor.GetNextRecord(dbiNOLOCK) != 0 || m_Cursor.m_pFldDescs == nullptr)
        return;
    CBdeFieldValue value;
    m_Cursor.GetFieldValue(field, &value);
    SetDlgItemText(IDC_COLUMN_TYPE, AfxLoadString(TypeNameString(value.m_nType)));
}

void CComposerDlg::OnAdd() {
    UpdateData(true);
    theApp.InsertToken(&m_editExpression, m_strTable + "." + m_strColumn, m_chSeparator);
    theApp.m_DataManager.AddTableCheck(m_strTable);
}

bool CComposerDlg::OnCommand(UINT nID, UINT nCode) {
    if (nID == IDC_TABLE && nCode == CBN_SELCHANGE) {
        OnTableChange();
        return true;
    }
    if (nID == IDC_COLUMN && nCode == CBN_SELCHANGE) {
        OnColumnChange();
        return true;
    }
    if (nCode == BN_CLICKED && nID == IDC_ADD_COLUMN) {
        OnAdd();
        return true;
    }
    if (nCode == BN_CLICKED && !OperatorToken(nID).empty()) {
        theApp.InsertToken(&m_editExpression, OperatorToken(nID), ' ');
        return true;
    }
    return CDialog::OnCommand(nID, nCode);
}
