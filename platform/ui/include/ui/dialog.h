// CDialog: a modal dialog built from a dialog template.
//
// DoModal builds the window from the template (caption, size, font and
// controls, scaled from dialog units by the font's dialog base units),
// calls OnInitDialog, runs until EndDialog and destroys the window again;
// the object itself lives on, usually on its caller's stack, and can run
// again. The template is found by identifier in the resource modules (see
// application.h) when DoModal runs, or given directly.
//
// Buttons IDOK and IDCANCEL run OnOK and OnCancel; so do Enter (the default
// button) and Escape, and the window's close box runs OnCancel. The
// default OnInitDialog moves the members into the controls
// (UpdateData(false)); the default OnOK moves them back (UpdateData(true))
// and ends the dialog with IDOK only when that succeeds.
//
// GUI thread only.
#pragma once

#include <string>

#include "ui/types.h"
#include "ui/wnd.h"

namespace res {
struct DialogTemplate;
}

class CDataExchange;

class CDialog : public CWnd {
public:
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    // A dialog on a template that the caller keeps alive while it runs.
    explicit CDialog(const res::DialogTemplate* pTemplate, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    // Runs the dialog modally: the result of EndDialog (IDOK, IDCANCEL,
    // ...), or -1 when the template cannot be found or the object is
    // already running.
    virtual int DoModal();
    // Ends a running modal dialog with nResult once the current handler
    // returns. Does nothing when the dialog is not running.
    void EndDialog(int nResult);

    // Moves data between the controls and the members through
    // DoDataExchange: into the controls (false) or out of them (true). A
    // value that fails validation has shown its message and got the focus;
    // then false is returned and the members after it are left as they were.
    bool UpdateData(bool bSaveAndValidate = true);

    virtual bool OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();

    // Moves the focus to a control of the dialog.
    void GotoDlgCtrl(CWnd* pWndCtrl);
    void NextDlgCtrl();
    void PrevDlgCtrl();
    // The default push button, the one Enter presses.
    void SetDefID(UINT nID);
    UINT GetDefID() const;

    // The template in use: the one given, or the one last found by id;
    // null before the first DoModal of an id that cannot be found.
    const res::DialogTemplate* GetTemplate() const;
    UINT GetTemplateId() const { return m_nIDTemplate; }
    // True while DoModal runs.
    bool IsRunning() const;

    bool OnCommand(UINT nID, UINT nCode) override;

protected:
    // Binds controls to members; called by UpdateData.
    virtual void DoDataExchange(CDataExchange* pDX);

    // Builds the window from the template without running it (property
    // pages and the layer's own use); returns false without a template.
    bool CreateFromTemplate(QWidget* pParentWidget);

    CWnd* m_pParentWnd = nullptr;

private:
    friend class CPropertySheet;
    friend class CPropertyPage;
    UINT m_nIDTemplate = 0;
    const res::DialogTemplate* m_pTemplate = nullptr;
    const res::DialogTemplate* m_pFoundTemplate = nullptr;
    int m_nResult = 0;
    bool m_bRunning = false;
    bool m_bInLoop = false;
    bool m_bEndRequested = false;
};
