// Template-built modal dialogs and data exchange.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>

#include "ui_test_support.h"

namespace {

using ui::testing::Modal;
using uitest::UiTest;

// The three members are filled from the edits when the dialog ends with OK, and supply their texts
// when it opens.
class LoginDialog : public CDialog {
public:
    LoginDialog() : CDialog(uitest::kLoginDialog) {}
    std::string m_strDatabase;
    std::string m_strUserName;
    std::string m_strPassword;

protected:
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Text(pDX, 1001, m_strDatabase);
        DDX_Text(pDX, 1000, m_strUserName);
        DDX_Text(pDX, 1007, m_strPassword);
    }
};

// The order of the exchange matters: when the integer in 1066 cannot be read, the check box and
// the combo box after it are not read either.
class SettingsDialog : public CDialog {
public:
    SettingsDialog() : CDialog(uitest::kSettingsDialog) {}
    // Zero-based position in the radio group that starts at 1068, so 1 means button 1069; -1
    // stands for no choice.
    int m_nChoice = -1;
    int m_nLimit = 0;
    int m_nCounts = 0;
    std::string m_strOperator;

protected:
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Radio(pDX, 1068, m_nChoice);
        DDX_Text(pDX, 1066, m_nLimit);
        DDX_Check(pDX, 1070, m_nCounts);
        DDX_CBString(pDX, 1056, m_strOperator);
    }
};

using DialogTest = UiTest;

