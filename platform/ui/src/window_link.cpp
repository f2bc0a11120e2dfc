// The links between widgets and CWnd objects: the event filter that
// carries input to the handlers, control lookup, notification delivery,
// key codes and control texts.

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>

#include "internal.h"
#include "ui/button.h"
#include "ui/combo_box.h"
#include "ui/edit.h"
#include "ui/list_box.h"
#include "ui/list_ctrl.h"
#include "ui/static.h"
#include "ui/tree_ctrl.h"
#include "window_link.h"

namespace ui::detail {

namespace {
// Set only while an OnPaint call from the event filter is running, and null otherwise.
QWidget* g_pPaintWidget = nullptr;
}

QWidget* CurrentPaintWidget() {
    return g_pPaintWidget;
}

// A scroll area draws its content and receives mouse input on its viewport, so that is its client
// area. Any other widget, and null too, is returned as it is.
QWidget* ClientWidget(QWidget* pWidget) {
    if (auto* area = qobject_cast<QAbstractScrollArea*>(pWidget)) {
        return area->viewport();
    }
    return pWidget;
}

// The widget becomes the link's QObject parent, so Qt deletes the link along with it. The property
// holds the CWnd address as an integer, which is how WndOf gets from a widget back to its object.
WindowLink::WindowLink(QWidget* pWidget, CWnd* pWnd)
    : QObject(pWidget), m_pWidget(pWidget), m_pWnd(pWnd) {
    pWidget->setProperty(kWndProperty, QVariant::fromValue(reinterpret_cast<quintptr>(pWnd)));
    pWidget->installEventFilter(this);
    // Keys are taken from the widget itself, but mouse and paint events from the viewport, so a
    // scroll area needs the filter on both.
    if (QWidget* client = ClientWidget(pWidget); client != pWidget) {
        client->installEventFilter(this);
    }
}

WindowLink::~WindowLink() = default;

// Undoes the constructor's work but does not delete the link. Afterwards WndOf finds nothing for
// this widget and the event filter lets everything through.
void WindowLink::Release() {
    if (m_pWidget) {
        m_pWidget->removeEventFilter(this);
        if (QWidget* client = ClientWidget(m_pWidget); client != m_pWidget) {
            client->removeEventFilter(this);
        }
        // Storing an invalid QVariant removes a dynamic property, so WndOf's isValid check fails
        // from here on.
        m_pWidget->setProperty(kWndProperty, QVariant());
    }
    m_pWnd = nullptr;
}

bool WindowLink::eventFilter(QObject* pWatched, QEvent* pEvent) {
    if (!m_pWnd || !m_pWidget) {
        return false;
    }
    QWidget* client = ClientWidget(m_pWidget);
    // A handler may destroy the window, and this link with it. The guarded pointer turns null in
    // that case, and testing it first in the return statements keeps m_bDefault from being read
    // out of a deleted object.
    QPointer<WindowLink> self(this);
    switch (pEvent->type()) {
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(pEvent);
            if (pWatched != client || me->button() != Qt::RightButton) {
                return false;
            }
            // Cleared before each handler call. If it is still false afterwards, the handler has
            // dealt with the event and Qt does not see it; if it has become true, Qt's own
            // handling follows.
            m_bDefault = false;
            const QPoint p = me->position().toPoint();
            m_pWnd->OnRButtonDown(MouseFlagsOf(me->buttons(), me->modifiers()),
                                  CPoint(p.x(), p.y()));
            return self && !m_bDefault;
        }
        case QEvent::KeyPress: {
            // The viewport carries this filter as well, so only events seen on the widget itself
            // count; otherwise one key press could be reported twice.
            if (pWatched != m_pWidget) {
                return false;
            }
            auto* ke = static_cast<QKeyEvent*>(pEvent);
            m_bDefault = false;
            // The repeat count passed is 1 for each key event, and the flags carry only Shift and
            // Ctrl, as no mouse buttons are given.
            m_pWnd->OnKeyDown(VirtualKeyOf(ke->key()), 1,
                              MouseFlagsOf(Qt::NoButton, ke->modifiers()));
            return self && !m_bDefault;
        }
        case QEvent::Paint: {
            if (pWatched != client) {
                return false;
            }
            m_bDefault = false;
            // Saved and put back rather than cleared, so that a paint nested inside OnPaint leaves
            // the outer widget current when it returns.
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
                        // Checked again because the call is queued: the link may have been
                        // released or the window hidden in the meantime. With the link as context
                        // object, Qt drops the call if the link is destroyed first.
                        if (m_pWnd && m_pWidget && m_pWidget->isVisible()) {
                            m_pWnd->OnShowWindow(true, 0);
                        }
                    },
                    Qt::QueuedConnection);
            }
            return false;
        case QEvent::Hide:
            if (pWatched == m_pWidget && m_pWidget->isWindow()) {
                // Unlike showing, hiding is reported at once, while the event is still being
                // delivered.
                m_pWnd->OnShowWindow(false, 0);
            }
            return false;
        default:
            return false;
    }
}

