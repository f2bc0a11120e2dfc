/*
 * Shows property sheets, file prompts and message boxes as plain text on a pair of file
 * descriptors. ShowSheet turns a display table into pages, puts each page's controls in reading
 * order, names the edits, loads their values and prints everything; unless only details are
 * wanted, it then asks for new values, runs buttons and saves the edits with one SetProps. The
 * helpers ahead of the class methods do the layout, naming and checking and keep no state. All
 * input goes through Ask, whose false result means that input has ended, and sheets and file
 * prompts treat that as cancelling.
 */
#include "mapi/textrenderer.h"

#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>

#include "mapi/comptr.h"
#include "mapi/dtable.h"
#include "mapi/memory.h"
#include "mapi/util.h"
#include "resources/resources.h"

#include "mapi/objectbase.h"

namespace mapi {
namespace {

// A control of a page and the number of captioned group boxes framing it.
struct PageItem {
    const DisplayControl* pControl;
    int nDepth;
};

// Sorts controls into lines (a control whose top lies above the bottom of
// every control of the current line joins it) and each line by x.
void SortReadingOrder(std::vector<const DisplayControl*>* pControls) {
    // The first sort brings the controls into order of y, so a line is a run of neighbours and the
    // scan can stop at the first control that lies below it.
    auto& controls = *pControls;
    std::stable_sort(controls.begin(), controls.end(),
                     [](auto* a, auto* b) { return a->y != b->y ? a->y < b->y : a->x < b->x; });
    for (std::size_t first = 0; first < controls.size();) {
        // A height of zero counts as 1, so that even a flat control has a bottom below its top and
        // others with the same y can join its line.
        LONG bottom = controls[first]->y + std::max<LONG>(controls[first]->cy, 1);
        std::size_t end = first + 1;
        for (; end < controls.size() && controls[end]->y < bottom; ++end) {
            // The line ends at the smallest bottom seen so far. With A at y 10, height 8, the
            // bottom is 18; B at y 12, height 20, joins and leaves it at 18; C at y 18 starts the
            // next line. Taking the largest bottom would let one tall control swallow the lines
            // beside it.
            bottom = std::min(bottom, controls[end]->y + std::max<LONG>(controls[end]->cy, 1));
        }
        // Within a line only x counts; controls with equal x keep their order by y.
        std::stable_sort(controls.begin() + first, controls.begin() + end,
                         [](auto* a, auto* b) { return a->x < b->x; });
        first = end;
    }
}

// A page's controls as a person reads them: top to bottom, then left to
// right; a group box at its own place, the controls it frames right after
// it, then whatever follows the box.
std::vector<PageItem> ReadingOrder(const DisplayPage& page) {
    // Maps each group box to the controls it directly frames; the null key holds those outside any
    // box. The pointers lead into page.controls, so the page must outlive the result.
    std::map<const DisplayControl*, std::vector<const DisplayControl*>> framed;
    for (const DisplayControl& control : page.controls) {
        framed[DisplayGroupFor(page, control)].push_back(&control);
    }
    for (auto& [group, controls] : framed) {
        SortReadingOrder(&controls);
    }
    std::vector<PageItem> items;
    auto add = [&](auto& self, const DisplayControl* group, int depth) -> void {
        // Indexing with a box that frames nothing adds an empty list to the map. That is harmless
        // during the recursion, as std::map insertions leave references to other lists valid.
        for (const DisplayControl* control : framed[group]) {
            items.push_back({control, depth});
            if (control->ulType == DTCT_GROUPBOX) {
                // A box without a caption prints no heading, so its controls stay at the depth of
                // the box.
                self(self, control, DisplayCaption(control->strText).empty() ? depth : depth + 1);
            }
        }
    };
    // Starts with the controls outside any box; boxes are descended into as they come up.
    add(add, nullptr, 0);
    return items;
}

// The name of each edit: its label, else the caption of its group box
// (numbered from the second unlabelled edit of the box on, "Name 2"), else
// its property tag.
std::map<const DisplayControl*, std::string> EditNames(const DisplayPage& page,
                                                       const std::vector<PageItem>& items) {
    std::map<const DisplayControl*, std::string> names;
    // Filled in reading order, because items is; the numbers given below therefore follow what the
    // user sees.
    std::map<const DisplayControl*, std::vector<const DisplayControl*>> unlabelled;
    for (const PageItem& item : items) {
        const DisplayControl& control = *item.pControl;
        if (control.ulType != DTCT_EDIT) {
            continue;
        }
        std::string label = DisplayLabelFor(page, control);
        if (!label.empty()) {
            names[&control] = label;
            continue;
        }
        const DisplayControl* group = DisplayGroupFor(page, control);
        if (group && !DisplayCaption(group->strText).empty()) {
            unlabelled[group].push_back(&control);
        } else {
            names[&control] = HexCode(control.ulPropTag);
        }
    }
    for (const auto& [group, edits] : unlabelled) {
        const std::string caption = DisplayCaption(group->strText);
        for (std::size_t i = 0; i < edits.size(); ++i) {
            // Three unlabelled edits in a box captioned "Phone" become "Phone", "Phone 2" and
            // "Phone 3". Edits with their own label are not in this list and use up no number.
            names[edits[i]] = i == 0 ? caption : caption + " " + std::to_string(i + 1);
        }
    }
    return names;
}

// Turns a property value into the text shown and edited. A null string, and a type other than
// string, long or boolean, gives empty text.
std::string ValueText(const SPropValue& value) {
    switch (PROP_TYPE(value.ulPropTag)) {
        case PT_STRING8:
            return value.Value.lpszA ? value.Value.lpszA : "";
        case PT_LONG:
            return std::to_string(value.Value.l);
        case PT_BOOLEAN:
            return value.Value.b ? "yes" : "no";
        default:
            return "";
    }
}

// Calls each with every row's PR_DISPLAY_NAME, from the first row on, in
// windows of QueryRows; stops at the first failure.
void ForEachDisplayName(IMAPITable* table, const std::function<void(const SPropValue&)>& each) {
    constexpr LONG kWindow = 256;
    // One column is requested, which is why each row's name can be read from lpProps[0].
    SizedSPropTagArray<1> columns = {1, {PR_DISPLAY_NAME}};
    if (FAILED(table->SetColumns(columns.get(), 0)) ||
        FAILED(table->SeekRow(BOOKMARK_BEGINNING, 0, nullptr))) {
        return;
    }
    for (;;) {
        LPSRowSet found = nullptr;
        if (FAILED(table->QueryRows(kWindow, 0, &found))) {
            return;
        }
        MAPIBlock<SRowSet> rows(found);
        // An empty window marks the end of the table. A window shorter than kWindow does not, and
        // the loop asks again.
        if (!rows || rows->cRows == 0) {
            return;
        }
        for (ULONG r = 0; r < rows->cRows; ++r) {
            each(rows->aRow[r].lpProps[0]);
        }
    }
}

// One edit control with its current text. The pointers borrow from the pages read by ShowSheet,
// which must not grow or go away while fields exist. bEdited marks values typed by the user, and
// only those are saved.
struct Field {
    const DisplayPage* pPage;
    const DisplayControl* pControl;
    std::string strLabel;
    std::string strValue;
    bool bEdited = false;
};

// Checks a typed value against the control's length limit and its set of permitted characters. A
// limit of 0 means no limit, and an empty filter or "*" permits every character. With limit 3 and
// filter "0123456789", "42" passes, "4a" fails on the filter and "1234" on the length. An empty
// value always passes.
bool Allowed(const DisplayControl& control, const std::string& value) {
    if (control.ulLimit && DisplayCharacterCount(value) > control.ulLimit) {
        return false;
    }
    if (control.strFilter.empty() || control.strFilter == "*") {
        return true;
    }
    for (char c : value) {
        if (control.strFilter.find(c) == std::string::npos) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Repeats after partial writes until all text is out. Any error but an interruption drops the rest
// silently, so output trouble never changes the result of a dialog.
void CTextRenderer::Write(const std::string& text) {
    const char* at = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t written = write(m_fdOut, at, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        at += written;
        left -= static_cast<std::size_t>(written);
    }
}

// Returns false only when input ends or fails before a single byte arrives. A bare Enter gives
// true with an empty line, which the callers take as the default answer, and a last line without a
// newline still counts.
bool CTextRenderer::ReadLine(std::string* pLine) {
    pLine->clear();
    bool got = false;
    while (true) {
        char c = 0;
        // Reading one byte at a time leaves everything after the newline in the descriptor for the
        // next prompt or another reader.
        ssize_t count = read(m_fdIn, &c, 1);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        got = true;
        if (c == '\n') {
            break;
        }
        if (c != '\r') {
            *pLine += c;
        }
    }
    return got;
}

bool CTextRenderer::Ask(const std::string& prompt, std::string* pLine, bool bHidden) {
    // Echo goes off before the prompt appears, so that nothing typed in
    // answer to it is ever shown.
    termios saved{};
    bool restore = false;
    if (bHidden && isatty(m_fdIn) && tcgetattr(m_fdIn, &saved) == 0) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // With ECHO off the user's Enter would not show either; ECHONL still echoes the newline,
        // so the next output starts on its own line.
        quiet.c_lflag |= ECHONL;
        // The old settings are put back only if this change succeeded; input that is not a
        // terminal skips the whole step.
        restore = tcsetattr(m_fdIn, TCSANOW, &quiet) == 0;
    }
    Write(prompt);
    bool got = ReadLine(pLine);
    if (restore) {
        tcsetattr(m_fdIn, TCSANOW, &saved);
    }
    return got;
}

// Edits are collected in fields and reach lpProps only after the user agrees to save, so
// cancelling writes none of them. Buttons act at once, however, and what they did is not undone by
// a later cancel.
HRESULT CTextRenderer::ShowSheet(ULONG_PTR ulUIParam, SheetMode mode, const std::string& strTitle,
                                 LPMAPITABLE lpDisplayTable, LPMAPIPROP lpProps, ULONG) {
    return mapi::Guarded([&]() -> HRESULT {
        if (!lpDisplayTable || !lpProps) {
            return MAPI_E_INVALID_PARAMETER;
        }
        std::vector<DisplayPage> pages;
        if (HRESULT hr = HrReadDisplayTable(lpDisplayTable, &pages); FAILED(hr)) {
            return hr;
        }

        // Set up before any button can run, so that TakeChanged can be asked after each Activate
        // which parts of the sheet to reload.
        CDisplayTableWatch watch(lpDisplayTable);

        // order runs parallel to pages. From here on pages must not change, since order and fields
        // point into its controls.
        std::vector<std::vector<PageItem>> order;
        std::vector<Field> fields;
        for (const DisplayPage& page : pages) {
            order.push_back(ReadingOrder(page));
            std::map<const DisplayControl*, std::string> names = EditNames(page, order.back());
            for (const DisplayControl& control : page.controls) {
                if (control.ulType == DTCT_EDIT) {
                    fields.push_back({&page, &control, names[&control], {}, false});
                }
            }
        }

        // Reads the fields' values with one GetProps: all of them, or those
        // whose notification bytes are in notifs.
        auto readValues = [&](bool onlyChanged, const std::set<std::string>& notifs) {
            // In a partial reload a field without notification bytes is never wanted, because no
            // notification can name it.
            auto wanted = [&](const Field& field) {
                return !onlyChanged || (!field.pControl->strNotif.empty() &&
                                        notifs.count(field.pControl->strNotif));
            };
            std::vector<ULONG> tags;
            for (const Field& field : fields) {
                if (wanted(field)) {
                    tags.push_back(field.pControl->ulPropTag);
                }
            }
            CSheetValues values(lpProps, tags);
            for (Field& field : fields) {
                if (!wanted(field)) {
                    continue;
                }
                const SPropValue* value = values.Find(field.pControl->ulPropTag);
                // A property that was not found shows as empty text.
                field.strValue = value ? ValueText(*value) : std::string();
                // The reloaded value replaces what the user typed in this field, so there is no
                // longer an edit to save.
                field.bEdited = false;
            }
        };
        // A password appears as a mask of fixed length, which shows that one is set without giving
        // away how long it is. An empty password stays empty.
        auto shown = [](const Field& field) {
            if (field.pControl->ulCtlFlags & DT_PASSWORD_EDIT) {
                return std::string(field.strValue.empty() ? "" : "********");
            }
            return field.strValue;
        };
        readValues(false, {});

        Write(strTitle.empty() ? std::string() : strTitle + "\n");
        for (std::size_t p = 0; p < pages.size(); ++p) {
            const DisplayPage& page = pages[p];
            Write("== " + DisplayCaption(page.page.strText) + " ==\n");
            for (const PageItem& item : order[p]) {
                const DisplayControl& control = *item.pControl;
                // Two spaces per captioned box: an edit inside two such boxes has depth 2 and is
                // indented by four.
                const std::string indent(2 * static_cast<std::size_t>(item.nDepth), ' ');
                if (control.ulType == DTCT_GROUPBOX) {
                    std::string caption = DisplayCaption(control.strText);
                    if (!caption.empty()) {
                        Write(indent + "-- " + caption + " --\n");
                    }
                } else if (control.ulType == DTCT_EDIT) {
                    for (const Field& field : fields) {
                        if (field.pControl == &control) {
                            Write(indent + field.strLabel + ": " + shown(field) + "\n");
                        }
                    }
                } else if (control.ulType == DTCT_LBX) {
                    ComPtr<IUnknown> unknown;
                    // A list that cannot be opened is left out, label included, and the rest of
                    // the sheet is still printed.
                    if (FAILED(lpProps->OpenProperty(control.ulTableTag, &IID_IMAPITable, 0, 0,
                                                     unknown.put()))) {
                        continue;
                    }
                    // The cast is valid because OpenProperty was asked for IID_IMAPITable.
                    auto* table = static_cast<IMAPITable*>(unknown.get());
                    if (std::string label = DisplayLabelFor(page, control); !label.empty()) {
                        Write(indent + label + ":\n");
                    }
                    // Rows are written as they are read, a window at a time, so
                    // a long list starts at once and is never held whole.
                    ForEachDisplayName(table, [&](const SPropValue& value) {
                        Write(indent + "  - " + ValueText(value) + "\n");
                    });
                }
            }
        }
        // Details mode only displays, so it ends before the first prompt.
        if (mode == SheetMode::Details) {
            return S_OK;
        }

        // One round asks for every editable field, offers every button and then asks whether to
        // save. A new round starts only if a required field is still empty, and it offers the
        // values entered so far as defaults.
        while (true) {
            for (const DisplayPage& page : pages) {
                for (const DisplayControl& control : page.controls) {
                    if (control.ulType == DTCT_EDIT && (control.ulCtlFlags & DT_EDITABLE)) {
                        for (Field& field : fields) {
                            if (field.pControl != &control) {
                                continue;
                            }
                            bool hidden = (control.ulCtlFlags & DT_PASSWORD_EDIT) != 0;
                            while (true) {
                                std::string line;
                                if (!Ask(field.strLabel + " [" + shown(field) + "]: ", &line,
                                         hidden)) {
                                    return MAPI_E_USER_CANCEL;
                                }
                                // Enter alone keeps the current value and does not mark the field
                                // as edited.
                                if (line.empty()) {
                                    break;
                                }
                                // Since Enter means keep, a single "-" is the way to empty a
                                // field. It is turned into an empty string before the check, which
                                // lets that pass.
                                if (line == "-") {
                                    line.clear();
                                }
                                if (!Allowed(control, line)) {
                                    Write("At most " + std::to_string(control.ulLimit) +
                                          " characters, from \"" + control.strFilter + "\".\n");
                                    // Asks for the same field again; the rejected text is not
                                    // stored.
                                    continue;
                                }
                                field.strValue = line;
                                field.bEdited = true;
                                break;
                            }
                        }
                    } else if (control.ulType == DTCT_BUTTON) {
                        std::string label = DisplayCaption(control.strText);
                        std::string line;
                        if (!Ask("Run " + label + "? [y/N]: ", &line)) {
                            return MAPI_E_USER_CANCEL;
                        }
                        // Running needs an explicit yes, so Enter skips the button.
                        if (line != "y" && line != "Y") {
                            continue;
                        }
                        ComPtr<IUnknown> unknown;
                        HRESULT hr = lpProps->OpenProperty(control.ulControlTag, &IID_IMAPIControl,
                                                           0, 0, unknown.put());
                        if (FAILED(hr)) {
                            Write(label + " is not available.\n");
                            continue;
                        }
                        auto* mapiControl = static_cast<IMAPIControl*>(unknown.get());
                        // Starts as disabled, and only an exact MAPI_ENABLED lets the button run.
                        ULONG state = MAPI_DISABLED;
                        if (FAILED(mapiControl->GetState(0, &state)) || state != MAPI_ENABLED) {
                            Write(label + " is not available.\n");
                            continue;
                        }
                        // The result is not used: what the button changed is learned from the
                        // watch. Values typed so far are still only in fields, not in lpProps.
                        mapiControl->Activate(0, ulUIParam);
                        std::set<std::string> notifs = watch.TakeChanged();
                        if (notifs.empty()) {
                            continue;
                        }
                        // The values are loaded before they are printed, so the lines below show
                        // the new state.
                        readValues(true, notifs);
                        for (const Field& field : fields) {
                            if (!field.pControl->strNotif.empty() &&
                                notifs.count(field.pControl->strNotif)) {
                                Write(field.strLabel + ": " + shown(field) + "\n");
                            }
                        }
                    }
                }
            }
            std::string line;
            if (!Ask("Save? [Y/n]: ", &line)) {
                return MAPI_E_USER_CANCEL;
            }
            if (line == "n" || line == "N") {
                return MAPI_E_USER_CANCEL;
            }
            // The loop goes through all fields before deciding, so the user sees every missing
            // value at once.
            bool complete = true;
            for (const Field& field : fields) {
                if ((field.pControl->ulCtlFlags & DT_REQUIRED) && field.strValue.empty()) {
                    Write(field.strLabel + " needs a value.\n");
                    complete = false;
                }
            }
            if (complete) {
                break;
            }
        }

        // Holds properties for the edited fields alone, and of those only strings and longs;
        // fields of other types are passed over.
        std::vector<SPropValue> values;
        for (const Field& field : fields) {
            if (!field.bEdited) {
                continue;
            }
            SPropValue value{};
            value.ulPropTag = field.pControl->ulPropTag;
            if (PROP_TYPE(value.ulPropTag) == PT_STRING8) {
                // The array borrows the string from the field, so fields must stay unchanged until
                // SetProps returns.
                value.Value.lpszA = const_cast<char*>(field.strValue.c_str());
            } else if (PROP_TYPE(value.ulPropTag) == PT_LONG) {
                // atol gives 0 for empty text, so a number cleared with "-" is written as 0.
                value.Value.l = std::atol(field.strValue.c_str());
            } else {
                continue;
            }
            values.push_back(value);
        }
        // Nothing was edited, so the sheet succeeds without calling SetProps.
        if (values.empty()) {
            return S_OK;
        }
        LPSPropProblemArray problems = nullptr;
        HRESULT hr = lpProps->SetProps(static_cast<ULONG>(values.size()), values.data(), &problems);
        if (problems) {
            MAPIFreeBuffer(problems);
        }
        // Success codes that carry a warning are reduced to S_OK; the problem array has been freed
        // unread.
        return FAILED(hr) ? hr : S_OK;
    });
}

// Asks for a path until one meets the request's flags, and writes pPath only on success. The
// filters are printed as a hint and not enforced.
HRESULT CTextRenderer::ChooseFile(const FileChooserRequest& request, std::string* pPath) {
    return mapi::Guarded([&]() -> HRESULT {
        if (!pPath) {
            return MAPI_E_INVALID_PARAMETER;
        }
        if (!request.strTitle.empty()) {
            Write(request.strTitle + "\n");
        }
        for (const FileFilter& filter : request.filters) {
            Write("  " + filter.strDescription + " [" + filter.strPattern + "]\n");
        }
        while (true) {
            std::string line;
            if (!Ask("Path [" + request.strInitialPath + "]: ", &line)) {
                return MAPI_E_USER_CANCEL;
            }
            if (line.empty()) {
                // Enter accepts the initial path; when there is none, it cancels.
                if (request.strInitialPath.empty()) {
                    return MAPI_E_USER_CANCEL;
                }
                line = request.strInitialPath;
            }
            std::size_t slash = line.rfind('/');
            std::string name = slash == std::string::npos ? line : line.substr(slash + 1);
            // Only the last path component decides whether an extension is missing. With "txt" as
            // default, "/a.b/file" becomes "/a.b/file.txt", while "/a.b/file.c" and a path ending
            // in a slash stay as they are.
            if (!request.strDefaultExtension.empty() && !name.empty() &&
                name.find('.') == std::string::npos) {
                line += "." + request.strDefaultExtension;
            }
            struct stat st;
            // Tested after the extension was added, so the check applies to the path that is
            // returned.
            if ((request.ulFlags & OFN_FILEMUSTEXIST) && stat(line.c_str(), &st) != 0) {
                Write("File not found: " + line + "\n");
                continue;
            }
            if (request.ulFlags & OFN_PATHMUSTEXIST) {
                // slash is still right here, because the extension was appended behind it. "file"
                // gives ".", "/file" gives "/" and "/a/b" gives "/a".
                std::string dir =
                    slash == std::string::npos ? "." : (slash == 0 ? "/" : line.substr(0, slash));
                if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
                    Write("Path not found: " + dir + "\n");
                    continue;
                }
            }
            *pPath = line;
            return S_OK;
        }
    });
}

// Returns a button code and so has no way to report an error; any exception from Message becomes
// IDCANCEL.
int CTextRenderer::ShowMessage(ULONG_PTR, const std::string& strTitle, const std::string& strText,
                               ULONG ulStyle) {
    try {
        return Message(strTitle, strText, ulStyle);
    } catch (...) {
        return IDCANCEL;
    }
}

int CTextRenderer::Message(const std::string& strTitle, const std::string& strText, ULONG ulStyle) {
    Write((strTitle.empty() ? std::string() : strTitle + ": ") + strText + "\n");
    // The low four bits select the buttons and the higher ones, such as icons, are ignored: a
    // style of 0x24 leaves 4, which is MB_YESNO.
    ULONG buttons = ulStyle & 0x0F;
    std::string line;
    if (buttons == MB_OKCANCEL) {
        // When input ends, both questions give the declining answer, although Enter here means OK.
        if (!Ask("OK? [Y/n]: ", &line)) {
            return IDCANCEL;
        }
        return (line == "n" || line == "N") ? IDCANCEL : IDOK;
    }
    if (buttons == MB_YESNO) {
        if (!Ask("[y/N]: ", &line)) {
            return IDNO;
        }
        return (line == "y" || line == "Y") ? IDYES : IDNO;
    }
    // Other button sets are not put as a question; the text has been printed and the call returns
    // at once.
    return IDOK;
}

}  // namespace mapi
