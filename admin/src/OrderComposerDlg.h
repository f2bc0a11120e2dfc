// COrderComposerDlg: the Ordering Composer, which edits the ORDER BY
// expression. Add separates columns with a comma; OK takes the expression
// as typed.
#pragma once

#include "ComposerDlg.h"

class COrderComposerDlg : public CComposerDlg {
public:
    explicit COrderComposerDlg(CWnd* pParentWnd = nullptr);
};
