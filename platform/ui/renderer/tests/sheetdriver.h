// Drives the renderer's modal windows from tests. The MAPI headers and the
// GUI layer's headers cannot meet in one file (both define the platform's
// MB_/ID constants), so the tests reach the GUI layer's test hooks through
// this small interface, which includes neither.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace renderertest {

inline constexpr int kOkButton = 1;      // the sheet's OK button
inline constexpr int kCancelButton = 2;  // the sheet's Cancel (or Close) button

// The modal window a handler runs in: a sheet, a message box or a file
// dialog. Control identifiers are those of the sheet's active page (or the
// sheet's own buttons).
class Window {
public:
    explicit Window(void* pModal) : m_pModal(pModal) {}

    std::string Title() const;
    bool IsOpen() const;
    bool Exists(int nId) const;
    std::string Text(int nId) const;
    // Replaces the text as a program would (no filter applies).
    bool SetText(int nId, const std::string& text);
    // Clears the edit (or combo box) and types the text key by key, as the
    // user would.
    bool Type(int nId, const std::string& text);
    // Inserts UTF-8 text at the edit's cursor in one step, as a paste does
    // (the edit's rules take or refuse it whole).
    bool Insert(int nId, const std::string& text);
    bool Click(int nId);
    bool IsEnabled(int nId) const;
    bool IsVisible(int nId) const;
    bool IsReadOnly(int nId) const;
    // The edit shows bullets instead of its text.
    bool IsMasked(int nId) const;
    bool IsChecked(int nId) const;
    // List and combo box entries.
    std::vector<std::string> Items(int nId) const;
    // The list box entries in view, top first.
    std::vector<std::string> ShownItems(int nId) const;
    // Scrolls the list box to its last entry, as dragging the scroll bar
    // down would.
    bool ScrollToEnd(int nId);
    bool SelectTab(int nPage);
    int TabCount() const;
    // The control that has the keyboard focus, 0 when none with an
    // identifier has it.
    int FocusId() const;
    bool Screenshot(const std::string& path) const;

    // File dialogs: the directory shown, the name offered, the filters.
    std::string Directory() const;
    std::string OfferedName() const;
    std::vector<std::string> Filters() const;
    bool AcceptFile(const std::string& path);

    // Closes the window as Escape would.
    void Close();

    // Message boxes: presses the button with this answer.
    bool Answer(int nResult);

private:
    void* m_pModal;
};

// Queues a handler for the next modal window.
void Expect(std::function<void(Window&)> handler);
void AnswerMessage(int nResult);

struct ShownMessage {
    std::string strTitle;
    std::string strText;
    unsigned nType = 0;
    int nResult = 0;
};
// Every message box since the last call, oldest first.
std::vector<ShownMessage> TakeMessages();
// Modal windows no handler drove, and handlers left unused (dropped).
std::vector<std::string> TakeUnexpected();
int TakePendingHandlers();
void ProcessEvents();
std::string ScreenshotDir();

}  // namespace renderertest
