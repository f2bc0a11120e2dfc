/*
 * Drives the Qt renderer end to end: a fixture builds a two-page display table over a real
 * property object, shows it as a modal sheet, and checks what the widgets held and what was
 * written back. Show blocks until the sheet closes, so a test first queues a handler with Expect,
 * and that handler plays the user from inside the modal run. Answers for message boxes are queued
 * the same way, before the call or click that raises the box. After Show returns, tests read the
 * property object, its call counters and the recorded messages. The queues belong to the driver
 * and not to a test, so the fixture empties them before a test and checks them after it.
 */
#include "uirenderer/qtrenderer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "mapi/comptr.h"
#include "mapi/dtable.h"
#include "mapi/mapiguid.h"
#include "mapi/memory.h"
#include "mapi/objectbase.h"
#include "mapi/prop.h"
#include "mapi/table.h"
#include "mapi/util.h"
#include "mapitest/countingprop.h"
#include "mapitest/dialogmodule.h"
#include "resources/resources.h"
#include "sheetdriver.h"
#include "testsupport/testsupport.h"

namespace {

using mapi::ComPtr;
using renderertest::kCancelButton;
using renderertest::kOkButton;
using renderertest::Window;

// The type in each tag decides which member of the property value union is used. The port is a
// PT_LONG although its edit shows text, so a typed "6543" has to come back as a number, and Get
// below picks the union member from the same type.
constexpr ULONG PR_DB_PASSWORD = PROP_TAG(PT_STRING8, 0x67F0);
constexpr ULONG PR_CONFIG_FILE = PROP_TAG(PT_STRING8, 0x67F1);
constexpr ULONG PR_PORT = PROP_TAG(PT_LONG, 0x67F2);
constexpr ULONG PR_READ_ONLY = PROP_TAG(PT_BOOLEAN, 0x67F3);
constexpr ULONG PR_BROWSE_CONTROL = PROP_TAG(PT_OBJECT, 0x67F4);
constexpr ULONG PR_CONTAINER_LIST = PROP_TAG(PT_OBJECT, 0x67F5);
constexpr ULONG PR_DEFAULT_CONTAINER = PROP_TAG(PT_STRING8, 0x67F6);

// Identifiers of the sheet's controls: the base plus the display-table row.
enum : int {
    // Rows are counted through both pages, and the page entries and labels take a row too. General
    // fills rows 0 to 11, so the Containers page entry is row 12, its label 13, the list box 14,
    // the second label 15 and the combo box 16. Inserting a control in the Sheet fixture shifts
    // the numbers after it, and these must follow.
    kName = mapi::kRendererControlBase + 2,
    kPassword = mapi::kRendererControlBase + 4,
    kConfigFile = mapi::kRendererControlBase + 6,
    kBrowse = mapi::kRendererControlBase + 7,
    kPort = mapi::kRendererControlBase + 9,
    kReadOnly = mapi::kRendererControlBase + 10,
    kGroup = mapi::kRendererControlBase + 11,
    kContainers = mapi::kRendererControlBase + 14,
    kDefaultContainer = mapi::kRendererControlBase + 16,
};

// Supplies the dialog templates that the display table refers to by page number (129 and 130) and
// control number. A table entry finds its text and rectangle through that number, not through its
// position here, so an identifier must match the one in the DTCTL arrays of Sheet. Rectangles are
// x, y, width and height in dialog units. The group box covers y 64 to 114, which encloses the
// port edit (78 to 90) and the check box (96 to 106).
res::ResourceModule MakeModule() {
    using res::ControlKind;
    res::ResourceModule module("renderer-test");
    mapitest::AddPage(module, 129, "General", 252, 140,
                      {{1004, ControlKind::Static, "&Name:", {7, 10, 60, 8}},
                       {1005, ControlKind::Edit, "", {70, 8, 174, 12}},
                       {1017, ControlKind::Static, "&Password:", {7, 26, 60, 8}},
                       {1008, ControlKind::Edit, "", {70, 24, 174, 12}},
                       {1002, ControlKind::Static, "Config &File:", {7, 42, 60, 8}},
                       {1006, ControlKind::Edit, "", {70, 40, 120, 12}},
                       {1009, ControlKind::PushButton, "&Browse...", {194, 39, 50, 14}},
                       {1010, ControlKind::Static, "P&ort:", {13, 80, 54, 8}},
                       {1011, ControlKind::Edit, "", {70, 78, 40, 12}},
                       {1012, ControlKind::CheckBox, "&Read only", {70, 96, 80, 10}},
                       {1016, ControlKind::GroupBox, " Database access ", {3, 64, 246, 50}}});
    mapitest::AddPage(module, 130, "Containers", 252, 140,
                      {{1020, ControlKind::Static, "&Containers:", {7, 8, 100, 8}},
                       {1021, ControlKind::ListBox, "", {7, 20, 238, 84}},
                       {1022, ControlKind::Static, "&Default:", {7, 112, 40, 8}},
                       {1023, ControlKind::ComboBox, "", {50, 110, 195, 60}}});
    return module;
}

// Stands for the provider's browse control: when activated it stores a
// new file in the property object and tells the display table so.
class CBrowseControl : public mapi::CObjectBase<IMAPIControl> {
public:
    // Answers for the two interfaces listed and no others, which is what the property object needs
    // in order to hand this object out as an IMAPIControl.
    HRESULT QueryInterface(REFIID riid, void** lppvObj) override {
        return AnswerInterface(riid, lppvObj, {IID_IUnknown, IID_IMAPIControl});
    }
    HRESULT GetLastError(HRESULT, ULONG, LPMAPIERROR*) override { return MAPI_E_NO_SUPPORT; }
    // Records the call first, so a test can count activations and check the arguments. The new
    // path is stored before the table is notified, because the sheet reacts to the notification by
    // reading the property again and would otherwise show the old path. The write goes through the
    // counting property object, so it adds to m_nSetProps like a write by the sheet.
    HRESULT Activate(ULONG ulFlags, ULONG_PTR ulUIParam) override {
        m_activations.push_back({ulFlags, ulUIParam});
        SPropValue value{};
        value.ulPropTag = PR_CONFIG_FILE;
        value.Value.lpszA = const_cast<char*>(m_strChosen.c_str());
        HrSetOneProp(m_pProps, &value);
        return NotifyConfigFile(m_pData);
    }
    // The count lets a test prove that the renderer asked for the state, and m_ulState lets it
    // choose the answer before the sheet is shown. With MAPI_DISABLED the sheet must show the
    // button disabled.
    HRESULT GetState(ULONG, ULONG* lpulState) override {
        ++m_nStateAsked;
        *lpulState = m_ulState;
        return S_OK;
    }

