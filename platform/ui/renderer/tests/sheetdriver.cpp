/*
 * Lets tests inspect and operate a modal window by turning each Window call into a call on the GUI
 * layer's Modal or on the Qt widget behind it. A test queues a handler with Expect before opening
 * the window; when the hook runs, the handler gets a Window wrapped around that Modal. Control
 * lookups go by identifier and are narrowed with qobject_cast, so a missing control or one of the
 * wrong class yields false or an empty list. The free functions collect what the hooks recorded.
 */
#include "sheetdriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>

#include "ui/testing.h"

namespace renderertest {
namespace {

// The cast from void* is unchecked, so the pointer must have been made from a Modal*, as Expect
// does, and the Modal must still be alive.
ui::testing::Modal& ModalOf(void* pModal) {
    return *static_cast<ui::testing::Modal*>(pModal);
}

std::string FromQ(const QString& text) {
    return text.toStdString();
}

}  // namespace

std::string Window::Title() const {
    return ModalOf(m_pModal).Title();
}
bool Window::IsOpen() const {
    return ModalOf(m_pModal).IsOpen();
}
bool Window::Exists(int nId) const {
    return ModalOf(m_pModal).Control(nId) != nullptr;
}
std::string Window::Text(int nId) const {
    return ModalOf(m_pModal).Text(nId);
}
bool Window::SetText(int nId, const std::string& text) {
    return ModalOf(m_pModal).SetText(nId, text);
}
bool Window::Type(int nId, const std::string& text) {
    QWidget* control = ModalOf(m_pModal).Control(nId);
    auto* edit = qobject_cast<QLineEdit*>(control);
    if (auto* combo = qobject_cast<QComboBox*>(control)) {
        // A combo box is not itself a QLineEdit, so its inner edit is used; lineEdit() is null
        // when the combo is not editable, and Type then returns false.
        edit = combo->lineEdit();
    }
    if (!edit) {
        return false;
    }
    edit->clear();
    // Each key goes through the edit's validator and length limit separately, so some may be
    // dropped; true means the keys were sent, not that all were accepted.
    QTest::keyClicks(edit, QString::fromStdString(text));
    return true;
}
bool Window::Insert(int nId, const std::string& text) {
    auto* edit = qobject_cast<QLineEdit*>(ModalOf(m_pModal).Control(nId));
    if (!edit) {
        return false;
    }
    // Any selected text is replaced. The result is true even if the edit refuses the text, so
    // check with Text.
    edit->insert(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    return true;
}
bool Window::Click(int nId) {
    return ModalOf(m_pModal).Click(nId);
}
bool Window::IsEnabled(int nId) const {
    return ModalOf(m_pModal).IsEnabled(nId);
}
bool Window::IsVisible(int nId) const {
    QWidget* widget = ModalOf(m_pModal).Control(nId);
    // Qt reports a widget as visible only if its ancestors are visible too.
    return widget && widget->isVisible();
}
bool Window::IsReadOnly(int nId) const {
    auto* edit = qobject_cast<QLineEdit*>(ModalOf(m_pModal).Control(nId));
    return edit && edit->isReadOnly();
}
bool Window::IsMasked(int nId) const {
    auto* edit = qobject_cast<QLineEdit*>(ModalOf(m_pModal).Control(nId));
    return edit && edit->echoMode() == QLineEdit::Password;
}
bool Window::IsChecked(int nId) const {
    auto* button = qobject_cast<QAbstractButton*>(ModalOf(m_pModal).Control(nId));
    return button && button->isChecked();
}
std::vector<std::string> Window::Items(int nId) const {
    std::vector<std::string> items;
    QWidget* control = ModalOf(m_pModal).Control(nId);
    if (auto* list = qobject_cast<QListView*>(control)) {
        QAbstractItemModel* model = list->model();
        for (int i = 0; model && i < model->rowCount(); ++i) {
            items.push_back(FromQ(model->index(i, 0).data().toString()));
        }
    }
    if (auto* combo = qobject_cast<QComboBox*>(control)) {
        for (int i = 0; i < combo->count(); ++i) {
            items.push_back(FromQ(combo->itemText(i)));
        }
    }
    return items;
}
std::vector<std::string> Window::ShownItems(int nId) const {
    std::vector<std::string> items;
    auto* list = qobject_cast<QListView*>(ModalOf(m_pModal).Control(nId));
    if (!list || !list->model()) {
        return items;
    }
    const QRect area = list->viewport()->rect();
    // Walks down from the row at the viewport's top left corner until the rows run out or leave
    // the view. Partly visible rows count: with 20-pixel rows in a 50-pixel viewport scrolled to
    // the top, rows 0, 1 and 2 are returned, and row 3, starting at 60, ends the loop.
    for (QModelIndex index = list->indexAt(area.topLeft()); index.isValid();
         index = index.sibling(index.row() + 1, 0)) {
        if (!area.intersects(list->visualRect(index))) {
            break;
        }
        items.push_back(FromQ(index.data().toString()));
    }
    return items;
}
bool Window::ScrollToEnd(int nId) {
    auto* list = qobject_cast<QListView*>(ModalOf(m_pModal).Control(nId));
    if (!list) {
        return false;
    }
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    return true;
}
bool Window::SelectTab(int nPage) {
    return ModalOf(m_pModal).SelectTab(nPage);
}
int Window::TabCount() const {
    auto* tabs = ModalOf(m_pModal).Widget()->findChild<QTabBar*>();
    return tabs ? tabs->count() : 0;
}
int Window::FocusId() const {
    // The offscreen platform may not activate the window; ask it directly.
    QWidget* focus = ModalOf(m_pModal).Widget()->window()->focusWidget();
    // A focused widget without the property gives an invalid QVariant, which converts to 0.
    return focus ? focus->property("mtui_id").toInt() : 0;
}
bool Window::Screenshot(const std::string& path) const {
    return ModalOf(m_pModal).SaveScreenshot(path);
}
std::string Window::Directory() const {
    auto* dialog = qobject_cast<QFileDialog*>(ModalOf(m_pModal).Widget());
    return dialog ? FromQ(QDir::cleanPath(dialog->directory().absolutePath())) : std::string();
}
std::string Window::OfferedName() const {
    auto* dialog = qobject_cast<QFileDialog*>(ModalOf(m_pModal).Widget());
    if (!dialog || dialog->selectedFiles().isEmpty()) {
        return {};
    }
    // Strips the directory, so "/tmp/out/a.txt" gives "a.txt".
    return FromQ(QFileInfo(dialog->selectedFiles().first()).fileName());
}
std::vector<std::string> Window::Filters() const {
    std::vector<std::string> filters;
    if (auto* dialog = qobject_cast<QFileDialog*>(ModalOf(m_pModal).Widget())) {
        for (const QString& filter : dialog->nameFilters()) {
            filters.push_back(FromQ(filter));
        }
    }
    return filters;
}
bool Window::AcceptFile(const std::string& path) {
    return ModalOf(m_pModal).AcceptFile(path);
}
void Window::Close() {
    ModalOf(m_pModal).Close();
}
bool Window::Answer(int nResult) {
    return ModalOf(m_pModal).Answer(nResult);
}

void Expect(std::function<void(Window&)> handler) {
    ui::testing::ExpectModal([handler = std::move(handler)](ui::testing::Modal& modal) {
        // The Window lives only for this call, so a handler must not keep a reference to it.
        Window window(&modal);
        handler(window);
    });
}

void AnswerMessage(int nResult) {
    ui::testing::AnswerMessageBox(nResult);
}

std::vector<ShownMessage> TakeMessages() {
    std::vector<ShownMessage> messages;
    for (const ui::testing::MessageBoxRecord& box : ui::testing::MessageBoxes()) {
        messages.push_back({box.strTitle, box.strText, box.nType, box.nResult});
    }
    // Clearing comes after the copy, so the next call returns only newer boxes.
    ui::testing::ClearMessageBoxes();
    return messages;
}

std::vector<std::string> TakeUnexpected() {
    return ui::testing::TakeUnexpected();
}

int TakePendingHandlers() {
    // The count must be read before ClearHandlers drops the handlers.
    int pending = ui::testing::PendingHandlers();
    ui::testing::ClearHandlers();
    return pending;
}

void ProcessEvents() {
    ui::testing::ProcessEvents();
}

std::string ScreenshotDir() {
    return MT_RENDERER_SCREENSHOT_DIR;
}

}  // namespace renderertest
