// The modal runner with its test hooks, and the test-driving API.

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTimer>
#include <deque>

#include "internal.h"
#include "ui/dialog.h"
#include "ui/file_dialog.h"
#include "ui/menu.h"
#include "ui/property_page.h"
#include "ui/property_sheet.h"
#include "ui/testing.h"

namespace ui::detail {

using ::ui::testing::MessageBoxRecord;
using ::ui::testing::Modal;
using ::ui::testing::ModalHandler;
using ::ui::testing::ModalKind;

namespace {

// One running modal. The entry is a local variable of RunModal() or RunMenu(), and g_stack holds
// only its address, so Pop() has to run before that function returns. The QPointer turns null by
// itself if the widget is destroyed while the entry is still listed.
struct ModalEntry {
    QPointer<QWidget> widget;
    ModalKind kind;
    CWnd* pWnd = nullptr;
    CFileDialog* pFileDialog = nullptr;
    MessageBoxRecord* pBox = nullptr;
    const CMenu* pMenu = nullptr;
    ModalHandler handler;
    bool bHasHandler = false;
    bool bDispatched = false;
};

// Innermost modal last; Dispatch() looks at the last entry only.
std::vector<ModalEntry*> g_stack;
// First in, first out. Push() takes a handler when a modal opens, not when its turn comes to be
// dispatched.
std::deque<ModalHandler> g_handlers;
bool g_bStrict = false;
std::vector<std::string> g_unexpected;
// A deque because RecordMessageBox() hands out a pointer to the last element: push_back() on a
// deque leaves pointers to existing elements valid, where a vector could move them.
std::deque<MessageBoxRecord> g_boxes;

const char* KindName(ModalKind kind) {
    switch (kind) {
        case ModalKind::Dialog:
            return "dialog";
        case ModalKind::PropertySheet:
            return "property sheet";
        case ModalKind::MessageBox:
            return "message box";
        case ModalKind::FileDialog:
            return "file dialog";
        case ModalKind::Menu:
            return "menu";
    }
    return "modal";
}

std::string Describe(const ModalEntry& e) {
    std::string d = KindName(e.kind);
    if (e.widget) {
        d += " \"" + FromQ(e.widget->windowTitle()) + "\"";
    }
    if (e.pBox) {
        d += ": " + e.pBox->strText;
    }
    return d;
}

// Compares addresses without reading through the pointer, so the question may be asked of an entry
// that has already been popped.
bool IsOnStack(const ModalEntry* e) {
    return std::find(g_stack.begin(), g_stack.end(), e) != g_stack.end();
}

void ScheduleDispatch();

// Gives the top modal its turn, at most once per entry. It runs from a zero timer inside the
// modal's own event loop. A modal covered by another before its turn is passed over here and comes
// up again when Pop() schedules the next dispatch.
void Dispatch() {
    if (g_stack.empty()) {
        return;
    }
    ModalEntry* top = g_stack.back();
    if (top->bDispatched || !top->widget || !top->widget->isVisible()) {
        return;
    }
    // Set before the handler runs, because a handler can open a further modal or process events,
    // and either can enter Dispatch() again while this entry is on top.
    top->bDispatched = true;
    if (top->bHasHandler) {
        Modal modal(top->kind, top->widget, top->pWnd, top->pFileDialog, top->pBox, top->pMenu);
        // Moved into a local, so the callable being run belongs to this call and not to the entry.
        ModalHandler handler = std::move(top->handler);
        handler(modal);
        // A closed dialog is hidden at once, but its entry stays listed until exec() has returned
        // to RunModal(). Visibility is therefore what tells an answered modal from one that the
        // handler left open.
        if (g_bStrict && IsOnStack(top) && top->widget && top->widget->isVisible()) {
            g_unexpected.push_back("left open: " + Describe(*top));
            ForceClose(top->widget, top->kind);
        }
    } else if (g_bStrict) {
        g_unexpected.push_back("no handler: " + Describe(*top));
        ForceClose(top->widget, top->kind);
    }
}

// The zero timer fires only when control is back in an event loop, which for RunModal() and
// RunMenu() means inside exec(). Surplus timers do no harm, as bDispatched and the visibility test
// turn them away.
void ScheduleDispatch() {
    QTimer::singleShot(0, qApp, [] { Dispatch(); });
}

// Binds the oldest queued handler to the modal being opened, whatever its kind. With an empty
// queue the entry keeps bHasHandler false, which strict mode reports later.
void Push(ModalEntry& e) {
    if (!g_handlers.empty()) {
        e.handler = std::move(g_handlers.front());
        g_handlers.pop_front();
        e.bHasHandler = true;
    }
    g_stack.push_back(&e);
}

// The modal on top gets the keyboard again once the one above it is gone.
void ActivateTop() {
    if (!g_stack.empty() && g_stack.back()->widget && g_stack.back()->kind != ModalKind::Menu) {
        g_stack.back()->widget->activateWindow();
    }
}

void Pop(ModalEntry& e) {
    g_stack.erase(std::remove(g_stack.begin(), g_stack.end(), &e), g_stack.end());
    ActivateTop();
    // The modal underneath may have been covered before its handler ran; this gives it another
    // chance. If it has had its turn, the dispatch returns without effect.
    ScheduleDispatch();
}

}  // namespace

// Blocks until the dialog is done and returns the result of exec(). The dialog stays the caller's
// to delete. pWnd, pFileDialog and pBox are only passed on to the handler's Modal and may be null.
int RunModal(QDialog* pDialog, ModalKind kind, CWnd* pWnd, CFileDialog* pFileDialog,
             MessageBoxRecord* pBox) {
    ModalEntry e;
    e.widget = pDialog;
    e.kind = kind;
    e.pWnd = pWnd;
    e.pFileDialog = pFileDialog;
    e.pBox = pBox;
    Push(e);
    pDialog->setModal(true);
    pDialog->show();
    pDialog->activateWindow();
    // This only queues the timer. The dialog is already visible by then, as Dispatch() demands,
    // and the handler runs once exec() below is processing events.
    ScheduleDispatch();
    const int result = pDialog->exec();
    Pop(e);
    return result;
}

// Shows the menu at screenPos and returns the number stored in the chosen action's data, or 0 if
// the menu was dismissed. A command numbered 0 could not be told from a dismissal.
UINT RunMenu(QMenu* pMenu, const QPoint& screenPos, const CMenu* pMenuObject) {
    ModalEntry e;
    e.widget = pMenu;
    e.kind = ModalKind::Menu;
    e.pMenu = pMenuObject;
    Push(e);
    UINT chosen = 0;
    // The connection is on the top menu, which also reports actions triggered in its submenus.
    // Modal::Choose() emits this same signal, so a test's choice and a user's arrive alike.
    QObject::connect(pMenu, &QMenu::triggered, pMenu,
                     [&chosen](QAction* action) { chosen = action->data().toUInt(); });
    // The dispatch must come after the menu is up: exec() shows it first.
    ScheduleDispatch();
    pMenu->exec(screenPos);
    Pop(e);
    return chosen;
}

// Closes a modal without asking its owner. done() is used because reject() can be overridden: a
// property sheet turns it into an IDCANCEL command, which a page may refuse. The result is the
// dialog's escape property if set, otherwise IDCANCEL.
void ForceClose(QWidget* pModal, ModalKind kind) {
    if (!pModal) {
        return;
    }
    if (kind == ModalKind::Menu) {
        pModal->hide();
        return;
    }
    if (auto* dialog = qobject_cast<QDialog*>(pModal)) {
        const QVariant escape = dialog->property("mtui_escape_result");
        dialog->done(escape.isValid() ? escape.toInt() : IDCANCEL);
    }
}

// The record starts with 0 in its last member. The returned pointer holds until
// ClearMessageBoxes() empties the deque.
MessageBoxRecord* RecordMessageBox(const std::string& title, const std::string& text, UINT nType) {
    g_boxes.push_back(MessageBoxRecord{title, text, nType, 0});
    return &g_boxes.back();
}

}  // namespace ui::detail

