// Driving the GUI layer from tests.
//
// Every modal run of the layer (dialogs, property sheets, message boxes,
// file dialogs, tracked menus) first looks for a handler queued with
// ExpectModal. The handler runs once the modal window is showing, inside
// its event loop, with a Modal that finds the window's controls by
// identifier, fills them and presses its buttons as the user would (the
// program's handlers run as they would for the user). Handlers are taken
// in the order they were queued, one per modal run, so a test queues the
// dialog's handler and then those of the message boxes it will show.
//
// In strict mode (SetStrict(true), the default of test programs that call
// it) a modal run without a queued handler is recorded in Unexpected() and
// closed as Cancel/Escape would, and a handler that leaves its modal open
// has it closed the same way, so a test fails instead of hanging. Outside
// strict mode the modal waits for real input.
//
// Message boxes are recorded (title, text, type, answer) whether or not a
// handler answers them.
//
// GUI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/types.h"

class QWidget;
class CWnd;
class CDialog;
class CPropertySheet;
class CPropertyPage;
class CFileDialog;
class CTreeCtrl;
class CListCtrl;
struct TreeItemHandle;

namespace ui::testing {

enum class ModalKind { Dialog, PropertySheet, MessageBox, FileDialog, Menu };

struct MessageBoxRecord {
    std::string strTitle;
    std::string strText;
    UINT nType = 0;   // the MB_ buttons, icon and default-button bits
    int nResult = 0;  // the answer (0 while the box is showing)
};

struct MenuEntry {
    UINT nID = 0;
    std::string strText;  // as in the resource, "&" and "\t..." included
    bool bGrayed = false;
    bool bSeparator = false;
    bool bPopup = false;
};

class Modal {
public:
    ModalKind Kind() const { return m_kind; }
    QWidget* Widget() const { return m_pWidget; }
    std::string Title() const;

    // The layer's object behind a dialog or sheet, else null.
    CWnd* Window() const { return m_pWnd; }
    CDialog* Dialog() const;
    CPropertySheet* Sheet() const;
    // A sheet's active page, else null.
    CPropertyPage* ActivePage() const;
    CFileDialog* FileDialog() const { return m_pFileDialog; }

    // The control nId of the dialog or of the sheet's active page (a
    // sheet's own buttons are IDOK, IDCANCEL, ID_APPLY_NOW, IDHELP), or null.
    QWidget* Control(int nId) const;
    // Replaces an edit's text as typing would (EN_CHANGE follows).
    bool SetText(int nId, const std::string& text);
    std::string Text(int nId) const;
    bool IsEnabled(int nId) const;
    // Clicks a button (also check boxes and radio buttons); false when it
    // is missing, disabled or hidden.
    bool Click(int nId);
    // Selects the combo or list box entry with exactly this text (or at
    // this index) as the user would, so the selection notification follows.
    bool Select(int nId, const std::string& text);
    bool SelectIndex(int nId, int nIndex);
    // Sends a key press (a Qt::Key value, with Qt keyboard modifiers) to the
    // control nId, or, when nId is 0, to the widget that has the focus in the
    // modal window (an in-place editor, say).
    bool PressKey(int nId, int nQtKey, int nQtModifiers = 0);
    // Sheets: clicks tab nPage; false when the sheet refused the change.
    bool SelectTab(int nPage);

    // Message boxes.
    const MessageBoxRecord* Box() const { return m_pBox; }
    // Presses the box's button with this result; false when it has none.
    bool Answer(int nResult);

    // File dialogs: chooses this path as the user would type it and press
    // OK (the dialog's own checks and prompts follow).
    bool AcceptFile(const std::string& path);

    // Menus.
    std::vector<MenuEntry> MenuEntries() const;
    // Chooses the command; false (menu left open) when it is missing or
    // grayed.
    bool Choose(UINT nID);

    // Closes the modal as Escape would: Cancel for dialogs, sheets and
    // file dialogs, the Escape answer for message boxes, nothing chosen
    // for menus.
    void Close();
    // True while the modal is still open.
    bool IsOpen() const;

    // Writes a PNG picture of the modal window to path.
    bool SaveScreenshot(const std::string& path) const;

    // For the layer.
    Modal(ModalKind kind, QWidget* pWidget, CWnd* pWnd, CFileDialog* pFileDialog,
          MessageBoxRecord* pBox, const void* pMenu)
        : m_kind(kind),
          m_pWidget(pWidget),
          m_pWnd(pWnd),
          m_pFileDialog(pFileDialog),
          m_pBox(pBox),
          m_pMenu(pMenu) {}

private:
    ModalKind m_kind;
    QWidget* m_pWidget;
    CWnd* m_pWnd;
    CFileDialog* m_pFileDialog;
    MessageBoxRecord* m_pBox;
    const void* m_pMenu;
};

using ModalHandler = std::function<void(Modal&)>;

// Queues a handler for the next modal run.
void ExpectModal(ModalHandler handler);
// Shortcuts: the next modal is a message box answered with nResult; a file
// dialog accepting path, or cancelled; a menu choosing nID, or dismissed.
void AnswerMessageBox(int nResult);
void AcceptFileDialog(const std::string& path);
void CancelFileDialog();
void ChooseMenuCommand(UINT nID);
void DismissMenu();
// Handlers still queued; ClearHandlers drops them.
int PendingHandlers();
void ClearHandlers();

void SetStrict(bool bStrict);
bool IsStrict();
// Descriptions of the modal runs strict mode had to close, oldest first;
// TakeUnexpected empties the list.
const std::vector<std::string>& Unexpected();
std::vector<std::string> TakeUnexpected();

// Every message box since the last ClearMessageBoxes, oldest first (a box
// still showing has nResult 0). Not to be cleared while a box shows.
std::vector<MessageBoxRecord> MessageBoxes();
void ClearMessageBoxes();

// Controls of any window (a dialog, a page, a sheet) by identifier.
QWidget* FindControl(QWidget* pRoot, int nId);
bool ClickControl(QWidget* pRoot, int nId);
// Delivers pending events (posted menu commands, deferred layouts).
void ProcessEvents();
// Writes a PNG picture of a widget or window to path; false when it has
// no window or the file cannot be written.
bool SaveScreenshot(QWidget* pWidget, const std::string& path);
bool SaveScreenshot(const CWnd& window, const std::string& path);

// Tree and list controls, driven through the mouse as the user would.
enum class MouseAction { LeftClick, RightClick, DoubleClick };

// The tree as text, one line per item, indented two blanks per level:
// "<text> [<picture>] #<data in hex>", then " bold" for a bold item and
// " selected" for the selected one.
std::string DumpTree(const CTreeCtrl& tree);
// The item at `path`, its labels from a top-level item down joined by "/";
// null when there is none.
TreeItemHandle* FindTreeItem(const CTreeCtrl& tree, const std::string& path);
// Clicks the middle of the item's label (scrolled into view first).
bool ClickTreeItem(CTreeCtrl& tree, TreeItemHandle* hItem, MouseAction action);
// The list as text, one line per row, its columns joined by " | ".
std::string DumpList(const CListCtrl& list);
// Clicks the middle of the row's first column (scrolled into view first).
bool ClickListItem(CListCtrl& list, int nItem, MouseAction action);
// Reports a click on the header of column nColumn as the header does
// (LVN_COLUMNCLICK to the list's dialog), also while the list is hidden;
// false when the list has no window or no such column.
bool ClickListHeader(CListCtrl& list, int nColumn);
// Clicks a point of a control's client area.
bool ClickAt(CWnd& control, CPoint point, MouseAction action);

}  // namespace ui::testing
