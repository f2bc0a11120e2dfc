// The templates of the map page (135), the containers page (136), the
// Joining Composer (142) and the Tables Selector (144). Controls are listed
// in tab order.
#include "TemplateBuilders.h"
#include "resource.h"

namespace admin_templates {

namespace {

using res::ControlKind;
using res::DialogTemplate;

// Single selection matters to the page code, which acts on one selected row at a time.
// ShowSelectionAlways keeps that row visible when the focus moves to a button such as Remove.
constexpr std::uint32_t kReportList =
    res::Border | res::TabStop | res::SingleSelection | res::ShowSelectionAlways;
// Read-only, because these fields only display the model's text; changes go through the dialogs
// opened by the buttons beside them.
constexpr std::uint32_t kFieldStyle = kEditStyle | res::ReadOnly;
constexpr std::uint32_t kTypeLabelStyle = res::CenterText | res::Border;

// One operand box of the Joining Composer: table and column rows with their
// type labels, the box's top at `top`.
void AddOperand(DialogTemplate& d, const char* caption, int top, int table, int tableType,
                int column, int columnType) {
    // Everything is placed relative to `top`, so both operands get the same layout. With top 4 the
    // box runs from 4 to 54, the table list stands at 16 and the column list at 34. Labels sit two
    // units lower than their lists so that the texts line up.
    d.controls.push_back(Group(caption, 7, top, 338, 50));
    d.controls.push_back(Label("Table", 14, top + 14, 28, 8));
    // For a drop-down list the height of 100 includes the opened list, not just the closed field,
    // which is why it may exceed the height of the box around it.
    d.controls.push_back(
        Control(table, ControlKind::DropDownList, "", 44, top + 12, 190, 100, kComboStyle));
    d.controls.push_back(Label("Type", 242, top + 14, 20, 8));
    d.controls.push_back(
        Control(tableType, ControlKind::Static, "TabType", 264, top + 12, 74, 12, kTypeLabelStyle));
    d.controls.push_back(Label("Column", 14, top + 32, 28, 8));
    d.controls.push_back(
        Control(column, ControlKind::DropDownList, "", 44, top + 30, 190, 100, kComboStyle));
    d.controls.push_back(Label("Type", 242, top + 32, 20, 8));
    d.controls.push_back(Control(columnType, ControlKind::Static, "ColType", 264, top + 30, 74, 12,
                                 kTypeLabelStyle));
}

}  // namespace

DialogTemplate MapPropertiesPage() {
    DialogTemplate d = Dialog(IDD_MAP_PROPERTIES_PAGE, "Map Properties", 409, 234, res::ChildPage);
    // The order of the entries is the tab order, so a new control belongs where the keyboard
    // should reach it. The three boxes stack without gaps: 0 to 118, 118 to 201 and 201 to 231,
    // leaving 3 of the 234 units below. The joining buttons use d and v as access keys because a
    // and r belong to the mapping buttons. Test starts disabled until EnableTestButtons finds a
    // mapping in the list.
    d.controls = {
        Group("Mapping", 3, 0, 403, 118),
        Control(IDC_MAPPING_LIST, ControlKind::ListView, "", 9, 11, 335, 66, kReportList),
        Button(IDC_ADD_MAPPING, "&Add ...", 350, 11),
        Button(IDC_MODIFY_MAPPING, "&Modify ...", 350, 29),
        Button(IDC_REMOVE_MAPPING, "&Remove", 350, 47),
        Label("Tables", 9, 84, 30, 8),
        Control(IDC_TABLES_FIELD, ControlKind::Edit, "", 42, 82, 302, 13, kFieldStyle),
        Button(IDC_CHOOSE_TABLES, "&Tables ...", 350, 81),
        Label("Order by", 9, 101, 30, 8),
        Control(IDC_ORDER_BY_FIELD, ControlKind::Edit, "", 42, 99, 302, 13, kFieldStyle),
        Button(IDC_EDIT_ORDER_BY, "&Order By ...", 350, 98),
        Group("Joining", 3, 118, 403, 83),
        Control(IDC_JOIN_LIST, ControlKind::ListView, "", 9, 129, 335, 66, kReportList),
        Button(IDC_ADD_JOIN, "A&dd ...", 350, 129),
        Button(IDC_REMOVE_JOIN, "Remo&ve", 350, 147),
        Group("", 3, 201, 403, 30),
        PageIcon(IDI_APPLICATION_ICON),
        Button(IDC_TEST, "&Test ...", 350, 211, res::Disabled),
    };
    return d;
}

DialogTemplate ContainersPage() {
    DialogTemplate d =
        Dialog(IDD_CONTAINERS_PAGE, "Containers and Distribution Lists", 409, 234, res::ChildPage);
    // The left box spans 3 to 191 and the right ones 195 to 406, leaving a gap of 4 and a margin
    // of 3 in the width of 409. On the right, heights 75 and 126 add up to the 201 of the left
    // box, where the bottom strip begins. EditLabels allows tree items to be renamed in place.
    // Test starts disabled here too, and the map page switches it together with its own.
    d.controls = {
        Group("", 3, 0, 188, 201),
        Control(IDC_CONTAINER_TREE, ControlKind::TreeView, "", 9, 9, 175, 168,
                res::Border | res::TabStop | res::HasButtons | res::HasLines | res::LinesAtRoot |
                    res::EditLabels | res::ShowSelectionAlways),
        Button(IDC_ADD_NEW_ITEM, "&Add New >", 9, 182),
        Button(IDC_MODIFY_ITEM, "&Modify", 72, 182),
        Button(IDC_REMOVE_ITEM, "&Remove", 135, 182, res::Disabled),
        Group("", 195, 0, 211, 75),
        Label("Using Tree Control on the left, create hyerarchical structure of Containers and "
              "Distribution Lists your address book will work with.",
              203, 12, 199, 26),
        Label("Each item in the tree control can have its own search condition that is used to "
              "define its content. Child container always inherits its parent's search "
              "condition.",
              203, 42, 196, 26),
        Group("", 195, 75, 211, 126),
        Control(IDC_CONDITION_LABEL, ControlKind::Static, "TreeItem", 202, 90, 133, 8),
        Button(IDC_EDIT_CONDITION, "&Expression ...", 350, 87),
        Control(IDC_ITEM_CONDITION, ControlKind::Edit, "", 202, 108, 198, 87,
                res::Border | res::TabStop | res::Multiline | res::ReadOnly | res::VScroll),
        Group("", 3, 201, 403, 30),
        PageIcon(IDI_APPLICATION_ICON),
        Button(IDC_TEST, "&Test ...", 350, 211, res::Disabled),
    };
    return d;
}

DialogTemplate JoiningComposer() {
    DialogTemplate d = Dialog(IDD_JOIN_COMPOSER, "Joining Composer", 352, 197, kModal);
    AddOperand(d, "Operand #1", 4, IDC_LEFT_TABLE, IDC_LEFT_TABLE_TYPE, IDC_LEFT_COLUMN,
               IDC_LEFT_COLUMN_TYPE);
    // The operator box, joined to the operand boxes above and below it.
    d.controls.push_back(Control(-1, ControlKind::EtchedFrame, "", 176, 54, 1, 9));
    d.controls.push_back(Group("Operator", 126, 62, 100, 34));
    // TabStop is the only style passed, with no sorting, so the operators appear in the order
    // written below.
    res::ControlTemplate op =
        Control(IDC_OPERATOR, ControlKind::DropDownList, "", 136, 75, 80, 80, res::TabStop);
    op.initialItems = {"=", "<>", ">", ">=", "<", "<="};
    d.controls.push_back(op);
    d.controls.push_back(Control(-1, ControlKind::EtchedFrame, "", 176, 96, 1, 9));
    AddOperand(d, "Operand #2", 105, IDC_RIGHT_TABLE, IDC_RIGHT_TABLE_TYPE, IDC_RIGHT_COLUMN,
               IDC_RIGHT_COLUMN_TYPE);
    AddOkCancel(d, 176);
    return d;
}

DialogTemplate TablesSelector() {
    DialogTemplate d = Dialog(IDD_TABLES_SELECTOR, "Tables Selector", 301, 125, kModal);
    // Sorted keeps both lists in alphabetical order however tables are moved between them. Notify
    // is needed for a list box to tell its dialog about selection changes and double clicks.
    constexpr std::uint32_t kListStyle =
        res::Border | res::TabStop | res::Sorted | res::Notify | res::VScroll;
    // The columns are symmetric: used tables from 7 to 127, buttons from 134 to 167, unused tables
    // from 174 to 294, with 7 units between them and at both edges of the 301. The arrows point at
    // the list that receives the tables, so swapping the lists would mean swapping the button
    // captions too.
    d.controls = {
        Label("Used Tables", 7, 5, 100, 8),
        Control(IDC_USED_TABLES, ControlKind::ListBox, "", 7, 15, 120, 83, kListStyle),
        Control(IDC_USE_TABLE, ControlKind::PushButton, "<<", 134, 20, 33, 14, res::TabStop),
        Control(IDC_USE_ALL_TABLES, ControlKind::PushButton, "<<<", 134, 38, 33, 14, res::TabStop),
        Control(IDC_UNUSE_TABLE, ControlKind::PushButton, ">>", 134, 60, 33, 14, res::TabStop),
        Control(IDC_UNUSE_ALL_TABLES, ControlKind::PushButton, ">>>", 134, 78, 33, 14,
                res::TabStop),
        Label("Unused Tables", 174, 5, 100, 8),
        Control(IDC_UNUSED_TABLES, ControlKind::ListBox, "", 174, 15, 120, 83, kListStyle),
    };
    AddOkCancel(d, 104);
    return d;
}

}  // namespace admin_templates
