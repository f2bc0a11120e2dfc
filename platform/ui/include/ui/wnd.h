// CWnd: the program's handle on one window or control of the GUI layer.
//
// A CWnd stands for a Qt widget. Dialogs, property sheets and their pages
// create their widgets from dialog templates; a control of such a dialog is
// reached through GetDlgItem or bound to a member object with DDX_Control.
// A CWnd never owns the widget it is attached to: the dialog that built the
// widget destroys it when its window closes, and the CWnd then has no
// window (GetSafeHwnd answers null) until it is attached again.
//
// Input and commands reach the program through virtual handlers, as a
// window's messages would: OnCommand (button clicks, menu commands and the
// simple notifications of edits, combo and list boxes), OnNotify (the
// notifications of tree, list and up-down controls, with their NM* data),
// OnTimer, OnShowWindow, OnRButtonDown, OnKeyDown, OnPaint and
// PreTranslateMessage. Instead of a message map, a dialog may bind handlers
// to identifiers with MapCommand, MapControl and MapNotify; the default
// OnCommand and OnNotify dispatch to them.
//
// All of this lives on the GUI thread; no method may be called from another.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/types.h"

class QWidget;
class CWnd;

struct IconResource;
using HICON = const IconResource*;

namespace ui::detail {
class WindowLink;
struct WndAccess;
}  // namespace ui::detail

class CWnd {
public:
    CWnd();
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // The widget behind this object, or null while it has no window.
    QWidget* GetSafeHwnd() const;

    // Attaches the object to a widget it does not own; the widget's input
    // then goes to this object's handlers. False when the object already
    // has a window or the widget is null or already attached to another
    // object that the layer did not create itself.
    bool Attach(QWidget* pWidget);
    // Lets go of the widget and returns it (null without a window).
    QWidget* Detach();
    // Attaches this object to the control nID of the dialog pParent.
    // False when the dialog has no such control.
    bool SubclassDlgItem(UINT nID, CWnd* pParent);

    // The control identifier from the template, 0 for a window without one.
    int GetDlgCtrlID() const;
    // The control nID of this dialog as a CWnd of its kind (a CEdit for an
    // edit, a CTreeCtrl for a tree, ...), or null. The object is the one
    // bound with DDX_Control when there is one; otherwise the dialog owns a
    // stand-in that lives as long as the dialog's window.
    CWnd* GetDlgItem(int nID) const;
    // The window of the dialog this control belongs to, or null.
    CWnd* GetParent() const;
    // The top-level window of this window (itself for a dialog).
    CWnd* GetTopLevelParent() const;

    // Texts are 8-bit strings as the rest of the system keeps them (UTF-8
    // on this platform). Without a window they are empty.
    void SetWindowText(const std::string& text);
    std::string GetWindowText() const;
    void GetWindowText(std::string& text) const { text = GetWindowText(); }
    int GetWindowTextLength() const;

    void SetDlgItemText(int nID, const std::string& text);
    std::string GetDlgItemText(int nID) const;
    // The control's text read as a decimal integer. *pTranslated, when
    // given, tells whether the text was one; the result is 0 when not.
    int GetDlgItemInt(int nID, bool* pTranslated = nullptr, bool bSigned = true) const;
    void SetDlgItemInt(int nID, int nValue, bool bSigned = true);
    // Check boxes and radio buttons: 0 unchecked, 1 checked.
    void CheckDlgButton(int nID, UINT nCheck);
    UINT IsDlgButtonChecked(int nID) const;
    // Checks nIDCheck and unchecks the other buttons from nIDFirst to
    // nIDLast.
    void CheckRadioButton(int nIDFirst, int nIDLast, int nIDCheck);
    // The checked button from nIDFirst to nIDLast, 0 when none is.
    int GetCheckedRadioButton(int nIDFirst, int nIDLast) const;

    // Returns whether the window was disabled before the call.
    bool EnableWindow(bool bEnable = true);
    bool IsWindowEnabled() const;
    // Returns whether the window was visible before the call.
    bool ShowWindow(int nCmdShow);
    bool IsWindowVisible() const;
    // Gives this window the keyboard focus; returns the window that had it.
    CWnd* SetFocus();
    // The window with the keyboard focus, or null.
    static CWnd* GetFocus();
    void SetRedraw(bool bRedraw = true);
    void Invalidate(bool bErase = true);
    void UpdateWindow();

