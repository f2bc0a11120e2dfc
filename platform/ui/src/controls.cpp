// The simple controls: buttons, edits, statics, combo boxes, list boxes.

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>

#include "controls_internal.h"
#include "internal.h"
#include "ui/button.h"
#include "ui/combo_box.h"
#include "ui/edit.h"
#include "ui/list_box.h"
#include "ui/sorting.h"
#include "ui/static.h"

using ui::detail::FromQ;
using ui::detail::ToQ;

namespace ui::detail {

namespace {
// Holds a count rather than a flag, so that scopes on the same widget can nest.
constexpr char kQuietProperty[] = "mtui_quiet";

// Byte offsets of the UTF-8 text against positions in the QString.
int CharFromByte(const QString& text, int nByte) {
    // Turns a byte offset into a QString position by adding up the UTF-8 length of each character.
    // An offset inside a character falls back to its start: in "aé" the lengths are 1 and 2, so 3
    // gives position 2, but 2 gives position 1. Offsets past the end give the text's size.
    if (nByte <= 0) {
        return 0;
    }
    int bytes = 0;
    int i = 0;
    while (i < text.size()) {
        // A surrogate pair takes two QString positions and four UTF-8 bytes; stepping over both
        // halves keeps the result from landing between them.
        const bool pair = text[i].isHighSurrogate() && i + 1 < text.size();
        const char16_t c = text[i].unicode();
        const int length = pair ? 4 : (c < 0x80 ? 1 : (c < 0x800 ? 2 : 3));
        if (bytes + length > nByte) {
            return i;
        }
        bytes += length;
        i += pair ? 2 : 1;
        if (bytes == nByte) {
            return i;
        }
    }
    return static_cast<int>(text.size());
}

// The reverse of CharFromByte: encodes the text before the position and counts its bytes. Negative
// positions count as 0, and ones past the end give the full length.
int ByteFromChar(const QString& text, int nChar) {
    return static_cast<int>(text.left(std::max(0, nChar)).toUtf8().size());
}

}  // namespace

QuietScope::QuietScope(QWidget* pWidget) : m_pWidget(pWidget) {
    if (m_pWidget) {
        m_pWidget->setProperty(kQuietProperty, m_pWidget->property(kQuietProperty).toInt() + 1);
    }
}

// The widget is used again here through a raw pointer, so it has to outlive the scope.
QuietScope::~QuietScope() {
    if (m_pWidget) {
        m_pWidget->setProperty(kQuietProperty, m_pWidget->property(kQuietProperty).toInt() - 1);
    }
}

// A widget that never had a scope lacks the property, which reads as 0 and so as not quiet.
bool QuietScope::IsQuiet(const QWidget* pWidget) {
    return pWidget && pWidget->property(kQuietProperty).toInt() > 0;
}

namespace {

// A double-click on an entry is reported with the Notify style.
class ListBoxControl : public QListWidget {
public:
    ListBoxControl(QWidget* pParent, std::uint32_t ulStyle)
        : QListWidget(pParent), m_ulStyle(ulStyle) {}

protected:
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        // Qt's own handling goes first, so it is finished before the command goes out.
        QListWidget::mouseDoubleClickEvent(e);
        // Without the itemAt test, a double-click on the blank area below the last entry would be
        // reported too.
        if ((m_ulStyle & res::Notify) && e->button() == Qt::LeftButton &&
            itemAt(e->position().toPoint())) {
            Command(this, LBN_DBLCLK);
        }
    }

private:
    std::uint32_t m_ulStyle;
};

}  // namespace

QWidget* CreateListBoxControl(QWidget* pParent, std::uint32_t ulStyle) {
    auto* list = new ListBoxControl(pParent, ulStyle);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setHorizontalScrollBarPolicy((ulStyle & res::HScroll) ? Qt::ScrollBarAsNeeded
                                                                : Qt::ScrollBarAlwaysOff);
    list->setUniformItemSizes(true);
    // Without the Notify style nothing is connected and selection changes are never reported. The
    // quiet check runs at the moment the signal is emitted, so a QuietScope works only if it is
    // open around the change itself. Passing list as the context ends the connection with the
    // widget.
    if (ulStyle & res::Notify) {
        QObject::connect(list, &QListWidget::currentRowChanged, list, [list](int) {
            if (!QuietScope::IsQuiet(list)) {
                Command(list, LBN_SELCHANGE);
            }
        });
    }
    return list;
}

}  // namespace ui::detail

