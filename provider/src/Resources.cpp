/*
 * Turns constant tables of control rows into dialog templates and gathers them, with two message
 * texts, in one resource module. Dialog copies a table into a template, and BuildResources pairs
 * every template with its id, caption and size. ModuleResources runs that build on its first call
 * and hands out the same const object from then on. FormatMessageText and the exported
 * MTModuleResources both go through it, so neither needs any set-up beforehand.
 */
#include "Resources.h"

#include "mapi/mapidefs.h"

namespace mtadbk {
namespace {

using res::ControlKind;
using res::ControlTemplate;
using res::DialogTemplate;

// One control as plain constant data. It holds a character pointer instead of a string so that
// whole tables can be constexpr. The tables below initialise it by position, so a new or moved
// field means changing every row.
struct ControlRow {
    int nId;
    ControlKind kind;
    const char* pszText;
    // Left, top, width and height, not right and bottom: the file edit {72, 8, 110, 12} ends at 72
    // + 110 = 182, just before the browse button that starts at 186.
    res::Rect rect;
    // Bits of res styles; 0 for the labels and group boxes.
    std::uint32_t ulStyle;
};

// Shared by the edits of all pages; ReadOnly, Password or Multiline are added per row where
// needed.
constexpr std::uint32_t kEditStyle = res::Border | res::TabStop | res::AutoHScroll;

// Rows for the configuration page, 240 by 112. The file edit is read-only, so a path gets in
// through the browse button and not by typing, while name, alias, user name and password can be
// typed. Each label comes directly before the edit it names. The right edges line up at 233: 186 +
// 47 for the button, 72 + 161 for the name.
constexpr ControlRow kConfigControls[] = {
    {1002, ControlKind::Static, "Config &File:", {7, 10, 62, 8}, 0},
    {1006, ControlKind::Edit, "", {72, 8, 110, 12}, kEditStyle | res::ReadOnly},
    {1009, ControlKind::PushButton, "&Browse...", {186, 7, 47, 14}, res::TabStop},
    {1004, ControlKind::Static, "&Name:", {7, 28, 62, 8}, 0},
    {1005, ControlKind::Edit, "", {72, 26, 161, 12}, kEditStyle},
    {1016, ControlKind::GroupBox, " Database access ", {7, 44, 226, 62}, 0},
    {1007, ControlKind::Static, "&Database Alias:", {13, 58, 60, 8}, 0},
    {1021, ControlKind::Edit, "", {78, 56, 149, 12}, kEditStyle},
    {1020, ControlKind::Static, "&User Name:", {13, 74, 60, 8}, 0},
    {1019, ControlKind::Edit, "", {78, 72, 149, 12}, kEditStyle},
    {1017, ControlKind::Static, "&Password:", {13, 90, 60, 8}, 0},
    {1008, ControlKind::Edit, "", {78, 88, 149, 12}, kEditStyle | res::Password},
};

// Rows for a mail user's general page, where every edit is read-only. Ids are reused from page to
// page with other meanings: 1004 is a label for the display name here, for the address on the
// company page and for the first name on the person page. An id therefore identifies a control
// only together with its dialog.
constexpr ControlRow kMailUserGeneralControls[] = {
    {1004, ControlKind::Static, "&Display Name:", {7, 12, 70, 8}, 0},
    {1005, ControlKind::Edit, "", {80, 10, 220, 12}, kEditStyle | res::ReadOnly},
    {1002, ControlKind::Static, "&E-mail Address:", {7, 30, 70, 8}, 0},
    {1025, ControlKind::Edit, "", {80, 28, 220, 12}, kEditStyle | res::ReadOnly},
    {1007, ControlKind::Static, "E-mail &Type:", {7, 48, 70, 8}, 0},
    {1026, ControlKind::Edit, "", {80, 46, 220, 12}, kEditStyle | res::ReadOnly},
};

// The style of a field that is displayed but not edited. The mail user table above spells out the
// same combination.
constexpr std::uint32_t kShown = kEditStyle | res::ReadOnly;

// Two columns inside a 308 by 149 page: the left one spans 4 to 150, the right one 156 to 304. One
// label can serve two edits, as in the zip and city row, where the edits run from 52 to 82 and
// from 84 to 150. A wider edit on the left has to stay clear of the right column's group boxes at
// 156.
constexpr ControlRow kCompanyControls[] = {
    {1086, ControlKind::GroupBox, " Company &Name ", {4, 2, 146, 56}, 0},
    {1066, ControlKind::Edit, "", {9, 12, 136, 12}, kShown},
    {1070, ControlKind::Edit, "", {9, 26, 136, 12}, kShown},
    {1068, ControlKind::Edit, "", {9, 40, 66, 12}, kShown},
    {1038, ControlKind::Edit, "", {79, 40, 66, 12}, kShown},
    {1004, ControlKind::Static, "&Address:", {4, 64, 46, 8}, 0},
    {1041, ControlKind::Edit, "", {52, 62, 98, 12}, kShown},
    {1002, ControlKind::Static, "Zip-&City:", {4, 80, 46, 8}, 0},
    {1080, ControlKind::Edit, "", {52, 78, 30, 12}, kShown},
    {1042, ControlKind::Edit, "", {84, 78, 66, 12}, kShown},
    {1007, ControlKind::Static, "Zip-P.O.&Box:", {4, 96, 46, 8}, 0},
    {1082, ControlKind::Edit, "", {52, 94, 30, 12}, kShown},
    {1083, ControlKind::Edit, "", {84, 94, 66, 12}, kShown},
    {1020, ControlKind::Static, "&State:", {4, 112, 46, 8}, 0},
    {1043, ControlKind::Edit, "", {52, 110, 98, 12}, kShown},
    {1017, ControlKind::Static, "C&ountry:", {4, 128, 46, 8}, 0},
    {1045, ControlKind::Edit, "", {52, 126, 98, 12}, kShown},
    {1072, ControlKind::GroupBox, " Co&mmunication ", {156, 2, 148, 86}, 0},
    {1047, ControlKind::Static, "&Tel. 1:", {161, 14, 40, 8}, 0},
    {1085, ControlKind::Edit, "", {203, 12, 96, 12}, kShown},
    {1048, ControlKind::Static, "Tel. &2:", {161, 28, 40, 8}, 0},
    {1076, ControlKind::Edit, "", {203, 26, 96, 12}, kShown},
    {1049, ControlKind::Static, "&Fax 1:", {161, 42, 40, 8}, 0},
    {1075, ControlKind::Edit, "", {203, 40, 96, 12}, kShown},
    {1050, ControlKind::Static, "Fa&x 2:", {161, 56, 40, 8}, 0},
    {1074, ControlKind::Edit, "", {203, 54, 96, 12}, kShown},
    {1051, ControlKind::Static, "&Internet:", {161, 70, 40, 8}, 0},
    {1088, ControlKind::Edit, "", {203, 68, 96, 12}, kShown},
    {1073, ControlKind::GroupBox, " Key&word ", {156, 92, 148, 50}, 0},
    {1077, ControlKind::Edit, "", {161, 104, 138, 12}, kShown},
    {1078, ControlKind::Edit, "", {161, 120, 138, 12}, kShown},
};

// Laid out on the same two columns as the company page and sharing many edit ids with it, such as
// 1041 for the address and 1085 for the first telephone number. Label ids do not carry over: 1007
// is the initials here and the P.O. box there. The fax differs too, 1090 here against 1075 for the
// first fax there.
constexpr ControlRow kPersonControls[] = {
    {1086, ControlKind::GroupBox, " &Name ", {4, 2, 146, 70}, 0},
    {1004, ControlKind::Static, "&First:", {9, 14, 40, 8}, 0},
    {1034, ControlKind::Edit, "", {51, 12, 94, 12}, kShown},
    {1002, ControlKind::Static, "&Last:", {9, 28, 40, 8}, 0},
    {1035, ControlKind::Edit, "", {51, 26, 94, 12}, kShown},
    {1007, ControlKind::Static, "&Initials:", {9, 42, 40, 8}, 0},
    {1089, ControlKind::Edit, "", {51, 40, 94, 12}, kShown},
    {1036, ControlKind::Edit, "", {9, 56, 66, 12}, kShown},
    {1071, ControlKind::Edit, "", {79, 56, 66, 12}, kShown},
    {1020, ControlKind::Static, "&Address:", {4, 80, 46, 8}, 0},
    {1041, ControlKind::Edit, "", {52, 78, 98, 12}, kShown},
    {1017, ControlKind::Static, "Zip-&City:", {4, 96, 46, 8}, 0},
    {1080, ControlKind::Edit, "", {52, 94, 30, 12}, kShown},
    {1042, ControlKind::Edit, "", {84, 94, 66, 12}, kShown},
    {1047, ControlKind::Static, "&State:", {4, 112, 46, 8}, 0},
    {1043, ControlKind::Edit, "", {52, 110, 98, 12}, kShown},
    {1048, ControlKind::Static, "C&ountry:", {4, 128, 46, 8}, 0},
    {1045, ControlKind::Edit, "", {52, 126, 98, 12}, kShown},
    {1072, ControlKind::GroupBox, " Co&mmunication ", {156, 2, 148, 86}, 0},
    {1049, ControlKind::Static, "&Tel. 1:", {161, 14, 40, 8}, 0},
    {1085, ControlKind::Edit, "", {203, 12, 96, 12}, kShown},
    {1050, ControlKind::Static, "Tel. &2:", {161, 28, 40, 8}, 0},
    {1076, ControlKind::Edit, "", {203, 26, 96, 12}, kShown},
    {1051, ControlKind::Static, "&Fax:", {161, 42, 40, 8}, 0},
    {1090, ControlKind::Edit, "", {203, 40, 96, 12}, kShown},
    {1052, ControlKind::Static, "Mo&bile:", {161, 56, 40, 8}, 0},
    {1029, ControlKind::Edit, "", {203, 54, 96, 12}, kShown},
    {1053, ControlKind::Static, "&Pager:", {161, 70, 40, 8}, 0},
    {123, ControlKind::Edit, "", {203, 68, 96, 12}, kShown},
    {1073, ControlKind::GroupBox, " Key&word ", {156, 92, 148, 50}, 0},
    {1077, ControlKind::Edit, "", {161, 104, 138, 12}, kShown},
    {1078, ControlKind::Edit, "", {161, 120, 138, 12}, kShown},
};

// The recipients are shown in a list box, which is why this page needs a control kind the others
// don't. It reaches down to 40 + 102 = 142 of the page's 149.
constexpr ControlRow kListGeneralControls[] = {
    {1004, ControlKind::Static, "&Name:", {7, 10, 40, 8}, 0},
    {1005, ControlKind::Edit, "", {50, 8, 250, 12}, kShown},
    {1002,
     ControlKind::Static,
     "&This distribution list contains these recipients:",
     {7, 28, 290, 8},
     0},
    {1059, ControlKind::ListBox, "", {7, 40, 294, 102}, res::Border | res::VScroll},
};

// Same frame as the general list page, with a multiline edit in the list box's rectangle. It has
// its own id, 1060 instead of 1059, so code that fills one cannot address the other by mistake.
constexpr ControlRow kListSqlControls[] = {
    {1004, ControlKind::Static, "&Name:", {7, 10, 40, 8}, 0},
    {1005, ControlKind::Edit, "", {50, 8, 250, 12}, kShown},
    {1002,
     ControlKind::Static,
     "&The contents of this container is generated by following SQL:",
     {7, 28, 290, 8},
     0},
    {1060,
     ControlKind::Edit,
     "",
     {7, 40, 294, 102},
     kShown | res::Multiline | res::VScroll | res::AutoVScroll},
};

// Taking the table by reference to an array lets the compiler deduce N, so the loop covers exactly
// the rows written and no count has to be kept in step. A plain pointer parameter would lose that.
template <std::size_t N>
DialogTemplate Dialog(int nId, const char* pszCaption, int cx, int cy,
                      const ControlRow (&rows)[N]) {
    DialogTemplate dialog;
    dialog.nId = nId;
    dialog.strCaption = pszCaption;
    dialog.cx = cx;
    dialog.cy = cy;
    dialog.strFontName = "MS Sans Serif";
    dialog.nPointSize = 8;
    dialog.ulStyle = res::ChildPage;
    // Controls are appended in table order, so moving a row in a table also moves the control in
    // the template.
    for (const ControlRow& row : rows) {
        ControlTemplate control;
        control.nId = row.nId;
        control.kind = row.kind;
        // Rows without a text hold an empty string, not a null pointer; new rows should do the
        // same.
        control.strText = row.pszText;
        control.rect = row.rect;
        control.ulStyle = row.ulStyle;
        dialog.controls.push_back(control);
    }
    return dialog;
}

// Builds the module by value for ModuleResources to keep. Three pages share the caption "General",
// so a page has to be looked up by its id and not by its caption.
res::ResourceModule BuildResources() {
    res::ResourceModule module("mtadbk");
    module.AddDialog(Dialog(kConfigDialog, "General", 240, 112, kConfigControls));
    module.AddDialog(Dialog(kMailUserGeneralDialog, "General", 308, 149, kMailUserGeneralControls));
    module.AddDialog(Dialog(kCompanyDialog, "Company", 308, 149, kCompanyControls));
    module.AddDialog(Dialog(kPersonDialog, "Person", 308, 149, kPersonControls));
    module.AddDialog(Dialog(kListGeneralDialog, "General", 308, 149, kListGeneralControls));
    module.AddDialog(Dialog(kListSqlDialog, "SQL", 308, 149, kListSqlControls));
    // Both texts carry exactly one "%s", which is what FormatMessageText fills in; a second one
    // would stay in the message as it is.
    module.AddString(kConfigFileMissingText, "Can't open config file\n'%s'.");
    module.AddString(kDatabaseOpenFailedText, "BDE can't open database '%s' - ");
    return module;
}

}  // namespace

const res::ResourceModule& ModuleResources() {
    // A function-local static is initialised once, even when several threads arrive together. If
    // the build throws, the next call tries again.
    static const res::ResourceModule module = BuildResources();
    return module;
}

// Searches and replaces instead of using a printf-style call, because a path may itself contain
// percent signs. With kConfigFileMissingText and "/a%n.mtp" the second line of the result reads
// '/a%n.mtp'.
std::string FormatMessageText(int nId, const std::string& argument) {
    std::string text = ModuleResources().LoadString(nId);
    // A text without the placeholder is returned unchanged and the argument is dropped.
    if (std::string::size_type at = text.find("%s"); at != std::string::npos) {
        // The 2 is the length of "%s". The inserted text is not searched again, so a "%s" inside
        // the argument stays literal.
        text.replace(at, 2, argument);
    }
    return text;
}

}  // namespace mtadbk

// The pointer refers to the static object in ModuleResources: callers don't own it and must not
// delete it, and repeated calls give the same address.
MAPI_EXPORT const res::ResourceModule* MTModuleResources() {
    return &mtadbk::ModuleResources();
}