namespace ui::testing {

using ui::detail::FromQ;
using ui::detail::ToQ;

std::string Modal::Title() const {
    return m_pWidget ? FromQ(m_pWidget->windowTitle()) : std::string();
}

CDialog* Modal::Dialog() const {
    return dynamic_cast<CDialog*>(m_pWnd);
}

CPropertySheet* Modal::Sheet() const {
    return dynamic_cast<CPropertySheet*>(m_pWnd);
}

CPropertyPage* Modal::ActivePage() const {
    CPropertySheet* sheet = Sheet();
    return sheet ? sheet->GetActivePage() : nullptr;
}

// Looks in the active page first, so an id used on several pages means the one in front. Ids that
// are not on that page, such as the sheet's own buttons, are found by the second search from the
// window.
QWidget* Modal::Control(int nId) const {
    if (!m_pWidget) {
        return nullptr;
    }
    if (CPropertyPage* page = ActivePage()) {
        if (QWidget* w = ui::detail::FindControl(page->GetSafeHwnd(), nId)) {
            return w;
        }
    }
    return ui::detail::FindControl(m_pWidget, nId);
}

// Handles line edits, plain text edits and editable combo boxes. An id that is not found ends in
// false as well, since qobject_cast gives null for null.
bool Modal::SetText(int nId, const std::string& text) {
    QWidget* w = Control(nId);
    if (auto* line = qobject_cast<QLineEdit*>(w)) {
        line->setText(ToQ(text));
        return true;
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
        plain->setPlainText(ToQ(text));
        return true;
    }
    if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->isEditable()) {
        combo->setEditText(ToQ(text));
        return true;
    }
    return false;
}