using ui::detail::QuietScope;

// CButton

int CButton::GetCheck() const {
    // A missing window or one that is not a button reads as unchecked, since qobject_cast gives
    // null for both.
    auto* b = qobject_cast<QAbstractButton*>(GetSafeHwnd());
    return b && b->isChecked() ? BST_CHECKED : BST_UNCHECKED;
}

void CButton::SetCheck(int nCheck) {
    if (auto* b = qobject_cast<QAbstractButton*>(GetSafeHwnd())) {
        // Any value other than BST_CHECKED unchecks the button; there is no third state here.
        b->setChecked(nCheck == BST_CHECKED);
    }
}

void CButton::Click() {
    auto* b = qobject_cast<QAbstractButton*>(GetSafeHwnd());
    // isHidden looks at the button's own state, so a button that is not visible merely because its
    // parent is not shown can still be clicked.
    if (b && b->isEnabled() && !b->isHidden()) {
        b->click();
    }
}

// CEdit

void CEdit::SetSel(int nStartChar, int nEndChar, bool bNoScroll) {
    // The arguments are UTF-8 byte offsets, while Qt counts QString positions, so both ends are
    // converted first. A negative start removes the selection and a negative end means the end of
    // the text, so (0, -1) selects everything.
    QWidget* w = GetSafeHwnd();
    if (auto* line = qobject_cast<QLineEdit*>(w)) {
        const QString text = line->text();
        if (nStartChar < 0) {
            line->deselect();
            return;
        }
        const int start = ui::detail::CharFromByte(text, nStartChar);
        const int end =
            nEndChar < 0 ? static_cast<int>(text.size()) : ui::detail::CharFromByte(text, nEndChar);
        // Qt wants a start and a length. For "é1" and the byte range 2 to 3, start is 1 and end is
        // 2, so one character, the "1", is selected. An end before the start gives a negative
        // length, which selects backwards.
        line->setSelection(start, end - start);
        // An empty range is a request to place the caret, so its position is set explicitly.
        if (start == end) {
            line->setCursorPosition(end);
        }
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
        // toPlainText has a single newline for each paragraph break, so positions in this string
        // match those in the document, and a line break counts as one byte.
        const QString text = plain->toPlainText();
        QTextCursor cursor = plain->textCursor();
        if (nStartChar < 0) {
            cursor.clearSelection();
        } else {
            const int start = ui::detail::CharFromByte(text, nStartChar);
            const int end = nEndChar < 0 ? static_cast<int>(text.size())
                                         : ui::detail::CharFromByte(text, nEndChar);
            // The first call sets both anchor and caret, the second moves only the caret. Swapping
            // them would leave the caret at the start of the range.
            cursor.setPosition(start);
            cursor.setPosition(end, QTextCursor::KeepAnchor);
        }
        // textCursor returned a copy; the widget changes only when the cursor is handed back.
        plain->setTextCursor(cursor);
        if (!bNoScroll) {
            plain->ensureCursorVisible();
        }
    }
}

// Reports byte offsets that can be passed back to SetSel. Both are 0 if the window is not an edit
// control.
void CEdit::GetSel(int& nStartChar, int& nEndChar) const {
    nStartChar = nEndChar = 0;
    QWidget* w = GetSafeHwnd();
    if (auto* line = qobject_cast<QLineEdit*>(w)) {
        const QString text = line->text();
        // Without a selection both ends are the caret position; selectionStart would give -1 in
        // that case, hence the test below.
        int start = line->cursorPosition();
        int end = start;
        if (line->hasSelectedText()) {
            start = line->selectionStart();
            end = start + static_cast<int>(line->selectedText().size());
        }
        nStartChar = ui::detail::ByteFromChar(text, start);
        nEndChar = ui::detail::ByteFromChar(text, end);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
        const QString text = plain->toPlainText();
        const QTextCursor cursor = plain->textCursor();
        nStartChar = ui::detail::ByteFromChar(text, cursor.selectionStart());
        nEndChar = ui::detail::ByteFromChar(text, cursor.selectionEnd());
    }
}

