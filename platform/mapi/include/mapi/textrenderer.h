// The text renderer: shows display tables, file choosers and messages on a
// terminal (or any pair of file descriptors).
//
// A sheet prints its title and each page ("== General ==") in reading
// order: top to bottom, then left to right by the controls' positions. A
// group box prints its caption as a heading ("-- Name --") with the
// controls it frames after it, indented two spaces; the controls outside
// every box come at their own place. Edits print "Label: value" (a
// password edit shows "********" whatever its value), list boxes their
// label, if any, and their rows ("  - row").
// When configuring, it then prompts each DT_EDITABLE edit in table order
// with "Label [current]: " (an empty line keeps the value, a single "-"
// empties it; password input is not echoed when the input is a terminal),
// asks "Run <button>? [y/N]: " for each button and runs its control, and
// finally "Save? [Y/n]: ". On yes, a DT_REQUIRED edit without value prints
// "<label> needs a value." and the prompts start again; otherwise the
// edited values are set in the property object and S_OK returned. "n", or
// the end of input, cancels with MAPI_E_USER_CANCEL and writes nothing.
//
// An edit's label is its template text without mnemonic and colon, as
// DisplayLabelFor (mapi/dtable.h) finds it; an edit without one is named by
// the caption of its group box ("Company Name", then "Company Name 2" for
// the box's next unlabelled edit), and outside a box by its property tag.
//
// Not safe across threads: one sheet at a time.
#pragma once

#include "mapi/renderer.h"

namespace mapi {

class CTextRenderer : public IRenderer {
public:
    // Reads from fdIn and writes to fdOut; the descriptors stay the
    // caller's.
    CTextRenderer(int fdIn, int fdOut) : m_fdIn(fdIn), m_fdOut(fdOut) {}

    HRESULT ShowSheet(ULONG_PTR ulUIParam, SheetMode mode, const std::string& strTitle,
                      LPMAPITABLE lpDisplayTable, LPMAPIPROP lpProps, ULONG ulTopPage) override;
    // Prints the title and the filters, prompts "Path [initial]: " (an empty
    // line takes the initial path when there is one, else cancels), adds the
    // default extension to a name without one, and asks again while a file
    // or directory that must exist does not.
    HRESULT ChooseFile(const FileChooserRequest& request, std::string* pPath) override;
    // Prints "title: text"; MB_OKCANCEL and MB_YESNO ask and answer the
    // button, MB_OK answers IDOK.
    int ShowMessage(ULONG_PTR ulUIParam, const std::string& strTitle, const std::string& strText,
                    ULONG ulStyle) override;

private:
    int Message(const std::string& strTitle, const std::string& strText, ULONG ulStyle);
    void Write(const std::string& text);
    // One line without its end; false at the end of input.
    bool ReadLine(std::string* pLine);
    // Writes the prompt and reads the answer, without echo when hidden.
    bool Ask(const std::string& prompt, std::string* pLine, bool bHidden = false);

    int m_fdIn;
    int m_fdOut;
};

}  // namespace mapi
