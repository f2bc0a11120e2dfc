/*
 * Builds a resource module in code, once per process, and runs dialogs from it for the GUI tests.
 * The fixture installs that module before each test, so templates, bitmaps and strings can be
 * loaded by number from then on, and afterwards it turns undriven or missing modal runs into
 * failures. The host dialog creates its window without a modal loop and records each notification
 * and command in one list, in order of arrival. A test reads that list, and steers the controls by
 * setting results by notification code before it acts.
 */
#include "ui_test_support.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <filesystem>

#include "ui/list_ctrl.h"
#include "ui/tree_ctrl.h"

namespace uitest {

namespace {

using res::ControlKind;

// PNG bytes of a small picture with a pure green border, kept for the
// process's life as ImageResource data must be.
const std::vector<unsigned char>& Picture(int width, int height, QColor fill) {
    // Map nodes do not move when others are added, so the byte pointers handed out in
    // ImageResource stay valid as the cache grows.
    static std::map<std::tuple<int, int, QRgb>, std::vector<unsigned char>> cache;
    // Indexing creates an empty entry for a new key, and emptiness is what marks a picture as not
    // yet drawn.
    auto& bytes = cache[{width, height, fill.rgb()}];
    if (bytes.empty()) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(QColor(0, 255, 0));
        QPainter p(&image);
        // Leaves two pixels of green on each side: a 19 by 16 picture gets a 15 by 12 fill
        // starting at (2, 2).
        p.fillRect(2, 2, width - 4, height - 4, fill);
        // Painting has to be finished before the image is saved.
        p.end();
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        // Copies the bytes out of the local QByteArray, which is gone when the function returns.
        bytes.assign(data.begin(), data.end());
    }
    return bytes;
}

// Passes on a pointer into the cache together with its size, so it must not be given bytes of
// shorter life.
res::ImageResource Image(res::ImageKind kind, int id, int width, int height, QColor fill) {
    const auto& bytes = Picture(width, height, fill);
    return res::ImageResource{id, kind, width, height, bytes.data(), bytes.size()};
}

// Rectangles read as x, y, width, height in the template's units: {69, 71, 50, 14} ends at 119 by
// 85, inside the 180 by 90 login dialog. An id of -1 marks a control that no test looks up.
res::ControlTemplate Control(int id, ControlKind kind, std::string text, res::Rect rect,
                             std::uint32_t style = 0) {
    res::ControlTemplate c;
    c.nId = id;
    c.kind = kind;
    c.strText = std::move(text);
    c.rect = rect;
    c.ulStyle = style;
    return c;
}

res::ResourceModule Build() {
    res::ResourceModule module("UI Tests");
    const std::uint32_t editStyle = res::Border | res::TabStop | res::AutoHScroll;

    // The layout of a database login prompt: labels, a shown name, two edits.
    res::DialogTemplate login;
    login.nId = kLoginDialog;
    login.strCaption = "Database Login";
    login.cx = 180;
    login.cy = 90;
    login.ulStyle = res::ModalFrame | res::Caption | res::SystemMenu | res::Popup;
    // Each label with an & comes directly before its edit. Dialog templates tie a mnemonic to the
    // control that follows, so keep these pairs together.
    login.controls = {
        Control(-1, ControlKind::Static, "Database:", {12, 9, 34, 8}),
        Control(1001, ControlKind::Static, "", {55, 9, 112, 8}),
        Control(-1, ControlKind::Static, "&User Name:", {12, 30, 40, 8}),
        Control(1000, ControlKind::Edit, "", {55, 28, 112, 13}, editStyle),
        Control(-1, ControlKind::Static, "&Password:", {12, 48, 40, 8}),
        Control(1007, ControlKind::Edit, "", {55, 46, 112, 13}, editStyle | res::Password),
        Control(IDOK, ControlKind::DefaultButton, "OK", {69, 71, 50, 14}, res::TabStop),
        Control(IDCANCEL, ControlKind::PushButton, "Cancel", {125, 71, 50, 14}, res::TabStop),
        Control(-1, ControlKind::EtchedFrame, "", {5, 5, 170, 60}),
        Control(-1, ControlKind::EtchedHorizontal, "", {6, 20, 170, 1}),
    };
    module.AddDialog(login);

    // Radio group, integer field, combo with initial items, check box.
    res::DialogTemplate settings;
    settings.nId = kSettingsDialog;
    settings.strCaption = "Test Query";
    settings.cx = 220;
    settings.cy = 120;
    settings.ulStyle = res::ModalFrame | res::Caption | res::SystemMenu;
    res::ControlTemplate ops =
        Control(1056, ControlKind::DropDownList, "", {10, 75, 60, 80}, res::VScroll);
    // Without the Sorted style, unlike the next combo, these are listed in no alphabetical order,
    // which makes any reordering visible.
    ops.initialItems = {"=", "<>", ">", ">=", "<", "<="};
    res::ControlTemplate sortedCombo =
        Control(1025, ControlKind::DropDownList, "", {80, 75, 80, 80}, res::Sorted);
    // Given out of order, with two entries that differ only in case, so the sorting has a tie to
    // settle.
    sortedCombo.initialItems = {"beta", "Alpha", "alpha", "Gamma"};
    // GroupStart on the first radio button opens the group and the one on the edit 1066 closes it,
    // leaving 1068 and 1069 to exclude each other.
    settings.controls = {
        Control(-1, ControlKind::GroupBox, "Display", {5, 5, 210, 60}),
        Control(1068, ControlKind::RadioButton, "All rows", {12, 18, 60, 10},
                res::GroupStart | res::AutoRadio),
        Control(1069, ControlKind::RadioButton, "First", {12, 32, 40, 10}, res::AutoRadio),
        Control(1066, ControlKind::Edit, "", {55, 31, 40, 12}, editStyle | res::GroupStart),
        Control(-1, ControlKind::Static, "rows", {100, 33, 30, 8}),
        Control(1070, ControlKind::CheckBox, "Show &counts", {12, 47, 80, 10}, res::AutoCheck),
        ops,
        sortedCombo,
        Control(IDOK, ControlKind::DefaultButton, "&Close", {110, 100, 50, 14}),
        Control(IDCANCEL, ControlKind::PushButton, "Cancel", {165, 100, 50, 14}),
    };
    module.AddDialog(settings);

    // Both pages have the same controls with the same ids and differ only in number and caption.
    // Ids are unique within a dialog, not across the module.
    for (int id : {kPageOne, kPageTwo}) {
        res::DialogTemplate page;
        page.nId = id;
        page.strCaption = id == kPageOne ? "Database Aliases" : "Containers and Distribution Lists";
        page.cx = 409;
        page.cy = 234;
        page.ulStyle = res::ChildPage;
        page.controls = {
            Control(-1, ControlKind::GroupBox, "", {3, 0, 403, 75}),
            Control(-1, ControlKind::Static, "Tessaline Profile", {11, 34, 69, 8}),
            Control(1001, ControlKind::Edit, "", {87, 32, 256, 14}, editStyle),
            Control(1002, ControlKind::PushButton, "&New ...", {350, 10, 50, 14}),
            Control(1003, ControlKind::PushButton, "&Open ...", {350, 32, 50, 14}),
            Control(1004, ControlKind::PushButton, "&Save As ...", {350, 55, 50, 14},
                    res::Disabled),
            Control(-1, ControlKind::GroupBox, "", {3, 75, 403, 36}),
            Control(-1, ControlKind::Static, "Database Alias Name", {11, 91, 69, 8}),
            Control(1005, ControlKind::Edit, "", {87, 88, 256, 14}, editStyle | res::ReadOnly),
            Control(1006, ControlKind::PushButton, "&Database ...", {349, 88, 51, 14},
                    res::Disabled),
            Control(-1, ControlKind::GroupBox, "", {3, 112, 403, 89}),
            Control(-1, ControlKind::Static, "Marrowby Tessaline Administrator", {9, 121, 391, 38}),
            Control(-1, ControlKind::GroupBox, "", {3, 201, 403, 30}),
        };
        // Built apart from the list because Control has no parameter for the image number.
        res::ControlTemplate icon = Control(-1, ControlKind::Icon, "", {7, 208, 20, 20});
        icon.nImageId = kIconApp;
        page.controls.push_back(icon);
        module.AddDialog(page);
    }

    // A tree, a report list, a list box and an edit, for the control tests.
    res::DialogTemplate controls;
    controls.nId = kControlsDialog;
    controls.strCaption = "Controls";
    controls.cx = 409;
    controls.cy = 234;
    controls.ulStyle = res::ModalFrame | res::Caption;
    // The tests find these controls by id, and HostDialog::OnNotify relies on 1007 being the list
    // view. A changed id has to be changed there too.
    controls.controls = {
        Control(1014, ControlKind::TreeView, "", {9, 9, 175, 168},
                res::HasButtons | res::HasLines | res::LinesAtRoot | res::EditLabels |
                    res::ShowSelectionAlways | res::Border | res::TabStop),
        Control(1007, ControlKind::ListView, "", {195, 9, 205, 100},
                res::SingleSelection | res::ShowSelectionAlways | res::Border | res::TabStop),
        Control(1059, ControlKind::ListBox, "", {195, 115, 100, 60},
                res::Sorted | res::Notify | res::VScroll | res::Border | res::TabStop),
        Control(1020, ControlKind::Edit, "", {300, 115, 100, 60},
                res::Multiline | res::VScroll | res::Border | res::ReadOnly),
        Control(IDOK, ControlKind::DefaultButton, "OK", {295, 212, 50, 14}),
        Control(IDCANCEL, ControlKind::PushButton, "Cancel", {350, 212, 50, 14}),
    };
    module.AddDialog(controls);

    module.AddString(kStringQuestion,
                     "Current profile has been modufied but not saved.\nAbandon all data?");
    // Holds one %s, so whoever formats it must supply exactly one string.
    module.AddString(kStringRemove,
                     "You are about to remove the %s and all it has inside. Continue?");

    res::MenuTemplate menu;
    menu.nId = kItemMenu;
    res::MenuItem popup;
    popup.strText = "Item";
    auto item = [](int id, const char* text) {
        res::MenuItem m;
        m.nCommandId = id;
        m.strText = text;
        return m;
    };
    // Entries made by default, with neither command nor text, separate the groups. They count as
    // positions in the list.
    popup.subItems = {item(32771, "New &Container"),
                      item(32772, "New &Distribution List"),
                      res::MenuItem{},
                      item(32775, "&Modify\tF2"),
                      item(32776, "&Remove"),
                      res::MenuItem{},
                      item(32782, "&Expression ..."),
                      item(32783, "&Test ...")};
    // Index 4 is "&Remove", since the separator at 2 is counted. This must come before the popup
    // is copied into the menu below, or the copy would stay enabled.
    popup.subItems[4].bGrayed = true;
    menu.items = {popup};
    module.AddMenu(menu);

    module.AddImage(Image(res::ImageKind::Bitmap, kBitmapRoot, 19, 16, QColor(200, 0, 0)));
    module.AddImage(Image(res::ImageKind::Bitmap, kBitmapContainer, 19, 16, QColor(0, 0, 200)));
    module.AddImage(Image(res::ImageKind::Icon, kIconApp, 32, 32, QColor(0, 0, 128)));
    // Shares its id with the 32 by 32 icon above, so the size is needed as well to tell the two
    // apart.
    module.AddImage(Image(res::ImageKind::Icon, kIconApp, 16, 16, QColor(0, 0, 128)));
    return module;
}

}  // namespace