// Replaces the selected text, or inserts at the caret when nothing is selected.
void CEdit::ReplaceSel(const std::string& text) {
    QWidget* w = GetSafeHwnd();
    if (auto* line = qobject_cast<QLineEdit*>(w)) {
        line->insert(ToQ(text));
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
        plain->insertPlainText(ToQ(text));
    }
}

void CEdit::SetReadOnly(bool bReadOnly) {
    QWidget* w = GetSafeHwnd();
    if (auto* line = qobject_cast<QLineEdit*>(w)) {
        line->setReadOnly(bReadOnly);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
        plain->setReadOnly(bReadOnly);
    }
}

bool CEdit::IsReadOnly() const {
    QWidget* w = GetSafeHwnd();
    if (auto* line = qobject_cast<QLineEdit*>(w)) {
        return line->isReadOnly();
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
        return plain->isReadOnly();
    }
    return false;
}

// The limit counts QString characters, not the bytes used by SetSel and GetSel. Zero or less
// restores QLineEdit's default of 32767. Text already longer than the limit is cut by Qt, and
// multi-line edits are left without a limit.
void CEdit::LimitText(int nChars) {
    if (auto* line = qobject_cast<QLineEdit*>(GetSafeHwnd())) {
        line->setMaxLength(nChars > 0 ? nChars : 32767);
    }
}

// Counts paragraphs, so a long line that wraps on screen still counts once. Other attached windows
// report 1, and a missing window 0.
int CEdit::GetLineCount() const {
    if (auto* plain = qobject_cast<QPlainTextEdit*>(GetSafeHwnd())) {
        return plain->document()->blockCount();
    }
    return GetSafeHwnd() ? 1 : 0;
}

void CEdit::ScrollCaret() {
    if (auto* plain = qobject_cast<QPlainTextEdit*>(GetSafeHwnd())) {
        plain->ensureCursorVisible();
    }
}

bool CEdit::IsMultiline() const {
    return qobject_cast<QPlainTextEdit*>(GetSafeHwnd()) != nullptr;
}

bool CEdit::IsPassword() const {
    auto* line = qobject_cast<QLineEdit*>(GetSafeHwnd());
    // Any echo mode but Normal counts, including the one that shows nothing at all.
    return line && line->echoMode() != QLineEdit::Normal;
}

// CStatic

HICON CStatic::SetIcon(HICON hIcon) {
    // The label can only show a pixmap, so the handle itself is kept as a number in a property of
    // the widget. That is what lets GetIcon and the next SetIcon return it.
    auto* label = qobject_cast<QLabel*>(GetSafeHwnd());
    if (!label) {
        return nullptr;
    }
    // Has to be read before the next line overwrites it.
    const QVariant previous = label->property("mtui_icon");
    label->setProperty("mtui_icon", QVariant::fromValue(reinterpret_cast<quintptr>(hIcon)));
    const QIcon icon = IconFromHandle(hIcon);
    // A null handle gives an empty icon, which clears the label.
    label->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(32, 32));
    // On the first call the property does not exist yet, so there is no previous icon to return.
    return previous.isValid() ? reinterpret_cast<HICON>(previous.value<quintptr>()) : nullptr;
}

HICON CStatic::GetIcon() const {
    auto* label = qobject_cast<QLabel*>(GetSafeHwnd());
    const QVariant v = label ? label->property("mtui_icon") : QVariant();
    return v.isValid() ? reinterpret_cast<HICON>(v.value<quintptr>()) : nullptr;
}

void CStatic::SetBitmap(const CBitmap& bitmap) {
    if (auto* label = qobject_cast<QLabel*>(GetSafeHwnd())) {
        label->setPixmap(bitmap.Pixmap());
    }
}

// CComboBox

