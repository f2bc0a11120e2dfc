/*
 * Runs dialogs described by templates on Qt windows behind the CDialog interface. DoModal looks
 * the template up, builds and attaches the window, calls OnInitDialog and enters the modal loop; a
 * button press comes back through OnCommand to OnOK or OnCancel and from there to EndDialog. The
 * flags m_bRunning, m_bInLoop and m_bEndRequested tell EndDialog whether there is a loop to leave
 * or only a request to remember. CreateFromTemplate builds the same content as a plain child
 * widget and runs no loop.
 */
#include "ui/dialog.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>

#include "internal.h"
#include "resources/resources.h"
#include "ui/application.h"
#include "ui/data_exchange.h"
#include "ui/edit.h"

namespace ui::detail {

namespace {

// The window of a modal dialog. Escape and the close box send IDCANCEL to
// the dialog's OnCommand, as the platform does.
class DialogWindow : public QDialog {
public:
    DialogWindow(QWidget* pParent, CDialog* pOwner) : QDialog(pParent), m_pOwner(pOwner) {}

    // QDialog::reject is deliberately not called: the window stays open until OnCommand leads to
    // EndDialog, so an OnCancel override that does not end the dialog keeps it on screen.
    void reject() override {
        if (m_pOwner) {
            m_pOwner->SendCommand(IDCANCEL, BN_CLICKED);
        }
    }

private:
    CDialog* m_pOwner;
};

// Installed on the application, so it sees the events of all widgets and has to narrow them down
// to presses inside one window. Returning true keeps Qt from delivering the event.
class InputFilter : public QObject {
public:
    InputFilter(QWidget* pWindow, CWnd* pWnd) : m_pWindow(pWindow), m_pWnd(pWnd) {
        qApp->installEventFilter(this);
    }
    ~InputFilter() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override {
        UINT message = 0;
        // Leaving early for other event types is what makes the static casts to key, mouse and
        // input events below valid.
        switch (pEvent->type()) {
            case QEvent::KeyPress:
                message = (static_cast<QKeyEvent*>(pEvent)->modifiers() & Qt::AltModifier)
                              ? WM_SYSKEYDOWN
                              : WM_KEYDOWN;
                break;
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick: {
                const Qt::MouseButton b = static_cast<QMouseEvent*>(pEvent)->button();
                message = b == Qt::RightButton
                              ? WM_RBUTTONDOWN
                              : (b == Qt::MiddleButton ? WM_MBUTTONDOWN : WM_LBUTTONDOWN);
                break;
            }
            case QEvent::NonClientAreaMouseButtonPress: {
                const Qt::MouseButton b = static_cast<QMouseEvent*>(pEvent)->button();
                message = b == Qt::RightButton
                              ? WM_NCRBUTTONDOWN
                              : (b == Qt::MiddleButton ? WM_NCMBUTTONDOWN : WM_NCLBUTTONDOWN);
                break;
            }
            default:
                return false;
        }
        auto* widget = qobject_cast<QWidget*>(pWatched);
        // Comparing window() leaves out popups and nested dialogs, which are windows of their own.
        // The guarded m_pWindow turns null once the window is destroyed.
        if (!widget || !m_pWindow || widget->window() != m_pWindow || !m_pWnd) {
            return false;
        }
        auto* input = static_cast<QInputEvent*>(pEvent);
        // A mouse event travels up the parents it is not accepted by; the
        // dialog sees it once.
        if (input == m_pLastEvent && input->timestamp() == m_ulLastTimestamp) {
            return m_bLastResult;
        }
        MSG msg;
        // The message names the control that was hit; a widget without a CWnd of its own is
        // reported as the dialog's.
        msg.pWnd = WndOf(widget) ? WndOf(widget) : m_pWnd;
        msg.message = message;
        if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) {
            msg.wParam = VirtualKeyOf(static_cast<QKeyEvent*>(pEvent)->key());
        } else {
            auto* me = static_cast<QMouseEvent*>(pEvent);
            const QPoint global = me->globalPosition().toPoint();
            msg.pt = CPoint(global.x(), global.y());
            msg.wParam = MouseFlagsOf(me->buttons(), me->modifiers());
        }
        m_pLastEvent = input;
        m_ulLastTimestamp = input->timestamp();
        m_bLastResult = m_pWnd->PreTranslateMessage(&msg);
        return m_bLastResult;
    }

private:
    QPointer<QWidget> m_pWindow;
    CWnd* m_pWnd;
    // Only compared, never dereferenced, since the event is gone after delivery. A later event can
    // reuse the address, which is why the timestamp has to match as well.
    const QInputEvent* m_pLastEvent = nullptr;
    quint64 m_ulLastTimestamp = 0;
    bool m_bLastResult = false;
};

// The focus chain is a ring, so coming back to pRoot ends the search. It tests isHidden() rather
// than isVisible(), because DoModal calls it before the window is shown, when no child is visible
// yet.
QWidget* FirstFocusable(QWidget* pRoot) {
    QWidget* w = pRoot->nextInFocusChain();
    while (w && w != pRoot) {
        if (w->isEnabled() && !w->isHidden() && (w->focusPolicy() & Qt::TabFocus) &&
            pRoot->isAncestorOf(w)) {
            return w;
        }
        w = w->nextInFocusChain();
    }
    return nullptr;
}

}  // namespace

