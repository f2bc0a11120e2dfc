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

struct CWnd::Impl {
    QPointer<QWidget> widget;
    bool bOwned = false;
    QPointer<WindowLink> link;
    std::map<UINT, std::function<void()>> commands;
    std::map<std::pair<UINT, UINT>, std::function<void()>> controls;
    std::map<std::pair<int, UINT>, std::function<void(NMHDR*, LRESULT*)>> notifies;
    std::map<UINT_PTR, QPointer<QTimer>> timers;
    std::vector<std::unique_ptr<CWnd>> standIns;
    HICON hBigIcon = nullptr;
    HICON hSmallIcon = nullptr;
};

namespace ui::detail {

namespace {
QWidget* g_pPaintWidget = nullptr;
}

QWidget* CurrentPaintWidget() { return g_pPaintWidget; }

QWidget* ClientWidget(QWidget* pWidget) {
    if (auto* area = qobject_cast<QAbstractScrollArea*>(pWidget)) {
        return area->viewport();
    }
    return pWidget;
}

WindowLink::WindowLink(QWidget* pWidget, CWnd* pWnd)
    : QObject(pWidget), m_pWidget(pWidget), m_pWnd(pWnd) {
    pWidget->setProperty(kWndProperty, QVariant::fromValue(reinterpret_cast<quintptr>(pWnd)));
    pWidget->installEventFilter(this);
    if (QWidget* client = ClientWidget(pWidget); client != pWidget) {
        client->installEventFilter(this);
    }
}

WindowLink::~WindowLink() = default;

void WindowLink::Release() {
    if (m_pWidget) {
        m_pWidget->removeEventFilter(this);
        if (QWidget* client = ClientWidget(m_pWidget); client != m_pWidget) {
            client->removeEventFilter(this);
        }
        m_pWidget->setProperty(kWndProperty, QVariant());
    }
    m_pWnd = nullptr;
}

bool WindowLink::eventFilter(QObject* pWatched, QEvent* pEvent) {
    if (!m_pWnd || !m_pWidget) {
        return false;
    }
    QWidget* client = ClientWidget(m_pWidget);
    QPointer<WindowLink> self(this);
    switch (pEvent->type()) {
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(pEvent);
            if (pWatched != client || me->button() != Qt::RightButton) {
                return false;
            }
            m_bDefault = false;
            const QPoint p = me->position().toPoint();
            m_pWnd->OnRButtonDown(MouseFlagsOf(me->buttons(), me->modifiers()), CPoint(p.x(), p.y()));
            return self && !m_bDefault;
        }
        case QEvent::KeyPress: {
            if (pWatched != m_pWidget) {
                return false;
            }
            auto* ke = static_cast<QKeyEvent*>(pEvent);
            m_bDefault = false;
            m_pWnd->OnKeyDown(VirtualKeyOf(ke->key()), 1, 0);
            return self && !m_bDefault;
        }
        case QEvent::Paint: {
            if (pWatched != client) {
                return false;
            }
            m_bDefault = false;
            QWidget* previous = g_pPaintWidget;
            g_pPaintWidget = client;
            m_pWnd->OnPaint();
            g_pPaintWidget = previous;
            return self && !m_bDefault;
        }
        case QEvent::Show:
            if (pWatched == m_pWidget && m_pWidget->isWindow()) {
                // After the window has become visible and handled the show.
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        if (m_pWnd && m_pWidget && m_pWidget->isVisible()) {
                            m_pWnd->OnShowWindow(true, 0);
                        }
                    },
                    Qt::QueuedConnection);
            }
            return false;
        case QEvent::Hide:
            if (pWatched == m_pWidget && m_pWidget->isWindow()) {
                m_pWnd->OnShowWindow(false, 0);
            }
            return false;
        default:
            return false;
    }
}

CWnd* WndOf(const QWidget* pWidget) {
    if (!pWidget) {
        return nullptr;
    }
    const QVariant v = pWidget->property(kWndProperty);
    return v.isValid() ? reinterpret_cast<CWnd*>(v.value<quintptr>()) : nullptr;
}

int IdOf(const QWidget* pWidget) {
    if (!pWidget) {
        return 0;
    }
    const QVariant v = pWidget->property(kIdProperty);
    return v.isValid() ? v.toInt() : 0;
}

QWidget* FindControl(QWidget* pRoot, int nId) {
    if (!pRoot || nId == 0) {
        return nullptr;
    }
    QList<QWidget*> queue = {pRoot};
    while (!queue.isEmpty()) {
        QWidget* w = queue.takeFirst();
        for (QObject* o : w->children()) {
            auto* child = qobject_cast<QWidget*>(o);
            if (!child) {
                continue;
            }
            if (child->property(kIdProperty).isValid() && IdOf(child) == nId) {
                return child;
            }
            if (!child->property(kDialogProperty).toBool() && !child->isWindow()) {
                queue.append(child);
            }
        }
    }
    return nullptr;
}

