// CPropertySheet: a modal tabbed dialog over property pages, with OK,
// Cancel, Apply and Help buttons.
//
// Pages are added in order before DoModal; the sheet owns none of them.
// The standard processing of the buttons, which PressButton also runs:
//   OK:     the active page's OnKillActive (false keeps the sheet open),
//           then OnApply of every page that has a window (false keeps the
//           sheet open with that page active), then the sheet closes with
//           IDOK.
//   Apply:  the active page's OnKillActive, then OnApply of every page
//           with a window; when all accept, every page is marked unchanged
//           and Apply is disabled.
//   Cancel: the active page's OnQueryCancel (false keeps the sheet open),
//           then OnReset of every page with a window, then the sheet
//           closes with IDCANCEL. Escape and the close box run Cancel.
//   Help:   the command IDHELP goes to the active page and, unhandled, on
//           to the application as ID_HELP.
// Changing tabs asks the active page's OnKillActive first; the new page's
// window is built when it is first shown, then it gets OnSetActive.
//
// The buttons arrive as commands (IDOK, IDCANCEL, ID_APPLY_NOW, IDHELP)
// at OnCommand, so a derived sheet can take them over and call
// PressButton for the standard processing. Commands the sheet does not
// handle, context-menu commands among them, go to the active page.
//
// GUI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/types.h"
#include "ui/wnd.h"

class CPropertyPage;

inline constexpr int PSBTN_BACK = 0;
inline constexpr int PSBTN_NEXT = 1;
inline constexpr int PSBTN_FINISH = 2;
inline constexpr int PSBTN_OK = 3;
inline constexpr int PSBTN_APPLYNOW = 4;
inline constexpr int PSBTN_CANCEL = 5;
inline constexpr int PSBTN_HELP = 6;

inline constexpr DWORD PSH_USEHICON = 0x0002;
inline constexpr DWORD PSH_NOAPPLYNOW = 0x0080;
inline constexpr DWORD PSH_HASHELP = 0x0200;

// The parts of the sheet header a program sets before DoModal.
struct PROPSHEETHEADER {
    DWORD dwFlags = PSH_HASHELP;
    HICON hIcon = nullptr;  // with PSH_USEHICON: the sheet's icon
};

class CPropertySheet : public CWnd {
public:
    explicit CPropertySheet(const std::string& caption, CWnd* pParentWnd = nullptr,
                            UINT iSelectPage = 0);
    explicit CPropertySheet(UINT nIDCaption, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);
    ~CPropertySheet() override;

    // Appends a page; the page must outlive the sheet's run. Adding while
    // the sheet runs adds a tab at the end.
    void AddPage(CPropertyPage* pPage);
    void RemovePage(CPropertyPage* pPage);
    int GetPageCount() const;
    CPropertyPage* GetPage(int nPage) const;
    int GetPageIndex(const CPropertyPage* pPage) const;
    // The active page; before DoModal the start page (null without pages).
    CPropertyPage* GetActivePage() const;
    int GetActiveIndex() const;
    // Shows another page, asking the active page's OnKillActive first.
    // False when refused or out of range.
    bool SetActivePage(int nPage);
    bool SetActivePage(CPropertyPage* pPage);

    void SetTitle(const std::string& title);
    std::string GetTitle() const { return m_strCaption; }

    // Runs the sheet modally: IDOK or IDCANCEL (-1 without pages or when
    // already running).
    virtual int DoModal();
    // Runs once the window and the start page exist. The default returns
    // true.
    virtual bool OnInitDialog();
    // Runs the standard processing of a button (PSBTN_OK, PSBTN_CANCEL,
    // PSBTN_APPLYNOW, PSBTN_HELP) directly, without sending the button's
    // command to OnCommand again. Returns false for a button the sheet
    // does not have or while it does not run.
    bool PressButton(int nButton);
    // Closes a running sheet with nResult without asking the pages.
    void EndDialog(int nResult);
    // True while DoModal runs.
    bool IsRunning() const { return m_bRunning; }
    // Whether the Apply button is enabled now.
    bool IsApplyEnabled() const;

    bool OnCommand(UINT nID, UINT nCode) override;

    PROPSHEETHEADER m_psh;

private:
    friend class CPropertyPage;
    struct Impl;
    std::unique_ptr<Impl> m_pSheetImpl;
    std::string m_strCaption;
    std::vector<CPropertyPage*> m_pages;
    int m_nActive = 0;
    bool m_bRunning = false;
    int m_nResult = 0;
    CWnd* m_pParentWnd = nullptr;

    void PageModifiedChanged();
    bool ShowPage(int nPage);
};