// Built on first use and kept until the process ends, which lets SetUp hand out its address for
// each test.
const res::ResourceModule& TestResources() {
    static const res::ResourceModule module = Build();
    return module;
}

std::string ScreenshotDir() {
    const std::string dir = MT_UI_SCREENSHOT_DIR;
    // Does nothing when the directory is already there, and throws if it cannot be created.
    std::filesystem::create_directories(dir);
    return dir;
}

// A derived fixture that overrides this must call it before creating any dialog. Besides
// installing the module it discards handlers, unexpected modals and message boxes left by an
// earlier test, so they are not blamed on this one.
void UiTest::SetUp() {
    AfxSetResourceModule(&TestResources());
    ui::testing::ClearHandlers();
    ui::testing::TakeUnexpected();
    ui::testing::ClearMessageBoxes();
}

void UiTest::TearDown() {
    // Runs queued work first, since a modal that is still waiting there would otherwise be counted
    // as never run.
    ui::testing::ProcessEvents();
    EXPECT_EQ(ui::testing::PendingHandlers(), 0) << "a modal the test expected never ran";
    const std::vector<std::string> unexpected = ui::testing::TakeUnexpected();
    for (const std::string& u : unexpected) {
        ADD_FAILURE() << "modal not driven by the test: " << u;
    }
    // Handlers that never ran have been reported above; removing them keeps one failing test from
    // upsetting the next.
    ui::testing::ClearHandlers();
}

