// CPropComposerDlg: the Property Composer. Chooses an address-book property
// (in add mode, among those not mapped yet) and edits the SQL expression
// that yields it. OK refuses an empty expression (string 178).
#pragma once

#include <cstdint>
#include <string>

#include "ComposerDlg.h"

class CPropComposerDlg : public CComposerDlg {
public:
    // propId: the preset property (0 for none); modify: an existing mapping
    // is changed, so the property cannot be changed.
    CPropComposerDlg(std::int16_t propId, const std::string& expression, bool modify,
                     CWnd* pParentWnd = nullptr);

    void OnOK() override;

    std::int16_t m_nPropId;  // the chosen property after IDOK
    bool m_bModify;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void InitExtraControls() override;

private:
    CComboBox m_cbProperties;
};
