/*
 * Builds a modal message box from Win32-style type flags and returns the id of the button that
 * closed it. Three helpers split the flags into a button row, an escape result and an icon, and
 * ShowMessageBox lays these out in a dialog and runs it. Both AfxMessageBox overloads end there,
 * with no owner and no caption. Each call also fills a record with the title, text, type and, at
 * the end, the result.
 */
#include "ui/message_box.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "internal.h"
#include "ui/application.h"

namespace {

// The box's window: an icon, the text and a row of buttons. Escape and the
// close box answer with the escape result.
class MessageBoxWindow : public QDialog {
public:
    explicit MessageBoxWindow(QWidget* pParent) : QDialog(pParent) {}
    // ShowMessageBox must set the property before the dialog runs; without it, toInt would give 0.
    void reject() override { done(property("mtui_escape_result").toInt()); }
};

struct BoxButton {
    int nResult;
    const char* pszText;
};

// The order matters: it is the order on screen, left to right, and the default button is picked by
// its index here. The list is never empty.
std::vector<BoxButton> ButtonsOf(UINT nType) {
    switch (nType & MB_TYPEMASK) {
        case MB_OKCANCEL:
            return {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
        case MB_ABORTRETRYIGNORE:
            return {{IDABORT, "&Abort"}, {IDRETRY, "&Retry"}, {IDIGNORE, "&Ignore"}};
        case MB_YESNOCANCEL:
            return {{IDYES, "&Yes"}, {IDNO, "&No"}, {IDCANCEL, "Cancel"}};
        case MB_YESNO:
            return {{IDYES, "&Yes"}, {IDNO, "&No"}};
        case MB_RETRYCANCEL:
            return {{IDRETRY, "&Retry"}, {IDCANCEL, "Cancel"}};
        default:
            return {{IDOK, "OK"}};
    }
}

// Boxes without a Cancel button need another answer here: OK, No or Abort.
int EscapeResultOf(UINT nType) {
    switch (nType & MB_TYPEMASK) {
        case MB_OK:
            return IDOK;
        case MB_YESNO:
            return IDNO;
        case MB_ABORTRETRYIGNORE:
            return IDABORT;
        default:
            return IDCANCEL;
    }
}

// When *pHasIcon comes back false, the returned pixmap is only a filler and must not be used.
QStyle::StandardPixmap IconOf(UINT nType, bool* pHasIcon) {
    *pHasIcon = true;
    switch (nType & MB_ICONMASK) {
        case MB_ICONHAND:
            return QStyle::SP_MessageBoxCritical;
        case MB_ICONQUESTION:
            return QStyle::SP_MessageBoxQuestion;
        case MB_ICONEXCLAMATION:
            return QStyle::SP_MessageBoxWarning;
        case MB_ICONASTERISK:
            return QStyle::SP_MessageBoxInformation;
        default:
            *pHasIcon = false;
            return QStyle::SP_MessageBoxInformation;
    }
}

}  // namespace

int ShowMessageBox(CWnd* pOwner, const std::string& text, const std::string& caption, UINT nType) {
    // An empty caption falls back to the application name, and the record gets this final title.
    const std::string title = caption.empty() ? AfxGetAppName() : caption;
    ui::testing::MessageBoxRecord* record = ui::detail::RecordMessageBox(title, text, nType);

    MessageBoxWindow box(ui::detail::OwnerWidgetFor(pOwner, nullptr));
    box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    box.setWindowTitle(ui::detail::ToQ(title));
    box.setProperty("mtui_escape_result", EscapeResultOf(nType));

    auto* outer = new QVBoxLayout(&box);
    auto* body = new QHBoxLayout;
    bool hasIcon = false;
    const QStyle::StandardPixmap icon = IconOf(nType, &hasIcon);
    if (hasIcon) {
        auto* iconLabel = new QLabel(&box);
        const int extent = box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box);
        iconLabel->setPixmap(box.style()->standardIcon(icon, nullptr, &box).pixmap(extent, extent));
        iconLabel->setAlignment(Qt::AlignTop);
        iconLabel->setObjectName("mtui_box_icon");
        body->addWidget(iconLabel);
    }
    auto* textLabel = new QLabel(ui::detail::ToQ(text), &box);
    // Keeps QLabel from guessing the format, so a message containing something like <b> is shown
    // literally.
    textLabel->setTextFormat(Qt::PlainText);
    textLabel->setObjectName("mtui_box_text");
    body->addWidget(textLabel, 1);
    outer->addLayout(body);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    const std::vector<BoxButton> buttonSet = ButtonsOf(nType);
    // The default button's number sits in the flag bits from bit 8 up, so MB_DEFBUTTON2 (0x100)
    // gives index 1. MB_DEFBUTTON3 on an OK/Cancel box gives min(2, 1) = 1, so Cancel is the
    // default.
    const std::size_t defaultIndex =
        std::min<std::size_t>((nType & MB_DEFMASK) >> 8, buttonSet.size() - 1);
    for (std::size_t i = 0; i < buttonSet.size(); ++i) {
        auto* button = new QPushButton(QString::fromUtf8(buttonSet[i].pszText), &box);
        button->setProperty(ui::detail::kIdProperty, buttonSet[i].nResult);
        button->setAutoDefault(true);
        button->setDefault(i == defaultIndex);
        // Copied to a local so that the lambda holds the value itself; buttonSet and i are not
        // captured.
        const int result = buttonSet[i].nResult;
        QObject::connect(button, &QPushButton::clicked, &box, [&box, result] { box.done(result); });
        buttons->addWidget(button);
        if (i == defaultIndex) {
            button->setFocus();
        }
    }
    buttons->addStretch(1);
    outer->addLayout(buttons);
    // However short the message, the box is wide enough for its whole
    // title, with room for the title bar's icon and buttons.
    const int titleBar = box.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &box);
    // In a vertical layout a strut sets a minimum width. A title 150 pixels wide with a title bar
    // height of 30 asks for at least 150 + 4 * 30 = 270.
    outer->addStrut(box.fontMetrics().horizontalAdvance(box.windowTitle()) + 4 * titleBar);
    // The dialog takes its size from the layout and can't be resized by the user.
    outer->setSizeConstraint(QLayout::SetFixedSize);

    // The box and its child widgets live on this stack frame, so they must not be used once this
    // function returns.
    const int result =
        ui::detail::RunModal(&box, ui::testing::ModalKind::MessageBox, nullptr, nullptr, record);
    record->nResult = result;
    return result;
}

// The last argument is ignored.
int AfxMessageBox(const std::string& text, UINT nType, UINT) {
    return ShowMessageBox(nullptr, text, {}, nType);
}

// Loads the prompt from the string resources, then behaves as the overload above.
int AfxMessageBox(UINT nIDPrompt, UINT nType, UINT) {
    return ShowMessageBox(nullptr, AfxLoadString(nIDPrompt), {}, nType);
}
