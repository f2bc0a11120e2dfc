/*
 * Builds display tables from a dialog template and a provider-style control list, reads them back,
 * and checks how controls get their labels and frames. MakeModule supplies the template and
 * PageTable the matching MAPI structures; they meet through the dialog and control identifiers, so
 * a change in one needs the same change in the other. Build joins them for the table tests, which
 * cover contents, notifications, refused input and failing allocations. The label and group tests
 * skip the table and work on pages made by MakePage.
 */
#include "mapi/dtable.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <tuple>

#include "mapi/comptr.h"
#include "mapi/memory.h"
#include "mapi/util.h"
#include "mapitest/dialogmodule.h"
#include "resources/resources.h"

namespace {

using mapi::ComPtr;

constexpr ULONG PR_CONFIG_FILE = PROP_TAG(PT_STRING8, 0x660B);
constexpr ULONG PR_BROWSE_CONTROL = PROP_TAG(PT_OBJECT, 0x660A);

// The control identifiers are the ones PageTable uses, but the order differs: here the label comes
// first, there the edit. A builder that paired them by position would give wrong rectangles and
// texts.
res::ResourceModule MakeModule() {
    using res::ControlKind;
    return mapitest::MakePageModule(
        "dtable-test", 129, "General", 240, 112,
        {{1002, ControlKind::Static, "Config &File:", {7, 10, 60, 8}},
         {1006, ControlKind::Edit, "", {70, 8, 160, 12}},
         {1009, ControlKind::PushButton, "&Browse...", {70, 60, 50, 14}},
         {1016, ControlKind::GroupBox, " Database access ", {3, 30, 234, 28}},
         {1059, ControlKind::ListBox, "", {7, 80, 200, 20}}});
}

// A page table like a provider's: page, edit with notification bytes,
// button, label, group box, list box.
struct PageTable {
    char filter[2] = "*";
    // Four bytes without a terminator; the length travels separately in the control entry.
    BYTE notif[4] = {'B', 'R', 'O', 'W'};
    DTBLPAGE page = {0, 0, 0, 1060};
    // The 260 is the text limit, read back as ulLimit.
    DTBLEDIT edit = {0, 0, 260, PR_CONFIG_FILE};
    DTBLBUTTON button = {0, 0, PR_BROWSE_CONTROL};
    DTBLLABEL label = {0, 0};
    DTBLGROUPBOX group = {0, 0};
    DTBLLBX list = {0, PR_NULL, PR_CONTAINER_CONTENTS};
    DTCTL controls[6];
    DTPAGE pages[1];
    // Sixteen characters and the terminator.
    char component[17] = "Marrowby AB Help";