    // The four bytes must equal configNotif in Sheet, which is attached to the config file row
    // alone. That match is how the table knows which row to report as changed, and with other
    // bytes the edit would keep its old text. It is static so that a test can send the
    // notification without activating the control.
    static HRESULT NotifyConfigFile(IMAPITableData* pData) {
        SPropValue id{};
        id.ulPropTag = PR_CONTROL_ID;
        id.Value.bin.cb = 4;
        id.Value.bin.lpb = const_cast<BYTE*>(reinterpret_cast<const BYTE*>("CONF"));
        return pData->HrNotify(0, 1, &id);
    }

    struct Activation {
        ULONG ulFlags;
        ULONG_PTR ulUIParam;
    };
    std::vector<Activation> m_activations;
    int m_nStateAsked = 0;
    ULONG m_ulState = MAPI_ENABLED;
    std::string m_strChosen = "/profiles/new.mtp";
    // Plain pointers that hold no reference: Sheet sets them once its objects exist, and Activate
    // uses both without checking for null. They have to be set before a sheet with an enabled
    // Browse button is driven.
    IMAPIProp* m_pProps = nullptr;
    IMAPITableData* m_pData = nullptr;
};

// Two pages: General (name required, password, config file with its
// browse button, port with a digit filter, a check box, a group box) and
// Containers (a list box). editable goes to every value control. With
// oddKinds the group box becomes a multi-valued list and the Containers
// page's labels a drop-down list and a radio button, kinds the renderer
// does not build.
struct Sheet {
    // The filters are writable arrays because the display table structures take non-const strings.
    // Their sizes include the terminating null: one character plus one, and ten digits plus one.
    char anyFilter[2] = "*";
    char digits[11] = "0123456789";
    BYTE configNotif[4] = {'C', 'O', 'N', 'F'};
    DTBLPAGE page = {0, 0, 0, 0};
    DTBLLABEL label = {0, 0};
    // The third number is the edit's character limit: 20 for the name and 5 for the port. The
    // limit test depends on both values.
    DTBLEDIT name = {0, 0, 20, PR_DISPLAY_NAME};
    DTBLEDIT password = {0, 0, 64, PR_DB_PASSWORD};
    DTBLEDIT configFile = {0, 0, 260, PR_CONFIG_FILE};
    DTBLBUTTON browse = {0, 0, PR_BROWSE_CONTROL};
    DTBLEDIT port = {0, 0, 5, PR_PORT};
    DTBLCHECKBOX readOnly = {0, 0, PR_READ_ONLY};
    DTBLGROUPBOX group = {0, 0};
    DTBLDDLBX dropDown = {0, PR_DISPLAY_NAME, PR_DEFAULT_CONTAINER, PR_CONTAINER_LIST};
    DTBLRADIOBUTTON radio = {0, 0, 1, PR_PORT, 1};
    DTBLMVLISTBOX multi = {0, PR_CONTAINER_LIST};
    DTBLLBX containers = {0, PR_NULL, PR_CONTAINER_LIST};
    DTBLCOMBOBOX defaultContainer = {0, 0, 32, PR_DEFAULT_CONTAINER, PR_CONTAINER_LIST};
    // These arrays hold pointers to the structures above, and pages points to the arrays in turn.
    // A copied Sheet would therefore still point into the object it was copied from. The array
    // sizes must agree with the counts given in pages, 12 and 5.
    DTCTL general[12];
    DTCTL second[5];
    DTPAGE pages[2];
    res::ResourceModule module = MakeModule();
    ComPtr<IMAPITable> table;
    ComPtr<IMAPITableData> tableData;
    ComPtr<IMAPIPropData> data;
    ComPtr<IMAPITableData> containerData;
    ComPtr<IMAPITable> containerView;
    ComPtr<CBrowseControl> control;
    // The sheet's property object: a real IPropData, which also hands out
    // the browse control and the containers table, as a provider's
    // configuration object does.
    ComPtr<mapitest::CCountingProp> props;

