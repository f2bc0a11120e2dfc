// CPropertyPage: one tab of a property sheet, built from a child-page
// dialog template.
//
// A page exists as an object from its construction; its window is built
// only when the sheet first shows it (OnInitDialog then runs) and is
// destroyed when the sheet closes. Until then GetSafeHwnd answers null and
// GetDlgItem finds nothing.
//
// The sheet drives the page through the virtual notifications below; the
// page tells the sheet that its data changed with SetModified, which keeps
// the sheet's Apply button enabled while any page is so marked.
//
// GUI thread only.
#pragma once

#include <string>

#include "ui/dialog.h"
#include "ui/types.h"

class CPropertySheet;

class CPropertyPage : public CDialog {
public:
    // A page on template nIDTemplate; its tab shows string nIDCaption, or
    // the template's caption when nIDCaption is 0.
    explicit CPropertyPage(UINT nIDTemplate, UINT nIDCaption = 0);
    explicit CPropertyPage(const res::DialogTemplate* pTemplate, UINT nIDCaption = 0);
    ~CPropertyPage() override;

    // Marks the page changed (or unchanged). The sheet's Apply button is
    // enabled exactly while some page of it is marked. Works also before
    // the page has a window.
    void SetModified(bool bChanged = true);
    // The changed mark the last SetModified left.
    bool IsModified() const { return m_bChanged; }
    // Renames the sheet's Cancel button "Close" for good.
    void CancelToClose();

    // The sheet the page was added to, or null.
    CPropertySheet* GetSheet() const { return m_pSheet; }
    // The tab text.
    std::string GetCaption() const;

    // The page becomes the active one (after its window exists). False
    // keeps the previous page active. The default returns true.
    virtual bool OnSetActive();
    // The page is about to stop being active (another tab, OK, Apply).
    // False keeps it active. The default reads the controls
    // (UpdateData(true)) and returns its result.
    virtual bool OnKillActive();
    // OK or Apply accepted: the default OnApply calls OnOK and returns true.
    virtual bool OnApply();
    void OnOK() override;
    // Cancel accepted: the default OnReset calls OnCancel.
    virtual void OnReset();
    void OnCancel() override;
    // Cancel requested while the page is active. False keeps the sheet
    // open. The default returns true.
    virtual bool OnQueryCancel();

    // Commands of the page's controls (and the commands the sheet routes
    // to its active page) go to the handlers bound to the page; IDOK and
    // IDCANCEL do not end anything here, the sheet's buttons do.
    bool OnCommand(UINT nID, UINT nCode) override;

private:
    friend class CPropertySheet;
    CPropertySheet* m_pSheet = nullptr;
    UINT m_nIDCaption = 0;
    bool m_bChanged = false;
};