std::unique_ptr<QObject> InstallInputFilter(QWidget* pWindow, CWnd* pWnd) {
    return std::make_unique<InputFilter>(pWindow, pWnd);
}

// A given parent wins even while hidden; the main window counts only when visible. Excluding pSelf
// keeps a dialog that is itself the main window from becoming its own owner.
QWidget* OwnerWidgetFor(CWnd* pParent, const CWnd* pSelf) {
    if (pParent && pParent->GetSafeHwnd()) {
        return pParent->GetSafeHwnd()->window();
    }
    CWnd* main = AfxGetMainWnd();
    if (main && main != pSelf && main->GetSafeHwnd() && main->GetSafeHwnd()->isVisible()) {
        return main->GetSafeHwnd()->window();
    }
    return nullptr;
}

}  // namespace ui::detail

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_pParentWnd(pParentWnd), m_nIDTemplate(nIDTemplate) {}

CDialog::CDialog(const res::DialogTemplate* pTemplate, CWnd* pParentWnd)
    : m_pParentWnd(pParentWnd),
      m_nIDTemplate(pTemplate ? static_cast<UINT>(pTemplate->nId) : 0),
      m_pTemplate(pTemplate) {}

CDialog::~CDialog() = default;

const res::DialogTemplate* CDialog::GetTemplate() const {
    return m_pTemplate ? m_pTemplate : m_pFoundTemplate;
}

bool CDialog::IsRunning() const {
    return m_bRunning;
}

// Fails when the template is unknown or a widget is already attached. m_bRunning stays false here,
// so EndDialog has no effect on a dialog created this way.
bool CDialog::CreateFromTemplate(QWidget* pParentWidget) {
    const res::DialogTemplate* t = m_pTemplate ? m_pTemplate : AfxFindDialog(m_nIDTemplate);
    if (!t || GetSafeHwnd()) {
        return false;
    }
    m_pFoundTemplate = t;
    auto* host = new QWidget(pParentWidget);
    const QSize size = ui::detail::BuildDialog(host, *t);
    host->resize(size);
    Attach(host);
    return true;
}

// Returns -1 for a nested call on a running dialog or for a missing template, otherwise the value
// given to EndDialog or IDCANCEL.
int CDialog::DoModal() {
    if (m_bRunning) {
        return -1;
    }
    const res::DialogTemplate* t = m_pTemplate ? m_pTemplate : AfxFindDialog(m_nIDTemplate);
    if (!t) {
        return -1;
    }
    m_pFoundTemplate = t;
    auto window = std::make_unique<ui::detail::DialogWindow>(
        ui::detail::OwnerWidgetFor(m_pParentWnd, this), this);
    // CustomizeWindowHint switches off Qt's default decorations, so only the hints added below
    // appear. A template with Caption but no SystemMenu gets a title bar without a close button.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
    if (t->ulStyle & res::Caption) {
        flags |= Qt::WindowTitleHint;
        if (t->ulStyle & res::SystemMenu) {
            flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        }
    } else {
        flags |= Qt::FramelessWindowHint;
    }
    window->setWindowFlags(flags);
    const QSize size = ui::detail::BuildDialog(window.get(), *t);
    window->setFixedSize(size);
    // Attaching has to come before OnInitDialog, because UpdateData and the control functions
    // refuse to work without a window.
    Attach(window.get());

    m_bRunning = true;
    m_bEndRequested = false;
    m_nResult = IDCANCEL;
    // A false result means the handler has placed the focus itself.
    if (OnInitDialog()) {
        if (QWidget* first = ui::detail::FirstFocusable(window.get())) {
            first->setFocus(Qt::TabFocusReason);
        }
    }
    int result = m_nResult;
    // If OnInitDialog called EndDialog(7), m_nResult is 7 and m_bEndRequested is true: the loop is
    // skipped and 7 is returned.
    if (!m_bEndRequested) {
        std::unique_ptr<QObject> filter = ui::detail::InstallInputFilter(window.get(), this);
        m_bInLoop = true;
        result = ui::detail::RunModal(window.get(), ui::testing::ModalKind::Dialog, this, nullptr,
                                      nullptr);
        m_bInLoop = false;
    }
    OnDestroy();
    ui::detail::DropStandIns(this);
    Detach();
    window.reset();
    m_bRunning = false;
    // Written again from the local copy, so an EndDialog call made inside OnDestroy cannot change
    // the outcome.
    m_nResult = result;
    return result;
}