    // Builds everything a sheet needs in dependency order: the control arrays, the display table
    // made from them, the property storage, the containers table, and last the browse control and
    // the wrapper that offers it. The editable argument is combined into the flags of the value
    // controls, so 0 gives a read-only sheet and DT_EDITABLE an editable one. The name is
    // DT_REQUIRED in both cases, which is why tests that confirm with OK first give it a value.
    explicit Sheet(ULONG editable, bool oddKinds = false) {
        general[0] = {DTCT_PAGE, 0, nullptr, 0, nullptr, 0, {&page}};
        general[1] = {DTCT_LABEL, 0, nullptr, 0, nullptr, 1004, {&label}};
        general[2] = {DTCT_EDIT, DT_REQUIRED | editable, nullptr, 0, anyFilter, 1005, {&name}};
        general[3] = {DTCT_LABEL, 0, nullptr, 0, nullptr, 1017, {&label}};
        general[4] = {DTCT_EDIT,  DT_PASSWORD_EDIT | editable, nullptr, 0, anyFilter, 1008,
                      {&password}};
        general[5] = {DTCT_LABEL, 0, nullptr, 0, nullptr, 1002, {&label}};
        general[6] = {DTCT_EDIT, editable, configNotif, 4, anyFilter, 1006, {&configFile}};
        general[7] = {DTCT_BUTTON, 0, nullptr, 0, nullptr, 1009, {&browse}};
        general[8] = {DTCT_LABEL, 0, nullptr, 0, nullptr, 1010, {&label}};
        general[9] = {DTCT_EDIT, editable, nullptr, 0, digits, 1011, {&port}};
        general[10] = {DTCT_CHECKBOX, editable, nullptr, 0, nullptr, 1012, {&readOnly}};
        general[11] = {DTCT_GROUPBOX, 0, nullptr, 0, nullptr, 1016, {&group}};
        second[0] = {DTCT_PAGE, 0, nullptr, 0, nullptr, 0, {&page}};
        second[1] = {DTCT_LABEL, 0, nullptr, 0, nullptr, 1020, {&label}};
        second[2] = {DTCT_LBX, 0, nullptr, 0, nullptr, 1021, {&containers}};
        second[3] = {DTCT_LABEL, 0, nullptr, 0, nullptr, 1022, {&label}};
        second[4] = {DTCT_COMBOBOX, editable, nullptr, 0, anyFilter, 1023, {&defaultContainer}};
        // Entries are replaced in place, so the row numbers of the remaining controls, and with
        // them the identifiers, stay the same. The flags still include editable, so the renderer
        // meets these kinds as controls that a user could change.
        if (oddKinds) {
            general[11] = {DTCT_MVLISTBOX, editable, nullptr, 0, nullptr, 1016, {&multi}};
            second[1] = {DTCT_DDLBX, editable, nullptr, 0, nullptr, 1020, {&dropDown}};
            second[3] = {DTCT_RADIOBUTTON, editable, nullptr, 0, nullptr, 1022, {&radio}};
        }
        pages[0] = {12, MAKEINTRESOURCE(129), {nullptr}, general};
        pages[1] = {5, MAKEINTRESOURCE(130), {nullptr}, second};
        // Both results are kept: table is what the renderer reads, and tableData is what
        // notifications are sent through. Google Test's ASSERT_ macros cannot be used in a
        // constructor, so a failure here is recorded and construction goes on.
        EXPECT_EQ(BuildDisplayTable(MAPIAllocateBuffer, MAPIAllocateMore, MAPIFreeBuffer, nullptr,
                                    &module, 2, pages, 0, table.put(), tableData.put()),
                  S_OK);
        EXPECT_EQ(CreateIProp(&IID_IMAPIPropData, MAPIAllocateBuffer, MAPIAllocateMore,
                              MAPIFreeBuffer, nullptr, data.put()),
                  S_OK);
        // PR_ROWID is the index column of the containers table: a row is identified by its value,
        // and a second row with the same value would replace the first. The two starting rows take
        // 0 and 1, and AddMembers continues from 2.
        SizedSPropTagArray<2> columns = {2, {PR_ROWID, PR_DISPLAY_NAME}};
        EXPECT_EQ(
            CreateTable(&IID_IMAPITableData, MAPIAllocateBuffer, MAPIAllocateMore, MAPIFreeBuffer,
                        nullptr, TBLTYPE_DYNAMIC, PR_ROWID, columns.get(), containerData.put()),
            S_OK);
        const char* names[] = {"Sales", "Staff Directory"};
        for (LONG i = 0; i < 2; ++i) {
            SPropValue values[2] = {};
            values[0].ulPropTag = PR_ROWID;
            values[0].Value.l = i;
            values[1].ulPropTag = PR_DISPLAY_NAME;
            values[1].Value.lpszA = const_cast<char*>(names[i]);
            SRow row = {0, 2, values};
            EXPECT_EQ(containerData->HrModifyRow(&row), S_OK);
        }
        EXPECT_EQ(containerData->HrGetView(nullptr, nullptr, 0, containerView.put()), S_OK);
        control = ComPtr<CBrowseControl>::AddRefOf(new CBrowseControl);
        props = ComPtr<mapitest::CCountingProp>::AddRefOf(new mapitest::CCountingProp(data.get()));
        // The property object answers a request for these two object properties with the control
        // and the table view. The display table carries only the tags, so this is where the
        // renderer gets the browse control and the rows for both the list box and the combo box.
        props->Offer(PR_BROWSE_CONTROL, IID_IMAPIControl, control.get());
        props->Offer(PR_CONTAINER_LIST, IID_IMAPITable, containerView.get());
        control->m_pProps = props.get();
        control->m_pData = tableData.get();
    }
    // Members are destroyed in reverse order of declaration, so props goes before control.
    // Clearing the pointer first keeps the control from holding the address of a property object
    // that is gone.
    ~Sheet() { control->m_pProps = nullptr; }

