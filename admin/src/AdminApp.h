// CAdminApp: the administrator's application object, theApp.
//
// It owns the one profile model that every page and dialog of the program
// reads and changes directly, starts the main sheet and ends the program
// when the sheet closes. It also offers the small operations the pages and
// dialogs share: blanking the whole profile, reporting an internal error,
// showing a context menu and inserting a token into an expression box.
//
// GUI thread only.
#pragma once

#include <string>

#include "mtprof32/DataManager.h"
#include "ui/application.h"

class CEdit;
class CMainSheet;
class CMenu;

inline constexpr const char* kApplicationName = "Marrowby Tessaline Administrator";

class CAdminApp : public CWinApp {
public:
    CAdminApp();
    ~CAdminApp() override;

    // Runs the main sheet modally, then deletes it. Returns false, so the
    // program ends as soon as the sheet has closed.
    bool InitInstance() override;

    // Empties the profile model and blanks every page that has a window.
    void ResetProfile();
    // "Internal error detected." with an OK button and no icon.
    void ReportInternalError();
    // Shows `pPopup` as a context menu at the screen point (x, y), or near
    // the top left corner of pWnd's client area when both are -1. The
    // chosen command goes to the top-level window above pWnd (for a page,
    // the main sheet, which hands it to the active page). Nothing happens
    // for a null menu.
    void TrackContextMenu(CWnd* pWnd, CMenu* pPopup, int x, int y);
    // Replaces the selection of `pEdit` by `token`, with `separator`
    // between the token and its neighbours (TokenInsertion.h), focuses the
    // edit and puts the caret behind the token and the separator after it.
    void InsertToken(CEdit* pEdit, const std::string& token, char separator);

    CMainSheet* m_pMainSheet = nullptr;
    CDataManager m_DataManager;
};

extern CAdminApp theApp;
