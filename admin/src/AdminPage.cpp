#include "AdminPage.h"

#include "AdminApp.h"
#include "MainSheet.h"

void CAdminPage::MarkModified() {
    SetModified(true);
    m_bModified = true;
}

bool CAdminPage::OnQueryCancel() {
    CMainSheet* sheet = theApp.m_pMainSheet;
    return sheet == nullptr || sheet->QueryAbandonChanges();
}