    // Adds containers named "Member 0001" to "Member <count>" after the two
    // the table starts with.
    void AddMembers(int count) {
        // Member i gets row identifier 1 + i, so "Member 0001" is row 2 and "Member 3000" is row
        // 3001. The view was taken in the constructor, so the rows must reach it through the table
        // data. ASSERT_EQ returns from this function alone, which leaves the calling test running.
        for (LONG i = 1; i <= count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "Member %04ld", static_cast<long>(i));
            SPropValue values[2] = {};
            values[0].ulPropTag = PR_ROWID;
            values[0].Value.l = 1 + i;
            values[1].ulPropTag = PR_DISPLAY_NAME;
            values[1].Value.lpszA = name;
            SRow row = {0, 2, values};
            ASSERT_EQ(containerData->HrModifyRow(&row), S_OK);
        }
    }

    // Goes through the counting object, so each call adds one to m_nSetProps. Tests that check for
    // no writes by the sheet have to allow for their own calls.
    void Set(ULONG tag, const char* text) {
        SPropValue value{};
        value.ulPropTag = tag;
        value.Value.lpszA = const_cast<char*>(text);
        EXPECT_EQ(HrSetOneProp(props.get(), &value), S_OK);
    }
    void SetLong(ULONG tag, LONG number) {
        SPropValue value{};
        value.ulPropTag = tag;
        value.Value.l = number;
        EXPECT_EQ(HrSetOneProp(props.get(), &value), S_OK);
    }
    // The property as text ("<none>" when missing), numbers and booleans
    // in decimal.
    std::string Get(ULONG tag) {
        LPSPropValue value = nullptr;
        if (FAILED(HrGetOneProp(props.get(), tag, &value)) || !value) {
            return "<none>";
        }
        std::string text = PROP_TYPE(tag) == PT_STRING8 ? value->Value.lpszA
                           : PROP_TYPE(tag) == PT_LONG  ? std::to_string(value->Value.l)
                                                        : std::to_string(value->Value.b);
        MAPIFreeBuffer(value);
        return text;
    }
    // Runs the sheet modally and returns the renderer's result once a handler has closed it. The
    // 1234 stands for the caller's window and comes back to the browse control as its ulUIParam,
    // where a test checks it.
    HRESULT Show(mapi::SheetMode mode, ULONG ulTopPage = 0) {
        mapi::CQtRenderer renderer;
        return renderer.ShowSheet(1234, mode, "Marrowby Settings", table.get(), props.get(),
                                  ulTopPage);
    }
};

// Fails a test that left modal windows undriven or handlers unused.
class QtRenderer : public ::testing::Test {
protected:
    // Discards what an earlier test left in the driver, so leftover messages or unexpected windows
    // are not charged to this one.
    void SetUp() override {
        renderertest::TakeMessages();
        renderertest::TakeUnexpected();
    }
    // An unexpected window means that the renderer showed something the test did not foresee; a
    // pending handler means that an expected window did not appear, so the checks inside it were
    // not made.
    void TearDown() override {
        EXPECT_EQ(renderertest::TakeUnexpected(), std::vector<std::string>{});
        EXPECT_EQ(renderertest::TakePendingHandlers(), 0);
    }
};

TEST_F(QtRenderer, ConfigureShowsTheValuesAndOkWritesWhatTheUserChanged) {
    Sheet sheet(DT_EDITABLE);
    sheet.Set(PR_DISPLAY_NAME, "Staff");
    sheet.Set(PR_DB_PASSWORD, "s3cret");
    sheet.SetLong(PR_PORT, 5432);
    // Shows that the handler was entered, since its checks would otherwise be skipped without a
    // failure of their own in this test.
    bool ran = false;
    renderertest::Expect([&](Window& w) {
        ran = true;
        EXPECT_EQ(w.Title(), "Marrowby Settings");
        EXPECT_EQ(w.TabCount(), 2);
        EXPECT_EQ(w.Text(kName), "Staff");
        EXPECT_EQ(w.Text(kPort), "5432");
        EXPECT_EQ(w.Text(kConfigFile), "");
        EXPECT_TRUE(w.IsMasked(kPassword));
        EXPECT_FALSE(w.IsMasked(kName));
        EXPECT_FALSE(w.IsChecked(kReadOnly));
        EXPECT_TRUE(w.IsEnabled(kBrowse));
        EXPECT_TRUE(w.IsVisible(kOkButton));
        std::filesystem::create_directories(renderertest::ScreenshotDir());
        EXPECT_TRUE(w.Screenshot(renderertest::ScreenshotDir() + "/configure-general.png"));
        EXPECT_TRUE(w.SetText(kName, "Staff Directory"));
        EXPECT_TRUE(w.SetText(kPort, "6543"));
        // The property was not set, so the box starts unchecked, and one click checks it. That
        // difference from the shown value marks it edited, and OK writes 1.
        EXPECT_TRUE(w.Click(kReadOnly));
        // The change of tab comes before OK, so the edits made on the General page have to survive
        // while another page is in front. A failed ASSERT_TRUE leaves just the handler.
        ASSERT_TRUE(w.SelectTab(1));
        EXPECT_EQ(w.Items(kContainers), (std::vector<std::string>{"Sales", "Staff Directory"}));
        EXPECT_TRUE(w.Screenshot(renderertest::ScreenshotDir() + "/configure-containers.png"));
        EXPECT_TRUE(w.Click(kOkButton));
        EXPECT_FALSE(w.IsOpen());
    });
    EXPECT_EQ(sheet.Show(mapi::SheetMode::Configure), S_OK);
    EXPECT_TRUE(ran);
    EXPECT_EQ(sheet.Get(PR_DISPLAY_NAME), "Staff Directory");
    EXPECT_EQ(sheet.Get(PR_PORT), "6543");
    EXPECT_EQ(sheet.Get(PR_READ_ONLY), "1");
    EXPECT_EQ(sheet.Get(PR_DB_PASSWORD), "s3cret");
    // Shown empty and left alone: not written as an empty string.
    EXPECT_EQ(sheet.Get(PR_CONFIG_FILE), "<none>");
}

