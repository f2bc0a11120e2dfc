/*
 * Ties a CWnd to a QWidget and carries out window calls on that widget. Attach creates a
 * WindowLink for the pair and Detach deletes it, so timers and the default event handlers work
 * only in between. Commands and notifications take a separate path: the Map functions store
 * handlers in tables that OnCommand and OnNotify search. A dialog also owns the wrappers that
 * GetDlgItem makes for controls nobody has attached to. The widget is held weakly and may vanish
 * first, so calls fetch it through GetSafeHwnd and test it for null before using it.
 */
#include "ui/wnd.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <charconv>
#include <map>

#include "internal.h"
#include "ui/application.h"
#include "ui/button.h"
#include "ui/combo_box.h"
#include "ui/edit.h"
#include "ui/graphics.h"
#include "ui/list_box.h"
#include "ui/list_ctrl.h"
#include "ui/message_box.h"
#include "ui/spin_button.h"
#include "ui/static.h"
#include "ui/tree_ctrl.h"
#include "window_link.h"

using ui::detail::ClientWidget;
using ui::detail::FromQ;
using ui::detail::ToQ;
using ui::detail::WindowLink;

// The QPointers turn null when Qt deletes the object, for instance along with its parent, so a
// CWnd can outlive its widget without keeping a stale address.
struct CWnd::Impl {
    QPointer<QWidget> widget;
    // Set by AttachOwned alone. It decides whether the destructor and DestroyWindow delete the
    // widget or just let it go.
    bool bOwned = false;
    QPointer<WindowLink> link;
    // Keyed by ID only; OnCommand turns here for BN_CLICKED when no entry in controls matches.
    std::map<UINT, std::function<void()>> commands;
    std::map<std::pair<UINT, UINT>, std::function<void()>> controls;
    // Keyed by code and then ID, the reverse of the order in controls.
    std::map<std::pair<int, UINT>, std::function<void(NMHDR*, LRESULT*)>> notifies;
    // Each timer is a child of the link, so an entry can hold null once the link has gone.
    std::map<UINT_PTR, QPointer<QTimer>> timers;
    // Held by pointer so that the vector can grow without moving a CWnd that a caller of
    // GetDlgItem still uses.
    std::vector<std::unique_ptr<CWnd>> standIns;
    HICON hBigIcon = nullptr;
    HICON hSmallIcon = nullptr;
};

namespace ui::detail {

struct WndAccess {
    static CWnd::Impl& Of(CWnd* w) { return *w->m_pImpl; }
};

CWnd* AdoptStandIn(CWnd* pDialog, std::unique_ptr<CWnd> standIn) {
    CWnd* raw = standIn.get();
    WndAccess::Of(pDialog).standIns.push_back(std::move(standIn));
    return raw;
}

void DropStandIns(CWnd* pDialog) {
    WndAccess::Of(pDialog).standIns.clear();
}

}  // namespace ui::detail

CWnd::CWnd() : m_pImpl(std::make_unique<Impl>()) {}

CWnd::~CWnd() {
    for (auto& [id, timer] : m_pImpl->timers) {
        delete timer.data();
    }
    m_pImpl->standIns.clear();
    if (m_pImpl->bOwned && m_pImpl->widget) {
        QWidget* w = m_pImpl->widget.data();
        // Unlinking before the delete keeps the dying widget's events away from this
        // half-destroyed object. Detach also clears the stored pointer, hence the local copy.
        Detach();
        delete w;
    } else {
        Detach();
    }
}

QWidget* CWnd::GetSafeHwnd() const {
    return m_pImpl->widget.data();
}

bool CWnd::Attach(QWidget* pWidget) {
    if (!pWidget) {
        return false;
    }
    if (m_pImpl->widget == pWidget) {
        return true;
    }
    if (m_pImpl->widget) {
        return false;
    }
    if (CWnd* previous = ui::detail::WndOf(pWidget)) {
        // Only a stand-in of the layer may be displaced.
        CWnd* owner = ui::detail::DialogWndOf(pWidget);
        bool isStandIn = false;
        if (owner) {
            for (auto& s : owner->m_pImpl->standIns) {
                isStandIn = isStandIn || s.get() == previous;
            }
        }
        if (!isStandIn) {
            return false;
        }
        previous->Detach();
    }
    m_pImpl->widget = pWidget;
    m_pImpl->bOwned = false;
    m_pImpl->link = new WindowLink(pWidget, this);
    return true;
}

