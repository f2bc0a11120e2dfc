#include "mtdb32/BdeLoginDlg.h"

#include "LoginResources.h"
#include "ui/data_exchange.h"

CBdeLoginDlg::CBdeLoginDlg(CWnd* pParentWnd)
    : CDialog(BdeLoginResources().FindDialog(IDD_BDE_LOGIN), pParentWnd) {}

void CBdeLoginDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_LOGIN_DATABASE, m_strDatabase);
    DDX_Text(pDX, IDC_LOGIN_USER_NAME, m_strUserName);
    DDX_Text(pDX, IDC_LOGIN_USER_PASSWORD, m_strPassword);
}
