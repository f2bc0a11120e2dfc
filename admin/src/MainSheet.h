// CMainSheet: the administrator's only window, a modal property sheet
// whose pages edit the one profile model of theApp.
//
// The sheet keeps no profile data. It knows whether the profile has
// unsaved changes (some page's m_bModified), writes the profile file on
// Apply and on OK, asks before unsaved changes are thrown away, and shows
// the splash over itself when it first appears.
//
// A page is added by declaring its member and listing it in the
// constructor's AddAdminPage calls; everything else walks m_AdminPages.
//
// GUI thread only.
#pragma once

#include <string>
#include <vector>

#include "AdminPage.h"
#include "ContsDistListsPage.h"
#include "DataSrcPage.h"
#include "MapPropertiesPage.h"
#include "ui/property_sheet.h"

class CMainSheet : public CPropertySheet {
public:
    CMainSheet(const std::string& caption, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);
    ~CMainSheet() override;

    // True when any page's m_bModified is set.
    bool IsProfileModified() const;
    // SetModified(false) and m_bModified = false on every page, in order.
    void ClearModified();
    // May the current profile be thrown away now? False while a label is
    // edited in place; true when nothing is modified; otherwise asks
    // string 170 and answers true exactly for Yes.
    bool QueryAbandonChanges();
    // Writes the profile to the data-source page's path, beside the old
    // file and renamed over it. On success clears the modified flags and
    // returns true; on failure says why in a message box, keeps the old
    // file and the flags, and returns false.
    bool SaveProfile();
    // Writes the profile to `path` beside the old file, renamed over it;
    // on failure says why (and, when a file stood there, that it keeps its
    // contents) and returns false. The modified flags are not touched.
    bool WriteProfile(const std::string& path);

    // The pages in tab order.
    const std::vector<CAdminPage*>& Pages() const { return m_AdminPages; }

    bool OnInitDialog() override;
    void OnShowWindow(bool bShow, UINT nStatus) override;
    bool OnCommand(UINT nID, UINT nCode) override;

    CDataSrcPage m_DataSrcPage;
    CMapPropertiesPage m_MapPropertiesPage;
    CContsDistListsPage m_ContsDistListsPage;
    HICON m_hIcon = nullptr;

private:
    void AddAdminPage(CAdminPage* pPage);
    void OnOK();

    std::vector<CAdminPage*> m_AdminPages;
    bool m_bSplashShown = false;
};