// Returns the widget undeleted, or null if there is none. Ownership ends here too, so the caller
// must delete a widget that was owned.
QWidget* CWnd::Detach() {
    QWidget* w = m_pImpl->widget.data();
    if (m_pImpl->link) {
        m_pImpl->link->Release();
        delete m_pImpl->link.data();
    }
    for (auto& [id, timer] : m_pImpl->timers) {
        delete timer.data();
    }
    // The timers were children of the link and went with it. Clearing removes the emptied entries,
    // so KillTimer returns false for the old IDs.
    m_pImpl->timers.clear();
    m_pImpl->widget = nullptr;
    m_pImpl->bOwned = false;
    return w;
}

void CWnd::AttachOwned(std::unique_ptr<QWidget> widget) {
    QWidget* w = widget.release();
    Detach();
    Attach(w);
    // Has to follow Attach, which resets the flag to false.
    m_pImpl->bOwned = true;
}

void CWnd::DestroyWindow() {
    // Read before Detach, which clears it. A widget attached without ownership is unbound but not
    // deleted.
    const bool owned = m_pImpl->bOwned;
    QWidget* w = Detach();
    if (owned) {
        delete w;
    }
}

// Fails for a null parent, for an ID with no control, and whenever Attach refuses the control.
bool CWnd::SubclassDlgItem(UINT nID, CWnd* pParent) {
    if (!pParent) {
        return false;
    }
    QWidget* control = ui::detail::FindControl(pParent->GetSafeHwnd(), static_cast<int>(nID));
    return control && Attach(control);
}

int CWnd::GetDlgCtrlID() const {
    return ui::detail::IdOf(GetSafeHwnd());
}

CWnd* CWnd::GetDlgItem(int nID) const {
    QWidget* control = ui::detail::FindControl(GetSafeHwnd(), nID);
    if (!control) {
        return nullptr;
    }
    if (CWnd* w = ui::detail::WndOf(control)) {
        return w;
    }
    std::unique_ptr<CWnd> standIn = ui::detail::MakeStandIn(control);
    standIn->Attach(control);
    return ui::detail::AdoptStandIn(const_cast<CWnd*>(this), std::move(standIn));
}

// For a window this is the window around its Qt parent; for a control it is the dialog it sits in.
// Null when there is none.
CWnd* CWnd::GetParent() const {
    QWidget* w = GetSafeHwnd();
    if (!w) {
        return nullptr;
    }
    if (w->isWindow()) {
        return ui::detail::WndOf(w->parentWidget() ? w->parentWidget()->window() : nullptr);
    }
    return ui::detail::DialogWndOf(w);
}

CWnd* CWnd::GetTopLevelParent() const {
    QWidget* w = GetSafeHwnd();
    return w ? ui::detail::WndOf(w->window()) : nullptr;
}

void CWnd::SetWindowText(const std::string& text) {
    ui::detail::SetControlText(GetSafeHwnd(), text);
}

std::string CWnd::GetWindowText() const {
    return ui::detail::ControlText(GetSafeHwnd());
}

// Counts bytes of the std::string, so a character stored in several bytes counts several times.
int CWnd::GetWindowTextLength() const {
    return static_cast<int>(GetWindowText().size());
}

void CWnd::SetDlgItemText(int nID, const std::string& text) {
    ui::detail::SetControlText(ui::detail::FindControl(GetSafeHwnd(), nID), text);
}

std::string CWnd::GetDlgItemText(int nID) const {
    return ui::detail::ControlText(ui::detail::FindControl(GetSafeHwnd(), nID));
}

// The whole text between outer blanks must be one integer. For " 25 " b is 1 and e is 2, so the
// range covers "25"; "12abc" stops at the 'a' before last and fails. Empty text, overflow of int,
// a leading '+', and a negative value with bSigned false fail too. Since failure also returns 0,
// pTranslated is what tells it from a real zero.
int CWnd::GetDlgItemInt(int nID, bool* pTranslated, bool bSigned) const {
    const std::string text = GetDlgItemText(nID);
    std::size_t b = text.find_first_not_of(" \t");
    std::size_t e = text.find_last_not_of(" \t");
    int value = 0;
    bool ok = false;
    if (b != std::string::npos) {
        const char* first = text.data() + b;
        const char* last = text.data() + e + 1;
        auto [ptr, ec] = std::from_chars(first, last, value);
        ok = ec == std::errc() && ptr == last && (bSigned || value >= 0);
    }
    if (pTranslated) {
        *pTranslated = ok;
    }
    return ok ? value : 0;
}

