// Renderers: what shows display tables, file choosers and message boxes to
// the user. The subsystem never draws anything itself; it asks the current
// renderer. A text renderer (mapi/textrenderer.h) is the default; programs
// with a graphical interface register their own (the Qt renderer lives in
// the GUI layer).
//
// A renderer shows a display table (mapi/dtable.h) over a property object:
//  - edits show the property ulPropTag as text; DT_PASSWORD_EDIT is always
//    masked, also on a read-only page; a DT_EDITABLE edit takes at most its
//    ulLimit characters (code points of any script, not bytes or UTF-16
//    units) from its filter ("*": any);
//  - the values of a sheet's controls are read with one GetProps, and
//    those a notification names with one more (a provider's GetProps may
//    run a statement);
//  - DT_REQUIRED edits must hold a value when the user confirms;
//  - a button opens its ulControlTag property with OpenProperty(...,
//    IID_IMAPIControl), asks GetState and runs Activate(0, ulUIParam);
//  - list boxes open ulTableTag with OpenProperty(..., IID_IMAPITable) and
//    list the rows' PR_DISPLAY_NAME;
//  - a TABLE_ROW_MODIFIED notification of the display table whose row holds
//    a PR_CONTROL_ID makes it read the properties of the controls with those
//    notification bytes again.
//
// Renderers are called from the thread that asks for the sheet and must not
// let an exception out.
#pragma once

#include <string>
#include <vector>

#include "mapi/interfaces.h"

// Message box styles and answers (the common values of the platform).
inline constexpr ULONG MB_OK = 0x00000000;
inline constexpr ULONG MB_OKCANCEL = 0x00000001;
inline constexpr ULONG MB_YESNO = 0x00000004;
inline constexpr ULONG MB_ICONHAND = 0x00000010;
inline constexpr ULONG MB_ICONQUESTION = 0x00000020;
inline constexpr ULONG MB_ICONEXCLAMATION = 0x00000030;
inline constexpr ULONG MB_ICONASTERISK = 0x00000040;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// File chooser flags (the platform's open-file flags that matter here).
inline constexpr ULONG OFN_HIDEREADONLY = 0x00000004;
inline constexpr ULONG OFN_NOCHANGEDIR = 0x00000008;
inline constexpr ULONG OFN_PATHMUSTEXIST = 0x00000800;
inline constexpr ULONG OFN_FILEMUSTEXIST = 0x00001000;

namespace mapi {

struct FileFilter {
    std::string strDescription;  // "Marrowby Tessaline Profiles (*.mtp)"
    std::string strPattern;      // "*.mtp"; several patterns separated by ';'
};

struct FileChooserRequest {
    ULONG_PTR ulUIParam = 0;  // parent window
    std::string strTitle;
    std::vector<FileFilter> filters;
    std::string strInitialPath;       // may be empty; any length
    std::string strDefaultExtension;  // without the dot, added when none typed
    ULONG ulFlags = 0;                // OFN_...
};

// How a sheet is shown.
enum class SheetMode {
    Configure,  // modal, OK and Cancel, editable controls as their flags say
    Details,    // read-only whatever the flags, one Close button
};

class IRenderer {
public:
    // Shows the display table's pages over lpProps. Configure: on OK the
    // edited values are set in lpProps (SetProps) and S_OK is returned; on
    // Cancel nothing is written and MAPI_E_USER_CANCEL is returned. Details:
    // S_OK when closed.
    virtual HRESULT ShowSheet(ULONG_PTR ulUIParam, SheetMode mode, const std::string& strTitle,
                              LPMAPITABLE lpDisplayTable, LPMAPIPROP lpProps, ULONG ulTopPage) = 0;
    // S_OK with the chosen path, MAPI_E_USER_CANCEL when the user cancels.
    virtual HRESULT ChooseFile(const FileChooserRequest& request, std::string* pPath) = 0;
    // Shows a message; returns the button (IDOK, IDCANCEL, IDYES, IDNO).
    virtual int ShowMessage(ULONG_PTR ulUIParam, const std::string& strTitle,
                            const std::string& strText, ULONG ulStyle) = 0;

protected:
    ~IRenderer() = default;
};

// The renderer the subsystem uses; the text renderer on the process's
// terminal until another is set. SetRenderer(nullptr) restores that one.
// The renderer set must outlive its use; setting is safe across threads.
IRenderer* GetRenderer();
void SetRenderer(IRenderer* pRenderer);

}  // namespace mapi

// What a provider calls instead of touching a GUI: a file chooser and a
// message box through the current renderer. MAPI_E_INVALID_PARAMETER for
// null outputs.
MAPI_EXPORT HRESULT HrChooseFile(const mapi::FileChooserRequest* pRequest, std::string* pPath);
MAPI_EXPORT int MTMessageBox(ULONG_PTR ulUIParam, LPCTSTR lpszText, LPCTSTR lpszTitle,
                             ULONG ulStyle);
