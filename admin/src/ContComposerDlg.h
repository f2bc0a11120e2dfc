// CContComposerDlg: the Container Composer, which edits the search
// condition of a container or distribution list. OK trims white space from
// both ends of the condition; an empty condition is accepted.
#pragma once

#include "ComposerDlg.h"

class CContComposerDlg : public CComposerDlg {
public:
    explicit CContComposerDlg(CWnd* pParentWnd = nullptr);

    void OnOK() override;
};