QWidget* DialogRootOf(const QWidget* pControl) {
    for (QWidget* w = pControl ? pControl->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (w->property(kDialogProperty).toBool()) {
            return w;
        }
    }
    return nullptr;
}

CWnd* DialogWndOf(const QWidget* pControl) { return WndOf(DialogRootOf(pControl)); }

std::unique_ptr<CWnd> MakeStandIn(const QWidget* pControl) {
    const QVariant kind = pControl->property(kKindProperty);
    if (!kind.isValid()) {
        return std::make_unique<CWnd>();
    }
    switch (static_cast<res::ControlKind>(kind.toInt())) {
        case res::ControlKind::Edit:
            return std::make_unique<CEdit>();
        case res::ControlKind::Static:
        case res::ControlKind::Icon:
        case res::ControlKind::Bitmap:
        case res::ControlKind::EtchedFrame:
        case res::ControlKind::EtchedHorizontal:
            return std::make_unique<CStatic>();
        case res::ControlKind::PushButton:
        case res::ControlKind::DefaultButton:
        case res::ControlKind::CheckBox:
        case res::ControlKind::RadioButton:
        case res::ControlKind::GroupBox:
            return std::make_unique<CButton>();
        case res::ControlKind::ComboBox:
        case res::ControlKind::DropDownList:
            return std::make_unique<CComboBox>();
        case res::ControlKind::ListBox:
            return std::make_unique<CListBox>();
        case res::ControlKind::TreeView:
            return std::make_unique<CTreeCtrl>();
        case res::ControlKind::ListView:
            return std::make_unique<CListCtrl>();
    }
    return std::make_unique<CWnd>();
}

struct WndAccess {
    static CWnd::Impl& Of(CWnd* w) { return *w->m_pImpl; }
};

CWnd* AdoptStandIn(CWnd* pDialog, std::unique_ptr<CWnd> standIn) {
    CWnd* raw = standIn.get();
    WndAccess::Of(pDialog).standIns.push_back(std::move(standIn));
    return raw;
}

void DropStandIns(CWnd* pDialog) { WndAccess::Of(pDialog).standIns.clear(); }

CWnd* ControlWnd(QWidget* pControl) {
    if (!pControl) {
        return nullptr;
    }
    if (CWnd* w = WndOf(pControl)) {
        return w;
    }
    CWnd* owner = DialogWndOf(pControl);
    if (!owner) {
        return nullptr;
    }
    std::unique_ptr<CWnd> standIn = MakeStandIn(pControl);
    standIn->Attach(pControl);
    return AdoptStandIn(owner, std::move(standIn));
}

LRESULT Notify(QWidget* pControl, NMHDR* pHeader, int nCode) {
    pHeader->pWndFrom = ControlWnd(pControl);
    pHeader->idFrom = static_cast<UINT_PTR>(IdOf(pControl));
    pHeader->code = nCode;
    CWnd* dialog = DialogWndOf(pControl);
    return dialog ? dialog->SendNotify(pHeader) : 0;
}

void Command(QWidget* pControl, UINT nCode) {
    if (CWnd* dialog = DialogWndOf(pControl)) {
        dialog->SendCommand(static_cast<UINT>(IdOf(pControl)), nCode);
    }
}

WORD VirtualKeyOf(int nQtKey) {
    if (nQtKey >= Qt::Key_A && nQtKey <= Qt::Key_Z) {
        return static_cast<WORD>('A' + (nQtKey - Qt::Key_A));
    }
    if (nQtKey >= Qt::Key_0 && nQtKey <= Qt::Key_9) {
        return static_cast<WORD>('0' + (nQtKey - Qt::Key_0));
    }
    if (nQtKey >= Qt::Key_F1 && nQtKey <= Qt::Key_F24) {
        return static_cast<WORD>(VK_F1 + (nQtKey - Qt::Key_F1));
    }
    switch (nQtKey) {
        case Qt::Key_Backspace: return VK_BACK;
        case Qt::Key_Tab: return VK_TAB;
        case Qt::Key_Return:
        case Qt::Key_Enter: return VK_RETURN;
        case Qt::Key_Shift: return VK_SHIFT;
        case Qt::Key_Control: return VK_CONTROL;
        case Qt::Key_Alt: return VK_MENU;
        case Qt::Key_Escape: return VK_ESCAPE;
        case Qt::Key_Space: return VK_SPACE;
        case Qt::Key_PageUp: return VK_PRIOR;
        case Qt::Key_PageDown: return VK_NEXT;
        case Qt::Key_End: return VK_END;
        case Qt::Key_Home: return VK_HOME;
        case Qt::Key_Left: return VK_LEFT;
        case Qt::Key_Up: return VK_UP;
        case Qt::Key_Right: return VK_RIGHT;
        case Qt::Key_Down: return VK_DOWN;
        case Qt::Key_Insert: return VK_INSERT;
        case Qt::Key_Delete: return VK_DELETE;
        default: return static_cast<WORD>(0x10000 + nQtKey);
    }
}

