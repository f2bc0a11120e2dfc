// CAliasLoginDlg: the "Login" dialog. It lists the database engine's
// aliases, preselects the profile's alias (ignoring letter case) and takes
// a password. OK is enabled exactly while an alias is selected.
//
// The password lives only in this object, in a secret buffer.
#pragma once

#include <string>
#include <vector>

#include "secret/secret_buffer.h"
#include "ui/button.h"
#include "ui/combo_box.h"
#include "ui/dialog.h"

// The database engine's aliases, in the engine's order. False, with
// `reason` saying why in the user's terms (the engine's own text, or that
// its configuration names no alias and where it is looked for), when there
// is none to offer.
bool ListEngineAliases(std::vector<std::string>& aliases, std::string& reason);

class CAliasLoginDlg : public CDialog {
public:
    explicit CAliasLoginDlg(CWnd* pParentWnd = nullptr);
    ~CAliasLoginDlg() override;

    // Fills the alias list from the engine and selects the profile's
    // alias. Without the engine's alias list only Cancel can end the dialog.
    bool OnInitDialog() override;
    bool OnCommand(UINT nID, UINT nCode) override;

    CButton m_btnOK;
    CComboBox m_cbAliases;
    std::string m_strAlias;       // the selected alias after OK
    CSecretBuffer m_strPassword;  // the typed password after OK

protected:
    void DoDataExchange(CDataExchange* pDX) override;

private:
    void OnSelChangeAliases();
};
