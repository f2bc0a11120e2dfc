/*
 * Moves values between a dialog's controls and variables, in the direction given by
 * m_bSaveAndValidate: true reads the controls, false fills them. The DDX functions get their
 * widget from PrepareCtrl, which returns null after a failure, so the rest of the exchange then
 * changes nothing. Fail sets the focus to the control prepared last, so a range check belongs
 * directly behind the DDX call for its control.
 */
#include "ui/data_exchange.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <charconv>

#include "internal.h"
#include "ui/combo_box.h"
#include "ui/list_box.h"
#include "ui/message_box.h"
#include "ui/wnd.h"

using ui::detail::ControlText;
using ui::detail::FromQ;
using ui::detail::SetControlText;
using ui::detail::ToQ;

namespace {

// Accepts a decimal integer with spaces or tabs around it and leaves value alone on failure. " +42
// " gives 42; "12a" fails because parsing stops at the "a", and a number too large for int fails
// through ec.
bool ParseInt(const std::string& text, int& value) {
    const std::size_t b = text.find_first_not_of(" \t");
    if (b == std::string::npos) {
        return false;
    }
    // Cannot be npos here, as the search above has found a character; adding 1 gives the end of
    // the range.
    const std::size_t e = text.find_last_not_of(" \t") + 1;
    const char* first = text.data() + b;
    const char* last = text.data() + e;
    // std::from_chars does not take a plus sign itself.
    if (*first == '+') {
        ++first;  // the platform accepts a leading plus sign
    }
    int parsed = 0;
    auto [ptr, ec] = std::from_chars(first, last, parsed);
    if (ec != std::errc() || ptr != last) {
        return false;
    }
    value = parsed;
    return true;
}

QButtonGroup* GroupOf(QWidget* w) {
    auto* button = qobject_cast<QAbstractButton*>(w);
    return button ? button->group() : nullptr;
}

}  // namespace

QWidget* CDataExchange::PrepareCtrl(int nIDC) {
    if (m_bFailed || !m_pDlgWnd) {
        return nullptr;
    }
    QWidget* w = ui::detail::FindControl(m_pDlgWnd->GetSafeHwnd(), nIDC);
    if (w) {
        // Recorded only when the control exists; after a missing id, Fail still refers to the
        // control before it.
        m_pLastControl = w;
    }
    return w;
}

// Selecting the text of a line edit lets the user type over the rejected entry at once.
void CDataExchange::Fail() {
    m_bFailed = true;
    if (m_pLastControl) {
        m_pLastControl->setFocus(Qt::OtherFocusReason);
        if (auto* line = qobject_cast<QLineEdit*>(m_pLastControl)) {
            line->selectAll();
        }
    }
}

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl) {
    // Attaches once, in whichever direction the first exchange runs. Later exchanges return here
    // without calling PrepareCtrl, so the last control stays unchanged.
    if (rControl.GetSafeHwnd()) {
        return;
    }
    if (QWidget* w = pDX->PrepareCtrl(nIDC)) {
        rControl.Attach(w);
    }
}

void DDX_Text(CDataExchange* pDX, int nIDC, std::string& value) {
    QWidget* w = pDX->PrepareCtrl(nIDC);
    if (!w) {
        return;
    }
    if (pDX->m_bSaveAndValidate) {
        value = ControlText(w);
    } else {
        SetControlText(w, value);
    }
}

void DDX_Text(CDataExchange* pDX, int nIDC, int& value) {
    QWidget* w = pDX->PrepareCtrl(nIDC);
    if (!w) {
        return;
    }
    if (!pDX->m_bSaveAndValidate) {
        SetControlText(w, std::to_string(value));
        return;
    }
    int parsed = 0;
    // Text that is not an integer leaves value as it was. The message comes before Fail, so that
    // the focus is set after the box has been dealt with.
    if (!ParseInt(ControlText(w), parsed)) {
        AfxMessageBox("Please enter an integer.", MB_OK | MB_ICONEXCLAMATION);
        pDX->Fail();
        return;
    }
    value = parsed;
}