void CDialog::EndDialog(int nResult) {
    if (!m_bRunning) {
        return;
    }
    m_nResult = nResult;
    // Without a loop there is nothing to close yet; DoModal checks the request after OnInitDialog.
    if (!m_bInLoop) {
        m_bEndRequested = true;
        return;
    }
    if (auto* window = qobject_cast<QDialog*>(GetSafeHwnd())) {
        window->done(nResult);
    }
}

// With true the controls are read and validated, as OnOK does; with false they are filled, as
// OnInitDialog does.
bool CDialog::UpdateData(bool bSaveAndValidate) {
    if (!GetSafeHwnd()) {
        return false;
    }
    CDataExchange dx(this, bSaveAndValidate);
    DoDataExchange(&dx);
    return !dx.Failed();
}

void CDialog::DoDataExchange(CDataExchange*) {}

bool CDialog::OnInitDialog() {
    UpdateData(false);
    return true;
}

void CDialog::OnOK() {
    // Failed validation leaves the dialog open for a correction.
    if (!UpdateData(true)) {
        return;
    }
    EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

bool CDialog::OnCommand(UINT nID, UINT nCode) {
    // The base class goes first; a command it reports as handled does not reach OnOK or OnCancel.
    if (CWnd::OnCommand(nID, nCode)) {
        return true;
    }
    if (nCode == BN_CLICKED && nID == static_cast<UINT>(IDOK)) {
        OnOK();
        return true;
    }
    if (nCode == BN_CLICKED && nID == static_cast<UINT>(IDCANCEL)) {
        OnCancel();
        return true;
    }
    return false;
}

void CDialog::GotoDlgCtrl(CWnd* pWndCtrl) {
    if (!pWndCtrl || !pWndCtrl->GetSafeHwnd()) {
        return;
    }
    pWndCtrl->SetFocus();
    if (auto* edit = dynamic_cast<CEdit*>(pWndCtrl)) {
        // The range 0 to -1 selects the whole text, so typing replaces it.
        edit->SetSel(0, -1);
    }
}

// Does nothing unless the focus is inside this dialog. If no other widget qualifies, the search
// comes round to the focused widget and stops there.
void CDialog::NextDlgCtrl() {
    if (QWidget* w = QApplication::focusWidget();
        w && GetSafeHwnd() && GetSafeHwnd()->isAncestorOf(w)) {
        QWidget* next = w->nextInFocusChain();
        while (next && next != w &&
               !(next->isEnabled() && next->isVisible() && (next->focusPolicy() & Qt::TabFocus))) {
            next = next->nextInFocusChain();
        }
        if (next) {
            next->setFocus(Qt::TabFocusReason);
        }
    }
}

void CDialog::PrevDlgCtrl() {
    if (QWidget* w = QApplication::focusWidget();
        w && GetSafeHwnd() && GetSafeHwnd()->isAncestorOf(w)) {
        QWidget* prev = w->previousInFocusChain();
        while (prev && prev != w &&
               !(prev->isEnabled() && prev->isVisible() && (prev->focusPolicy() & Qt::TabFocus))) {
            prev = prev->previousInFocusChain();
        }
        if (prev) {
            prev->setFocus(Qt::BacktabFocusReason);
        }
    }
}

// Setting the state on all buttons also takes it from the previous default; an identifier that
// matches none leaves no default.
void CDialog::SetDefID(UINT nID) {
    QWidget* root = GetSafeHwnd();
    if (!root) {
        return;
    }
    for (QPushButton* b : root->findChildren<QPushButton*>()) {
        b->setDefault(ui::detail::IdOf(b) == static_cast<int>(nID));
    }
}

// The result 0 stands for no window as well as for no default button.
UINT CDialog::GetDefID() const {
    QWidget* root = GetSafeHwnd();
    if (!root) {
        return 0;
    }
    for (QPushButton* b : root->findChildren<QPushButton*>()) {
        if (b->isDefault()) {
            return static_cast<UINT>(ui::detail::IdOf(b));
        }
    }
    return 0;
}
