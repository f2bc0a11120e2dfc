/*
 * Connects the composers' shared controls to the expression edit. OnCommand routes table and
 * column changes to the picker, and Add and the operator buttons to theApp.InsertToken, which
 * edits the control's text directly. m_strExpression therefore lags behind the edit until the next
 * UpdateData(true).
 */
#include "ComposerDlg.h"

#include "AdminApp.h"
#include "resource.h"
#include "ui/data_exchange.h"

namespace {

// The tokens of buttons 1031 to 1048, in identifier order.
constexpr const char* kOperatorTokens[] = {"+",  "-", "/", "*",   "&", "%",   ">",  "=",   "<",
                                           "<>", "(", ")", "' '", ",", "AND", "OR", "NOT", "LIKE"};

}  // namespace

CComposerDlg::CComposerDlg(UINT nIDTemplate, char separator, CWnd* pParentWnd)
    : CDialog(nIDTemplate, pParentWnd),
      m_Picker(IDC_TABLE, IDC_COLUMN, IDC_TABLE_TYPE, IDC_COLUMN_TYPE),
      m_chSeparator(separator) {}

std::string CComposerDlg::OperatorToken(UINT nID) {
    if (nID < static_cast<UINT>(IDC_FIRST_OPERATOR) || nID > static_cast<UINT>(IDC_LAST_OPERATOR)) {
        return std::string();
    }
    // The range check above keeps the index inside the table. Identifier 1040, for example, is
    // entry 9 and gives "<>".
    return kOperatorTokens[nID - IDC_FIRST_OPERATOR];
}

void CComposerDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    m_Picker.Exchange(pDX, m_strTable, m_strColumn);
    DDX_Control(pDX, IDC_EXPRESSION, m_editExpression);
    DDX_Text(pDX, IDC_EXPRESSION, m_strExpression);
}

bool CComposerDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    InitExtraControls();
    m_Picker.Fill(&theApp.m_DataManager.m_Database);
    // This must follow Fill, because the button's state depends on the table the picker now
    // reports.
    EnableAdd();
    return true;
}

void CComposerDlg::EnableAdd() {
    if (CWnd* add = GetDlgItem(IDC_ADD_COLUMN)) {
        add->EnableWindow(!m_Picker.Table().empty());
    }
}

void CComposerDlg::OnTableChange() {
    UpdateData(true);
    m_Picker.OnTableChange();
    EnableAdd();
}

void CComposerDlg::OnColumnChange() {
    m_Picker.OnColumnChange();
}

void CComposerDlg::OnAdd() {
    UpdateData(true);
    const std::string table = m_Picker.Table();
    if (table.empty()) {
        return;
    }
    // Table ORDERS and column ID, for example, are inserted as "ORDERS.ID".
    theApp.InsertToken(&m_editExpression, table + "." + m_Picker.Column(), m_chSeparator);
    theApp.m_DataManager.AddTableCheck(table);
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
    // OperatorToken is empty for identifiers outside the operator range, so those clicks, OK and
    // Cancel among them, reach the base class.
    if (nCode == BN_CLICKED && !OperatorToken(nID).empty()) {
        theApp.InsertToken(&m_editExpression, OperatorToken(nID), ' ');
        return true;
    }
    return CDialog::OnCommand(nID, nCode);
}
