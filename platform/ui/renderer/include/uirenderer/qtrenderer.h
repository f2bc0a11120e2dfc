// CQtRenderer: shows display tables, file choosers and message boxes with
// the GUI layer's Qt widgets, for programs that have a graphical interface.
//
// A sheet is a property sheet with one tab per display-table page; each
// page is a dialog template made from the table's rows (positions and sizes
// in dialog units) and built by the GUI layer like any other. In a page,
// the control of display-table row r has the identifier
// kRendererControlBase + r, so that tests can drive it. Configure sheets
// have OK and Cancel; Details sheets are read-only with one Close button.
// Edits show their property as text (password edits always masked, and a
// read-only one never holds the secret), editable edits keep to their
// limit and filter, and OK refuses to close while a required edit is empty
// ("<label> needs a value."). Buttons run their IMAPIControl; list boxes
// show the PR_DISPLAY_NAME of their table's rows; check boxes show and set
// a PT_BOOLEAN property; combo boxes a text property with the table's rows
// offered. A TABLE_ROW_MODIFIED notification of the display table whose
// row carries a PR_CONTROL_ID makes the sheet read those controls again.
// Drop-down lists, radio buttons and multi-valued lists are not shown.
//
// The file chooser is the GUI layer's open-file dialog, the message box the
// GUI layer's. Parent windows are those the GUI layer chooses (the main
// window); ulUIParam is handed on to controls unchanged.
//
// Every call must come from the GUI thread while a QApplication exists;
// otherwise it fails with MAPI_E_CALL_FAILED (IDCANCEL for messages). No
// exception leaves it.
#pragma once

#include "mapi/renderer.h"

namespace mapi {

inline constexpr int kRendererControlBase = 1000;

class CQtRenderer : public IRenderer {
public:
    HRESULT ShowSheet(ULONG_PTR ulUIParam, SheetMode mode, const std::string& strTitle,
                      LPMAPITABLE lpDisplayTable, LPMAPIPROP lpProps, ULONG ulTopPage) override;
    // filters, initial path ("dir/name", a directory, or a name), default
    // extension and OFN_FILEMUSTEXIST / OFN_PATHMUSTEXIST as the request
    // says.
    HRESULT ChooseFile(const FileChooserRequest& request, std::string* pPath) override;
    int ShowMessage(ULONG_PTR ulUIParam, const std::string& strTitle, const std::string& strText,
                    ULONG ulStyle) override;
};

// Makes a process-wide CQtRenderer the subsystem's renderer
// (mapi::SetRenderer). A GUI program calls it once after creating its
// QApplication; calling it again changes nothing.
void RegisterQtRenderer();

}  // namespace mapi