TEST_F(QtRenderer, CancelAndEscapeWriteNothing) {
    // Each turn builds a new sheet, so the write count starts from zero. Both ways out must have
    // the same effect: the first clicks Cancel, the second closes the window.
    for (bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "escape" : "cancel button");
        Sheet sheet(DT_EDITABLE);
        sheet.Set(PR_DISPLAY_NAME, "Staff");
        renderertest::Expect([&](Window& w) {
            EXPECT_TRUE(w.SetText(kName, "Changed"));
            EXPECT_TRUE(w.SetText(kPassword, "typed"));
            if (escape) {
                w.Close();
            } else {
                EXPECT_TRUE(w.Click(kCancelButton));
            }
        });
        EXPECT_EQ(sheet.Show(mapi::SheetMode::Configure), MAPI_E_USER_CANCEL);
        EXPECT_EQ(sheet.Get(PR_DISPLAY_NAME), "Staff");
        EXPECT_EQ(sheet.Get(PR_DB_PASSWORD), "<none>");
        EXPECT_EQ(sheet.props->m_nSetProps, 1);  // the test's own Set
    }
}

TEST_F(QtRenderer, AnEmptyRequiredFieldKeepsTheSheetOpenWithAMessage) {
    Sheet sheet(DT_EDITABLE);
    sheet.Set(PR_DISPLAY_NAME, "Staff");
    bool stayedOpen = false;
    int focus = 0;
    renderertest::Expect([&](Window& w) {
        // From the other page, so the sheet must bring the field back.
        EXPECT_TRUE(w.SetText(kName, ""));
        ASSERT_TRUE(w.SelectTab(1));
        // The answer is queued before the click because the message box opens inside Click, which
        // does not return until the box is answered.
        renderertest::AnswerMessage(IDOK);
        EXPECT_TRUE(w.Click(kOkButton));
        stayedOpen = w.IsOpen();
        focus = w.FocusId();
        // The sheet is still running after the refused OK, so the same handler can repair the
        // field and confirm again. The open state and focus were saved in between, because this
        // second OK closes the sheet.
        EXPECT_TRUE(w.SetText(kName, "Back"));
        EXPECT_TRUE(w.Click(kOkButton));
    });
    EXPECT_EQ(sheet.Show(mapi::SheetMode::Configure), S_OK);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(focus, kName);
    std::vector<renderertest::ShownMessage> messages = renderertest::TakeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].strText, "Name needs a value.");
    EXPECT_EQ(messages[0].strTitle, "Marrowby Settings");
    EXPECT_EQ(sheet.Get(PR_DISPLAY_NAME), "Back");

    // A required value on a read-only control is asked for as well (only a
    // button could fill it); Cancel still leaves and writes nothing.
    Sheet readOnly(0);
    // Here the name property was not set at all, so the required edit is empty and the user cannot
    // type into it. As the test makes no write of its own either, the expected count is 0 and not
    // 1.
    bool readOnlyStayedOpen = false;
    renderertest::Expect([&](Window& w) {
        renderertest::AnswerMessage(IDOK);
        EXPECT_TRUE(w.Click(kOkButton));
        readOnlyStayedOpen = w.IsOpen();
        EXPECT_TRUE(w.Click(kCancelButton));
    });
    EXPECT_EQ(readOnly.Show(mapi::SheetMode::Configure), MAPI_E_USER_CANCEL);
    EXPECT_TRUE(readOnlyStayedOpen);
    messages = renderertest::TakeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].strText, "Name needs a value.");
    EXPECT_EQ(readOnly.props->m_nSetProps, 0);
}