namespace {

// Null when there is no window or it is of another kind; the methods below turn that into their
// error result.
QComboBox* ComboOf(const CWnd* w) {
    return qobject_cast<QComboBox*>(w->GetSafeHwnd());
}

bool IsSortedControl(const QWidget* w) {
    return w && (w->property(ui::detail::kStyleProperty).toUInt() & res::Sorted);
}

// The first index after nStartAfter, wrapping around, whose text matches.
template <typename TextAt>
int FindFrom(int nCount, int nStartAfter, TextAt textAt, const std::string& text, bool bExact) {
    if (nCount <= 0) {
        return -1;
    }
    const QString wanted = ToQ(text);
    // The search begins behind nStartAfter and reaches that entry last: with 5 entries and
    // nStartAfter 3 the order is 4, 0, 1, 2, 3. With -1 or an index out of range it begins at 0.
    const int first = (nStartAfter < 0 || nStartAfter >= nCount) ? 0 : nStartAfter + 1;
    for (int k = 0; k < nCount; ++k) {
        const int i = (first + k) % nCount;
        const QString item = textAt(i);
        // Case is ignored in both modes. Every text starts with the empty string, so a prefix
        // search for empty text returns the first entry it looks at.
        const bool match = bExact ? item.compare(wanted, Qt::CaseInsensitive) == 0
                                  : item.startsWith(wanted, Qt::CaseInsensitive);
        if (match) {
            return i;
        }
    }
    return -1;
}

}  // namespace

// In a sorted box the new entry goes behind those that compare lower or equal, so equal texts keep
// the order in which they were added. The scan expects the entries to be in order already, which
// InsertString does not ensure.
int CComboBox::AddString(const std::string& text) {
    QComboBox* combo = ComboOf(this);
    if (!combo) {
        return CB_ERR;
    }
    int at = combo->count();
    if (IsSortedControl(combo)) {
        at = 0;
        while (at < combo->count() && ui::CompareListText(FromQ(combo->itemText(at)), text) <= 0) {
            ++at;
        }
    }
    return InsertString(at, text) >= 0 ? at : CB_ERR;
}

// A negative index appends, as does one equal to the count; anything higher is an error. The sort
// style is not looked at.
int CComboBox::InsertString(int nIndex, const std::string& text) {
    QComboBox* combo = ComboOf(this);
    if (!combo || nIndex > combo->count()) {
        return CB_ERR;
    }
    const int at = nIndex < 0 ? combo->count() : nIndex;
    // Remembered because the insertion may move the selected entry. With entry 2 selected,
    // inserting at 1 makes it 3, while inserting at 3 leaves it at 2.
    const int selected = combo->currentIndex();
    combo->insertItem(at, ToQ(text), QVariant::fromValue(qulonglong(0)));
    // An entry placed in an empty box must not become the selection.
    combo->setCurrentIndex(selected < 0 ? -1 : (selected >= at ? selected + 1 : selected));
    return at;
}

// Returns the number of entries left, so 0 means the box is now empty, not that the call failed.
int CComboBox::DeleteString(int nIndex) {
    QComboBox* combo = ComboOf(this);
    if (!combo || nIndex < 0 || nIndex >= combo->count()) {
        return CB_ERR;
    }
    // Read before the removal, after which Qt may have made a neighbouring entry current. Deleting
    // the selected entry has to leave no selection.
    const int selected = combo->currentIndex();
    combo->removeItem(nIndex);
    if (selected == nIndex) {
        combo->setCurrentIndex(-1);
    }
    return combo->count();
}

void CComboBox::ResetContent() {
    if (QComboBox* combo = ComboOf(this)) {
        combo->clear();
        combo->setCurrentIndex(-1);
    }
}

int CComboBox::GetCount() const {
    QComboBox* combo = ComboOf(this);
    return combo ? combo->count() : CB_ERR;
}

int CComboBox::GetCurSel() const {
    QComboBox* combo = ComboOf(this);
    return combo ? combo->currentIndex() : CB_ERR;
}

int CComboBox::SetCurSel(int nSelect) {
    QComboBox* combo = ComboOf(this);
    if (!combo) {
        return CB_ERR;
    }
    // An index out of range clears the selection and returns CB_ERR, even for a deliberate -1;
    // CListBox::SetCurSel returns 0 there.
    if (nSelect < 0 || nSelect >= combo->count()) {
        combo->setCurrentIndex(-1);
        return CB_ERR;
    }
    combo->setCurrentIndex(nSelect);
    return nSelect;
}

