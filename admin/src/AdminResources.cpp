/*
 * Builds the resource module from constant tables in code. AdminResources calls BuildModule once,
 * which registers the dialog templates, then the strings, the menus and the embedded pictures. The
 * three composers share AddSelectionControls and AddOkCancel, and two of them also
 * AddOperatorButtons, so a change to one of these helpers moves controls in several dialogs.
 * Control identifiers tie the templates to the dialog classes, which look their controls up by the
 * same constants.
 */
#include "AdminResources.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "TemplateBuilders.h"
#include "mtprof32/PropTagTable.h"
#include "resource.h"

// The committed pictures, embedded by the build (cmake/EmbedFile.cmake).
extern const unsigned char g_SplashPng[];
extern const std::size_t g_SplashPngSize;
extern const unsigned char g_Icon130Large[];
extern const std::size_t g_Icon130LargeSize;
extern const unsigned char g_Icon130Small[];
extern const std::size_t g_Icon130SmallSize;
extern const unsigned char g_Icon139[];
extern const std::size_t g_Icon139Size;
extern const unsigned char g_RootItem151[];
extern const std::size_t g_RootItem151Size;
extern const unsigned char g_ContainerItem152[];
extern const std::size_t g_ContainerItem152Size;
extern const unsigned char g_DistListItem153[];
extern const std::size_t g_DistListItem153Size;

