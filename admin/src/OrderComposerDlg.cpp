/*
 * Supplies the shared composer with its template and the comma separator.
 */
#include "OrderComposerDlg.h"

#include "resource.h"

COrderComposerDlg::COrderComposerDlg(CWnd* pParentWnd)
    : CComposerDlg(IDD_ORDER_COMPOSER, ',', pParentWnd) {}