TEST_F(QtRenderer, PasswordsAreMaskedAndReadOnlyOnesNeverHoldTheSecret) {
    struct Case {
        const char* name;
        mapi::SheetMode mode;
        ULONG editable;
        const char* shown;  // what the password edit holds
    };
    const Case cases[] = {
        {"details", mapi::SheetMode::Details, DT_EDITABLE, "********"},
        {"read-only configure page", mapi::SheetMode::Configure, 0, "********"},
        {"editable configure page", mapi::SheetMode::Configure, DT_EDITABLE, "topsecret"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sheet sheet(c.editable);
        sheet.Set(PR_DB_PASSWORD, "topsecret");
        renderertest::Expect([&](Window& w) {
            EXPECT_TRUE(w.IsMasked(kPassword));
            EXPECT_EQ(w.Text(kPassword), c.shown);
            EXPECT_EQ(w.IsReadOnly(kPassword),
                      c.editable == 0 || c.mode == mapi::SheetMode::Details);
            w.Click(kCancelButton);
        });
        // The result is not compared because it depends on the mode: the Cancel button gives S_OK
        // for details and MAPI_E_USER_CANCEL for configure.
        sheet.Show(c.mode);
    }
}

TEST_F(QtRenderer, DetailsAreReadOnlyWithOneCloseButton) {
    Sheet sheet(DT_EDITABLE);
    sheet.Set(PR_DISPLAY_NAME, "Staff");
    renderertest::Expect([&](Window& w) {
        for (int id : {kName, kPassword, kConfigFile, kPort}) {
            EXPECT_TRUE(w.IsReadOnly(id)) << id;
        }
        EXPECT_FALSE(w.IsEnabled(kReadOnly));
        // The control itself reports MAPI_ENABLED here, so it is the details mode that disables
        // the button.
        EXPECT_FALSE(w.IsEnabled(kBrowse));
        EXPECT_FALSE(w.IsVisible(kOkButton));
        EXPECT_EQ(w.Text(kCancelButton), "Close");
        std::filesystem::create_directories(renderertest::ScreenshotDir());
        EXPECT_TRUE(w.Screenshot(renderertest::ScreenshotDir() + "/details-general.png"));
        // Whatever reaches the widgets, a details sheet writes nothing.
        w.SetText(kName, "Changed");
        EXPECT_TRUE(w.Click(kCancelButton));
    });
    // Close uses the Cancel button's identifier, yet leaving a details sheet counts as success.
    // The single write counted below is the Set at the top of this test.
    EXPECT_EQ(sheet.Show(mapi::SheetMode::Details), S_OK);
    EXPECT_EQ(sheet.Get(PR_DISPLAY_NAME), "Staff");
    EXPECT_EQ(sheet.props->m_nSetProps, 1);
    EXPECT_TRUE(sheet.control->m_activations.empty());
}

TEST_F(QtRenderer, EditsKeepToTheirLimitAndFilter) {
    Sheet sheet(DT_EDITABLE);
    // The limit counts characters: twenty of a script outside the basic
    // plane (two UTF-16 units, four UTF-8 bytes each) fit a 20-character edit.
    std::string clefs;
    for (int i = 0; i < 20; ++i) {
        clefs += "\xF0\x9D\x84\x9E";  // U+1D11E
    }
    renderertest::Expect([&](Window& w) {
        // Typing is judged one character at a time: 1 and 2 pass, a and b fail the digit filter,
        // 3, 4 and 5 fill the limit of five, and the rest are refused. The result is 12345, and
        // not an empty edit as it would be if the whole text were refused at once.
        EXPECT_TRUE(w.Type(kPort, "12ab3456789"));
        EXPECT_EQ(w.Text(kPort), "12345");
        EXPECT_TRUE(w.Type(kName, std::string(25, 'x') + "y"));
        EXPECT_EQ(w.Text(kName), std::string(20, 'x'));
        EXPECT_TRUE(w.SetText(kName, ""));
        // Each clef is two UTF-16 units, of which the validator counts one, so twenty clefs give
        // 20 and pass. Counting units would give 40 and refuse them. The accented letter added
        // next makes 21, so that insertion is refused and the text stays as it was.
        EXPECT_TRUE(w.Insert(kName, clefs));
        EXPECT_EQ(w.Text(kName), clefs);
        EXPECT_TRUE(w.Insert(kName, "\xC3\xA9"));  // a 21st character
        EXPECT_EQ(w.Text(kName), clefs);
        EXPECT_TRUE(w.Click(kOkButton));
    });
    EXPECT_EQ(sheet.Show(mapi::SheetMode::Configure), S_OK);
    // Every value of the sheet came with one GetProps.
    EXPECT_EQ(sheet.props->m_nGetProps, 1);
    // Get reads through the same counting object, so these lines must follow the check of
    // m_nGetProps.
    EXPECT_EQ(sheet.Get(PR_PORT), "12345");
    EXPECT_EQ(sheet.Get(PR_DISPLAY_NAME), clefs);
}

TEST_F(QtRenderer, AButtonRunsItsControlAndTheNotificationUpdatesTheField) {
    Sheet sheet(DT_EDITABLE);
    sheet.Set(PR_DISPLAY_NAME, "Staff");
    sheet.Set(PR_CONFIG_FILE, "/profiles/old.mtp");
    renderertest::Expect([&](Window& w) {
        EXPECT_EQ(w.Text(kConfigFile), "/profiles/old.mtp");
        // The sheet asks for changes as soon as the button's control returns, so the new path can
        // be checked right after the click, with no wait.
        EXPECT_TRUE(w.Click(kBrowse));
        EXPECT_EQ(w.Text(kConfigFile), "/profiles/new.mtp");
        // A notification that no button caused reaches the sheet too.
        sheet.Set(PR_CONFIG_FILE, "/profiles/later.mtp");
        ASSERT_EQ(CBrowseControl::NotifyConfigFile(sheet.tableData.get()), S_OK);
        // Without a button the sheet learns of the change from its timer, which runs every 100
        // milliseconds. Events must be processed for the timer to fire, and the loop allows about
        // two seconds (100 turns of 20 milliseconds) before the check after it fails.
        for (int i = 0; i < 100 && w.Text(kConfigFile) != "/profiles/later.mtp"; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            renderertest::ProcessEvents();
        }
        EXPECT_EQ(w.Text(kConfigFile), "/profiles/later.mtp");
        EXPECT_TRUE(w.Click(kOkButton));
    });
    EXPECT_EQ(sheet.Show(mapi::SheetMode::Configure), S_OK);
    ASSERT_EQ(sheet.control->m_activations.size(), 1u);
    EXPECT_EQ(sheet.control->m_activations[0].ulFlags, 0u);
    EXPECT_EQ(sheet.control->m_activations[0].ulUIParam, 1234u);
    EXPECT_GE(sheet.control->m_nStateAsked, 1);
    // The refreshed value is not written back over the control's.
    EXPECT_EQ(sheet.Get(PR_CONFIG_FILE), "/profiles/later.mtp");
}

TEST_F(QtRenderer, ADisabledControlLeavesItsButtonDisabled) {
    Sheet sheet(DT_EDITABLE);
    // Set before Show, because the state is read while the sheet is being prepared.
    sheet.control->m_ulState = MAPI_DISABLED;
    renderertest::Expect([&](Window& w) {
        EXPECT_FALSE(w.IsEnabled(kBrowse));
        EXPECT_FALSE(w.Click(kBrowse));
        w.Click(kCancelButton);
    });
    EXPECT_EQ(sheet.Show(mapi::SheetMode::Configure), MAPI_E_USER_CANCEL);
    EXPECT_TRUE(sheet.control->m_activations.empty());
}

TEST_F(QtRenderer, AComboBoxOffersItsTableAndTakesWhatIsTyped) {
    Sheet sheet(DT_EDITABLE);
    sheet.Set(PR_DISPLAY_NAME, "Staff");
    sheet.Set(PR_DEFAULT_CONTAINER, "Sales");
    renderertest::Expect([&](Window& w) {
        ASSERT_TRUE(w.SelectTab(1));
        EXPECT_EQ(w.Text(kDefaultContainer), "Sales");
        EXPECT_EQ(w.Items(kDefaultContainer),
                  (std::vector<std::string>{"Sales", "Staff Directory"}));
        // "Board" is not among the rows of the table, so this checks that the list only offers
        // choices and that free text is accepted and written.
        EXPECT_TRUE(w.Type(kDefaultContainer, "Board"));
        EXPECT_TRUE(w.Click(kOkButton));
    });
    EXPECT_EQ(sheet.Show(mapi::SheetMode::Configure), S_OK);
    EXPECT_EQ(sheet.Get(PR_DEFAULT_CONTAINER), "Board");
}

TEST_F(QtRenderer, TheTopPageIsShownFirst) {
    Sheet sheet(DT_EDITABLE);
    renderertest::Expect([&](Window& w) {
        EXPECT_EQ(w.Items(kContainers), (std::vector<std::string>{"Sales", "Staff Directory"}));
        // A page's widgets are made when it is first shown. The sheet opened on the second page,
        // so the name edit of the first does not exist yet.
        EXPECT_FALSE(w.Exists(kName));
        w.Click(kCancelButton);
    });
    EXPECT_EQ(sheet.Show(mapi::SheetMode::Configure, 1), MAPI_E_USER_CANCEL);
}

TEST_F(QtRenderer, ControlsOfKindsItCannotShowAreLeftOutAndTheRestIsShown) {
    Sheet sheet(DT_EDITABLE, true);
    sheet.Set(PR_DISPLAY_NAME, "Staff");
    sheet.SetLong(PR_PORT, 5432);
    renderertest::Expect([&](Window& w) {
        EXPECT_EQ(w.Text(kName), "Staff");
        EXPECT_EQ(w.Text(kPort), "5432");
        EXPECT_FALSE(w.Exists(kGroup));
        ASSERT_TRUE(w.SelectTab(1));
        // Rows 13 and 15 hold the drop-down list and the radio button in this variant. The list
        // box between them keeps its identifier, which shows that a skipped control still uses up
        // its row number.
        EXPECT_FALSE(w.Exists(kContainers - 1));
        EXPECT_FALSE(w.Exists(kContainers + 1));
        EXPECT_EQ(w.Items(kContainers), (std::vector<std::string>{"Sales", "Staff Directory"}));
        EXPECT_TRUE(w.Click(kOkButton));
    });
    EXPECT_EQ(sheet.Show(mapi::SheetMode::Configure), S_OK);
    EXPECT_EQ(sheet.Get(PR_PORT), "5432");
}

TEST_F(QtRenderer, AListBoxOverALongTableShowsItsTopAndItsEnd) {
    Sheet sheet(0);
    // With the two starting rows this makes 3002, well beyond one window of 256 rows. Reading them
    // all takes twelve windows while the row model keeps eight, so earlier ones are dropped on the
    // way.
    sheet.AddMembers(3000);
    renderertest::Expect([&](Window& w) {
        std::vector<std::string> top = w.ShownItems(kContainers);
        ASSERT_GE(top.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(top.begin(), top.begin() + 3),
                  (std::vector<std::string>{"Sales", "Staff Directory", "Member 0001"}));
        ASSERT_TRUE(w.ScrollToEnd(kContainers));
        std::vector<std::string> end = w.ShownItems(kContainers);
        ASSERT_GE(end.size(), 2u);
        EXPECT_EQ(end[end.size() - 2], "Member 2999");
        EXPECT_EQ(end.back(), "Member 3000");
        std::vector<std::string> all = w.Items(kContainers);
        ASSERT_EQ(all.size(), 3002u);
        // Members start at index 2 with number 1, so index 1500 holds number 1499. The model finds
        // it in window 5, which starts at row 1280, at offset 220.
        EXPECT_EQ(all[1500], "Member 1499");
        w.Close();
    });
    EXPECT_EQ(sheet.Show(mapi::SheetMode::Details, 1), S_OK);
}

TEST_F(QtRenderer, RefusesBadArgumentsAndOtherThreads) {
    Sheet sheet(DT_EDITABLE);
    mapi::CQtRenderer renderer;
    EXPECT_EQ(renderer.ShowSheet(0, mapi::SheetMode::Details, "", nullptr, sheet.props.get(), 0),
              MAPI_E_INVALID_PARAMETER);
    EXPECT_EQ(renderer.ShowSheet(0, mapi::SheetMode::Details, "", sheet.table.get(), nullptr, 0),
              MAPI_E_INVALID_PARAMETER);
    EXPECT_EQ(renderer.ChooseFile({}, nullptr), MAPI_E_INVALID_PARAMETER);
    HRESULT sheetResult = S_OK, fileResult = S_OK;
    int messageResult = 0;
    // No handler is queued, so a window shown from this thread would be caught in TearDown. The
    // results are plain variables and are read after join, when the thread can no longer write
    // them.
    std::thread other([&] {
        sheetResult = renderer.ShowSheet(0, mapi::SheetMode::Configure, "", sheet.table.get(),
                                         sheet.props.get(), 0);
        std::string path;
        fileResult = renderer.ChooseFile({}, &path);
        messageResult = renderer.ShowMessage(0, "T", "text", MB_OKCANCEL);
    });
    other.join();
    EXPECT_EQ(sheetResult, MAPI_E_CALL_FAILED);
    EXPECT_EQ(fileResult, MAPI_E_CALL_FAILED);
    EXPECT_EQ(messageResult, IDCANCEL);
}

using testsupport::TempDir;

TEST_F(QtRenderer, TheFileChooserOffersTheRequestAndInsistsOnExistingFiles) {
    TempDir dir;
    std::ofstream(dir.Path() + "/staff.mtp") << "x";
    mapi::FileChooserRequest request;
    request.strTitle = "Choose a Profile";
    request.filters = {{"Marrowby Tessaline Profiles (*.mtp)", "*.mtp"}, {"All Files", "*.*"}};
    // This file does not exist, so the path is split at its last slash: the directory is where the
    // chooser opens, and "old.mtp" is the name it offers.
    request.strInitialPath = dir.Path() + "/old.mtp";
    request.strDefaultExtension = "mtp";
    request.ulFlags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
    renderertest::Expect([&](Window& w) {
        EXPECT_EQ(w.Title(), "Choose a Profile");
        EXPECT_EQ(w.Directory(), dir.Path());
        EXPECT_EQ(w.OfferedName(), "old.mtp");
        ASSERT_EQ(w.Filters().size(), 2u);
        EXPECT_NE(w.Filters()[0].find("*.mtp"), std::string::npos);
        EXPECT_TRUE(w.AcceptFile(dir.Path() + "/missing"));  // .mtp added, still missing
    });
    // One ChooseFile call uses three queued steps in order: the first handler accepts a missing
    // file, this answer dismisses the message about it, and the second handler accepts a file that
    // exists. That handler gives "staff" without an extension, so the returned path shows that the
    // default one was added.
    renderertest::AnswerMessage(IDOK);
    renderertest::Expect([&](Window& w) { EXPECT_TRUE(w.AcceptFile(dir.Path() + "/staff")); });
    mapi::CQtRenderer renderer;
    std::string path;
    EXPECT_EQ(renderer.ChooseFile(request, &path), S_OK);
    EXPECT_EQ(path, dir.Path() + "/staff.mtp");
    std::vector<renderertest::ShownMessage> messages = renderertest::TakeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].strText.rfind(dir.Path() + "/missing.mtp\nFile not found.", 0), 0u)
        << messages[0].strText;

    renderertest::Expect([](Window& w) { w.Close(); });
    // The marker shows that a cancelled chooser leaves the caller's string untouched.
    path = "kept";
    EXPECT_EQ(renderer.ChooseFile(request, &path), MAPI_E_USER_CANCEL);
    EXPECT_EQ(path, "kept");
}

