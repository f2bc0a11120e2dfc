// Turns a dialog template into widgets.

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

#include "controls_internal.h"
#include "internal.h"
#include "ui/application.h"
#include "ui/combo_box.h"
#include "ui/sorting.h"

namespace ui::detail {

namespace {

// The match is exact and case-sensitive, so "ms shell dlg" would count as a real family name.
// UnitsFor replaces a listed name with the system's general font.
bool IsDialogFontAlias(const std::string& family) {
    static const char* const kAliases[] = {
        "", "MS Sans Serif", "MS Shell Dlg", "MS Shell Dlg 2", "Microsoft Sans Serif", "System"};
    return std::any_of(std::begin(kAliases), std::end(kAliases),
                       [&](const char* alias) { return family == alias; });
}

// Gives a null pixmap when no image is found, when it has no data, or when the data does not
// decode as PNG. BuildDialog tests for that and then keeps the size from the template.
QPixmap ImagePixmap(bool bIcon, int nId, int nWidth, int nHeight) {
    const res::ImageResource* image = AfxFindImage(bIcon, static_cast<UINT>(nId), nWidth, nHeight);
    QPixmap pixmap;
    if (image && image->pData) {
        pixmap.loadFromData(image->pData, static_cast<uint>(image->cbData), "PNG");
    }
    return pixmap;
}

// Decides both the tab chain and which control a label's mnemonic can reach. A kind that is not
// listed here counts as focusable.
bool TakesFocus(res::ControlKind kind) {
    switch (kind) {
        case res::ControlKind::Static:
        case res::ControlKind::GroupBox:
        case res::ControlKind::Icon:
        case res::ControlKind::Bitmap:
        case res::ControlKind::EtchedFrame:
        case res::ControlKind::EtchedHorizontal:
            return false;
        default:
            return true;
    }
}

// The new widget is a child of host, which owns it. radioGroup is carried from call to call: the
// first radio button creates the group, later ones join it, and BuildDialog sets it to null to
// start another. Geometry, texts, ids and the enabled state are left to the caller.
QWidget* CreateControl(QWidget* host, const res::ControlTemplate& c, QButtonGroup*& radioGroup) {
    const std::uint32_t style = c.ulStyle;
    switch (c.kind) {
        case res::ControlKind::Static: {
            auto* label = new QLabel(host);
            label->setWordWrap(true);
            Qt::Alignment align = Qt::AlignTop;
            align |= (style & res::CenterText)
                         ? Qt::AlignHCenter
                         : ((style & res::RightText) ? Qt::AlignRight : Qt::AlignLeft);
            label->setAlignment(align);
            if (style & res::Border) {
                label->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
                // A bordered label centres its text vertically. The top flag is removed first,
                // because two vertical flags must not be combined.
                label->setAlignment((align & ~Qt::AlignTop) | Qt::AlignVCenter);
            }
            return label;
        }
        case res::ControlKind::Edit: {
            QWidget* edit = nullptr;
            if (style & res::Multiline) {
                auto* plain = new QPlainTextEdit(host);
                // Either horizontal scroll style turns wrapping off. With AutoHScroll alone the
                // lines stay unwrapped but no horizontal bar appears, and the view follows the
                // caret instead.
                plain->setLineWrapMode((style & (res::HScroll | res::AutoHScroll))
                                           ? QPlainTextEdit::NoWrap
                                           : QPlainTextEdit::WidgetWidth);
                plain->setVerticalScrollBarPolicy((style & res::VScroll) ? Qt::ScrollBarAsNeeded
                                                                         : Qt::ScrollBarAlwaysOff);
                plain->setHorizontalScrollBarPolicy(
                    (style & res::HScroll) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
                plain->setReadOnly(style & res::ReadOnly);
                // Without this the Tab key would insert a tab character and the keyboard could not
                // leave the field.
                plain->setTabChangesFocus(true);
                QObject::connect(plain, &QPlainTextEdit::textChanged, plain,
                                 [plain] { Command(plain, EN_CHANGE); });
                edit = plain;
            } else {
                auto* line = new QLineEdit(host);
                line->setReadOnly(style & res::ReadOnly);
                if (style & res::Password) {
                    line->setEchoMode(QLineEdit::Password);
                }
                // textChanged fires for changes made by code as well as for typing, so EN_CHANGE
                // is reported in both cases.
                QObject::connect(line, &QLineEdit::textChanged, line,
                                 [line] { Command(line, EN_CHANGE); });
                edit = line;
            }
            return edit;
        }
        case res::ControlKind::PushButton:
        case res::ControlKind::DefaultButton: {
            auto* button = new QPushButton(host);
            // With auto-default on, Enter presses the button that has the focus. The template's
            // default button gets Enter when the focus is on something other than a push button.
            button->setAutoDefault(true);
            button->setDefault(c.kind == res::ControlKind::DefaultButton);
            QObject::connect(button, &QPushButton::clicked, button,
                             [button] { Command(button, BN_CLICKED); });
            return button;
        }
        case res::ControlKind::CheckBox: {
            auto* box = new QCheckBox(host);
            // clicked is emitted for the user's clicks but not for setChecked, so setting the
            // state from code sends no BN_CLICKED.
            QObject::connect(box, &QCheckBox::clicked, box, [box] { Command(box, BN_CLICKED); });
            return box;
        }
        case res::ControlKind::RadioButton: {
            auto* radio = new QRadioButton(host);
            // Qt would otherwise make all radio buttons with the same parent exclude one another.
            // They all share host here, so separate groups would merge into one.
            radio->setAutoExclusive(false);
            if (!radioGroup) {
                radioGroup = new QButtonGroup(host);
                radioGroup->setExclusive(true);
            }
            radioGroup->addButton(radio);
            QObject::connect(radio, &QRadioButton::clicked, radio,
                             [radio] { Command(radio, BN_CLICKED); });
            return radio;
        }
        case res::ControlKind::GroupBox: {
            // The frame's top line runs through the middle of the caption,
            // as the positions in the templates expect.
            auto* group = new QGroupBox(host);
            group->setStyleSheet(QStringLiteral(
                "QGroupBox { border: 1px solid palette(mid); margin-top: 0.5em; }"
                "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
                " left: 6px; padding: 0 2px; }"));
            return group;
        }
        case res::ControlKind::ComboBox:
        case res::ControlKind::DropDownList: {
            auto* combo = new QComboBox(host);
            combo->setEditable(c.kind == res::ControlKind::ComboBox);
            // Enter in an editable combo box must not add the typed text to the list.
            combo->setInsertPolicy(QComboBox::NoInsert);
            combo->setMaxVisibleItems(std::max(1, 30));
            // activated reports the user's choice only. Changes made with setCurrentIndex, such as
            // the reset in BuildDialog, send no CBN_SELCHANGE.
            QObject::connect(combo, &QComboBox::activated, combo,
                             [combo] { Command(combo, CBN_SELCHANGE); });
            return combo;
        }
        case res::ControlKind::ListBox:
            return CreateListBoxControl(host, style);
        case res::ControlKind::TreeView:
            return CreateTreeControl(host, style);
        case res::ControlKind::ListView:
            return CreateListControl(host, style);
        case res::ControlKind::Icon:
        case res::ControlKind::Bitmap: {
            auto* label = new QLabel(host);
            const bool icon = c.kind == res::ControlKind::Icon;
            // Icons are requested at 32 by 32, while bitmaps pass 0 for both sizes.
            const QPixmap pixmap = ImagePixmap(icon, c.nImageId, icon ? 32 : 0, icon ? 32 : 0);
            label->setPixmap(pixmap);
            return label;
        }
        case res::ControlKind::EtchedFrame: {
            auto* frame = new QFrame(host);
            frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
            return frame;
        }
        case res::ControlKind::EtchedHorizontal: {
            auto* frame = new QFrame(host);
            frame->setFrameStyle(QFrame::HLine | QFrame::Sunken);
            return frame;
        }
    }
    // Reached for a kind that no case handles. The plain widget keeps the created list in step
    // with the template's controls.
    return new QWidget(host);
}

}  // namespace

// Derives the pixel size of a dialog unit from the dialog's font, so every position in the
// template scales with that font. Both base values are at least 1, which keeps later conversions
// from collapsing to zero on a font without usable metrics.
DialogUnits UnitsFor(const res::DialogTemplate& t) {
    DialogUnits du;
    const QString family = IsDialogFontAlias(t.strFontName)
                               ? QFontDatabase::systemFont(QFontDatabase::GeneralFont).family()
                               : ToQ(t.strFontName);
    du.font = QFont(family);
    // QFont needs a point size above zero, so a missing or negative size becomes 8.
    du.font.setPointSize(t.nPointSize > 0 ? t.nPointSize : 8);
    const QFontMetrics fm(du.font);
    const int width = fm.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Averages the width of the 52 letters with rounding: dividing by 26 gives twice the average,
    // and (n + 1) / 2 rounds the half up. A total of 390 pixels gives 15, then 16 / 2 = 8.
    du.nBaseX = std::max(1, (width / 26 + 1) / 2);
    du.nBaseY = std::max(1, fm.height());
    return du;
}

// Gives the same size that BuildDialog returns for this template, without creating widgets.
QSize TemplateSize(const res::DialogTemplate& t) {
    const DialogUnits du = UnitsFor(t);
    return QSize(du.X(t.cx), du.Y(t.cy));
}

// Creates one child widget per template control, in template order, then makes a second pass over
// the labels, whose buddies may come later in the template. The host gets its font, title and
// children here but is not resized; the caller receives the size in pixels.
QSize BuildDialog(QWidget* pHost, const res::DialogTemplate& t) {
    const DialogUnits du = UnitsFor(t);
    // The font is set before any child exists, so that children inherit it and the combo boxes'
    // size hints below are measured with it.
    pHost->setFont(du.font);
    pHost->setProperty(kDialogProperty, true);
    pHost->setWindowTitle(ToQ(t.strCaption));

    QButtonGroup* radioGroup = nullptr;
    std::vector<QWidget*> created;
    std::vector<QWidget*> behind;
    QWidget* previousFocus = nullptr;
    for (const res::ControlTemplate& c : t.controls) {
        // Radio buttons between two controls that start a group are one
        // group, as on the platform.
        if (c.ulStyle & res::GroupStart) {
            // The flag counts on any kind of control, not just radio buttons. With five radio
            // buttons and the flag on the first and the fourth, buttons 1 to 3 form one group and
            // 4 and 5 another.
            radioGroup = nullptr;
        }
        QWidget* w = CreateControl(pHost, c, radioGroup);
        // An id of -1 leaves kIdProperty unset.
        if (c.nId != -1) {
            w->setProperty(kIdProperty, c.nId);
        }
        w->setProperty(kKindProperty, static_cast<int>(c.kind));
        w->setProperty(kStyleProperty, static_cast<uint>(c.ulStyle));

        QRect r(du.X(c.rect.x), du.Y(c.rect.y), du.X(c.rect.cx), du.Y(c.rect.cy));
        if (c.kind == res::ControlKind::ComboBox || c.kind == res::ControlKind::DropDownList) {
            // The template's height includes the dropped list.
            r.setHeight(std::min(r.height(), w->sizeHint().height()));
        } else if (c.kind == res::ControlKind::Icon || c.kind == res::ControlKind::Bitmap) {
            // The cast holds because CreateControl makes a QLabel for both image kinds. A loaded
            // picture sets the widget's size, and the template then supplies the position only.
            const QPixmap pixmap = static_cast<QLabel*>(w)->pixmap();
            if (!pixmap.isNull()) {
                r.setSize(pixmap.size());
            }
        } else if (c.kind == res::ControlKind::EtchedHorizontal) {
            // A line whose template height converts to 0 or 1 pixel would have no room for its
            // sunken edge.
            r.setHeight(std::max(2, r.height()));
        }
        w->setGeometry(r);

        if (c.kind == res::ControlKind::ComboBox || c.kind == res::ControlKind::DropDownList) {
            auto* combo = static_cast<QComboBox*>(w);
            for (const std::string& item : c.initialItems) {
                int at = combo->count();
                if (c.ulStyle & res::Sorted) {
                    // Walks past each item that sorts before or equal to the new one, so equal
                    // texts keep their template order. For "b", "a", "b" the positions are 0, 0
                    // and 2.
                    at = 0;
                    while (at < combo->count() &&
                           CompareListText(FromQ(combo->itemText(at)), item) <= 0) {
                        ++at;
                    }
                }
                combo->insertItem(at, ToQ(item));
            }
            // Qt selects the first item inserted into an empty combo box. This undoes that, so the
            // dialog starts without a choice.
            combo->setCurrentIndex(-1);
        } else if (c.kind != res::ControlKind::Icon && c.kind != res::ControlKind::Bitmap &&
                   c.kind != res::ControlKind::ListBox && c.kind != res::ControlKind::TreeView &&
                   c.kind != res::ControlKind::ListView &&
                   c.kind != res::ControlKind::EtchedFrame &&
                   c.kind != res::ControlKind::EtchedHorizontal) {
            // A label's raw text is only stored here. The displayed text is set in the second
            // pass, once its buddy is known.
            if (c.kind == res::ControlKind::Static) {
                w->setProperty(kRawTextProperty, ToQ(c.strText));
            } else {
                SetControlText(w, c.strText);
            }
        }
        if (c.ulStyle & res::Disabled) {
            w->setEnabled(false);
        }
        if (c.ulStyle & res::Hidden) {
            // An explicit hide persists: showing the host later shows its other children but not
            // this one.
            w->setVisible(false);
        }
        if (c.kind == res::ControlKind::GroupBox || c.kind == res::ControlKind::EtchedFrame ||
            c.kind == res::ControlKind::EtchedHorizontal) {
            // Frames are collected now and lowered after the loop, since widgets created later
            // would otherwise still be stacked relative to them by creation order.
            behind.push_back(w);
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
            w->setFocusPolicy(Qt::NoFocus);
        }
        if (TakesFocus(c.kind)) {
            // Links each focusable control to the one before it, so Tab follows the template's
            // order.
            if (previousFocus) {
                QWidget::setTabOrder(previousFocus, w);
            }
            previousFocus = w;
        } else {
            w->setFocusPolicy(Qt::NoFocus);
        }
        // Every pass through the loop adds exactly one entry, so created[i] belongs to
        // t.controls[i]. The label pass depends on this.
        created.push_back(w);
    }

    // A label's mnemonic moves the focus to the next control that takes it.
    for (std::size_t i = 0; i < created.size(); ++i) {
        const res::ControlTemplate& c = t.controls[i];
        if (c.kind != res::ControlKind::Static) {
            continue;
        }
        auto* label = static_cast<QLabel*>(created[i]);
        if (!(c.ulStyle & res::NoPrefix) && c.strText.find('&') != std::string::npos) {
            // The search skips labels, frames and images. For a label followed by a group box and
            // an edit field, the edit field becomes the buddy.
            for (std::size_t j = i + 1; j < created.size(); ++j) {
                if (TakesFocus(t.controls[j].kind)) {
                    label->setBuddy(created[j]);
                    break;
                }
            }
        }
        SetLabelText(label, c.strText);
    }
    for (QWidget* w : behind) {
        // Each call moves its frame to the very bottom, so a frame later in the template ends up
        // beneath an earlier one.
        w->lower();
    }
    return QSize(du.X(t.cx), du.Y(t.cy));
}

}  // namespace ui::detail