std::string CComboBox::GetLBText(int nIndex) const {
    QComboBox* combo = ComboOf(this);
    if (!combo || nIndex < 0 || nIndex >= combo->count()) {
        return {};
    }
    return FromQ(combo->itemText(nIndex));
}

int CComboBox::GetLBTextLen(int nIndex) const {
    QComboBox* combo = ComboOf(this);
    if (!combo || nIndex < 0 || nIndex >= combo->count()) {
        return CB_ERR;
    }
    // The size of the std::string that GetLBText returns, not the number of QString characters.
    return static_cast<int>(GetLBText(nIndex).size());
}

int CComboBox::SetItemData(int nIndex, DWORD_PTR dwItemData) {
    QComboBox* combo = ComboOf(this);
    if (!combo || nIndex < 0 || nIndex >= combo->count()) {
        return CB_ERR;
    }
    combo->setItemData(nIndex, QVariant::fromValue(qulonglong(dwItemData)));
    return 0;
}

DWORD_PTR CComboBox::GetItemData(int nIndex) const {
    QComboBox* combo = ComboOf(this);
    if (!combo || nIndex < 0 || nIndex >= combo->count()) {
        // The error travels in the same type as the data, so an entry that stores this very value
        // cannot be told from a bad index.
        return static_cast<DWORD_PTR>(CB_ERR);
    }
    return combo->itemData(nIndex).value<qulonglong>();
}

int CComboBox::FindStringExact(int nStartAfter, const std::string& text) const {
    QComboBox* combo = ComboOf(this);
    if (!combo) {
        return CB_ERR;
    }
    return FindFrom(
        combo->count(), nStartAfter, [combo](int i) { return combo->itemText(i); }, text, true);
}

int CComboBox::FindString(int nStartAfter, const std::string& text) const {
    QComboBox* combo = ComboOf(this);
    if (!combo) {
        return CB_ERR;
    }
    return FindFrom(
        combo->count(), nStartAfter, [combo](int i) { return combo->itemText(i); }, text, false);
}

// Matches by prefix. When nothing matches, the current selection stays as it is.
int CComboBox::SelectString(int nStartAfter, const std::string& text) {
    const int index = FindString(nStartAfter, text);
    if (index >= 0) {
        SetCurSel(index);
    }
    return index;
}

bool CComboBox::IsSorted() const {
    return IsSortedControl(GetSafeHwnd());
}

// CListBox

namespace {
QListWidget* ListOf(const CWnd* w) {
    return qobject_cast<QListWidget*>(w->GetSafeHwnd());
}
}  // namespace

// Places entries in a sorted list as CComboBox::AddString does: behind equal ones, by a scan that
// relies on the existing order.
int CListBox::AddString(const std::string& text) {
    QListWidget* list = ListOf(this);
    if (!list) {
        return LB_ERR;
    }
    int at = list->count();
    if (IsSortedControl(list)) {
        at = 0;
        while (at < list->count() &&
               ui::CompareListText(FromQ(list->item(at)->text()), text) <= 0) {
            ++at;
        }
    }
    return InsertString(at, text);
}

int CListBox::InsertString(int nIndex, const std::string& text) {
    QListWidget* list = ListOf(this);
    if (!list || nIndex > list->count()) {
        return LB_ERR;
    }
    const int at = nIndex < 0 ? list->count() : nIndex;
    // Keeps a row change caused by the insertion from reaching the owner as LBN_SELCHANGE.
    QuietScope quiet(list);
    auto* item = new QListWidgetItem(ToQ(text));
    item->setData(Qt::UserRole, QVariant::fromValue(qulonglong(0)));
    // From here on the list owns the item.
    list->insertItem(at, item);
    return at;
}

int CListBox::DeleteString(int nIndex) {
    QListWidget* list = ListOf(this);
    if (!list || nIndex < 0 || nIndex >= list->count()) {
        return LB_ERR;
    }
    QuietScope quiet(list);
    // Has to be asked before the item is taken out, because Qt then moves the current row to a
    // neighbour.
    const bool wasSelected = list->currentRow() == nIndex;
    // takeItem gives up ownership, so the item must be deleted here.
    delete list->takeItem(nIndex);
    if (wasSelected) {
        list->setCurrentRow(-1);
    }
    return list->count();
}