// Gives null for a null widget, one that was never linked, and one whose link has been released.
CWnd* WndOf(const QWidget* pWidget) {
    if (!pWidget) {
        return nullptr;
    }
    const QVariant v = pWidget->property(kWndProperty);
    return v.isValid() ? reinterpret_cast<CWnd*>(v.value<quintptr>()) : nullptr;
}

// Zero means "no id" here, which is why FindControl refuses to search for it.
int IdOf(const QWidget* pWidget) {
    if (!pWidget) {
        return 0;
    }
    const QVariant v = pWidget->property(kIdProperty);
    return v.isValid() ? v.toInt() : 0;
}

// Searches the descendants level by level, so a direct child wins over a deeper control with the
// same id. The root itself is not tested.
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
            // An embedded dialog or a separate window can itself be the match, but its contents
            // are not searched. An id used inside a nested dialog is therefore not found from the
            // outer one.
            if (!child->property(kDialogProperty).toBool() && !child->isWindow()) {
                queue.append(child);
            }
        }
    }
    return nullptr;
}

QWidget* DialogRootOf(const QWidget* pControl) {
    // Starts at the parent, so a dialog passed in yields the dialog around it, not itself.
    for (QWidget* w = pControl ? pControl->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (w->property(kDialogProperty).toBool()) {
            return w;
        }
    }
    return nullptr;
}

CWnd* DialogWndOf(const QWidget* pControl) {
    return WndOf(DialogRootOf(pControl));
}

// Chooses the wrapper class from the control kind stored on the widget, so that callers can cast
// the result to the class they expect. The widget must not be null. Widgets without a stored kind
// get a plain CWnd.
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
    // Reached when the stored number matches none of the cases above.
    return std::make_unique<CWnd>();
}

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

// Fills in the three header fields, so callers need not set them, and returns the dialog's answer.
// The result is 0 if no dialog object is found.
LRESULT Notify(QWidget* pControl, NMHDR* pHeader, int nCode) {
    pHeader->pWndFrom = ControlWnd(pControl);
    pHeader->idFrom = static_cast<UINT_PTR>(IdOf(pControl));
    pHeader->code = nCode;
    CWnd* dialog = DialogWndOf(pControl);
    return dialog ? dialog->SendNotify(pHeader) : 0;
}

// Carries only an id and a code, and is dropped silently when the control has no dialog object.
void Command(QWidget* pControl, UINT nCode) {
    if (CWnd* dialog = DialogWndOf(pControl)) {
        dialog->SendCommand(static_cast<UINT>(IdOf(pControl)), nCode);
    }
}

