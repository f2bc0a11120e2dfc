/*
 * Closes the Container Composer with the trimmed condition in both m_strExpression and the edit,
 * or stays open when UpdateData fails.
 */
#include "ContComposerDlg.h"

#include "TokenInsertion.h"
#include "resource.h"

CContComposerDlg::CContComposerDlg(CWnd* pParentWnd)
    : CComposerDlg(IDD_CONT_COMPOSER, ' ', pParentWnd) {}

void CContComposerDlg::OnOK() {
    if (!UpdateData(true)) {
        return;
    }
    m_strExpression = TrimWhiteSpace(m_strExpression);
    m_editExpression.SetWindowText(m_strExpression);
    EndDialog(IDOK);
}