void CListBox::ResetContent() {
    if (QListWidget* list = ListOf(this)) {
        QuietScope quiet(list);
        list->clear();
    }
}

int CListBox::GetCount() const {
    QListWidget* list = ListOf(this);
    return list ? list->count() : LB_ERR;
}

int CListBox::GetCurSel() const {
    QListWidget* list = ListOf(this);
    if (!list) {
        return LB_ERR;
    }
    const int row = list->currentRow();
    // Qt keeps the current row apart from the selection, so a row can be current without being
    // selected; only one that is both counts.
    return row >= 0 && list->item(row)->isSelected() ? row : LB_ERR;
}

int CListBox::SetCurSel(int nSelect) {
    QListWidget* list = ListOf(this);
    if (!list) {
        return LB_ERR;
    }
    QuietScope quiet(list);
    // Both out-of-range cases clear the selection but differ in the result: with 3 entries, -1
    // returns 0 and 3 returns LB_ERR.
    if (nSelect < 0 || nSelect >= list->count()) {
        list->setCurrentRow(-1);
        list->clearSelection();
        return nSelect < 0 ? 0 : LB_ERR;
    }
    list->setCurrentRow(nSelect);
    list->scrollToItem(list->item(nSelect));
    return nSelect;
}

std::string CListBox::GetText(int nIndex) const {
    QListWidget* list = ListOf(this);
    if (!list || nIndex < 0 || nIndex >= list->count()) {
        return {};
    }
    return FromQ(list->item(nIndex)->text());
}

int CListBox::GetTextLen(int nIndex) const {
    QListWidget* list = ListOf(this);
    if (!list || nIndex < 0 || nIndex >= list->count()) {
        return LB_ERR;
    }
    return static_cast<int>(GetText(nIndex).size());
}

int CListBox::SetItemData(int nIndex, DWORD_PTR dwItemData) {
    QListWidget* list = ListOf(this);
    if (!list || nIndex < 0 || nIndex >= list->count()) {
        return LB_ERR;
    }
    list->item(nIndex)->setData(Qt::UserRole, QVariant::fromValue(qulonglong(dwItemData)));
    return 0;
}

DWORD_PTR CListBox::GetItemData(int nIndex) const {
    QListWidget* list = ListOf(this);
    if (!list || nIndex < 0 || nIndex >= list->count()) {
        return static_cast<DWORD_PTR>(LB_ERR);
    }
    return list->item(nIndex)->data(Qt::UserRole).value<qulonglong>();
}

int CListBox::FindStringExact(int nStartAfter, const std::string& text) const {
    QListWidget* list = ListOf(this);
    if (!list) {
        return LB_ERR;
    }
    return FindFrom(
        list->count(), nStartAfter, [list](int i) { return list->item(i)->text(); }, text, true);
}

int CListBox::FindString(int nStartAfter, const std::string& text) const {
    QListWidget* list = ListOf(this);
    if (!list) {
        return LB_ERR;
    }
    return FindFrom(
        list->count(), nStartAfter, [list](int i) { return list->item(i)->text(); }, text, false);
}

// Because it selects through SetCurSel, the change sends no LBN_SELCHANGE.
int CListBox::SelectString(int nStartAfter, const std::string& text) {
    const int index = FindString(nStartAfter, text);
    if (index >= 0) {
        SetCurSel(index);
    }
    return index;
}

int CListBox::GetTopIndex() const {
    QListWidget* list = ListOf(this);
    if (!list || list->count() == 0) {
        return 0;
    }
    // Asks which row lies just inside the top left corner of the visible area; a partly scrolled
    // row counts as the top one.
    const QModelIndex top = list->indexAt(QPoint(1, 1));
    return top.isValid() ? top.row() : 0;
}

int CListBox::SetTopIndex(int nIndex) {
    QListWidget* list = ListOf(this);
    if (!list || nIndex < 0 || nIndex >= list->count()) {
        return LB_ERR;
    }
    // Near the end of the list Qt cannot scroll far enough, so GetTopIndex may afterwards report a
    // smaller index.
    list->scrollToItem(list->item(nIndex), QAbstractItemView::PositionAtTop);
    return 0;
}

bool CListBox::IsSorted() const {
    return IsSortedControl(GetSafeHwnd());
}
