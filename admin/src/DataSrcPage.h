// CDataSrcPage: the sheet's first page, "Database Aliases". It decides which
// profile file is edited and which database the profile reads: New, Open
// and Save As for the file, the Login dialog for the alias. It is the only
// way a profile enters the program, and it cannot be left while the
// profile path or the alias is empty.
//
// GUI thread only.
#pragma once

#include <string>

#include "AdminPage.h"
#include "ui/button.h"
#include "ui/edit.h"

class CDataSrcPage : public CAdminPage {
public:
    CDataSrcPage();

    // The New, Open and Save As buttons.
    void OnNewProfile();
    void OnOpenProfile();
    void OnSaveProfileAs();
    // Runs the Login dialog until the chosen database is open (true) or the
    // user cancels (false). A different alias is stored in the profile and
    // marks the page modified, whether or not its database then opens.
    bool ChooseDatabase();
    // The save-type file dialog with `title`, offering `fileName`; on OK
    // `fileName` becomes the full path chosen and the result is true.
    bool BrowseProfileFile(const std::string& title, std::string& fileName);
    // Is the profile's alias, compared exactly, one of the engine's aliases?
    bool AliasExists();

    // Refuses (string 168) while the profile path or the alias is empty.
    bool OnKillActive() override;
    // Empties both boxes and disables "Save As ..." and "Database ...".
    void ResetContents() override;
    bool OnCommand(UINT nID, UINT nCode) override;

    CButton m_btnDatabase;
    CButton m_btnSaveAs;
    CEdit m_editAlias;
    CEdit m_editProfile;
    std::string m_strProfile;
    std::string m_strAlias;

protected:
    void DoDataExchange(CDataExchange* pDX) override;

private:
    // Shows a profile that has its database: path, alias, enabled buttons,
    // then lets the other pages show the profile.
    void ShowProfile(const std::string& path);
};

// The name Save As offers for the path in the profile box: the part behind
// the last path separator ('\\' or '/'); empty when there is none or the
// only one is the first character.
std::string OfferedProfileName(const std::string& path);