std::string Modal::Text(int nId) const {
    return ui::detail::ControlText(Control(nId));
}

bool Modal::IsEnabled(int nId) const {
    QWidget* w = Control(nId);
    return w && w->isEnabled();
}

bool Modal::Click(int nId) {
    auto* button = qobject_cast<QAbstractButton*>(Control(nId));
    // isHidden() speaks of the button's own state, so a button that is out of view only because a
    // parent is hidden still passes.
    if (!button || !button->isEnabled() || button->isHidden()) {
        return false;
    }
    button->click();
    return true;
}

// Matches the whole text with case and takes the first hit. SelectIndex() then does the selecting,
// so a disabled control gives false even when the text is there.
bool Modal::Select(int nId, const std::string& text) {
    QWidget* w = Control(nId);
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        const int index = combo->findText(ToQ(text), Qt::MatchExactly | Qt::MatchCaseSensitive);
        return index >= 0 && SelectIndex(nId, index);
    }
    if (auto* list = qobject_cast<QListWidget*>(w)) {
        for (int i = 0; i < list->count(); ++i) {
            if (FromQ(list->item(i)->text()) == text) {
                return SelectIndex(nId, i);
            }
        }
    }
    return false;
}

bool Modal::SelectIndex(int nId, int nIndex) {
    QWidget* w = Control(nId);
    if (!w || !w->isEnabled()) {
        return false;
    }
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        if (nIndex < 0 || nIndex >= combo->count()) {
            return false;
        }
        combo->setCurrentIndex(nIndex);
        // Qt emits activated() only for a user's choice, not for setCurrentIndex(). Emitting it
        // here lets code that listens for the user react, even when the index was already current.
        emit combo->activated(nIndex);
        return true;
    }
    if (auto* list = qobject_cast<QListWidget*>(w)) {
        if (nIndex < 0 || nIndex >= list->count()) {
            return false;
        }
        list->setCurrentRow(nIndex);
        return true;
    }
    return false;
}

// Id 0 means whatever has the focus: first the modal's focus widget, then the application's, then
// the modal itself. A nonzero id that is not found returns false instead of sending the key
// elsewhere.
bool Modal::PressKey(int nId, int nQtKey, int nQtModifiers) {
    QWidget* target = nId ? Control(nId) : (m_pWidget ? m_pWidget->focusWidget() : nullptr);
    if (!target && !nId) {
        target = QApplication::focusWidget() ? QApplication::focusWidget() : m_pWidget;
    }
    if (!target) {
        return false;
    }
    const auto modifiers = Qt::KeyboardModifiers(nQtModifiers);
    QKeyEvent press(QEvent::KeyPress, nQtKey, modifiers);
    QKeyEvent release(QEvent::KeyRelease, nQtKey, modifiers);
    // sendEvent() is synchronous, so the press can destroy the target; the release is sent only if
    // it still exists.
    QPointer<QWidget> guard(target);
    QApplication::sendEvent(target, &press);
    if (guard) {
        QApplication::sendEvent(target, &release);
    }
    return true;
}

// Takes the same route as a click on a tab, so the current page can refuse through OnKillActive()
// and the result is false.
bool Modal::SelectTab(int nPage) {
    CPropertySheet* sheet = Sheet();
    return sheet && sheet->SetActivePage(nPage);
}

// In a message box the button's id is the result code itself, so nResult serves directly as the
// control id.
bool Modal::Answer(int nResult) {
    if (m_kind != ModalKind::MessageBox) {
        return false;
    }
    auto* button = qobject_cast<QAbstractButton*>(ui::detail::FindControl(m_pWidget, nResult));
    if (!button) {
        return false;
    }
    button->click();
    return true;
}

bool Modal::AcceptFile(const std::string& path) {
    auto* dialog = qobject_cast<QFileDialog*>(m_pWidget);
    if (!dialog) {
        return false;
    }
    dialog->selectFile(ToQ(path));
    // accept() is protected in QFileDialog but public in QDialog. The cast only opens the access;
    // the call is virtual and still runs QFileDialog's own version.
    static_cast<QDialog*>(dialog)->accept();
    return true;
}

// Read from the CMenu object, not from the Qt menu, and one level deep: a submenu appears as one
// entry with its last member true. Grayed and disabled both count as disabled.
std::vector<MenuEntry> Modal::MenuEntries() const {
    std::vector<MenuEntry> entries;
    const auto* menu = static_cast<const CMenu*>(m_pMenu);
    if (!menu) {
        return entries;
    }
    for (const CMenu::Item& item : menu->Items()) {
        entries.push_back(MenuEntry{item.nID, item.strText,
                                    (item.nState & (MF_GRAYED | MF_DISABLED)) != 0, item.bSeparator,
                                    item.pPopup != nullptr});
    }
    return entries;
}

