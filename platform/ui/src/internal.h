// Internals shared by the layer's sources: string conversion, the links
// between widgets and CWnd objects, control lookup, notification delivery,
// dialog-unit scaling and the modal runner.
#pragma once

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <string>

#include "resources/resources.h"
#include "ui/testing.h"
#include "ui/types.h"
#include "ui/wnd.h"

class QDialog;
class QMenu;
class CMenu;

namespace ui::detail {

inline QString ToQ(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
inline std::string FromQ(const QString& s) {
    const QByteArray b = s.toUtf8();
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

// Dynamic properties the layer puts on its widgets.
inline constexpr char kWndProperty[] = "mtui_wnd";        // the attached CWnd*
inline constexpr char kIdProperty[] = "mtui_id";          // control identifier
inline constexpr char kKindProperty[] = "mtui_kind";      // res::ControlKind
inline constexpr char kStyleProperty[] = "mtui_style";    // res::Style bits
inline constexpr char kDialogProperty[] = "mtui_dialog";  // a dialog or page root
inline constexpr char kRawTextProperty[] = "mtui_text";   // label text with '&'

// The CWnd attached to the widget, or null.
CWnd* WndOf(const QWidget* pWidget);
// The template identifier of a control, 0 when it has none.
int IdOf(const QWidget* pWidget);
// The control with the identifier below root, not looking into nested
// dialog roots (the pages of a sheet); null when none.
QWidget* FindControl(QWidget* pRoot, int nId);
// The nearest dialog root above the control (not the control itself).
QWidget* DialogRootOf(const QWidget* pControl);
// The CWnd of that root, or null.
CWnd* DialogWndOf(const QWidget* pControl);
// The CWnd for a control: the one attached, else a stand-in of the
// control's kind owned by its dialog's CWnd.
CWnd* ControlWnd(QWidget* pControl);
// A stand-in object of the right class for a control kind.
std::unique_ptr<CWnd> MakeStandIn(const QWidget* pControl);
// Keeps a stand-in alive as long as the dialog's CWnd (see ControlWnd).
CWnd* AdoptStandIn(CWnd* pDialog, std::unique_ptr<CWnd> standIn);
// Drops a dialog's stand-ins (its window is gone).
void DropStandIns(CWnd* pDialog);

// Sends a notification from a control to its dialog: fills the header
// (sender, identifier, code) and returns the handler's result.
LRESULT Notify(QWidget* pControl, NMHDR* pHeader, int nCode);
// Sends a command from a control to its dialog.
void Command(QWidget* pControl, UINT nCode);

// The virtual-key code of a Qt key, or VK_NONE when it has none.
WORD VirtualKeyOf(int nQtKey);
UINT MouseFlagsOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);

// Dialog units: the font a template asks for, mapped to an installed one,
// and its dialog base units.
struct DialogUnits {
    QFont font;
    int nBaseX = 6;   // average character width
    int nBaseY = 13;  // character height
    int X(int dlu) const { return (dlu * nBaseX + 2) / 4; }
    int Y(int dlu) const { return (dlu * nBaseY + 4) / 8; }
};
DialogUnits UnitsFor(const res::DialogTemplate& dialogTemplate);
// Builds the template's controls into host (sets the font and the fixed
// client size); returns the client size in pixels.
QSize BuildDialog(QWidget* pHost, const res::DialogTemplate& dialogTemplate);
// The pixel size of a template's client area.
QSize TemplateSize(const res::DialogTemplate& dialogTemplate);

// Runs a modal window under the test hooks (see ui/testing.h): shows it,
// dispatches the queued handler once it is the top modal, and returns the
// exec() result.
int RunModal(QDialog* pDialog, ::ui::testing::ModalKind kind, CWnd* pWnd, CFileDialog* pFileDialog,
             ::ui::testing::MessageBoxRecord* pBox);
// The same for a popup menu; returns the chosen command (0 for none).
UINT RunMenu(QMenu* pMenu, const QPoint& screenPos, const CMenu* pMenuObject);
// Closes a modal window without asking anybody (strict mode, Close()).
void ForceClose(QWidget* pModal, ::ui::testing::ModalKind kind);

// While it lives, key and mouse-button presses aimed at the window go to
// pWnd->PreTranslateMessage first.
std::unique_ptr<QObject> InstallInputFilter(QWidget* pWindow, CWnd* pWnd);
// The window a modal run of pSelf is owned by: its parent, else the main
// window while it is on screen.
QWidget* OwnerWidgetFor(CWnd* pParent, const CWnd* pSelf);

// Message boxes: records the box in the test log; returns its record.
::ui::testing::MessageBoxRecord* RecordMessageBox(const std::string& title, const std::string& text,
                                                  UINT nType);

// The text shown by a control and the one GetWindowText returns.
void SetControlText(QWidget* pWidget, const std::string& text);
std::string ControlText(const QWidget* pWidget);

// Sets a label's text: '&' marks a mnemonic when the label has a buddy,
// else mnemonic markers are removed for display.
void SetLabelText(QWidget* pLabel, const std::string& raw);

}  // namespace ui::detail
