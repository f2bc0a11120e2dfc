// What passes between the two halves of the Qt renderer: the MAPI half
// (qtrenderer.cpp) reads display tables and property objects, the widget
// half (qtsheet.cpp) shows them with the GUI layer. The two header families
// define the same platform constants (MB_OK, IDOK, OFN_...), so neither half
// may include the other's headers; this one includes neither.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace uirenderer {

// The rows of a list box, read in windows as the view scrolls to them.
class IRowSource {
public:
    virtual ~IRowSource() = default;
    // The number of rows; 0 when the table cannot tell.
    virtual int Count() = 0;
    // The texts of up to nCount rows from row nFirst on; fewer at the end
    // of the table, none when it cannot be read.
    virtual std::vector<std::string> Read(int nFirst, int nCount) = 0;
};

enum class SheetControlKind { Label, Edit, GroupBox, Button, ListBox, CheckBox, ComboBox };

// One control of a page, with its current value.
struct SheetControl {
    int nId = 0;  // identifier in the page (see qtrenderer.h)
    SheetControlKind kind = SheetControlKind::Label;
    std::string strText;               // template text, mnemonics kept
    std::string strLabel;              // edits: the label that names it in messages
    int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    bool bEditable = false;            // the user may change the value
    bool bPassword = false;
    bool bRequired = false;
    bool bMultiline = false;
    bool bEnabled = true;            // buttons: the control is available
    unsigned nLimit = 0;             // characters allowed, 0 for any number
    std::string strFilter;           // characters allowed; empty or "*" for any
    std::string strValue;            // edits and combo boxes
    bool bChecked = false;           // check boxes
    std::vector<std::string> items;  // combo boxes
    std::shared_ptr<IRowSource> rows;  // list boxes; null shows an empty list
    bool bEdited = false;            // set by the sheet: the user changed the value
};

struct SheetPage {
    std::string strCaption;
    int cx = 0, cy = 0;  // dialog units
    std::vector<SheetControl> controls;
};

// What the sheet asks of the MAPI half while it runs.
class ISheetHost {
public:
    // Runs the button's control (the user clicked it).
    virtual void RunButton(const SheetControl& button) = 0;
    // Reads again the values of the controls whose display rows were
    // reported changed since the last call, stores them in pages and
    // returns their identifiers (empty when nothing changed).
    virtual std::vector<int> TakeChanges(std::vector<SheetPage>& pages) = 0;

protected:
    ~ISheetHost() = default;
};

// Shows the pages modally, starting at nTopPage. bDetails: read-only with
// one Close button. Returns true when the user confirmed with OK; then the
// values in pages are those the user left, edited ones marked bEdited.
bool RunSheet(const std::string& strTitle, bool bDetails, std::vector<SheetPage>& pages,
              int nTopPage, ISheetHost& host);

struct FileChoice {
    std::string strTitle;
    std::vector<std::pair<std::string, std::string>> filters;  // description, patterns
    std::string strInitialPath;
    std::string strDefaultExtension;
    bool bFileMustExist = false;
    bool bPathMustExist = false;
};

// Shows the open-file dialog; true with *pPath set when the user chose one.
bool RunFileChooser(const FileChoice& choice, std::string* pPath);

// Shows a message box; nStyle and the answer use the platform's MB_ and
// ID values, which both header families share.
int RunMessageBox(const std::string& strTitle, const std::string& strText, std::uint32_t nStyle);

// True when widgets can be shown from this thread (an application object
// exists and this is its thread).
bool OnGuiThread();

}  // namespace uirenderer