    // The entries point at members of this same object. A copy would still point into the
    // original, so a PageTable is passed by reference and must outlive the build.
    PageTable() {
        controls[0] = {DTCT_PAGE, 0, nullptr, 0, nullptr, 0, {&page}};
        // The one control with notification bytes, which is what the notification test relies on.
        controls[1] = {DTCT_EDIT, DT_REQUIRED | DT_EDITABLE, notif, 4, filter, 1006, {&edit}};
        controls[2] = {DTCT_BUTTON, 0, nullptr, 0, nullptr, 1009, {&button}};
        controls[3] = {DTCT_LABEL, 0, nullptr, 0, nullptr, 1002, {&label}};
        controls[4] = {DTCT_GROUPBOX, 0, nullptr, 0, nullptr, 1016, {&group}};
        controls[5] = {DTCT_LBX, 0, nullptr, 0, nullptr, 1059, {&list}};
        pages[0].cctl = 6;
        pages[0].lpszResourceName = MAKEINTRESOURCE(129);
        pages[0].lpszComponent = component;
        pages[0].lpctl = controls;
    }
};

// Builds the single page with no flags and no allocator object. The two outputs are references the
// caller has to release.
HRESULT Build(const res::ResourceModule* module, PageTable& table, LPMAPITABLE* lppTable,
              LPTABLEDATA* lppData) {
    return BuildDisplayTable(MAPIAllocateBuffer, MAPIAllocateMore, MAPIFreeBuffer, nullptr, module,
                             1, table.pages, 0, lppTable, lppData);
}

TEST(BuildDisplayTable, RowsCarryTheTemplateGeometryAndTheControlStructures) {
    res::ResourceModule module = MakeModule();
    PageTable table;
    ComPtr<IMAPITable> view;
    ComPtr<IMAPITableData> data;
    ASSERT_EQ(Build(&module, table, view.put(), data.put()), S_OK);
    std::vector<mapi::DisplayPage> pages;
    ASSERT_EQ(mapi::HrReadDisplayTable(view.get(), &pages), S_OK);
    ASSERT_EQ(pages.size(), 1u);
    const mapi::DisplayControl& page = pages[0].page;
    EXPECT_EQ(page.strText, "General");
    EXPECT_EQ(page.cx, 240);
    EXPECT_EQ(page.cy, 112);
    EXPECT_EQ(page.strComponent, "Marrowby AB Help");
    EXPECT_EQ(page.ulContext, 1060u);

    ASSERT_EQ(pages[0].controls.size(), 5u);
    // The page row has been split off into pages[0].page, so index 0 here is controls[1] of the
    // PageTable, and the rest follow in table order.
    const mapi::DisplayControl& edit = pages[0].controls[0];
    EXPECT_EQ(edit.ulType, DTCT_EDIT);
    EXPECT_EQ(edit.ulCtlFlags, DT_REQUIRED | DT_EDITABLE);
    EXPECT_EQ(edit.strNotif, "BROW");
    EXPECT_EQ(edit.ulLimit, 260u);
    EXPECT_EQ(edit.strFilter, "*");
    EXPECT_EQ(edit.ulPropTag, PR_CONFIG_FILE);
    // The rectangle is that of control 1006 in the template; the DTCTL entry carries no geometry.
    EXPECT_EQ((std::vector<LONG>{edit.x, edit.y, edit.cx, edit.cy}),
              (std::vector<LONG>{70, 8, 160, 12}));
    const mapi::DisplayControl& button = pages[0].controls[1];
    EXPECT_EQ(button.ulControlTag, PR_BROWSE_CONTROL);
    EXPECT_EQ(button.strText, "&Browse...");
    EXPECT_TRUE(button.strNotif.empty());
    EXPECT_EQ(pages[0].controls[2].strText, "Config &File:");
    EXPECT_EQ(pages[0].controls[3].strText, " Database access ");
    const mapi::DisplayControl& list = pages[0].controls[4];
    EXPECT_EQ(list.ulTableTag, PR_CONTAINER_CONTENTS);
    EXPECT_EQ(list.ulSetTag, PR_NULL);
}

// Sink callback that collects the control identifiers of modified rows into the vector passed as
// context. The length is given explicitly because the bytes are not terminated.
LONG CountModified(LPVOID context, ULONG cNotification, LPNOTIFICATION notifications) {
    auto* seen = static_cast<std::vector<std::string>*>(context);
    for (ULONG i = 0; i < cNotification; ++i) {
        if (notifications[i].info.tab.ulTableEvent != TABLE_ROW_MODIFIED) {
            continue;
        }
        const SRow& row = notifications[i].info.tab.row;
        LPSPropValue id = PpropFindProp(row.lpProps, row.cValues, PR_CONTROL_ID);
        if (id) {
            seen->emplace_back(reinterpret_cast<const char*>(id->Value.bin.lpb), id->Value.bin.cb);
        }
    }
    return 0;
}

TEST(BuildDisplayTable, NotifyingTheControlIdReachesTheViews) {
    res::ResourceModule module = MakeModule();
    PageTable table;
    ComPtr<IMAPITable> view;
    ComPtr<IMAPITableData> data;
    ASSERT_EQ(Build(&module, table, view.put(), data.put()), S_OK);
    std::vector<std::string> seen;
    ComPtr<IMAPIAdviseSink> sink;
    ASSERT_EQ(HrAllocAdviseSink(CountModified, &seen, sink.put()), S_OK);
    ULONG_PTR connection = 0;
    ASSERT_EQ(view->Advise(fnevTableModified, sink.get(), &connection), S_OK);
    // What a control does after changing its property: find the rows with
    // notification bytes and notify them.
    for (ULONG row = 0;; ++row) {
        LPSRow found = nullptr;
        ASSERT_EQ(data->HrEnumRow(row, &found), S_OK);
        // Past the last row HrEnumRow succeeds with a null row, which ends the loop.
        if (!found) {
            break;
        }
        LPSPropValue id = PpropFindProp(found->lpProps, found->cValues, PR_CONTROL_ID);
        // Controls without notification bytes have nothing to be addressed by, so they are passed
        // over.
        if (id && id->Value.bin.cb) {
            EXPECT_EQ(data->HrNotify(0, 1, id), S_OK);
        }
        // The row and its property array are separate blocks; the array goes first, while the row
        // can still be read to find it.
        MAPIFreeBuffer(found->lpProps);
        MAPIFreeBuffer(found);
    }
    // One entry exactly: the edit's row was reported once and no other row was.
    EXPECT_EQ(seen, std::vector<std::string>{"BROW"});
    view->Unadvise(connection);
}

TEST(BuildDisplayTable, RefusesPagesItCannotBuild) {
    res::ResourceModule module = MakeModule();
    struct Case {
        const char* name;
        void (*spoil)(PageTable&);
        bool withModule;
        HRESULT expected;
    };
    // A case damages one thing in an otherwise valid table, so the expected code belongs to that
    // damage. For example, 4242 is an item identifier the template lacks, which gives not found,
    // while control type 42 gives no support.
    const Case cases[] = {
        {"no module", [](PageTable&) {}, false, MAPI_E_NOT_FOUND},
        {"unknown template",
         [](PageTable& t) { t.pages[0].lpszResourceName = MAKEINTRESOURCE(999); }, true,
         MAPI_E_NOT_FOUND},
        {"control not in template", [](PageTable& t) { t.controls[2].ulItemID = 4242; }, true,
         MAPI_E_NOT_FOUND},
        {"missing structure", [](PageTable& t) { t.controls[1].ctl.lpv = nullptr; }, true,
         MAPI_E_INVALID_PARAMETER},
        {"unknown control type", [](PageTable& t) { t.controls[3].ulCtlType = 42; }, true,
         MAPI_E_NO_SUPPORT},
        {"notification count without bytes", [](PageTable& t) { t.controls[1].lpbNotif = nullptr; },
         true, MAPI_E_INVALID_PARAMETER},
        {"controls count without controls", [](PageTable& t) { t.pages[0].lpctl = nullptr; }, true,
         MAPI_E_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new table for each case, since spoil changes it in place.
        PageTable table;
        c.spoil(table);
        // Starting from a non-null value shows that a failed build clears both outputs itself.
        LPMAPITABLE view = reinterpret_cast<LPMAPITABLE>(1);
        LPTABLEDATA data = reinterpret_cast<LPTABLEDATA>(1);
        EXPECT_EQ(Build(c.withModule ? &module : nullptr, table, &view, &data), c.expected);
        EXPECT_EQ(view, nullptr);
        EXPECT_EQ(data, nullptr);
    }
    PageTable table;
    // With no place to put the view the call is refused; the null table data pointer is tested
    // apart from a null allocator below.
    EXPECT_EQ(BuildDisplayTable(MAPIAllocateBuffer, MAPIAllocateMore, MAPIFreeBuffer, nullptr,
                                &module, 1, table.pages, 0, nullptr, nullptr),
              MAPI_E_INVALID_PARAMETER);
    ComPtr<IMAPITable> view;
    EXPECT_EQ(BuildDisplayTable(nullptr, MAPIAllocateMore, MAPIFreeBuffer, nullptr, &module, 1,
                                table.pages, 0, view.put(), nullptr),
              MAPI_E_INVALID_PARAMETER);
}

TEST(BuildDisplayTable, EveryAllocationFailureIsReportedAndLeaksNothing) {
    res::ResourceModule module = MakeModule();
    PageTable table;
    // Taken after the module and the page table exist, so a difference later comes from the build.
    ULONG before = MAPILiveBlockCount();
    // Fails the first allocation, then the second, and so on. If a build ends with the failure
    // still pending, it needed fewer than n allocations, so all of them have been tried and the
    // loop stops.
    for (ULONG n = 1;; ++n) {
        SCOPED_TRACE(n);
        MAPIFailAllocation(n);
        LPMAPITABLE view = nullptr;
        LPTABLEDATA data = nullptr;
        HRESULT hr = Build(&module, table, &view, &data);
        // Has to be read before the next line disarms the failure. Disarming comes before the
        // checks so that no later allocation is hit.
        bool reached = !MAPIAllocationFailurePending();
        MAPIFailAllocation(0);
        if (!reached) {
            ASSERT_EQ(hr, S_OK);
            view->Release();
            data->Release();
            break;
        }
        EXPECT_TRUE(FAILED(hr));
        EXPECT_EQ(view, nullptr);
        if (view) {
            view->Release();
        }
        if (data) {
            data->Release();
        }
        EXPECT_EQ(MAPILiveBlockCount(), before);
        // Bounds the loop in case the armed failure is reached every time.
        ASSERT_LT(n, 1000u);
    }
}

// A decoded page of the given controls (type, text, rectangle), row ids in
// order.
mapi::DisplayPage MakePage(
    std::initializer_list<std::tuple<ULONG, const char*, LONG, LONG, LONG, LONG>> controls) {
    mapi::DisplayPage page;
    ULONG row = 1;
    for (const auto& [type, text, x, y, cx, cy] : controls) {
        mapi::DisplayControl control;
        // Row ids start at 1 and follow the order of the list.
        control.ulRowId = row++;
        control.ulType = type;
        control.strText = text;
        control.x = x, control.y = y, control.cx = cx, control.cy = cy;
        page.controls.push_back(control);
    }
    return page;
}

// Laid out as a details page: a " &Name " box (First and Initials
// labelled on their lines, a Title edit under Initials), a " Key&word "
// box whose edit shares its line with the State label outside it and lies
// under an Internet label above the box, a Zip-City label for two edits,
// and a Notes edit under its label.
TEST(DisplayLabelFor, NamesByTheLabelOfTheLineElseTheFreeLabelAboveInTheSameBox) {
    const mapi::DisplayPage page = MakePage({
        {DTCT_GROUPBOX, " &Name ", 4, 2, 146, 56},        // 0
        {DTCT_LABEL, "&First:", 9, 14, 40, 8},            // 1
        {DTCT_EDIT, "", 51, 12, 94, 12},                  // 2
        {DTCT_LABEL, "&Initials:", 9, 28, 40, 8},         // 3
        {DTCT_EDIT, "", 51, 26, 94, 12},                  // 4
        {DTCT_EDIT, "", 9, 42, 66, 12},                   // 5 Title
        {DTCT_LABEL, "&Internet:", 161, 66, 40, 8},       // 6
        {DTCT_GROUPBOX, " Key&word ", 156, 76, 148, 40},  // 7
        {DTCT_EDIT, "", 161, 86, 138, 12},                // 8
        {DTCT_LABEL, "&State:", 4, 88, 46, 8},            // 9
        {DTCT_EDIT, "", 52, 86, 98, 12},                  // 10
        {DTCT_LABEL, "Zip-&City:", 4, 104, 46, 8},        // 11
        {DTCT_EDIT, "", 52, 102, 30, 12},                 // 12
        {DTCT_EDIT, "", 84, 102, 66, 12},                 // 13
        {DTCT_LABEL, "&Notes:", 4, 120, 100, 8},          // 14
        {DTCT_EDIT, "", 4, 130, 146, 12},                 // 15
    });
    // Edit 5 has Initials above it, but that label already names edit 4 on its line, so it is not
    // free. Edit 8 spans y 86 to 98 and State lies on that line, yet outside box 7, as Internet
    // does above it, so neither counts. Edits 12 and 13 share Zip-City. The expected texts have
    // lost the ampersand and the colon.
    const struct {
        std::size_t index;
        const char* label;
        int group;  // index of the framing box, -1 for none
    } cases[] = {
        {2, "First", 0},   {4, "Initials", 0},   {5, "", 0},           {8, "", 7},
        {10, "State", -1}, {12, "Zip-City", -1}, {13, "Zip-City", -1}, {15, "Notes", -1},
        {6, "", -1},       {1, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        const mapi::DisplayControl& control = page.controls[c.index];
        // Labels are looked up for edits alone; the framing box is checked for labels too, as in
        // cases 6 and 1.
        if (control.ulType == DTCT_EDIT) {
            EXPECT_EQ(mapi::DisplayLabelFor(page, control), c.label);
        }
        const mapi::DisplayControl* group = mapi::DisplayGroupFor(page, control);
        // Compares addresses, so the result must point into this page's own control vector and not
        // to a copy.
        EXPECT_EQ(group, c.group < 0 ? nullptr : &page.controls[static_cast<std::size_t>(c.group)]);
    }
}

// Boxes nest by size; of two equal boxes the later lies in the earlier,
// never both in each other.
TEST(DisplayGroupFor, BoxesNestBySizeThenByTableOrder) {
    // The edit lies in all three boxes and gets the smallest, Inner. From there the chain runs
    // Inner, Twin, Outer, null: Twin and Outer have the same rectangle, and the later one counts
    // as the inner. Without that tie rule, walking up the frames could go round in a circle.
    const mapi::DisplayPage page = MakePage({
        {DTCT_GROUPBOX, "Inner", 10, 10, 50, 30},
        {DTCT_GROUPBOX, "Outer", 0, 0, 200, 100},
        {DTCT_GROUPBOX, "Twin", 0, 0, 200, 100},
        {DTCT_EDIT, "", 20, 20, 30, 12},
    });
    const mapi::DisplayControl* inner = &page.controls[0];
    const mapi::DisplayControl* outer = &page.controls[1];
    const mapi::DisplayControl* twin = &page.controls[2];
    EXPECT_EQ(mapi::DisplayGroupFor(page, page.controls[3]), inner);
    EXPECT_EQ(mapi::DisplayGroupFor(page, *inner), twin);
    EXPECT_EQ(mapi::DisplayGroupFor(page, *twin), outer);
    EXPECT_EQ(mapi::DisplayGroupFor(page, *outer), nullptr);
}

}  // namespace