// Searches breadth first, so a command in the top menu is found before one with the same id in a
// submenu. A disabled match returns false and leaves the menu open.
bool Modal::Choose(UINT nID) {
    auto* menu = qobject_cast<QMenu*>(m_pWidget);
    if (!menu) {
        return false;
    }
    QList<QMenu*> menus = {menu};
    while (!menus.isEmpty()) {
        QMenu* m = menus.takeFirst();
        for (QAction* action : m->actions()) {
            if (action->menu()) {
                menus.append(action->menu());
            } else if (!action->isSeparator() && action->data().toUInt() == nID) {
                if (!action->isEnabled()) {
                    return false;
                }
                // Emitted on the top menu even for a submenu's action, because that is where
                // RunMenu() listens. hide() then ends its exec().
                emit menu->triggered(action);
                menu->hide();
                return true;
            }
        }
    }
    return false;
}

// Uses reject(), as Escape does, so unlike ForceClose() the dialog may refuse and stay open.
void Modal::Close() {
    if (!m_pWidget) {
        return;
    }
    if (m_kind == ModalKind::Menu) {
        m_pWidget->hide();
    } else if (auto* dialog = qobject_cast<QDialog*>(m_pWidget)) {
        dialog->reject();
    }
}

bool Modal::IsOpen() const {
    return m_pWidget && m_pWidget->isVisible();
}

bool Modal::SaveScreenshot(const std::string& path) const {
    return ::ui::testing::SaveScreenshot(m_pWidget, path);
}

// Must be called before the modal opens. Handlers are used in the order queued, without regard to
// kind: after AnswerMessageBox(IDOK) a menu that opens first receives that answer, Answer()
// returns false, and the menu stays open unless strict mode closes it.
void ExpectModal(ModalHandler handler) {
    ui::detail::g_handlers.push_back(std::move(handler));
}

void AnswerMessageBox(int nResult) {
    ExpectModal([nResult](Modal& m) { m.Answer(nResult); });
}

void AcceptFileDialog(const std::string& path) {
    ExpectModal([path](Modal& m) { m.AcceptFile(path); });
}

void CancelFileDialog() {
    ExpectModal([](Modal& m) { m.Close(); });
}

void ChooseMenuCommand(UINT nID) {
    ExpectModal([nID](Modal& m) { m.Choose(nID); });
}

void DismissMenu() {
    ExpectModal([](Modal& m) { m.Close(); });
}

int PendingHandlers() {
    return static_cast<int>(ui::detail::g_handlers.size());
}

// Drops only handlers still waiting; one already bound to an open modal will run.
void ClearHandlers() {
    ui::detail::g_handlers.clear();
}

void SetStrict(bool bStrict) {
    ui::detail::g_bStrict = bStrict;
}

bool IsStrict() {
    return ui::detail::g_bStrict;
}

const std::vector<std::string>& Unexpected() {
    return ui::detail::g_unexpected;
}

// The swap returns the reports and leaves the global list empty, so the next call returns only
// newer ones.
std::vector<std::string> TakeUnexpected() {
    std::vector<std::string> taken;
    taken.swap(ui::detail::g_unexpected);
    return taken;
}

std::vector<MessageBoxRecord> MessageBoxes() {
    return std::vector<MessageBoxRecord>(ui::detail::g_boxes.begin(), ui::detail::g_boxes.end());
}

// Ends the life of the records that RecordMessageBox() pointed to, so it belongs between message
// boxes, not while one is open.
void ClearMessageBoxes() {
    ui::detail::g_boxes.clear();
}

QWidget* FindControl(QWidget* pRoot, int nId) {
    return ui::detail::FindControl(pRoot, nId);
}

bool ClickControl(QWidget* pRoot, int nId) {
    auto* button = qobject_cast<QAbstractButton*>(ui::detail::FindControl(pRoot, nId));
    if (!button || !button->isEnabled() || button->isHidden()) {
        return false;
    }
    button->click();
    return true;
}

void ProcessEvents() {
    // Events handled in one round can post more, such as a zero timer for a dispatch; the further
    // rounds give those a chance to run.
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
    }
}

bool SaveScreenshot(QWidget* pWidget, const std::string& path) {
    if (!pWidget) {
        return false;
    }
    // grab() renders the widget itself rather than copying the screen. The format is PNG whatever
    // the extension of the path.
    return pWidget->grab().save(ToQ(path), "PNG");
}

bool SaveScreenshot(const CWnd& window, const std::string& path) {
    return SaveScreenshot(window.GetSafeHwnd(), path);
}

}  // namespace ui::testing
