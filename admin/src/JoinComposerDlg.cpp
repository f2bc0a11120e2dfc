/*
 * Lets the user join two table columns with an operator. Each side has its own picker for the
 * table and column lists, and a change in any of these four lists ends in EnableOk. OnOK checks
 * the choice again, refuses a join the model already has, and leaves the accepted one in the
 * string members.
 */
#include "JoinComposerDlg.h"

#include "AdminApp.h"
#include "resource.h"
#include "ui/combo_box.h"
#include "ui/data_exchange.h"
#include "ui/message_box.h"

CJoinComposerDlg::CJoinComposerDlg(CWnd* pParentWnd)
    : CDialog(IDD_JOIN_COMPOSER, pParentWnd),
      m_LeftPicker(IDC_LEFT_TABLE, IDC_LEFT_COLUMN, IDC_LEFT_TABLE_TYPE, IDC_LEFT_COLUMN_TYPE),
      m_RightPicker(IDC_RIGHT_TABLE, IDC_RIGHT_COLUMN, IDC_RIGHT_TABLE_TYPE,
                    IDC_RIGHT_COLUMN_TYPE) {}

void CJoinComposerDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    m_LeftPicker.Exchange(pDX, m_strLeftTable, m_strLeftColumn);
    m_RightPicker.Exchange(pDX, m_strRightTable, m_strRightColumn);
    DDX_CBString(pDX, IDC_OPERATOR, m_strOperator);
}

bool CJoinComposerDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    if (auto* op = static_cast<CComboBox*>(GetDlgItem(IDC_OPERATOR))) {
        // The first operator is preselected, so IsComplete tests only tables and columns.
        op->SetCurSel(0);
    }
    CBdeDatabase* database = &theApp.m_DataManager.m_Database;
    // Without a database the placeholder is shown but not selected.
    m_LeftPicker.Fill(database, false);
    m_RightPicker.Fill(database, false);
    EnableOk();
    return true;
}

// Asks the pickers and not the string members, which are current only after UpdateData.
bool CJoinComposerDlg::IsComplete() const {
    return !m_LeftPicker.Table().empty() && !m_LeftPicker.Column().empty() &&
           !m_RightPicker.Table().empty() && !m_RightPicker.Column().empty();
}

void CJoinComposerDlg::EnableOk() {
    if (CWnd* ok = GetDlgItem(IDOK)) {
        ok->EnableWindow(IsComplete());
    }
}

bool CJoinComposerDlg::OnCommand(UINT nID, UINT nCode) {
    if (nCode == CBN_SELCHANGE) {
        switch (nID) {
            case IDC_LEFT_TABLE:
                UpdateData(true);
                m_LeftPicker.OnTableChange();
                break;
            case IDC_RIGHT_TABLE:
                UpdateData(true);
                m_RightPicker.OnTableChange();
                break;
            case IDC_LEFT_COLUMN:
                m_LeftPicker.OnColumnChange();
                break;
            case IDC_RIGHT_COLUMN:
                m_RightPicker.OnColumnChange();
                break;
            default:
                return CDialog::OnCommand(nID, nCode);
        }
        EnableOk();
        return true;
    }
    return CDialog::OnCommand(nID, nCode);
}

void CJoinComposerDlg::OnOK() {
    // The names below are built from the string members, so the transfer must come first.
    if (!UpdateData(true)) {
        return;
    }
    // Enter presses OK even while the button is disabled.
    if (!IsComplete()) {
        return;
    }
    CDataManager& model = theApp.m_DataManager;
    const std::string left = m_strLeftTable + "." + m_strLeftColumn;
    const std::string right = m_strRightTable + "." + m_strRightColumn;
    // The operator is part of the search, so it counts in deciding whether a join is already
    // defined; -1 means not found.
    if (model.FindJoinEntry(left, right, m_strOperator) != -1) {
        AfxMessageBox(IDS_EXPRESSION_DEFINED, MB_OK);
        return;
    }
    // Both tables are registered only after the duplicate check, so a refused join leaves the
    // model unchanged.
    model.AddTableCheck(m_strLeftTable);
    model.AddTableCheck(m_strRightTable);
    EndDialog(IDOK);
}