// With bSigned false a negative value is written as its unsigned counterpart: -1 becomes
// "4294967295" with a 32-bit int.
void CWnd::SetDlgItemInt(int nID, int nValue, bool bSigned) {
    SetDlgItemText(
        nID, bSigned ? std::to_string(nValue) : std::to_string(static_cast<unsigned int>(nValue)));
}

void CWnd::CheckDlgButton(int nID, UINT nCheck) {
    if (auto* b = qobject_cast<QAbstractButton*>(ui::detail::FindControl(GetSafeHwnd(), nID))) {
        b->setChecked(nCheck != 0);
    }
}

UINT CWnd::IsDlgButtonChecked(int nID) const {
    auto* b = qobject_cast<QAbstractButton*>(ui::detail::FindControl(GetSafeHwnd(), nID));
    return b && b->isChecked() ? 1u : 0u;
}

// Both ends of the range are included. The wanted button is checked last because a Qt
// auto-exclusive group ignores unchecking its current button; checking another one is what moves
// the mark.
void CWnd::CheckRadioButton(int nIDFirst, int nIDLast, int nIDCheck) {
    for (int id = nIDFirst; id <= nIDLast; ++id) {
        auto* b = qobject_cast<QAbstractButton*>(ui::detail::FindControl(GetSafeHwnd(), id));
        if (b && id != nIDCheck) {
            b->setChecked(false);
        }
    }
    CheckDlgButton(nIDCheck, 1);
}

// Returns the lowest checked ID in the range, or 0 when none is checked.
int CWnd::GetCheckedRadioButton(int nIDFirst, int nIDLast) const {
    for (int id = nIDFirst; id <= nIDLast; ++id) {
        if (IsDlgButtonChecked(id)) {
            return id;
        }
    }
    return 0;
}

// The result is the former state, true if the widget was disabled, and not a sign of success. A
// widget also counts as disabled while its parent is.
bool CWnd::EnableWindow(bool bEnable) {
    QWidget* w = GetSafeHwnd();
    if (!w) {
        return false;
    }
    const bool wasDisabled = !w->isEnabled();
    w->setEnabled(bEnable);
    return wasDisabled;
}

bool CWnd::IsWindowEnabled() const {
    QWidget* w = GetSafeHwnd();
    return w && w->isEnabled();
}

bool CWnd::ShowWindow(int nCmdShow) {
    QWidget* w = GetSafeHwnd();
    if (!w) {
        return false;
    }
    // Taken before setVisible, because the result reports the earlier state. Any command other
    // than SW_HIDE simply shows the widget.
    const bool wasVisible = IsWindowVisible();
    w->setVisible(nCmdShow != SW_HIDE);
    return wasVisible;
}

bool CWnd::IsWindowVisible() const {
    QWidget* w = GetSafeHwnd();
    // A control counts as visible unless it was hidden itself, so that the
    // answer does not depend on whether its dialog is on screen yet.
    return w && (w->isWindow() ? w->isVisible() : !w->isHidden());
}

CWnd* CWnd::SetFocus() {
    // Asked for before the focus moves, or the result would name the new holder.
    CWnd* previous = GetFocus();
    if (QWidget* w = GetSafeHwnd()) {
        w->setFocus(Qt::OtherFocusReason);
    }
    return previous;
}

CWnd* CWnd::GetFocus() {
    QWidget* w = QApplication::focusWidget();
    // The focus may sit on an inner part of a composite control. Climbing stops at the first
    // widget that has a CWnd or a control ID.
    while (w && !ui::detail::WndOf(w) && !w->property(ui::detail::kIdProperty).isValid()) {
        w = w->parentWidget();
    }
    return w ? ui::detail::ControlWnd(w) : nullptr;
}

void CWnd::SetRedraw(bool bRedraw) {
    if (QWidget* w = GetSafeHwnd()) {
        w->setUpdatesEnabled(bRedraw);
    }
}

void CWnd::Invalidate(bool) {
    if (QWidget* w = GetSafeHwnd()) {
        // Queues a repaint, which Qt may merge with others; UpdateWindow paints before it returns.
        ClientWidget(w)->update();
    }
}

void CWnd::UpdateWindow() {
    if (QWidget* w = GetSafeHwnd()) {
        ClientWidget(w)->repaint();
    }
}