UINT MouseFlagsOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    UINT flags = 0;
    if (buttons & Qt::LeftButton) flags |= MK_LBUTTON;
    if (buttons & Qt::RightButton) flags |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton) flags |= MK_MBUTTON;
    if (modifiers & Qt::ShiftModifier) flags |= MK_SHIFT;
    if (modifiers & Qt::ControlModifier) flags |= MK_CONTROL;
    return flags;
}

void SetLabelText(QWidget* pLabel, const std::string& raw) {
    auto* label = qobject_cast<QLabel*>(pLabel);
    if (!label) {
        return;
    }
    label->setProperty(kRawTextProperty, ToQ(raw));
    const bool noPrefix = label->property(kStyleProperty).toUInt() & res::NoPrefix;
    if (label->buddy() && !noPrefix) {
        label->setText(ToQ(raw));
    } else if (noPrefix) {
        label->setText(ToQ(raw));
    } else {
        // Without a buddy Qt would show the markers; show what the text means.
        std::string shown;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '&') {
                if (i + 1 < raw.size() && raw[i + 1] == '&') {
                    shown += '&';
                    ++i;
                }
                continue;
            }
            shown += raw[i];
        }
        label->setText(ToQ(shown));
    }
}

void SetControlText(QWidget* pWidget, const std::string& text) {
    if (!pWidget) {
        return;
    }
    if (pWidget->isWindow() || pWidget->property(kDialogProperty).toBool()) {
        pWidget->setWindowTitle(ToQ(text));
    } else if (auto* label = qobject_cast<QLabel*>(pWidget)) {
        SetLabelText(label, text);
    } else if (auto* group = qobject_cast<QGroupBox*>(pWidget)) {
        group->setTitle(ToQ(text));
    } else if (auto* button = qobject_cast<QAbstractButton*>(pWidget)) {
        button->setText(ToQ(text));
    } else if (auto* line = qobject_cast<QLineEdit*>(pWidget)) {
        line->setText(ToQ(text));
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(pWidget)) {
        plain->setPlainText(ToQ(text));
    } else if (auto* combo = qobject_cast<QComboBox*>(pWidget)) {
        if (combo->isEditable()) {
            combo->setEditText(ToQ(text));
        }
    } else {
        pWidget->setWindowTitle(ToQ(text));
    }
}

std::string ControlText(const QWidget* pWidget) {
    if (!pWidget) {
        return {};
    }
    if (pWidget->isWindow() || pWidget->property(kDialogProperty).toBool()) {
        return FromQ(pWidget->windowTitle());
    }
    if (auto* label = qobject_cast<const QLabel*>(pWidget)) {
        const QVariant raw = label->property(kRawTextProperty);
        return raw.isValid() ? FromQ(raw.toString()) : FromQ(label->text());
    }
    if (auto* group = qobject_cast<const QGroupBox*>(pWidget)) {
        return FromQ(group->title());
    }
    if (auto* button = qobject_cast<const QAbstractButton*>(pWidget)) {
        return FromQ(button->text());
    }
    if (auto* line = qobject_cast<const QLineEdit*>(pWidget)) {
        return FromQ(line->text());
    }
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(pWidget)) {
        return FromQ(plain->toPlainText());
    }
    if (auto* combo = qobject_cast<const QComboBox*>(pWidget)) {
        return FromQ(combo->currentText());
    }
    return FromQ(pWidget->windowTitle());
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
        Detach();
        delete w;
    } else {
        Detach();
    }
}

QWidget* CWnd::GetSafeHwnd() const { return m_pImpl->widget.data(); }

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

QWidget* CWnd::Detach() {
    QWidget* w = m_pImpl->widget.data();
    if (m_pImpl->link) {
        m_pImpl->link->Release();
        delete m_pImpl->link.data();
    }
    for (auto& [id, timer] : m_pImpl->timers) {
        delete timer.data();
    }
    m_pImpl->timers.clear();
    m_pImpl->widget = nullptr;
    m_pImpl->bOwned = false;
    return w;
}

