// CBdeLoginDlg: the library's modal prompt for a user name and a password
// for a named database (dialog template 129, "Database Login").
//
// The caller sets m_strDatabase before DoModal; the dialog shows it. OK
// stores the two edits into m_strUserName and m_strPassword and ends with
// IDOK; Cancel ends with IDCANCEL and leaves the members as they were. The
// password edit never shows the typed characters, and the password is kept
// in a CSecretBuffer (left out of core dumps, wiped when replaced or
// destroyed); the edit control's own copy belongs to the GUI toolkit.
//
// The dialog is built on the GUI layer; it lives in its own library so that
// the rest of mtdb32 stays free of it. GUI thread only.
#pragma once

#include <string>

#include "secret/secret_buffer.h"
#include "ui/dialog.h"

class CBdeLoginDlg : public CDialog {
public:
    explicit CBdeLoginDlg(CWnd* pParentWnd = nullptr);

    std::string m_strDatabase;
    std::string m_strUserName;
    CSecretBuffer m_strPassword;

protected:
    // Control 1001 with m_strDatabase, 1000 with m_strUserName and 1007
    // with m_strPassword, as text (the password's passing copy wiped).
    void DoDataExchange(CDataExchange* pDX) override;
};