TEST_F(QtRenderer, MessagesAnswerTheButtonPressed) {
    struct Case {
        ULONG style;
        int answer;
    };
    const Case cases[] = {
        {MB_OK | MB_ICONEXCLAMATION, IDOK},
        {MB_OKCANCEL, IDCANCEL},
        {MB_YESNO | MB_ICONQUESTION, IDYES},
        {MB_YESNO, IDNO},
    };
    mapi::CQtRenderer renderer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        // The answer is queued before ShowMessage because that call blocks. Taking the messages in
        // each turn keeps the expected count at one.
        renderertest::AnswerMessage(c.answer);
        EXPECT_EQ(
            renderer.ShowMessage(0, "Configuration Error", "Can't open config file.", c.style),
            c.answer);
        std::vector<renderertest::ShownMessage> messages = renderertest::TakeMessages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].strTitle, "Configuration Error");
        EXPECT_EQ(messages[0].strText, "Can't open config file.");
        EXPECT_EQ(messages[0].nType, c.style);
    }
}

TEST_F(QtRenderer, OnceRegisteredItShowsWhatProvidersAsk) {
    // From here the message goes through the provider-facing function and the registered renderer,
    // not through a renderer object owned by the test.
    mapi::RegisterQtRenderer();
    renderertest::AnswerMessage(IDYES);
    EXPECT_EQ(MTMessageBox(0, "Replace it?", "Marrowby", MB_YESNO), IDYES);
    EXPECT_EQ(renderertest::TakeMessages().size(), 1u);
    // Takes the renderer out again, so the registration does not carry over to whatever runs later
    // in the same process.
    mapi::SetRenderer(nullptr);
}

}  // namespace