HostDialog::~HostDialog() {
    // Separates the widget from this object before deleting it, so the window is destroyed as a
    // plain widget. If there is no widget, deleting null has no effect.
    QWidget* w = Detach();
    delete w;
}

bool HostDialog::Create() {
    if (!CreateFromTemplate(nullptr)) {
        return false;
    }
    GetSafeHwnd()->show();
    // Called by hand because no modal run is there to do it. The controls exist by now, so an
    // override may look them up.
    OnInitDialog();
    return true;
}

// The code decides which structure the header belongs to, so each cast below is valid only under
// its own test. Fields that a notification does not carry keep their defaults, such as -1 for
// item.
bool HostDialog::OnNotify(NMHDR* pNMHDR, LRESULT* pResult) {
    Seen s;
    s.code = pNMHDR->code;
    s.id = static_cast<UINT>(pNMHDR->idFrom);
    if (pNMHDR->code == TVN_ENDLABELEDIT || pNMHDR->code == TVN_BEGINLABELEDIT) {
        const auto* di = reinterpret_cast<NMTVDISPINFO*>(pNMHDR);
        // A null text means a cancelled edit and is stored as "<null>", which keeps it distinct
        // from an edit that ended with an empty label.
        s.text = di->item.pszText ? di->item.pszText : "<null>";
        s.lParam = di->item.lParam;
    } else if (pNMHDR->code == TVN_SELCHANGED) {
        s.lParam = reinterpret_cast<NMTREEVIEW*>(pNMHDR)->itemNew.lParam;
    } else if (pNMHDR->code == TVN_KEYDOWN) {
        s.item = reinterpret_cast<NMTVKEYDOWN*>(pNMHDR)->wVKey;
    } else if (pNMHDR->code == LVN_KEYDOWN) {
        s.item = reinterpret_cast<NMLVKEYDOWN*>(pNMHDR)->wVKey;
    } else if (pNMHDR->code == LVN_COLUMNCLICK || pNMHDR->code == LVN_ITEMCHANGED) {
        const auto* nm = reinterpret_cast<NMLISTVIEW*>(pNMHDR);
        // For a column click the item is the column number, for a changed item it is the row.
        s.item = pNMHDR->code == LVN_COLUMNCLICK ? nm->iSubItem : nm->iItem;
        s.lParam = nm->lParam;
    } else if (pNMHDR->code == NM_DBLCLK || pNMHDR->code == NM_RCLICK || pNMHDR->code == NM_CLICK) {
        // The tree sends these codes too, without an item index behind the header. Only the list
        // view's structure may be read as NMITEMACTIVATE.
        if (pNMHDR->idFrom == 1007) {
            s.item = reinterpret_cast<NMITEMACTIVATE*>(pNMHDR)->iItem;
        }
    }
    // Recorded before the callback runs, so the callback finds its own notification last in the
    // list, and anything it triggers is listed after its cause.
    seen.push_back(s);
    if (onNotify) {
        onNotify(pNMHDR);
    }
    // Without an entry the result is left as the control set it, which tests use as the unhandled
    // case.
    if (auto it = results.find(pNMHDR->code); it != results.end()) {
        *pResult = it->second;
    }
    return true;
}

bool HostDialog::OnCommand(UINT nID, UINT nCode) {
    Seen s;
    s.command = true;
    s.id = nID;
    s.code = static_cast<int>(nCode);
    seen.push_back(s);
    // Recording does not replace the normal handling: OK and Cancel still reach the dialog.
    return CDialog::OnCommand(nID, nCode);
}

std::vector<int> HostDialog::Codes() const {
    std::vector<int> codes;
    for (const Seen& s : seen) {
        // Commands carry codes from a separate numbering that could be mistaken for notifications,
        // so they are left out. The order of arrival is kept.
        if (!s.command) {
            codes.push_back(s.code);
        }
    }
    return codes;
}

}  // namespace uitest