void CWnd::AttachOwned(std::unique_ptr<QWidget> widget) {
    QWidget* w = widget.release();
    Detach();
    Attach(w);
    m_pImpl->bOwned = true;
}

void CWnd::DestroyWindow() {
    const bool owned = m_pImpl->bOwned;
    QWidget* w = Detach();
    if (owned) {
        delete w;
    }
}

bool CWnd::SubclassDlgItem(UINT nID, CWnd* pParent) {
    if (!pParent) {
        return false;
    }
    QWidget* control = ui::detail::FindControl(pParent->GetSafeHwnd(), static_cast<int>(nID));
    return control && Attach(control);
}

int CWnd::GetDlgCtrlID() const { return ui::detail::IdOf(GetSafeHwnd()); }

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

void CWnd::SetWindowText(const std::string& text) { ui::detail::SetControlText(GetSafeHwnd(), text); }

std::string CWnd::GetWindowText() const { return ui::detail::ControlText(GetSafeHwnd()); }

int CWnd::GetWindowTextLength() const { return static_cast<int>(GetWindowText().size()); }

void CWnd::SetDlgItemText(int nID, const std::string& text) {
    ui::detail::SetControlText(ui::detail::FindControl(GetSafeHwnd(), nID), text);
}

std::string CWnd::GetDlgItemText(int nID) const {
    return ui::detail::ControlText(ui::detail::FindControl(GetSafeHwnd(), nID));
}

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

void CWnd::SetDlgItemInt(int nID, int nValue, bool bSigned) {
    SetDlgItemText(nID, bSigned ? std::to_string(nValue)
                                : std::to_string(static_cast<unsigned int>(nValue)));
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

void CWnd::CheckRadioButton(int nIDFirst, int nIDLast, int nIDCheck) {
    for (int id = nIDFirst; id <= nIDLast; ++id) {
        auto* b = qobject_cast<QAbstractButton*>(ui::detail::FindControl(GetSafeHwnd(), id));
        if (b && id != nIDCheck) {
            b->setChecked(false);
        }
    }
    CheckDlgButton(nIDCheck, 1);
}

int CWnd::GetCheckedRadioButton(int nIDFirst, int nIDLast) const {
    for (int id = nIDFirst; id <= nIDLast; ++id) {
        if (IsDlgButtonChecked(id)) {
            return id;
        }
    }
    return 0;
}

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
    CWnd* previous = GetFocus();
    if (QWidget* w = GetSafeHwnd()) {
        w->setFocus(Qt::OtherFocusReason);
    }
    return previous;
}

CWnd* CWnd::GetFocus() {
    QWidget* w = QApplication::focusWidget();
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
    const QRect frame = w->isWindow() ? w->frameGeometry() : QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
    *pRect = CRect(frame.left(), frame.top(), frame.left() + frame.width(), frame.top() + frame.height());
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
    w->move(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2);
}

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

HICON CWnd::GetIcon(bool bBigIcon) const { return bBigIcon ? m_pImpl->hBigIcon : m_pImpl->hSmallIcon; }

UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse) {
    if (nIDEvent == 0 || !m_pImpl->link) {
        return 0;
    }
    QPointer<QTimer>& slot = m_pImpl->timers[nIDEvent];
    if (!slot) {
        slot = new QTimer(m_pImpl->link.data());
        QObject::connect(slot.data(), &QTimer::timeout, slot.data(), [this, nIDEvent] { OnTimer(nIDEvent); });
    }
    slot->start(static_cast<int>(nElapse));
    return nIDEvent;
}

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

bool CWnd::OnCommand(UINT nID, UINT nCode) {
    if (auto it = m_pImpl->controls.find({nID, nCode}); it != m_pImpl->controls.end()) {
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

bool CWnd::PreTranslateMessage(MSG*) { return false; }
void CWnd::OnTimer(UINT_PTR) {}
void CWnd::OnShowWindow(bool, UINT) {}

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

void CWnd::MapCommand(UINT nID, std::function<void()> handler) {
    m_pImpl->commands[nID] = std::move(handler);
}

void CWnd::MapControl(UINT nID, UINT nCode, std::function<void()> handler) {
    m_pImpl->controls[{nID, nCode}] = std::move(handler);
}

void CWnd::MapNotify(int nCode, UINT nID, std::function<void(NMHDR*, LRESULT*)> handler) {
    m_pImpl->notifies[{nCode, nID}] = std::move(handler);
}

LRESULT CWnd::SendNotify(NMHDR* pNMHDR) {
    LRESULT result = 0;
    OnNotify(pNMHDR, &result);
    return result;
}

bool CWnd::SendCommand(UINT nID, UINT nCode) { return OnCommand(nID, nCode); }
