/*
 * Creates, opens and saves profile files and connects the profile to its database. New and Open
 * follow the same path: ask about unsaved changes, pick a file, reset the old profile, fill the
 * model, open the database and call ShowProfile, which refreshes the other pages. Cancelling the
 * file dialog keeps the current profile; cancelling the login comes too late for that, since the
 * reset has already happened.
 */
#include "DataSrcPage.h"

#include <algorithm>
#include <vector>

#include "AdminApp.h"
#include "AliasLoginDlg.h"
#include "MainSheet.h"
#include "ProfileFile.h"
#include "mtdb32/BdeTable.h"
#include "resource.h"
#include "ui/data_exchange.h"
#include "ui/file_dialog.h"
#include "ui/message_box.h"

CDataSrcPage::CDataSrcPage() : CAdminPage(IDD_DATASRC_PAGE) {}

void CDataSrcPage::DoDataExchange(CDataExchange* pDX) {
    CAdminPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_DATABASE, m_btnDatabase);
    DDX_Control(pDX, IDC_SAVE_PROFILE_AS, m_btnSaveAs);
    DDX_Control(pDX, IDC_ALIAS_NAME, m_editAlias);
    DDX_Control(pDX, IDC_PROFILE_PATH, m_editProfile);
    DDX_Text(pDX, IDC_PROFILE_PATH, m_strProfile);
    DDX_Text(pDX, IDC_ALIAS_NAME, m_strAlias);
}

bool CDataSrcPage::OnCommand(UINT nID, UINT nCode) {
    if (nCode == BN_CLICKED) {
        switch (nID) {
            case IDC_NEW_PROFILE:
                OnNewProfile();
                return true;
            case IDC_OPEN_PROFILE:
                OnOpenProfile();
                return true;
            case IDC_SAVE_PROFILE_AS:
                OnSaveProfileAs();
                return true;
            case IDC_DATABASE:
                ChooseDatabase();
                return true;
            default:
                break;
        }
    }
    return CAdminPage::OnCommand(nID, nCode);
}

void CDataSrcPage::ResetContents() {
    m_editProfile.SetWindowText("");
    m_editAlias.SetWindowText("");
    m_btnSaveAs.EnableWindow(false);
    m_btnDatabase.EnableWindow(false);
}

void CDataSrcPage::ShowProfile(const std::string& path) {
    m_editProfile.SetWindowText(path);
    m_btnSaveAs.EnableWindow(true);
    m_btnDatabase.EnableWindow(true);
    m_editAlias.SetWindowText(theApp.m_DataManager.m_strDataSource);
    // The other pages read the model, so they are refreshed only once the profile and its database
    // are ready. This page has just filled its own boxes and is skipped.
    for (CAdminPage* page : theApp.m_pMainSheet->Pages()) {
        if (page != this) {
            page->RefreshFromProfile();
        }
    }
}

void CDataSrcPage::OnNewProfile() {
    CMainSheet* sheet = theApp.m_pMainSheet;
    if (!sheet->QueryAbandonChanges()) {
        return;
    }
    std::string path = AfxLoadString(IDS_NEW_PROFILE_NAME);
    if (!BrowseProfileFile(AfxLoadString(IDS_NEW_PROFILE_TITLE), path)) {
        return;
    }
    // The reset waits until a file name has been chosen. The file itself is not written here; its
    // path is only shown.
    theApp.ResetProfile();
    if (ChooseDatabase()) {
        // The root must exist before ShowProfile makes the other pages read the containers.
        theApp.m_DataManager.EnsureRootContainerExists();
        ShowProfile(path);
    }
    // Choosing an alias marks the page as modified, so the mark is cleared after the login,
    // whether it succeeded or was cancelled.
    sheet->ClearModified();
}

void CDataSrcPage::OnOpenProfile() {
    CMainSheet* sheet = theApp.m_pMainSheet;
    if (!sheet->QueryAbandonChanges()) {
        return;
    }
    const std::string extension = AfxLoadString(IDS_PROFILE_EXTENSION);
    const std::string filter = AfxLoadString(IDS_PROFILE_FILTER);
    CFileDialog dialog(true, extension.c_str(), nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY,
                       filter.c_str(), this);
    dialog.m_ofn.lpstrTitle = AfxLoadString(IDS_OPEN_TITLE);
    if (dialog.DoModal() != IDOK) {
        return;
    }
    theApp.ResetProfile();

    const std::string path = dialog.GetPathName();
    CDataManager& model = theApp.m_DataManager;
    std::string error;
    switch (LoadProfileFile(path, model, error)) {
        case ProfileReadResult::kRead:
            model.EnsureRootContainerExists();
            break;
        case ProfileReadResult::kCannotOpen:
            break;
        case ProfileReadResult::kInvalid:
            // Nothing of the file stays in the model; the page shows the
            // empty profile and cannot be left until New or Open succeeds.
            sheet->ClearModified();
            AfxMessageBox(AfxFormatString(IDS_INVALID_PROFILE, {path, error}),
                          MB_OK | MB_ICONEXCLAMATION);
            return;
    }
    // Cleared before the database step, unlike in OnNewProfile: an alias changed in the login
    // below differs from the file just read, so that change must stay marked as modified.
    sheet->ClearModified();

    // A known alias is first tried without a password. The login appears only when the alias is
    // unknown or that attempt fails.
    bool opened = false;
    if (AliasExists()) {
        opened = model.OpenDataSource(nullptr, nullptr) == 0;
    }
    if (!opened) {
        opened = ChooseDatabase();
    }
    if (opened) {
        ShowProfile(path);
    }
}

