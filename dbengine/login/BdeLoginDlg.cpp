/*
 * Builds the dialog from the module's own template and moves its three texts between controls and
 * members, in the direction that m_bSaveAndValidate gives.
 */
#include "mtdb32/BdeLoginDlg.h"

#include "LoginResources.h"
#include "ui/data_exchange.h"

CBdeLoginDlg::CBdeLoginDlg(CWnd* pParentWnd)
    : CDialog(BdeLoginResources().FindDialog(IDD_BDE_LOGIN), pParentWnd) {}

void CBdeLoginDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_LOGIN_DATABASE, m_strDatabase);
    DDX_Text(pDX, IDC_LOGIN_USER_NAME, m_strUserName);
    std::string password = pDX->m_bSaveAndValidate ? std::string() : m_strPassword.CStr();
    DDX_Text(pDX, IDC_LOGIN_USER_PASSWORD, password);
    // The member changes only after an exchange that has not failed, so a failed one keeps the old
    // password.
    if (pDX->m_bSaveAndValidate && !pDX->Failed() && !m_strPassword.Assign(password)) {
        pDX->Fail();  // no memory to keep it: the dialog stays open
    }
    CSecretBuffer::Wipe(password);
}