void CWnd::GetWindowRect(CRect* pRect) const {
    QWidget* w = GetSafeHwnd();
    if (!w || !pRect) {
        return;
    }
    // CRect's right and bottom lie one past the last pixel, while QRect::right() is the last pixel
    // itself. With left 10 and width 100 QRect gives 109 but CRect needs 110, so the edges are
    // computed from the size.
    const QRect frame =
        w->isWindow() ? w->frameGeometry() : QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
    *pRect = CRect(frame.left(), frame.top(), frame.left() + frame.width(),
                   frame.top() + frame.height());
}

void CWnd::GetClientRect(CRect* pRect) const {
    QWidget* w = GetSafeHwnd();
    if (!w || !pRect) {
        return;
    }
    const QSize s = ClientWidget(w)->size();
    *pRect = CRect(0, 0, s.width(), s.height());
}

void CWnd::ClientToScreen(CPoint* pPoint) const {
    QWidget* w = GetSafeHwnd();
    if (!w || !pPoint) {
        return;
    }
    const QPoint p = ClientWidget(w)->mapToGlobal(QPoint(pPoint->x, pPoint->y));
    *pPoint = CPoint(p.x(), p.y());
}

void CWnd::ClientToScreen(CRect* pRect) const {
    if (!pRect) {
        return;
    }
    // Each corner goes through the point overload. If no widget is attached, that leaves the
    // points alone and the rectangle comes back unchanged.
    CPoint tl = pRect->TopLeft();
    CPoint br = pRect->BottomRight();
    ClientToScreen(&tl);
    ClientToScreen(&br);
    *pRect = CRect(tl.x, tl.y, br.x, br.y);
}

void CWnd::ScreenToClient(CPoint* pPoint) const {
    QWidget* w = GetSafeHwnd();
    if (!w || !pPoint) {
        return;
    }
    const QPoint p = ClientWidget(w)->mapFromGlobal(QPoint(pPoint->x, pPoint->y));
    *pPoint = CPoint(p.x(), p.y());
}

void CWnd::ScreenToClient(CRect* pRect) const {
    if (!pRect) {
        return;
    }
    CPoint tl = pRect->TopLeft();
    CPoint br = pRect->BottomRight();
    ScreenToClient(&tl);
    ScreenToClient(&br);
    *pRect = CRect(tl.x, tl.y, br.x, br.y);
}

void CWnd::MoveWindow(int x, int y, int nWidth, int nHeight, bool) {
    QWidget* w = GetSafeHwnd();
    if (!w) {
        return;
    }
    // A window gets a fixed size, so the user cannot resize it, and a screen position. A control's
    // position is relative to its parent.
    if (w->isWindow()) {
        w->setFixedSize(nWidth, nHeight);
        w->move(x, y);
    } else {
        w->setGeometry(x, y, nWidth, nHeight);
    }
}

void CWnd::MoveWindow(const CRect& rect, bool bRepaint) {
    MoveWindow(rect.left, rect.top, rect.Width(), rect.Height(), bRepaint);
}

// Centres over the given owner, else the parent's window, else the main window. If the one chosen
// is not visible, the screen's available area serves instead.
void CWnd::CenterWindow(CWnd* pAlternateOwner) {
    QWidget* w = GetSafeHwnd();
    if (!w) {
        return;
    }
    QWidget* over = pAlternateOwner ? pAlternateOwner->GetSafeHwnd() : nullptr;
    if (!over && w->parentWidget()) {
        over = w->parentWidget()->window();
    }
    if (!over) {
        if (CWnd* main = AfxGetMainWnd(); main && main != this) {
            over = main->GetSafeHwnd();
        }
    }
    QRect area;
    if (over && over->isVisible()) {
        area = over->frameGeometry();
    } else if (QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
    }
    const QSize size = w->frameGeometry().size();
    // QRect::center rounds down: an area from 0 with width 1000 has its centre at 499, so a window
    // 400 wide lands at 299.
    w->move(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2);
}

// Both handles feed one QIcon, from which Qt picks by size. Without a widget the handle is only
// remembered. The previous handle is returned, not destroyed.
HICON CWnd::SetIcon(HICON hIcon, bool bBigIcon) {
    HICON& slot = bBigIcon ? m_pImpl->hBigIcon : m_pImpl->hSmallIcon;
    HICON previous = slot;
    slot = hIcon;
    if (QWidget* w = GetSafeHwnd()) {
        QIcon icon;
        for (HICON h : {m_pImpl->hBigIcon, m_pImpl->hSmallIcon}) {
            const QIcon part = IconFromHandle(h);
            for (const QSize& s : part.availableSizes()) {
                icon.addPixmap(part.pixmap(s));
            }
        }
        w->setWindowIcon(icon);
    }
    return previous;
}

