/*
 * Lets the user pick an engine alias and type a password. OnInitDialog fills the combo through
 * ListEngineAliases, and from then on the selection alone decides whether OK is enabled.
 * DoDataExchange carries the choice and the password into the members.
 */
#include "AliasLoginDlg.h"

#include "AdminApp.h"
#include "mtdb32/BdeTable.h"
#include "resource.h"
#include "ui/application.h"
#include "ui/data_exchange.h"

bool ListEngineAliases(std::vector<std::string>& aliases, std::string& reason) {
    aliases.clear();
    CBdeDbListTable list;
    const unsigned short result = list.Open();
    if (result != 0 || !list.IsOpen()) {
        reason = AfxFormatString(IDS_NO_ENGINE_ALIASES, {list.GetErrorString(result)});
        return false;
    }
    // The first record also has to be fetched before GetName. Any nonzero result ends the loop,
    // and the names read so far are kept.
    while (list.GetNextRecord() == 0) {
        aliases.push_back(list.GetName());
    }
    if (aliases.empty()) {
        reason = AfxLoadString(IDS_NO_ALIAS_CONFIGURED);
        return false;
    }
    return true;
}

CAliasLoginDlg::CAliasLoginDlg(CWnd* pParentWnd) : CDialog(IDD_ALIAS_LOGIN, pParentWnd) {}

CAliasLoginDlg::~CAliasLoginDlg() = default;

void CAliasLoginDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_OK, m_btnOK);
    DDX_Control(pDX, IDC_ALIAS_LIST, m_cbAliases);
    DDX_CBString(pDX, IDC_ALIAS_LIST, m_strAlias);
    // The edit's text passes through a plain string; only the secret
    // buffer keeps it.
    std::string password = pDX->m_bSaveAndValidate ? std::string() : m_strPassword.CStr();
    DDX_Text(pDX, IDC_LOGIN_PASSWORD, password);
    // If the password cannot be stored, the exchange fails, so OK never returns with an incomplete
    // one.
    if (pDX->m_bSaveAndValidate && !pDX->Failed() && !m_strPassword.Assign(password)) {
        pDX->Fail();  // no memory to keep it: the dialog stays open
    }
    // The plain copy is wiped in both directions, since it also holds the password when the dialog
    // is being filled.
    CSecretBuffer::Wipe(password);
}

bool CAliasLoginDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    std::vector<std::string> aliases;
    std::string reason;
    if (ListEngineAliases(aliases, reason)) {
        for (const std::string& name : aliases) {
            m_cbAliases.AddString(name);
        }
        const std::string& alias = theApp.m_DataManager.m_strDataSource;
        const int index = alias.empty() ? CB_ERR : m_cbAliases.FindStringExact(-1, alias);
        m_cbAliases.SetCurSel(index == CB_ERR ? -1 : index);
        // Selecting from code sends no CBN_SELCHANGE, so the OK button is updated by hand.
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