namespace {

using res::ControlKind;
using res::DialogTemplate;
using namespace admin_templates;

// Splash: an empty pop-up with a dialog frame and no caption; the window
// takes the bitmap's size when it opens.
DialogTemplate SplashDialog() {
    return Dialog(IDD_SPLASH, "", 64, 33, res::Popup | res::ModalFrame);
}

// Save As and Database start disabled, so they cannot be pressed until code enables them.
DialogTemplate DataSourcePage() {
    DialogTemplate d = Dialog(IDD_DATASRC_PAGE, "Database Aliases", 409, 234, res::ChildPage);
    // The order of the entries matters: CAdminPage::OnSetActive walks the template from the front
    // and focuses the first visible, enabled tab stop.
    d.controls = {
        Group("", 3, 0, 403, 75),
        Label("Tessaline Profile", 11, 34, 69, 8),
        Control(IDC_PROFILE_PATH, ControlKind::Edit, "", 87, 32, 256, 14, kEditStyle),
        Control(IDC_NEW_PROFILE, ControlKind::PushButton, "&New ...", 350, 10, 50, 14,
                res::TabStop),
        Control(IDC_OPEN_PROFILE, ControlKind::PushButton, "&Open ...", 350, 32, 50, 14,
                res::TabStop),
        Control(IDC_SAVE_PROFILE_AS, ControlKind::PushButton, "&Save As ...", 350, 55, 50, 14,
                res::TabStop | res::Disabled),
        Group("", 3, 75, 403, 36),
        Label("Database Alias Name", 11, 91, 69, 8),
        Control(IDC_ALIAS_NAME, ControlKind::Edit, "", 87, 88, 256, 14, kEditStyle | res::ReadOnly),
        Control(IDC_DATABASE, ControlKind::PushButton, "&Database ...", 349, 88, 51, 14,
                res::TabStop | res::Disabled),
        Group("", 3, 112, 403, 89),
        Label("Marrowby Tessaline Administrator", 9, 121, 391, 38),
        Group("", 3, 201, 403, 30),
    };
    // The icon is appended after the assignment above, which would have replaced anything already
    // in the list.
    d.controls.push_back(PageIcon(IDI_APPLICATION_ICON));
    return d;
}

// OK starts disabled, and CAliasLoginDlg enables it once an alias is selected. If the alias list
// cannot be read, that never happens and Cancel remains the way out.
DialogTemplate AliasLoginDialog() {
    DialogTemplate d = Dialog(IDD_ALIAS_LOGIN, "Login", 217, 82, kModal);
    d.controls = {
        Group("Database", 7, 4, 203, 33),
        Control(IDC_ALIAS_LIST, ControlKind::DropDownList, "", 16, 16, 185, 57, kComboStyle),
        Group("Login", 7, 42, 143, 33),
        Label("Password", 12, 57, 32, 8),
        Control(IDC_LOGIN_PASSWORD, ControlKind::Edit, "", 48, 54, 94, 13,
                kEditStyle | res::Password),
        Control(IDC_OK, ControlKind::DefaultButton, "OK", 160, 46, 50, 14,
                res::TabStop | res::Disabled),
        Control(IDC_CANCEL, ControlKind::PushButton, "Cancel", 160, 61, 50, 14, res::TabStop),
    };
    return d;
}

// The operator buttons of the Property and Container Composers, in one row
// whose top is at y; the word operators get wider buttons.
void AddOperatorButtons(DialogTemplate& d, int x, int y) {
    // These captions run parallel to kOperatorTokens in ComposerDlg.cpp: entry i gets the
    // identifier IDC_FIRST_OPERATOR + i, and the same offset picks the inserted token. Reordering
    // or adding an entry here requires the same change there. The two texts may differ: "&&" is
    // the caption escape for a single ampersand, because a lone one marks a mnemonic, and its
    // token is "&".
    static const char* const kCaptions[] = {"+",    "-", "/",   "*",  "&&",  "%",
                                            ">",    "=", "<",   "<>", "(",   ")",
                                            "'  '", ",", "AND", "OR", "NOT", "LIKE"};
    // The bound must equal the number of captions, 18, and the identifiers up to IDC_LAST_OPERATOR
    // must cover them.
    for (int i = 0; i < 18; ++i) {
        const std::string caption = kCaptions[i];
        // Captions of up to two characters and the quote pair are 15 wide, which includes OR. The
        // others get 6 units a character plus 2: AND and NOT 20, LIKE 26.
        const int width = caption.size() <= 2 ? 15
                          : caption == "'  '" ? 15
                                              : caption.size() * 6 + 2;
        d.controls.push_back(Control(IDC_FIRST_OPERATOR + i, ControlKind::PushButton, caption, x, y,
                                     width, 14, res::TabStop));
        // One unit separates neighbouring buttons. Started at x = 14, the whole row ends at 322,
        // inside the composers' group box, which ends at 345.
        x += width + 1;
    }
}

// The table and column rows, the Add button between two etched lines and the
// expression edit, shared by the three composers; `top` is the group box's
// top, `width` its inner width, `editHeight` the expression edit's height.
void AddSelectionControls(DialogTemplate& d, int top, int width, int editHeight) {
    // The 150 units taken from the combo's width leave room for the captions and the type box. For
    // width 324 the combo is 174 wide, the second caption stands at 226 and the type box at 248.
    // The box's width comes out as 90 for any `width`, and its right edge as left + width, here
    // 338.
    const int left = 14;
    const int comboWidth = width - 150;
    const int typeLabel = left + 30 + comboWidth + 8;
    d.controls.push_back(Label("Table", left, top + 14, 28, 8));
    d.controls.push_back(Control(IDC_TABLE, ControlKind::DropDownList, "", left + 30, top + 12,
                                 comboWidth, 100, kComboStyle));
    d.controls.push_back(Label("Type", typeLabel, top + 14, 20, 8));
    // TabType, like ColType below, is only the template's initial text. The dialog's table and
    // column picker is given both labels' identifiers.
    d.controls.push_back(Control(IDC_TABLE_TYPE, ControlKind::Static, "TabType", typeLabel + 22,
                                 top + 12, width - (typeLabel + 22 - left), 12,
                                 res::CenterText | res::Border));
    d.controls.push_back(Label("Column", left, top + 32, 28, 8));
    d.controls.push_back(Control(IDC_COLUMN, ControlKind::DropDownList, "", left + 30, top + 30,
                                 comboWidth, 100, kComboStyle));
    d.controls.push_back(Label("Type", typeLabel, top + 32, 20, 8));
    d.controls.push_back(Control(IDC_COLUMN_TYPE, ControlKind::Static, "ColType", typeLabel + 22,
                                 top + 30, width - (typeLabel + 22 - left), 12,
                                 res::CenterText | res::Border));
    // The Add button takes 50 units and a gap of 6 on either side, and the lines share the rest.
    // For width 324 each line is 131 long: the first runs from 14 to 145, the button from 151 to
    // 201 and the second line from 207 to 338.
    const int lineWidth = (width - 50 - 12) / 2;
    d.controls.push_back(
        Control(-1, ControlKind::EtchedHorizontal, "", left, top + 55, lineWidth, 1));
    d.controls.push_back(Control(IDC_ADD_COLUMN, ControlKind::PushButton, "&Add",
                                 left + lineWidth + 6, top + 48, 50, 14, res::TabStop));
    // The width is what remains of the row rather than lineWidth again, so the line still reaches
    // the right edge when the halving above rounds down.
    d.controls.push_back(Control(-1, ControlKind::EtchedHorizontal, "", left + lineWidth + 62,
                                 top + 55, width - lineWidth - 62, 1));
    d.controls.push_back(Label("SQL Expression", left, top + 66, 60, 8));
    // WantReturn gives the Enter key to the edit, where it starts a new line, instead of letting
    // it press the default OK button. The edit ends at top + 76 + editHeight, and callers must
    // place whatever follows below that.
    d.controls.push_back(Control(IDC_EXPRESSION, ControlKind::Edit, "", left, top + 76, width,
                                 editHeight,
                                 res::Border | res::TabStop | res::Multiline | res::VScroll |
                                     res::AutoVScroll | res::WantReturn));
}

// The vertical positions depend on each other. The expression edit ends at 38 + 76 + 50 = 164, the
// operator row runs from 168 to 182, the group box ends at 186 and the OK row runs from 192 to 206
// in a dialog 212 high. A taller edit means moving everything under it.
DialogTemplate PropertyComposer() {
    DialogTemplate d = Dialog(IDD_PROP_COMPOSER, "Property Composer", 352, 212, kModal);
    d.controls.push_back(Group("", 7, 4, 338, 30));
    d.controls.push_back(Label("Address Book Property", 14, 16, 80, 8));
    d.controls.push_back(
        Control(IDC_PROPERTY, ControlKind::DropDownList, "", 98, 14, 240, 120, kComboStyle));
    // The group box is 338 wide and its content 324, which leaves a margin of 7 on both sides.
    d.controls.push_back(Group("Mapping Rule", 7, 38, 338, 148));
    AddSelectionControls(d, 38, 324, 50);
    AddOperatorButtons(d, 14, 168);
    AddOkCancel(d, 192);
    return d;
}

// With no property row above, the shared controls start at the top and the edit can be taller: it
// ends at 4 + 76 + 66 = 146, just above the operators at 150.
DialogTemplate ContainerComposer() {
    DialogTemplate d = Dialog(IDD_CONT_COMPOSER, "Container Composer", 352, 198, kModal);
    d.controls.push_back(Group("Selection Rule", 7, 4, 338, 168));
    AddSelectionControls(d, 4, 324, 66);
    AddOperatorButtons(d, 14, 150);
    AddOkCancel(d, 178);
    return d;
}

// This composer has no operator row, so the edit may run down to 4 + 76 + 68 = 148, close to the
// group box's end at 156. The narrower inner width of 278 gives a combo of 128 and lines of 108.
DialogTemplate OrderingComposer() {
    DialogTemplate d = Dialog(IDD_ORDER_COMPOSER, "Ordering Composer", 306, 183, kModal);
    d.controls.push_back(Group("", 7, 4, 292, 152));
    AddSelectionControls(d, 4, 278, 68);
    AddOkCancel(d, 163);
    return d;
}

DialogTemplate TestQueryDialog() {
    DialogTemplate d = Dialog(IDD_TEST_QUERY, "Test Query", 410, 265, kModal);
    // GroupStart on "All rows" opens the radio group and GroupStart on the row limit edit ends it,
    // so just the two radio buttons exclude each other. Close carries IDC_OK and is the default
    // button. The row count starts hidden and sits on the top edge of the result box, at the same
    // y of 100.
    d.controls = {
        Group("SQL Statement", 7, 4, 334, 64),
        Control(IDC_SQL_STATEMENT, ControlKind::Edit, "", 14, 16, 320, 46,
                res::Border | res::TabStop | res::Multiline | res::ReadOnly | res::VScroll |
                    res::HScroll),
        Control(IDC_OK, ControlKind::DefaultButton, "&Close", 350, 9, 53, 14, res::TabStop),
        Control(IDC_TEST, ControlKind::PushButton, "&Test", 350, 27, 53, 14, res::TabStop),
        Group("Display", 7, 70, 396, 26),
        Control(IDC_ALL_ROWS, ControlKind::RadioButton, "All rows", 14, 81, 48, 10,
                res::GroupStart | res::TabStop | res::AutoRadio),
        Control(IDC_FIRST_ROWS, ControlKind::RadioButton, "First", 68, 81, 30, 10, res::AutoRadio),
        Control(IDC_ROW_LIMIT, ControlKind::Edit, "", 100, 80, 28, 12,
                res::Border | res::TabStop | res::GroupStart),
        Label("rows", 144, 82, 24, 8),
        Group("Query Result", 7, 100, 396, 158),
        Control(IDC_ROW_COUNT, ControlKind::Static, "Number of rows displayed: 999", 130, 100, 150,
                8, res::CenterText | res::Hidden),
        Control(IDC_QUERY_RESULT, ControlKind::ListView, "", 14, 112, 382, 139,
                res::Border | res::TabStop | res::SingleSelection | res::ShowSelectionAlways),
    };
    return d;
}

void AddStrings(res::ResourceModule& module) {
    // Property names are filed under their property identifier. They share one number space with
    // the IDS_ constants below, so the two sets must not overlap.
    for (const auto& entry : mtprof::kPropTagEntries) {
        module.AddString(entry.nPropId, entry.pszDisplayName);
    }

    // Texts with %s or %d are formats: the number and order of their placeholders must match what
    // the callers pass. ListEngineAliases, for example, supplies one text for
    // IDS_NO_ENGINE_ALIASES. In the file filter, descriptions and patterns alternate, separated by
    // | and ended by ||.
    static const std::pair<int, const char*> kStrings[] = {
        {IDS_CANT_OPEN_DATABASE, "Can't open database"},
        {IDS_TABLE, "Table"},
        {IDS_VIEW, "View"},
        {IDS_TYPE_INTEGER, "Integer"},
        {IDS_TYPE_STRING, "String"},
        {IDS_TYPE_DATE, "Date"},
        {IDS_TYPE_BOOLEAN, "Boolean"},
        {IDS_TYPE_FLOAT, "Float"},
        {IDS_TYPE_TIME, "Time"},
        {IDS_TYPE_TIMESTAMP, "Timestamp"},
        {IDS_TYPE_UNSUPPORTED, "Unsupp."},
        {IDS_NEW_CONTAINER, "New Container"},
        {IDS_NEW_DISTLIST, "New Distribution List"},
        {IDS_LEVEL_FULL, "Maximum number of items for this level has been reached."},
        {IDS_CONTAINER_CONDITION, "Container Search Condition"},
        {IDS_DISTLIST_CONDITION, "Distribution List Search Condition"},
        {IDS_CONTAINER, "container"},
        {IDS_DISTLIST, "distribution list"},
        {IDS_REMOVE_WITH_CHILDREN,
         "You are about to remove the %s and all it has inside. Continue?"},
        {IDS_REMOVE_ITEM, "You are about to remove the %s. Continue?"},
        {IDS_NEW_PROFILE_NAME, "addrbook.qvp"},
        {IDS_NEW_PROFILE_TITLE, "Create New Profile"},
        {IDS_PROFILE_EXTENSION, "mtp"},
        {IDS_PROFILE_FILTER, "Marrowby Tessaline Profiles (*.mtp)|*.mtp|All Files (*.*)|*.*||"},
        {IDS_SAVE_AS_TITLE, "Save Profile As"},
        {IDS_OPEN_TITLE, "Open Profile"},
        {IDS_SPECIFY_PROFILE, "You need to specify Profile and Database first."},
        {IDS_EXPRESSION_DEFINED, "The expression is already defined."},
        {IDS_ABANDON_CHANGES,
         "Current profile has been modufied but not saved.\nAbandon all data?"},
        {IDS_COLUMN_PROPERTY, "Address Book Property"},
        {IDS_COLUMN_RULE, "Mapping Rule"},
        {IDS_COLUMN_OPERAND1, "Operand #1"},
        {IDS_COLUMN_OPERATOR, "Operator"},
        {IDS_COLUMN_OPERAND2, "Operand #2"},
        {IDS_REMOVE_MAPPING, "Remove mapping for %s property. Continue?"},
        {IDS_REMOVE_JOIN, "%s\nRemove this joining expression?"},
        {IDS_EMPTY_EXPRESSION, "The Expression is still empty. Nothing to insert."},
        {IDS_ROWS_DISPLAYED, "Number of rows displayed: %d"},
        {IDS_QUERY_FAILED,
         "Query has failed, perhaps there was an incorrect SQL statement generated.\nPlease check "
         "all the parameters, especially tables and joining, and try again."},
        {IDS_NO_TABLES, "No tables were selected. Continue?"},
        {IDS_INTERNAL_ERROR, "Internal error detected."},
        {IDS_SAVE_FAILED,
         "The profile could not be saved to %s:\n%s\nThe file keeps its previous contents."},
        {IDS_INVALID_PROFILE, "%s is not a valid profile:\n%s\nNothing has been read from it."},
        {IDS_NO_ENGINE_ALIASES, "No database can be chosen: the database engine says\n%s"},
        {IDS_NO_ALIAS_CONFIGURED,
         "No database can be chosen: the database engine's configuration names no alias.\n"
         "Aliases are read from the file named by MT_ENGINE_CONFIG, else from "
         "$XDG_CONFIG_HOME/marrowby/engine.ini or ~/.config/marrowby/engine.ini."},
        {IDS_OPEN_FAILED, "The database %s could not be opened:\n%s"},
        {IDS_SAVE_FAILED_NEW_FILE, "The profile could not be saved to %s:\n%s"},
    };
    for (const auto& [id, text] : kStrings) {
        module.AddString(id, text);
    }
}

// In the text, & marks the mnemonic and a tab sets off the shortcut shown beside the command.
res::MenuItem Item(int id, std::string text) {
    return res::MenuItem{id, std::move(text), false, {}};
}

// A separator is a menu item left entirely at its defaults.
res::MenuItem Separator() {
    return res::MenuItem{};
}

// The pages' context menus, each a single popup.
res::MenuTemplate Menu(int id, std::vector<res::MenuItem> items) {
    res::MenuTemplate menu;
    menu.nId = id;
    // The commands become children of one top-level item, because a context menu is shown from a
    // popup and not from the menu that holds it. The caption "Popup" merely names that outer item.
    menu.items = {res::MenuItem{0, "Popup", false, std::move(items)}};
    return menu;
}

// The commands for a new container and a new distribution list appear in two menus under the same
// identifiers, so one handler can serve both. Their captions differ because the first menu
// consists of nothing but new items.
void AddMenus(res::ResourceModule& module) {
    module.AddMenu(Menu(IDR_ADD_NEW_MENU, {Item(ID_NEW_CONTAINER, "&Container"),
                                           Item(ID_NEW_DISTLIST, "&Distribution List")}));
    module.AddMenu(
        Menu(IDR_ITEM_MENU,
             {Item(ID_NEW_CONTAINER, "New &Container"),
              Item(ID_NEW_DISTLIST, "New &Distribution List"), Separator(),
              Item(ID_MODIFY_ITEM, "&Modify\tF2"), Item(ID_REMOVE_ITEM, "&Remove"), Separator(),
              Item(ID_ITEM_EXPRESSION, "&Expression ..."), Item(ID_TEST_ITEM, "&Test ...")}));
    module.AddMenu(Menu(IDR_MAPPING_MENU,
                        {Item(ID_MODIFY_MAPPING, "&Modify"), Item(ID_REMOVE_MAPPING, "&Remove")}));
    module.AddMenu(Menu(IDR_JOIN_MENU, {Item(ID_REMOVE_JOIN, "&Remove")}));
}

// `size` is the width. The record keeps the address of the picture's bytes and not a copy, so
// `data` must stay valid as long as the module does; the embedded arrays exist for the whole run.
res::ImageResource Image(int id, res::ImageKind kind, int size, int height,
                         const unsigned char* data, std::size_t bytes) {
    res::ImageResource image;
    image.nId = id;
    image.kind = kind;
    image.nWidth = size;
    image.nHeight = height;
    image.pData = data;
    image.cbData = bytes;
    return image;
}

res::ResourceModule BuildModule() {
    res::ResourceModule module("MTAdmin");
    // AddDialog and AddImage return the module, which is what allows the calls to be chained.
    module.AddDialog(SplashDialog())
        .AddDialog(DataSourcePage())
        .AddDialog(AliasLoginDialog())
        .AddDialog(PropertyComposer())
        .AddDialog(ContainerComposer())
        .AddDialog(OrderingComposer())
        .AddDialog(TestQueryDialog())
        .AddDialog(MapPropertiesPage())
        .AddDialog(ContainersPage())
        .AddDialog(JoiningComposer())
        .AddDialog(TablesSelector());
    AddStrings(module);
    AddMenus(module);
    // IDI_APPLICATION_ICON is registered twice, as 32 by 32 and as 16 by 16, so the entries under
    // that identifier differ in size and not in number.
    module
        .AddImage(Image(IDB_SPLASH, res::ImageKind::Bitmap, 363, 234, g_SplashPng, g_SplashPngSize))
        .AddImage(Image(IDI_APPLICATION_ICON, res::ImageKind::Icon, 32, 32, g_Icon130Large,
                        g_Icon130LargeSize))
        .AddImage(Image(IDI_APPLICATION_ICON, res::ImageKind::Icon, 16, 16, g_Icon130Small,
                        g_Icon130SmallSize))
        .AddImage(Image(IDI_SMALL_ICON, res::ImageKind::Icon, 32, 32, g_Icon139, g_Icon139Size))
        .AddImage(
            Image(IDB_ROOT_ITEM, res::ImageKind::Bitmap, 19, 16, g_RootItem151, g_RootItem151Size))
        .AddImage(Image(IDB_CONTAINER_ITEM, res::ImageKind::Bitmap, 19, 16, g_ContainerItem152,
                        g_ContainerItem152Size))
        .AddImage(Image(IDB_DISTLIST_ITEM, res::ImageKind::Bitmap, 19, 16, g_DistListItem153,
                        g_DistListItem153Size));
    return module;
}

}  // namespace

// Both buttons are placed from the right edge, so d.cx must be set before the call. Each is 50
// wide, with 9 units between them and 7 to the edge. In a dialog 352 wide, OK runs from 236 to 286
// and Cancel from 295 to 345, flush with the group box above.
void admin_templates::AddOkCancel(res::DialogTemplate& d, int y) {
    d.controls.push_back(Control(IDC_OK, res::ControlKind::DefaultButton, "OK", d.cx - 116, y, 50,
                                 14, res::TabStop));
    d.controls.push_back(Control(IDC_CANCEL, res::ControlKind::PushButton, "Cancel", d.cx - 57, y,
                                 50, 14, res::TabStop));
}

const res::ResourceModule& AdminResources() {
    // Being local to the function, the module is built on demand, even when theApp's constructor
    // asks for it during static initialisation. It is complete before that constructor finishes,
    // so it is also destroyed after theApp.
    static const res::ResourceModule module = BuildModule();
    return module;
}