void CDataSrcPage::OnSaveProfileAs() {
    std::string path = OfferedProfileName(m_editProfile.GetWindowText());
    if (!BrowseProfileFile(AfxLoadString(IDS_SAVE_AS_TITLE), path)) {
        return;
    }
    // The path box and the modified mark change only after a successful write, so a failed one
    // leaves the changes still marked as unsaved.
    if (!theApp.m_pMainSheet->WriteProfile(path)) {
        return;
    }
    m_editProfile.SetWindowText(path);
    theApp.m_pMainSheet->ClearModified();
}

bool CDataSrcPage::BrowseProfileFile(const std::string& title, std::string& fileName) {
    const std::string extension = AfxLoadString(IDS_PROFILE_EXTENSION);
    const std::string filter = AfxLoadString(IDS_PROFILE_FILTER);
    CFileDialog dialog(false, extension.c_str(), fileName.c_str(),
                       OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter.c_str(), this);
    dialog.m_ofn.lpstrTitle = title;
    if (dialog.DoModal() != IDOK) {
        return false;
    }
    fileName = dialog.GetPathName();
    return true;
}

bool CDataSrcPage::ChooseDatabase() {
    CDataManager& model = theApp.m_DataManager;
    // An empty Login dialog says nothing by itself: say why first.
    std::vector<std::string> aliases;
    std::string reason;
    if (!ListEngineAliases(aliases, reason)) {
        AfxMessageBox(reason, MB_OK | MB_ICONEXCLAMATION);
    }
    CAliasLoginDlg dialog;
    for (;;) {
        if (dialog.DoModal() != IDOK) {
            return false;
        }
        // The same alias without a password is not tried; the login simply comes back. A different
        // alias is tried even with an empty password.
        const bool sameAlias = dialog.m_strAlias == model.m_strDataSource;
        if (sameAlias && dialog.m_strPassword.Empty()) {
            continue;
        }
        if (!sameAlias) {
            // OpenDataSource is not given an alias, so the model must hold the new one first. It
            // stays there after a failure: entering it again then counts as the same alias and
            // needs a password.
            model.m_strDataSource = dialog.m_strAlias;
            MarkModified();
            m_editAlias.SetWindowText(model.m_strDataSource);
        }
        const unsigned short result = model.OpenDataSource(dialog.m_strPassword.CStr(), nullptr);
        if (result == 0) {
            return true;
        }
        // The login comes back; the reason is shown before it.
        AfxMessageBox(AfxFormatString(IDS_OPEN_FAILED, {model.m_strDataSource,
                                                        model.m_Database.GetErrorString(result)}),
                      MB_OK | MB_ICONEXCLAMATION);
    }
}

bool CDataSrcPage::AliasExists() {
    std::vector<std::string> aliases;
    std::string reason;
    // The reason for a failed listing is dropped here, because ChooseDatabase lists the aliases
    // again and shows it.
    ListEngineAliases(aliases, reason);
    return std::find(aliases.begin(), aliases.end(), theApp.m_DataManager.m_strDataSource) !=
           aliases.end();
}

bool CDataSrcPage::OnKillActive() {
    // Copies the boxes into the two strings tested below; without it they could hold older text.
    UpdateData(true);
    if (!m_strProfile.empty() && !m_strAlias.empty()) {
        return true;
    }
    AfxMessageBox(IDS_SPECIFY_PROFILE, MB_OK | MB_ICONINFORMATION);
    return false;
}

std::string OfferedProfileName(const std::string& path) {
    // "C:\data\a.prf" has its last separator at index 7 and gives "a.prf"; both "a.prf" and
    // "/a.prf" give an empty name.
    const std::size_t separator = path.find_last_of("\\/");
    if (separator == std::string::npos || separator == 0) {
        return std::string();
    }
    return path.substr(separator + 1);
}
