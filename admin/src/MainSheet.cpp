/*
 * Three pages share one list, and walking it answers whether the profile changed, clears the
 * modified flags and holds back OK while a label is being edited. Apply and OK both arrive in
 * OnCommand and save through SaveProfile, which takes the path from the data-source page. The
 * flags are cleared only once the file is written, so a failed save still counts as unsaved
 * changes.
 */
#include "MainSheet.h"

#include <filesystem>

#include "AdminApp.h"
#include "ProfileFile.h"
#include "SplashDlg.h"
#include "resource.h"
#include "ui/message_box.h"

CMainSheet::CMainSheet(const std::string& caption, CWnd* pParentWnd, UINT iSelectPage)
    : CPropertySheet(caption, pParentWnd, iSelectPage) {
    m_hIcon = AfxGetApp()->LoadIcon(IDI_APPLICATION_ICON);
    m_psh.dwFlags |= PSH_USEHICON;
    // The program ships no help: no Help button that would do nothing.
    m_psh.dwFlags &= ~PSH_HASHELP;
    m_psh.hIcon = m_hIcon;
    // The pages are members of the sheet, so the pointers kept in m_AdminPages stay valid for the
    // sheet's whole life and are not deleted through the list.
    AddAdminPage(&m_DataSrcPage);
    AddAdminPage(&m_MapPropertiesPage);
    AddAdminPage(&m_ContsDistListsPage);
}

CMainSheet::~CMainSheet() = default;

void CMainSheet::AddAdminPage(CAdminPage* pPage) {
    m_AdminPages.push_back(pPage);
    AddPage(pPage);
}

bool CMainSheet::IsProfileModified() const {
    for (const CAdminPage* page : m_AdminPages) {
        if (page->m_bModified) {
            return true;
        }
    }
    return false;
}

void CMainSheet::ClearModified() {
    for (CAdminPage* page : m_AdminPages) {
        page->SetModified(false);
        page->m_bModified = false;
    }
}

bool CMainSheet::QueryAbandonChanges() {
    for (const CAdminPage* page : m_AdminPages) {
        if (page->IsEditingLabel()) {
            return false;
        }
    }
    if (!IsProfileModified()) {
        return true;
    }
    return AfxMessageBox(IDS_ABANDON_CHANGES, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

bool CMainSheet::SaveProfile() {
    // Copies the page's controls into its members first, so the path used is the one on screen now
    // and not the one from the last exchange.
    m_DataSrcPage.UpdateData(true);
    if (!WriteProfile(m_DataSrcPage.m_strProfile)) {
        return false;
    }
    ClearModified();
    return true;
}

bool CMainSheet::WriteProfile(const std::string& path) {
    std::error_code ignored;
    // Asked before the save, because afterwards the answer could describe the new file. The
    // error_code overload does not throw, and a path that cannot be examined counts as not
    // existing.
    const bool existed = std::filesystem::exists(path, ignored);
    std::string error;
    if (SaveProfileFile(path, theApp.m_DataManager, error)) {
        return true;
    }
    // Only a file that stood there keeps anything.
    AfxMessageBox(
        AfxFormatString(existed ? IDS_SAVE_FAILED : IDS_SAVE_FAILED_NEW_FILE, {path, error}),
        MB_OK | MB_ICONEXCLAMATION);
    return false;
}

bool CMainSheet::OnInitDialog() {
    const bool result = CPropertySheet::OnInitDialog();
    SetIcon(m_hIcon, true);
    SetIcon(AfxGetApp()->LoadIcon(IDI_SMALL_ICON), false);
    return result;
}

void CMainSheet::OnShowWindow(bool bShow, UINT nStatus) {
    CPropertySheet::OnShowWindow(bShow, nStatus);
    // The splash belongs to the sheet's first appearance only.
    if (!bShow || m_bSplashShown) {
        return;
    }
    // Set before DoModal, which runs its own message loop: another show message arriving during
    // the splash would otherwise open a second one.
    m_bSplashShown = true;
    CSplashDlg splash;
    splash.DoModal();
}

void CMainSheet::OnOK() {
    for (const CAdminPage* page : m_AdminPages) {
        if (page->IsEditingLabel()) {
            return;
        }
    }
    // Without a data source OK turns into Cancel before any save is tried.
    if (theApp.m_DataManager.m_strDataSource.empty()) {
        PressButton(PSBTN_CANCEL);
        return;
    }
    // A failed save keeps the sheet open, so nothing unsaved is lost.
    if (IsProfileModified() && !SaveProfile()) {
        return;
    }
    PressButton(PSBTN_OK);
}

bool CMainSheet::OnCommand(UINT nID, UINT nCode) {
    if (nID == ID_APPLY_NOW) {
        SaveProfile();
        return true;
    }
    if (nID == IDOK) {
        OnOK();
        return true;
    }
    return CPropertySheet::OnCommand(nID, nCode);
}
