/*
 * Gives the sheet's pages a shared way to record changes, choose the first focus and answer a
 * cancel request, which goes through theApp to the main sheet.
 */
#include "AdminPage.h"

#include "AdminApp.h"
#include "MainSheet.h"
#include "resources/resources.h"

void CAdminPage::MarkModified() {
    SetModified(true);
    m_bModified = true;
}

bool CAdminPage::OnSetActive() {
    if (const res::DialogTemplate* dialog = GetTemplate()) {
        for (const res::ControlTemplate& control : dialog->controls) {
            // Labels and other controls without an identifier have a negative one and cannot be
            // looked up, so they are passed over.
            if (control.nId < 0 || (control.ulStyle & res::TabStop) == 0 ||
                (control.ulStyle & res::Hidden) != 0) {
                continue;
            }
            // The sheet may not be on screen yet: the focus then waits in
            // the control until it is.
            CWnd* window = GetDlgItem(control.nId);
            if (window != nullptr && window->IsWindowEnabled()) {
                GotoDlgCtrl(window);
                break;
            }
        }
    }
    return CPropertyPage::OnSetActive();
}

bool CAdminPage::OnQueryCancel() {
    CMainSheet* sheet = theApp.m_pMainSheet;
    // Without a main sheet there is nobody to ask, and the cancel goes ahead.
    return sheet == nullptr || sheet->QueryAbandonChanges();
}