WORD VirtualKeyOf(int nQtKey) {
    // Virtual key codes for letters and digits equal their ASCII characters, so an offset is
    // enough: Key_C is 2 past Key_A and gives 'C'. Shift does not change the result. In the same
    // way Key_F5 becomes VK_F1 + 4.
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
        case Qt::Key_Backspace:
            return VK_BACK;
        case Qt::Key_Tab:
            return VK_TAB;
        // The main Return key and the keypad Enter key are separate in Qt but share one virtual
        // key.
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return VK_RETURN;
        case Qt::Key_Shift:
            return VK_SHIFT;
        case Qt::Key_Control:
            return VK_CONTROL;
        case Qt::Key_Alt:
            return VK_MENU;
        case Qt::Key_Escape:
            return VK_ESCAPE;
        case Qt::Key_Space:
            return VK_SPACE;
        case Qt::Key_PageUp:
            return VK_PRIOR;
        case Qt::Key_PageDown:
            return VK_NEXT;
        case Qt::Key_End:
            return VK_END;
        case Qt::Key_Home:
            return VK_HOME;
        case Qt::Key_Left:
            return VK_LEFT;
        case Qt::Key_Up:
            return VK_UP;
        case Qt::Key_Right:
            return VK_RIGHT;
        case Qt::Key_Down:
            return VK_DOWN;
        case Qt::Key_Insert:
            return VK_INSERT;
        case Qt::Key_Delete:
            return VK_DELETE;
        case Qt::Key_Menu:
            return VK_APPS;
        default:
            // A Qt key code does not fit in 16 bits; cut down it would
            // alias a real key (Menu would arrive as 'U').
            return VK_NONE;
    }
}

// Each button or modifier sets its own flag, so they add up: a right click with Ctrl held gives
// MK_RBUTTON | MK_CONTROL. Alt and other modifiers are left out.
UINT MouseFlagsOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    UINT flags = 0;
    if (buttons & Qt::LeftButton) {
        flags |= MK_LBUTTON;
    }
    if (buttons & Qt::RightButton) {
        flags |= MK_RBUTTON;
    }
    if (buttons & Qt::MiddleButton) {
        flags |= MK_MBUTTON;
    }
    if (modifiers & Qt::ShiftModifier) {
        flags |= MK_SHIFT;
    }
    if (modifiers & Qt::ControlModifier) {
        flags |= MK_CONTROL;
    }
    return flags;
}

void SetLabelText(QWidget* pLabel, const std::string& raw) {
    auto* label = qobject_cast<QLabel*>(pLabel);
    if (!label) {
        return;
    }
    // Kept because the displayed text may lose its markers below; ControlText reads this copy
    // back.
    label->setProperty(kRawTextProperty, ToQ(raw));
    const bool noPrefix = label->property(kStyleProperty).toUInt() & res::NoPrefix;
    // With a buddy, QLabel interprets the markers itself, so it needs the raw text. With NoPrefix,
    // ampersands are ordinary characters and also stay as they are.
    if (label->buddy() && !noPrefix) {
        label->setText(ToQ(raw));
    } else if (noPrefix) {
        label->setText(ToQ(raw));
    } else {
        // Without a buddy Qt would show the markers; show what the text means.
        std::string shown;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            // A single '&' is dropped and a doubled one becomes one: "A && &B" is shown as "A &
            // B". The length check keeps a trailing '&' from looking past the end.
            if (raw[i] == '&') {
                if (i + 1 < raw.size() && raw[i + 1] == '&') {
                    shown += '&';
                    // Skips the second '&' of the pair, which would otherwise be taken as the
                    // start of another marker.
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
    // Tested before the widget classes, so a window or dialog gets its caption changed whatever
    // class it is.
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
        // A drop-down list without an edit field ignores the text; its selection does not change.
        if (combo->isEditable()) {
            combo->setEditText(ToQ(text));
        }
    } else {
        // For other widgets the window title merely stores the text, and ControlText reads it from
        // there.
        pWidget->setWindowTitle(ToQ(text));
    }
}

// Makes its tests in the same order as SetControlText, so each kind of widget is read from where
// it was written. Keep the two in step when adding a widget class.
std::string ControlText(const QWidget* pWidget) {
    if (!pWidget) {
        return {};
    }
    if (pWidget->isWindow() || pWidget->property(kDialogProperty).toBool()) {
        return FromQ(pWidget->windowTitle());
    }
    if (auto* label = qobject_cast<const QLabel*>(pWidget)) {
        // Prefers the stored raw text: a label set to "&Name" may show "Name" but still reads back
        // as "&Name". The visible text is used only when no raw text was stored.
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
