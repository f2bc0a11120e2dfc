// CTablesSelectorDlg: the Tables Selector. Shows the database's tables and
// views in two sorted lists, "Used Tables" (those in the profile's table
// list) and "Unused Tables", lets the user move them across, and on OK
// rewrites the profile's table list from the Used list, top down.
//
// A profile table the database does not list (a schema-qualified name, an
// alias, a dropped view, a name in another letter case) is shown in Used
// as the profile has it, so OK keeps it unless the user moves it out.
// Without an open database Unused shows "Can't open database", which can
// be neither selected nor moved.
//
// GUI thread only.
#pragma once

#include "ui/dialog.h"
#include "ui/list_box.h"

class CTablesSelectorDlg : public CDialog {
public:
    explicit CTablesSelectorDlg(CWnd* pParentWnd = nullptr);

    bool OnInitDialog() override;
    void OnOK() override;
    bool OnCommand(UINT nID, UINT nCode) override;

    // Moves the selected entry, or every entry, from one list to the other.
    void MoveSelected(CListBox& source, CListBox& target);
    void MoveAll(CListBox& source, CListBox& target);

    CListBox m_lbUsed;
    CListBox m_lbUnused;

protected:
    void DoDataExchange(CDataExchange* pDX) override;

private:
    void UpdateButtons();
    // True while Unused holds only the placeholder.
    bool m_bNoDatabase = false;
};