TEST_F(DialogTest, OkMovesTheControlsIntoTheMembersAndCancelLeavesThem) {
    LoginDialog dlg;
    dlg.m_strDatabase = "staff";
    std::string shown;
    bool hidden = false;
    // The driver must be in place before DoModal, which does not return until the dialog ends. It
    // runs inside that call, so it copies what the test checks later into locals; the controls are
    // gone by then.
    ui::testing::ExpectModal([&](Modal& m) {
        EXPECT_EQ(m.Title(), "Database Login");
        shown = m.Text(1001);
        hidden = qobject_cast<QLineEdit*>(m.Control(1007))->echoMode() == QLineEdit::Password;
        m.SetText(1000, "ann");
        m.SetText(1007, "secret");
        EXPECT_TRUE(m.Click(IDOK));
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(shown, "staff");
    EXPECT_TRUE(hidden);
    EXPECT_EQ(dlg.m_strUserName, "ann");
    EXPECT_EQ(dlg.m_strPassword, "secret");
    EXPECT_EQ(dlg.GetSafeHwnd(), nullptr) << "the window goes with the modal run";

    // Cancel, Escape and the close box end with IDCANCEL and read nothing.
    for (int way = 0; way < 3; ++way) {
        // The same object runs again, still holding "ann" from the first run. Typing "bob" makes
        // an unwanted read visible, since the member would change.
        ui::testing::ExpectModal([way](Modal& m) {
            m.SetText(1000, "bob");
            if (way == 0) {
                m.Click(IDCANCEL);
            } else if (way == 1) {
                m.PressKey(1000, Qt::Key_Escape);
            } else {
                m.Widget()->close();
            }
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL) << "way " << way;
        EXPECT_EQ(dlg.m_strUserName, "ann") << "way " << way;
    }
}

// The key goes to the user name edit and not to a button, so the dialog itself has to turn Return
// into OK.
TEST_F(DialogTest, EnterPressesTheDefaultButton) {
    LoginDialog dlg;
    ui::testing::ExpectModal([](Modal& m) {
        m.SetText(1000, "carol");
        m.PressKey(1000, Qt::Key_Return);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_strUserName, "carol");
}

// No driver is set because no window opens; -1 keeps this failure apart from both IDOK and
// IDCANCEL.
TEST_F(DialogTest, MissingTemplateFailsTheRun) {
    CDialog dlg(9999);
    EXPECT_EQ(dlg.DoModal(), -1);
}

// Starts from values that differ from those entered, so that both directions of the exchange show.
TEST_F(DialogTest, RadioGroupIntegerAndCheckBoxRoundTrip) {
    SettingsDialog dlg;
    dlg.m_nChoice = 1;
    dlg.m_nLimit = 10;
    dlg.m_strOperator = ">=";
    std::vector<std::string> seen;
    ui::testing::ExpectModal([&](Modal& m) {
        // Choice 1 must have checked the second button, 1069; its true converts to "1" in the list
        // compared below.
        seen = {m.Text(1066), std::to_string(m.Control(1069)->property("checked").toBool()),
                m.Text(1056)};
        m.Click(1068);
        // The blanks around the number are there on purpose: the exchange has to skip them and
        // still store 25.
        m.SetText(1066, " 25 ");
        m.Click(1070);
        m.Select(1056, "<>");
        m.Click(IDOK);
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(seen, (std::vector<std::string>{"10", "1", ">="}));
    EXPECT_EQ(dlg.m_nChoice, 0);
    EXPECT_EQ(dlg.m_nLimit, 25);
    EXPECT_EQ(dlg.m_nCounts, 1);
    EXPECT_EQ(dlg.m_strOperator, "<>");
}

// Each text breaks the integer rule in its own way: no digits, digits with a tail, nothing at all,
// and a decimal point.
TEST_F(DialogTest, NonIntegerShowsThePlatformMessageAndKeepsTheDialogOpen) {
    SettingsDialog dlg;
    dlg.m_nChoice = 1;
    dlg.m_nLimit = 10;
    ui::testing::ExpectModal([](Modal& m) {
        for (const char* bad : {"ten", "12abc", "", "1.5"}) {
            m.SetText(1066, bad);
            // The answer is queued before the click, because the click opens the message box and
            // would otherwise meet it unanswered.
            ui::testing::AnswerMessageBox(IDOK);
            m.Click(IDOK);
            EXPECT_TRUE(m.IsOpen()) << bad;
            EXPECT_EQ(m.Widget()->focusWidget(), m.Control(1066))
                << "the field gets the focus back";
        }
        m.Close();  // Escape still closes without reading the controls.
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.m_nLimit, 10);
    const auto boxes = ui::testing::MessageBoxes();
    // One box for each of the four bad texts. Closing at the end adds none, which shows that
    // cancelling does not check the field.
    ASSERT_EQ(boxes.size(), 4u);
    for (const auto& box : boxes) {
        EXPECT_EQ(box.strText, "Please enter an integer.");
        EXPECT_EQ(box.nType, MB_OK | MB_ICONEXCLAMATION);
    }
}

// UpdateData is called directly while the dialog is open, so its result can be checked apart from
// the OK button.
TEST_F(DialogTest, FailedExchangeStopsBeforeLaterMembers) {
    SettingsDialog dlg;
    dlg.m_nChoice = 0;
    ui::testing::ExpectModal([&](Modal& m) {
        m.SetText(1066, "x");
        // The box is now checked on screen, so m_nCounts would become 1 if the exchange went on
        // past the bad integer.
        m.Click(1070);
        ui::testing::AnswerMessageBox(IDOK);
        EXPECT_FALSE(dlg.UpdateData(true));
        m.Close();
    });
    dlg.DoModal();
    EXPECT_EQ(dlg.m_nCounts, 0) << "the check box after the bad field was not read";
}

TEST_F(DialogTest, CombosKeepTemplateItemsAndSortedOnesUseTheListOrder) {
    std::vector<std::string> ops;
    std::vector<std::string> sorted;
    CDialog dlg(uitest::kSettingsDialog);
    ui::testing::ExpectModal([&](Modal& m) {
        // The cast relies on GetDlgItem wrapping a combo box control in a CComboBox.
        auto* opsBox = static_cast<CComboBox*>(m.Dialog()->GetDlgItem(1056));
        auto* sortedBox = static_cast<CComboBox*>(m.Dialog()->GetDlgItem(1025));
        for (int i = 0; i < opsBox->GetCount(); ++i) {
            ops.push_back(opsBox->GetLBText(i));
        }
        // Both strings go in at their sorted places. "ALPHA" ties with "Alpha" and "alpha" when
        // case is ignored and comes first by byte order, and "b" precedes "beta" as its prefix.
        sortedBox->AddString("ALPHA");
        sortedBox->AddString("b");
        for (int i = 0; i < sortedBox->GetCount(); ++i) {
            sorted.push_back(sortedBox->GetLBText(i));
        }
        EXPECT_EQ(sortedBox->GetCurSel(), CB_ERR) << "adding selects nothing";
        // Searching from -1 covers the list from its start. Index 5 is the last of six entries,
        // stored as "Gamma".
        EXPECT_EQ(sortedBox->FindStringExact(-1, "GAMMA"), 5) << "exact search ignores case";
        // From here to the screenshot the controls are only given presentable values; nothing
        // below checks them.
        m.Dialog()->CheckRadioButton(1068, 1069, 1069);
        m.SetText(1066, "10");
        sortedBox->SetCurSel(1);
        EXPECT_TRUE(m.SaveScreenshot(uitest::ScreenshotDir() + "/settings_dialog.png"));
        m.Close();
    });
    dlg.DoModal();
    EXPECT_EQ(ops, (std::vector<std::string>{"=", "<>", ">", ">=", "<", "<="}));
    EXPECT_EQ(sorted, (std::vector<std::string>{"ALPHA", "Alpha", "alpha", "b", "beta", "Gamma"}));
}

// Two selections are made, one by the program and one by the driver acting as the user, and one
// report is expected.
TEST_F(DialogTest, OnlyTheUsersSelectionReportsCbnSelchange) {
    struct Watcher : CDialog {
        Watcher() : CDialog(uitest::kSettingsDialog) {}
        int changes = 0;
        bool OnInitDialog() override {
            CDialog::OnInitDialog();
            // Mapped before SetCurSel, so that a report caused by the program's own selection
            // would be counted and give 2.
            MapControl(1056, CBN_SELCHANGE, [this] { ++changes; });
            static_cast<CComboBox*>(GetDlgItem(1056))->SetCurSel(2);
            return true;
        }
    } dlg;
    ui::testing::ExpectModal([](Modal& m) {
        m.SelectIndex(1056, 4);
        m.Close();
    });
    dlg.DoModal();
    EXPECT_EQ(dlg.changes, 1);
}

// Recomputes the dialog unit scaling from the actual font, so the expected pixels hold whichever
// font the platform supplies.
TEST_F(DialogTest, DialogUnitsFollowTheFontAndLabelsFit) {
    CDialog dlg(uitest::kLoginDialog);
    ui::testing::ExpectModal([](Modal& m) {
        QWidget* w = m.Widget();
        const QFontMetrics fm(w->font());
        // The 52 letters divided by 26 give twice the average width; adding 1 and halving rounds
        // it. A total of 338 gives 13, then 14 / 2 = 7.
        const int baseX =
            (fm.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 26 +
             1) /
            2;
        // Horizontal units are quarters of baseX, and the +2 rounds to the nearest pixel. With
        // baseX 7, a width of 180 units gives 1262 / 4 = 315 and an x of 69 units gives 485 / 4 =
        // 121.
        EXPECT_EQ(w->width(), (180 * baseX + 2) / 4);
        EXPECT_EQ(m.Control(IDOK)->x(), (69 * baseX + 2) / 4);
        for (QLabel* label : w->findChildren<QLabel*>()) {
            if (label->text().isEmpty()) {
                continue;
            }
            // A label with a buddy shows its '&' as an underline.
            QString shown = label->text();
            if (label->buddy()) {
                // Drops each '&' that no other '&' follows, so "&Password:" becomes "Password:"
                // and "&&" becomes the single '&' that is drawn.
                shown.remove(QRegularExpression("&(?!&)"));
            }
            EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->width())
                << shown.toStdString() << " is cut off";
        }
        EXPECT_TRUE(m.SaveScreenshot(uitest::ScreenshotDir() + "/login_dialog.png"));
        m.Close();
    });
    dlg.DoModal();
}

// QLabel treats '&' as a mnemonic only when it has a buddy; without one it would draw the
// character, so such labels must not contain it.
TEST_F(DialogTest, LabelMnemonicsMoveTheFocusAndShowNoMarkers) {
    CDialog dlg(uitest::kLoginDialog);
    ui::testing::ExpectModal([](Modal& m) {
        bool found = false;
        for (QLabel* l : m.Widget()->findChildren<QLabel*>()) {
            if (l->buddy() == m.Control(1007)) {
                found = true;
            }
            if (!l->buddy()) {
                EXPECT_FALSE(l->text().contains('&')) << l->text().toStdString();
            }
        }
        EXPECT_TRUE(found) << "\"&Password:\" leads to the password edit";
        EXPECT_EQ(m.Dialog()->GetDlgItemText(1001), "");
        m.Close();
    });
    dlg.DoModal();
}

// Covers both ways to leave a modal undriven: no driver at all, and a driver that returns without
// closing the dialog.
TEST_F(DialogTest, StrictModeClosesUndrivenModalsAndSaysSo) {
    EXPECT_EQ(AfxMessageBox("Nobody answers this", MB_YESNO), IDNO) << "closed as Escape would";
    LoginDialog dlg;
    // The typed text would reach m_strUserName if the forced close counted as OK.
    ui::testing::ExpectModal([](Modal& m) { m.SetText(1000, "left open"); });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.m_strUserName, "") << "closing a forgotten dialog reads nothing";
    // Entries come in the order of the events and tell the two cases apart. The message box has no
    // caption, hence the empty quotes.
    EXPECT_EQ(ui::testing::TakeUnexpected(),
              (std::vector<std::string>{"no handler: message box \"\": Nobody answers this",
                                        "left open: dialog \"Database Login\""}));
}

}  // namespace
