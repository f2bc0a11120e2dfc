#include "AliasLoginDlg.h"

#include <algorithm>

#include "AdminApp.h"
#include "mtdb32/BdeTable.h"
#include "resource.h"
#include "ui/data_exchange.h"

CAliasLoginDlg::CAliasLoginDlg(CWnd* pParentWnd) : CDialog(IDD_ALIAS_LOGIN, pParentWnd) {}

CAliasLoginDlg::~CAliasLoginDlg() {
    std::fill(m_strPassword.begin(), m_strPassword.end(), '\0');
}

void CAliasLoginDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_OK, m_btnOK);
    DDX_Control(pDX, IDC_ALIAS_LIST, m_cbAliases);
    DDX_CBString(pDX, IDC_ALIAS_LIST, m_strAlias);
    DDX_Text(pDX, IDC_LOGIN_PASSWORD, m_strPassword);
}

bool CAliasLoginDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    CBdeDbListTable list;
    (void)list.Open();  // a list that does not open offers no aliases
    if (list.IsOpen()) {
        while (list.GetNextRecord() == 0) m_cbAliases.AddString(list.GetName());
        const std::string& alias = theApp.m_DataManager.m_strDataSource;
        const int index = alias.empty() ? CB_ERR : m_cbAliases.FindStringExact(-1, alias);
        m_cbAliases.SetCurSel(index == CB_ERR ? -1 : index);
        OnSelChangeAliases();
    }
    return true;
}

bool CAliasLoginDlg::OnCommand(UINT nID, UINT nCode) {
    if (nID == IDC_ALIAS_LIST && nCode == CBN_SELCHANGE) {
        OnSelChangeAliases();
        return true;
    }
    return CDialog::OnCommand(nID, nCode);
}

void CAliasLoginDlg::OnSelChangeAliases() {
    m_btnOK.EnableWindow(m_cbAliases.GetCurSel() != CB_ERR);
}