    // Geometry in pixels. Window rectangles are in screen coordinates,
    // client rectangles start at (0, 0).
    void GetWindowRect(CRect* pRect) const;
    void GetClientRect(CRect* pRect) const;
    void ClientToScreen(CPoint* pPoint) const;
    void ClientToScreen(CRect* pRect) const;
    void ScreenToClient(CPoint* pPoint) const;
    void ScreenToClient(CRect* pRect) const;
    // Moves the window; for a control, (x, y) is in its dialog's client
    // coordinates, for a top-level window in screen coordinates.
    void MoveWindow(int x, int y, int nWidth, int nHeight, bool bRepaint = true);
    void MoveWindow(const CRect& rect, bool bRepaint = true);
    // Centres a top-level window over pAlternateOwner, else over its owner
    // (the application's main window when it has none), else the screen.
    void CenterWindow(CWnd* pAlternateOwner = nullptr);

    // Sets the window's large (bBigIcon) or small icon; returns the one it
    // replaces. The window keeps the icon alive only through the handle,
    // which the application owns (CWinApp::LoadIcon).
    HICON SetIcon(HICON hIcon, bool bBigIcon);
    HICON GetIcon(bool bBigIcon) const;

    // Starts (or restarts) timer nIDEvent; OnTimer(nIDEvent) then runs every
    // nElapse milliseconds until KillTimer. Returns nIDEvent, or 0 when the
    // object has no window or nIDEvent is 0.
    UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse);
    // False when no such timer runs.
    bool KillTimer(UINT_PTR nIDEvent);

    // A message box owned by this window, with the given caption (the
    // application name when empty). See message_box.h for nType.
    int MessageBox(const std::string& text, const std::string& caption = {}, UINT nType = 0);

    // Handlers. The defaults do what the window does on its own.
    //
    // A command from a control of this window (nCode is its notification
    // code, BN_CLICKED for a button) or a menu command (nCode 0). Returns
    // true when handled. The default runs the handler bound with
    // MapCommand or MapControl.
    virtual bool OnCommand(UINT nID, UINT nCode);
    // A notification from a control of this window. *pResult is what the
    // control gets back (0 unless the handler sets it). Returns true when
    // handled; the default runs the handler bound with MapNotify.
    virtual bool OnNotify(NMHDR* pNMHDR, LRESULT* pResult);
    // Sees every key and mouse-button press aimed at this dialog or one of
    // its controls while it runs modally, before the target does. True
    // consumes the input. The default returns false.
    virtual bool PreTranslateMessage(MSG* pMsg);
    virtual void OnTimer(UINT_PTR nIDEvent);
    // Called once the window has been shown (bShow true), after the
    // default processing has made it visible and before it processes
    // further input, and when it is hidden (bShow false).
    virtual void OnShowWindow(bool bShow, UINT nStatus);
    // A right-button press at point (client coordinates of the control).
    // The default is the control's own processing of the press: a tree
    // reports the right click (NM_RCLICK) to its dialog; a report list
    // selects the item under the point and reports the right click.
    virtual void OnRButtonDown(UINT nFlags, CPoint point);
    // A key press on this control: its virtual-key code, and in nFlags
    // MK_SHIFT and MK_CONTROL for the modifiers held. The default is the
    // control's own processing of the key.
    virtual void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    // Paints the window. Overriders paint through a CPaintDC on this
    // window; the default lets the window paint itself.
    virtual void OnPaint();
    // The window is about to be destroyed; its controls still exist.
    virtual void OnDestroy();

    // Binds a handler to a button click or menu command nID (any code
    // handled by the default OnCommand with nCode BN_CLICKED or 0).
    void MapCommand(UINT nID, std::function<void()> handler);
    // Binds a handler to notification nCode (CBN_SELCHANGE, LBN_DBLCLK,
    // EN_CHANGE, ...) of control nID.
    void MapControl(UINT nID, UINT nCode, std::function<void()> handler);
    // Binds a handler to notification nCode (NM_RCLICK, TVN_SELCHANGED,
    // LVN_COLUMNCLICK, ...) of control nID.
    void MapNotify(int nCode, UINT nID, std::function<void(NMHDR*, LRESULT*)> handler);

    // Delivers a control notification to this window's OnNotify and
    // returns the result the handler gave (0 when unhandled).
    LRESULT SendNotify(NMHDR* pNMHDR);
    // Delivers a command to this window's OnCommand; true when handled.
    bool SendCommand(UINT nID, UINT nCode = 0);

protected:
    // For subclasses that create their own widgets: attach one this object
    // owns; it is deleted with the object or by DestroyWindow.
    void AttachOwned(std::unique_ptr<QWidget> widget);
    // Destroys an owned widget; for an attached one, only detaches.
    void DestroyWindow();

private:
    friend class ui::detail::WindowLink;
    friend struct ui::detail::WndAccess;
    struct Impl;
    std::unique_ptr<Impl> m_pImpl;
};
