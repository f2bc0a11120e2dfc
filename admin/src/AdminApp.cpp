/*
 * Runs the main sheet for as long as the program lasts: theApp installs the resources in its
 * constructor, and InitInstance then blocks in DoModal until the sheet closes. Meanwhile
 * m_pMainSheet points at the sheet, and ResetProfile goes through it to reach the pages. The other
 * methods are helpers that work on windows handed in by the caller.
 */
#include "AdminApp.h"

#include <memory>

#include "AdminResources.h"
#include "MainSheet.h"
#include "TokenInsertion.h"
#include "resource.h"
#include "ui/edit.h"
#include "ui/menu.h"
#include "ui/message_box.h"

CAdminApp theApp;

CAdminApp::CAdminApp() : CWinApp(kApplicationName) {
    AfxSetResourceModule(&AdminResources());
}

CAdminApp::~CAdminApp() = default;

bool CAdminApp::InitInstance() {
    SetAppName(kApplicationName);
    auto sheet = std::make_unique<CMainSheet>(kApplicationName, nullptr, 0);
    m_pMainSheet = sheet.get();
    m_pMainWnd = sheet.get();
    sheet->DoModal();
    // Both pointers are cleared while the sheet still exists. It is destroyed on return, and
    // theApp outlives it.
    m_pMainWnd = nullptr;
    m_pMainSheet = nullptr;
    return false;
}

void CAdminApp::ResetProfile() {
    m_DataManager.CleanAllData();
    if (m_pMainSheet == nullptr) {
        return;
    }
    for (CAdminPage* page : m_pMainSheet->Pages()) {
        if (page->GetSafeHwnd() != nullptr) {
            page->ResetContents();
        }
    }
}

void CAdminApp::ReportInternalError() {
    AfxMessageBox(IDS_INTERNAL_ERROR, MB_OK);
}

void CAdminApp::TrackContextMenu(CWnd* pWnd, CMenu* pPopup, int x, int y) {
    if (pPopup == nullptr || pWnd == nullptr) {
        return;
    }
    if (x == -1 && y == -1) {
        CRect rect;
        pWnd->GetClientRect(&rect);
        pWnd->ClientToScreen(&rect);
        x = rect.left + 5;
        y = rect.top + 5;
    }
    CWnd* owner = pWnd;
    while (owner->GetParent() != nullptr) {
        owner = owner->GetParent();
    }
    pPopup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, x, y, owner);
}

void CAdminApp::InsertToken(CEdit* pEdit, const std::string& token, char separator) {
    int start = 0;
    int end = 0;
    pEdit->GetSel(start, end);
    // A negative position is raised to 0 before the cast, which would otherwise turn -1 into a
    // huge offset.
    const TokenInsertion result =
        InsertTokenText(pEdit->GetWindowText(), static_cast<std::size_t>(start < 0 ? 0 : start),
                        static_cast<std::size_t>(end < 0 ? 0 : end), token, separator);
    pEdit->SetWindowText(result.strText);
    pEdit->SetFocus();
    const int caret = static_cast<int>(result.nCaret);
    pEdit->SetSel(caret, caret);
}
