// CAdminPage: what every page of the main sheet shares.
//
// A page that changes profile data marks itself modified with
// MarkModified, which sets both the sheet's changed state of the page (it
// drives the Apply button) and the page's own m_bModified (which the sheet
// reads to decide whether the profile needs saving). A cancel request on
// any page is answered by the main sheet's QueryAbandonChanges.
#pragma once

#include "ui/property_page.h"

class CAdminPage : public CPropertyPage {
public:
    explicit CAdminPage(UINT nIDTemplate) : CPropertyPage(nIDTemplate) {}

    // SetModified(true) and m_bModified = true.
    void MarkModified();

    // Blanks what the page shows of the profile; called after the model
    // has been emptied. Only pages with a window have anything to blank.
    virtual void ResetContents() {}
    // Shows the profile that New or Open has just put into the model.
    // Pages without a window show it when their window is built instead.
    virtual void RefreshFromProfile() {}
    // True while the page edits a label in place; the sheet then neither
    // closes nor lets the profile be discarded.
    virtual bool IsEditingLabel() const { return false; }

    // A page that becomes active puts the keyboard focus on its first
    // control (in template order) that takes it, so keys typed at once
    // never reach the sheet's OK button.
    bool OnSetActive() override;
    // Returns what the main sheet's QueryAbandonChanges returns.
    bool OnQueryCancel() override;

    bool m_bModified = false;
};