HICON CWnd::GetIcon(bool bBigIcon) const {
    return bBigIcon ? m_pImpl->hBigIcon : m_pImpl->hSmallIcon;
}

// Returns 0 on failure, which is why 0 is refused as an ID. A widget must be attached, as the link
// is the timer's parent.
UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse) {
    if (nIDEvent == 0 || !m_pImpl->link) {
        return 0;
    }
    QPointer<QTimer>& slot = m_pImpl->timers[nIDEvent];
    // Connect only when the timer is new. Calling again with a running ID restarts it with the new
    // interval, and a second connection would call OnTimer twice per tick.
    if (!slot) {
        slot = new QTimer(m_pImpl->link.data());
        QObject::connect(slot.data(), &QTimer::timeout, slot.data(),
                         [this, nIDEvent] { OnTimer(nIDEvent); });
    }
    slot->start(static_cast<int>(nElapse));
    return nIDEvent;
}

// True only if the timer was still active; an unknown ID gives false.
bool CWnd::KillTimer(UINT_PTR nIDEvent) {
    auto it = m_pImpl->timers.find(nIDEvent);
    if (it == m_pImpl->timers.end()) {
        return false;
    }
    const bool running = it->second && it->second->isActive();
    delete it->second.data();
    m_pImpl->timers.erase(it);
    return running;
}

int CWnd::MessageBox(const std::string& text, const std::string& caption, UINT nType) {
    return ShowMessageBox(this, text, caption, nType);
}

// An exact match of ID and code wins over a plain command mapping, and at most one handler runs.
bool CWnd::OnCommand(UINT nID, UINT nCode) {
    if (auto it = m_pImpl->controls.find({nID, nCode}); it != m_pImpl->controls.end()) {
        // The handler runs from a copy because it may replace its own mapping or destroy this
        // window, either of which would destroy the stored function while it runs. Nothing after
        // the call touches a member.
        auto handler = it->second;
        handler();
        return true;
    }
    if (nCode == BN_CLICKED) {
        if (auto it = m_pImpl->commands.find(nID); it != m_pImpl->commands.end()) {
            auto handler = it->second;
            handler();
            return true;
        }
    }
    return false;
}

// pResult is left as it was unless the handler writes to it.
bool CWnd::OnNotify(NMHDR* pNMHDR, LRESULT* pResult) {
    if (!pNMHDR) {
        return false;
    }
    auto it = m_pImpl->notifies.find({pNMHDR->code, static_cast<UINT>(pNMHDR->idFrom)});
    if (it == m_pImpl->notifies.end()) {
        return false;
    }
    auto handler = it->second;
    handler(pNMHDR, pResult);
    return true;
}

bool CWnd::PreTranslateMessage(MSG*) {
    return false;
}
void CWnd::OnTimer(UINT_PTR) {}
void CWnd::OnShowWindow(bool, UINT) {}

// An override that does not call this base version keeps the press from the widget's own
// processing, such as selecting a row.
void CWnd::OnRButtonDown(UINT, CPoint) {
    if (m_pImpl->link) {
        m_pImpl->link->RequestDefault();
    }
}

void CWnd::OnKeyDown(UINT, UINT, UINT) {
    if (m_pImpl->link) {
        m_pImpl->link->RequestDefault();
    }
}

void CWnd::OnPaint() {
    if (m_pImpl->link) {
        m_pImpl->link->RequestDefault();
    }
}

void CWnd::OnDestroy() {}

// Mapping the same key again replaces the earlier handler, here and in the two functions below.
void CWnd::MapCommand(UINT nID, std::function<void()> handler) {
    m_pImpl->commands[nID] = std::move(handler);
}

void CWnd::MapControl(UINT nID, UINT nCode, std::function<void()> handler) {
    m_pImpl->controls[{nID, nCode}] = std::move(handler);
}

void CWnd::MapNotify(int nCode, UINT nID, std::function<void(NMHDR*, LRESULT*)> handler) {
    m_pImpl->notifies[{nCode, nID}] = std::move(handler);
}

// Starts from 0, so a notification nobody handles reads as 0. The call goes through OnNotify so
// that overrides see it first.
LRESULT CWnd::SendNotify(NMHDR* pNMHDR) {
    LRESULT result = 0;
    OnNotify(pNMHDR, &result);
    return result;
}

bool CWnd::SendCommand(UINT nID, UINT nCode) {
    return OnCommand(nID, nCode);
}