// The value is the position of the checked button within its group, counted from 0, or -1 if none
// is checked. Any button of the group will do for nIDC.
void DDX_Radio(CDataExchange* pDX, int nIDC, int& value) {
    QWidget* w = pDX->PrepareCtrl(nIDC);
    QButtonGroup* group = GroupOf(w);
    if (!group) {
        return;
    }
    const QList<QAbstractButton*> buttons = group->buttons();
    if (pDX->m_bSaveAndValidate) {
        value = -1;
        for (qsizetype i = 0; i < buttons.size(); ++i) {
            if (buttons[i]->isChecked()) {
                value = static_cast<int>(i);
                break;
            }
        }
        return;
    }
    // An exclusive group does not let its checked button be unchecked, so -1 could not clear it.
    // Exclusivity is lifted for the loop and restored afterwards.
    group->setExclusive(false);
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        buttons[i]->setChecked(i == value);
    }
    group->setExclusive(true);
}

void DDX_Check(CDataExchange* pDX, int nIDC, int& value) {
    auto* button = qobject_cast<QAbstractButton*>(pDX->PrepareCtrl(nIDC));
    if (!button) {
        return;
    }
    if (pDX->m_bSaveAndValidate) {
        value = button->isChecked() ? 1 : 0;
    } else {
        button->setChecked(value != 0);
    }
}

namespace {

void ComboString(CDataExchange* pDX, int nIDC, std::string& value, bool bExact) {
    auto* combo = qobject_cast<QComboBox*>(pDX->PrepareCtrl(nIDC));
    if (!combo) {
        return;
    }
    if (pDX->m_bSaveAndValidate) {
        // An editable box returns its text even if no entry matches it; otherwise a selection is
        // required.
        value = combo->isEditable() || combo->currentIndex() >= 0 ? FromQ(combo->currentText())
                                                                  : std::string();
        return;
    }
    // The cast is unchecked, so ControlWnd has to yield a CComboBox for this widget.
    CComboBox* box = static_cast<CComboBox*>(ui::detail::ControlWnd(combo));
    const int index = bExact ? box->FindStringExact(-1, value) : box->FindString(-1, value);
    combo->setCurrentIndex(index);
    // Text without a matching entry can still be shown if the box is editable; otherwise the box
    // ends up without a selection.
    if (index < 0 && combo->isEditable()) {
        combo->setEditText(ToQ(value));
    }
}

}  // namespace

// Matches by prefix, so "ab" selects the first entry that begins with "ab" or "AB";
// DDX_CBStringExact needs the whole text.
void DDX_CBString(CDataExchange* pDX, int nIDC, std::string& value) {
    ComboString(pDX, nIDC, value, false);
}

void DDX_CBStringExact(CDataExchange* pDX, int nIDC, std::string& value) {
    ComboString(pDX, nIDC, value, true);
}

void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index) {
    auto* combo = qobject_cast<QComboBox*>(pDX->PrepareCtrl(nIDC));
    if (!combo) {
        return;
    }
    if (pDX->m_bSaveAndValidate) {
        index = combo->currentIndex();
    } else {
        // An index out of range, for instance one saved when the box had more entries, clears the
        // selection.
        combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
    }
}

void DDX_LBString(CDataExchange* pDX, int nIDC, std::string& value) {
    auto* list = qobject_cast<QListWidget*>(pDX->PrepareCtrl(nIDC));
    if (!list) {
        return;
    }
    auto* box = static_cast<CListBox*>(ui::detail::ControlWnd(list));
    if (pDX->m_bSaveAndValidate) {
        value = box->GetCurSel() >= 0 ? box->GetText(box->GetCurSel()) : std::string();
    } else {
        // No match gives -1, which clears the selection. An empty value matches the first entry,
        // because the search goes by prefix.
        box->SetCurSel(box->FindString(-1, value));
    }
}

void DDX_LBIndex(CDataExchange* pDX, int nIDC, int& index) {
    auto* list = qobject_cast<QListWidget*>(pDX->PrepareCtrl(nIDC));
    if (!list) {
        return;
    }
    auto* box = static_cast<CListBox*>(ui::detail::ControlWnd(list));
    if (pDX->m_bSaveAndValidate) {
        index = box->GetCurSel();
    } else {
        box->SetCurSel(index);
    }
}

void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal) {
    // Skipped after a failure, so text that DDX_Text has rejected does not bring up a second
    // message.
    if (!pDX->m_bSaveAndValidate || pDX->Failed()) {
        return;
    }
    // Both limits are allowed values: with 1 and 10, 10 passes and 11 fails. The variable already
    // holds the rejected number by then.
    if (value < minVal || value > maxVal) {
        AfxMessageBox("Enter an integer between " + std::to_string(minVal) + " and " +
                          std::to_string(maxVal) + ".",
                      MB_OK | MB_ICONEXCLAMATION);
        pDX->Fail();
    }
}
