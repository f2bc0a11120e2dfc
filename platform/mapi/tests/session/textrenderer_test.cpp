/*
 * Runs the text renderer against display tables built in memory and checks both what it prints and
 * what it stores. A sheet object joins a resource module, the table built over it and a property
 * object; ShowSheet reads the table and the properties, prints pages and prompts, and writes
 * accepted answers back to the properties. Input and output are file descriptors, so most tests
 * use files prepared in advance, where the order of the input lines must match the order of the
 * prompts. The echo test uses a pseudo-terminal instead and answers from a second thread of
 * control. The last tests cover file choosing and message boxes, which need no sheet.
 */
#include "mapi/textrenderer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <utility>

#include "mapi/comptr.h"
#include "mapi/dtable.h"
#include "mapi/memory.h"
#include "mapi/prop.h"
#include "mapi/table.h"
#include "mapi/util.h"
#include "mapitest/countingprop.h"
#include "mapitest/dialogmodule.h"
#include "resources/resources.h"
#include "tempdir.h"

namespace {

using mapi::ComPtr;

// PROP_TAG puts the id in the upper half and the string type in the lower, which gives 0x67F0001E.
constexpr ULONG PR_DB_PASSWORD = PROP_TAG(PT_STRING8, 0x67F0);

res::ResourceModule MakeModule() {
    using res::ControlKind;
    // The numbers in braces are left, top, width and height. Each label stands left of its edit on
    // the same line, tops 10 and 8 for the first pair, and that is how the edit gets its name. The
    // ids must match those in Sheet's controls.
    return mapitest::MakePageModule("renderer-test", 129, "General", 240, 60,
                                    {{1004, ControlKind::Static, "&Name:", {7, 10, 60, 8}},
                                     {1005, ControlKind::Edit, "", {70, 8, 160, 12}},
                                     {1017, ControlKind::Static, "&Password:", {7, 26, 60, 8}},
                                     {1008, ControlKind::Edit, "", {70, 24, 160, 12}}});
}

// A one-page display table over a module and a property object, empty
// until Set.
struct SheetBase {
    // The table is built from a pointer to this member, so the module belongs to the sheet and is
    // not a temporary of the caller.
    res::ResourceModule module;
    ComPtr<IMAPITable> table;
    ComPtr<IMAPIPropData> props;

    explicit SheetBase(res::ResourceModule pageModule) : module(std::move(pageModule)) {}
    // Called by the derived constructors or by the test, not by this class's constructor: the page
    // and control arrays are members of the derived class and do not exist yet while the base is
    // being built.
    void Build(DTPAGE* page) {
        EXPECT_EQ(BuildDisplayTable(MAPIAllocateBuffer, MAPIAllocateMore, MAPIFreeBuffer, nullptr,
                                    &module, 1, page, 0, table.put(), nullptr),
                  S_OK);
        EXPECT_EQ(CreateIProp(&IID_IMAPIPropData, MAPIAllocateBuffer, MAPIAllocateMore,
                              MAPIFreeBuffer, nullptr, props.put()),
                  S_OK);
    }
    // Needs Build to have run, as that is what creates the property object. The cast is there
    // because the value union holds a non-const pointer.
    void Set(ULONG tag, const char* text) {
        SPropValue value{};
        value.ulPropTag = tag;
        value.Value.lpszA = const_cast<char*>(text);
        EXPECT_EQ(HrSetOneProp(props.get(), &value), S_OK);
    }
    // Returns a marker rather than an empty string for a missing property, so a test can tell
    // "never stored" from "stored empty".
    std::string Get(ULONG tag) {
        LPSPropValue value = nullptr;
        if (FAILED(HrGetOneProp(props.get(), tag, &value)) || !value) {
            return "<none>";
        }
        // Copied out before the free, because the text lies in the buffer being released.
        std::string text = value->Value.lpszA;
        MAPIFreeBuffer(value);
        return text;
    }
};

// A name edit and a password edit, editable or not.
struct Sheet : SheetBase {
    // The filter that lets any character into an edit; one star and its terminator.
    char filter[2] = "*";
    DTBLPAGE page = {0, 0, 0, 0};
    // The 20 is the most characters this edit accepts, which the two limit tests rely on. The
    // password edit allows 260.
    DTBLEDIT name = {0, 0, 20, PR_DISPLAY_NAME};
    DTBLEDIT password = {0, 0, 260, PR_DB_PASSWORD};
    DTBLLABEL label = {0, 0};
    // These entries point at the members above, so a copied Sheet would have controls that still
    // refer to the first one.
    DTCTL controls[5];
    DTPAGE pages[1];

    // Pass DT_EDITABLE for edits that prompt or 0 for edits that are only shown; the flag is added
    // to both edits.
    explicit Sheet(ULONG editable) : SheetBase(MakeModule()) {
        controls[0] = {DTCT_PAGE, 0, nullptr, 0, nullptr, 0, {&page}};
        controls[1] = {DTCT_EDIT, DT_REQUIRED | editable, nullptr, 0, filter, 1005, {&name}};
        controls[2] = {DTCT_EDIT,  DT_PASSWORD_EDIT | editable, nullptr, 0, filter, 1008,
                       {&password}};
        // Both label rows can share one label structure, since their text comes from the module's
        // controls 1004 and 1017.
        controls[3] = {DTCT_LABEL, 0, nullptr, 0, nullptr, 1004, {&label}};
        controls[4] = {DTCT_LABEL, 0, nullptr, 0, nullptr, 1017, {&label}};
        // The 5 is the number of controls and has to grow with the array; 129 is the page id used
        // in MakeModule.
        pages[0] = {5, MAKEINTRESOURCE(129), {nullptr}, controls};
        Build(pages);
    }
};

// The user side of a pseudo-terminal: waits for text, types answers.
class Terminal {
public:
    // The renderer is given the slave end, which behaves as a real terminal with echo, while the
    // test reads and types on the master end.
    Terminal() { EXPECT_EQ(openpty(&m_master, &m_slave, nullptr, nullptr, nullptr), 0); }
    ~Terminal() {
        close(m_master);
        close(m_slave);
    }
    int Slave() const { return m_slave; }
    // Reads until text has appeared (or 10 seconds pass).
    bool WaitFor(const std::string& text) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Searching starts after the last match, so a prompt that was already answered cannot
        // satisfy a later wait.
        while (m_strSeen.find(text, m_nConsumed) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            pollfd fd{m_master, POLLIN, 0};
            // A poll that times out or fails goes back to the deadline check; with 100 ms a round,
            // the wait ends soon after the ten seconds are up.
            if (poll(&fd, 1, 100) <= 0) {
                continue;
            }
            char buffer[256];
            ssize_t count = read(m_master, buffer, sizeof buffer);
            if (count > 0) {
                m_strSeen.append(buffer, static_cast<std::size_t>(count));
            }
        }
        // Only the text up to the match is used up. Whatever else came in the same read stays for
        // the next call.
        m_nConsumed = m_strSeen.find(text, m_nConsumed) + text.size();
        return true;
    }
    void Type(const std::string& text) {
        ASSERT_EQ(write(m_master, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    // Everything the master end has received, echoed input included, which is what makes an echoed
    // password visible to the test.
    const std::string& Seen() const { return m_strSeen; }

private:
    int m_master = -1, m_slave = -1;
    std::string m_strSeen;
    std::size_t m_nConsumed = 0;
};

TEST(TextRenderer, PasswordInputOnATerminalIsNotEchoed) {
    Sheet sheet(DT_EDITABLE);
    sheet.Set(PR_DISPLAY_NAME, "Old");
    Terminal terminal;
    mapi::CTextRenderer renderer(terminal.Slave(), terminal.Slave());
    // Starts as a failure, so the final check passes only if ShowSheet really returned S_OK.
    HRESULT result = E_FAIL;
    // ShowSheet blocks while it waits for answers, so it runs in its own thread and the test plays
    // the user. The result is read only after the join.
    std::thread user([&] {
        result = renderer.ShowSheet(0, mapi::SheetMode::Configure, "Settings", sheet.table.get(),
                                    sheet.props.get(), 0);
    });
    // The prompt is the label "&Name:" without its ampersand and colon, followed by the current
    // value in brackets.
    ASSERT_TRUE(terminal.WaitFor("Name [Old]: "));
    terminal.Type("Bob\n");
    // Waiting for the prompt matters: a terminal echoes characters as they arrive, so a password
    // typed before echo is off would be shown. The brackets are empty because no password is set.
    ASSERT_TRUE(terminal.WaitFor("Password []: "));
    terminal.Type("hunter2\n");
    ASSERT_TRUE(terminal.WaitFor("Save? [Y/n]: "));
    terminal.Type("y\n");
    user.join();
    EXPECT_EQ(result, S_OK);
    EXPECT_NE(terminal.Seen().find("Bob"), std::string::npos);  // ordinary input echoes
    // Seen would hold the password both if the terminal echoed it and if the renderer printed it
    // back.
    EXPECT_EQ(terminal.Seen().find("hunter2"), std::string::npos) << terminal.Seen();
    EXPECT_EQ(sheet.Get(PR_DISPLAY_NAME), "Bob");
    EXPECT_EQ(sheet.Get(PR_DB_PASSWORD), "hunter2");
}

TEST(TextRenderer, ReadOnlyPagesStillMaskPasswords) {
    // Without DT_EDITABLE both edits are only displayed, in either mode.
    Sheet sheet(0);
    sheet.Set(PR_DISPLAY_NAME, "Shown");
    sheet.Set(PR_DB_PASSWORD, "topsecret");
    mapitest::TempDir dir;
    // An empty file gives end of input at the first read, which the configure round meets at its
    // save question.
    mapitest::WriteFile(dir / "in", "");
    int in = open((dir / "in").c_str(), O_RDONLY);
    int out = open((dir / "out").c_str(), O_WRONLY | O_CREAT, 0600);
    mapi::CTextRenderer renderer(in, out);
    // Both modes write to the same output, so the checks below cover the two pages together.
    for (mapi::SheetMode mode : {mapi::SheetMode::Details, mapi::SheetMode::Configure}) {
        HRESULT hr =
            renderer.ShowSheet(0, mode, "Details", sheet.table.get(), sheet.props.get(), 0);
        // Nothing is editable: a configure sheet asks only to save, and the
        // end of input cancels it.
        EXPECT_EQ(hr, mode == mapi::SheetMode::Details ? S_OK : MAPI_E_USER_CANCEL);
    }
    close(in);
    close(out);
    std::string output = mapitest::ReadFile(dir / "out");
    // Eight stars stand for a nine-letter password, so the mask does not give away its length.
    EXPECT_NE(output.find("Name: Shown\nPassword: ********\n"), std::string::npos) << output;
    EXPECT_EQ(output.find("topsecret"), std::string::npos);
    EXPECT_EQ(output.find("Name ["), std::string::npos);  // no prompt for read-only edits
}

TEST(TextRenderer, EditsKeepTheirLimitAndEmptyLinesKeepValues) {
    Sheet sheet(DT_EDITABLE);
    sheet.Set(PR_DISPLAY_NAME, "Keep");
    mapitest::TempDir dir;
    // Too long for the 20-character limit, then an empty line (keep); an
    // empty password; save.
    mapitest::WriteFile(dir / "in", std::string(21, 'x') + "\n\n\ny\n");
    int in = open((dir / "in").c_str(), O_RDONLY);
    int out = open((dir / "out").c_str(), O_WRONLY | O_CREAT, 0600);
    mapi::CTextRenderer renderer(in, out);
    EXPECT_EQ(renderer.ShowSheet(0, mapi::SheetMode::Configure, "", sheet.table.get(),
                                 sheet.props.get(), 0),
              S_OK);
    close(in);
    close(out);
    EXPECT_NE(mapitest::ReadFile(dir / "out").find("At most 20 characters"), std::string::npos);
    EXPECT_EQ(sheet.Get(PR_DISPLAY_NAME), "Keep");
    // An empty answer to an edit without a value must not create an empty property.
    EXPECT_EQ(sheet.Get(PR_DB_PASSWORD), "<none>");
}

// The limit counts characters, not bytes: twenty two-byte letters fit a
// 20-character edit, twenty-one do not. The sheet reads its values once.
TEST(TextRenderer, LimitsCountCharactersAndValuesAreReadWithOneGetProps) {
    Sheet sheet(DT_EDITABLE);
    sheet.Set(PR_DISPLAY_NAME, "Keep");
    sheet.Set(PR_DB_PASSWORD, "secret");
    // Wraps the sheet's property object and counts the calls. The renderer gets the wrapper, while
    // the checks read the object beneath it and so see what was passed on.
    auto props =
        ComPtr<mapitest::CCountingProp>::AddRefOf(new mapitest::CCountingProp(sheet.props.get()));
    std::string twenty, twentyOne;
    for (int i = 0; i < 20; ++i) {
        // In UTF-8 this letter is two bytes, so the twenty letters make 40 bytes; counted as bytes
        // they would be far beyond the limit of 20.
        twenty += "é";
    }
    twentyOne = twenty + "ö";
    mapitest::TempDir dir;
    // The longer name is refused and the name asked for again, the 20 letters are accepted, the
    // empty line keeps the password and "y" saves.
    mapitest::WriteFile(dir / "in", twentyOne + "\n" + twenty + "\n\ny\n");
    int in = open((dir / "in").c_str(), O_RDONLY);
    int out = open((dir / "out").c_str(), O_WRONLY | O_CREAT, 0600);
    mapi::CTextRenderer renderer(in, out);
    EXPECT_EQ(
        renderer.ShowSheet(0, mapi::SheetMode::Configure, "", sheet.table.get(), props.get(), 0),
        S_OK);
    close(in);
    close(out);
    const std::string output = mapitest::ReadFile(dir / "out");
    EXPECT_NE(output.find("At most 20 characters"), std::string::npos) << output;
    EXPECT_EQ(sheet.Get(PR_DISPLAY_NAME), twenty);
    EXPECT_EQ(sheet.Get(PR_DB_PASSWORD), "secret");
    // One call has to fetch the values of both edits, however many prompts follow.
    EXPECT_EQ(props->m_nGetProps, 1);
}

// A page in the way of a details page, its controls listed out of reading
// order: a " &Name " box with a labelled Initials edit and, under it, two
// unlabelled edits; a " Key&word " box beside it whose second edit shares a
// line with the State label outside the box; then Country and an edit with
// no label anywhere. Only the Title edit is editable.
struct GroupedSheet : SheetBase {
    char filter[2] = "*";
    DTBLPAGE page = {0, 0, 0, 0};
    DTBLLABEL label = {0, 0};
    // Shared by both boxes, as the label is by all three labels: captions come from the module,
    // not from these structures.
    DTBLGROUPBOX group = {0, 0};
    DTBLEDIT initials = {0, 0, 260, PR_INITIALS};
    DTBLEDIT title = {0, 0, 260, PR_TITLE};
    DTBLEDIT department = {0, 0, 260, PR_DEPARTMENT_NAME};
    DTBLEDIT keyword = {0, 0, 260, PR_KEYWORD};
    DTBLEDIT generation = {0, 0, 260, PR_GENERATION};
    DTBLEDIT state = {0, 0, 260, PR_STATE_OR_PROVINCE};
    DTBLEDIT country = {0, 0, 260, PR_COUNTRY};
    DTBLEDIT account = {0, 0, 260, PR_ACCOUNT};
    DTCTL controls[14];
    DTPAGE pages[1];

    // Static because its result is an argument to the base constructor, when no GroupedSheet
    // exists yet.
    static res::ResourceModule MakeGroupedModule() {
        using res::ControlKind;
        // The Name box spans 4 to 150 across and 2 to 58 down, the Keyword box 156 to 304 and 2 to
        // 78. The edit 1078 at top 62 is therefore inside the second box but level with the State
        // label at 64, which must not name it.
        return mapitest::MakePageModule(
            "grouped-test", 141, "Company", 308, 112,
            {{1086, ControlKind::GroupBox, " &Name ", {4, 2, 146, 56}},
             {1007, ControlKind::Static, "&Initials:", {9, 14, 40, 8}},
             {1089, ControlKind::Edit, "", {51, 12, 94, 12}},
             {1036, ControlKind::Edit, "", {9, 28, 66, 12}},
             {1071, ControlKind::Edit, "", {79, 28, 66, 12}},
             {1073, ControlKind::GroupBox, " Key&word ", {156, 2, 148, 76}},
             {1077, ControlKind::Edit, "", {161, 14, 138, 12}},
             {1078, ControlKind::Edit, "", {161, 62, 138, 12}},
             {1020, ControlKind::Static, "&State:", {4, 64, 46, 8}},
             {1043, ControlKind::Edit, "", {52, 62, 98, 12}},
             {1017, ControlKind::Static, "C&ountry:", {4, 80, 46, 8}},
             {1045, ControlKind::Edit, "", {52, 78, 98, 12}},
             {1046, ControlKind::Edit, "", {52, 94, 98, 12}}});
    }

    GroupedSheet() : SheetBase(MakeGroupedModule()) {
        controls[0] = {DTCT_PAGE, 0, nullptr, 0, nullptr, 0, {&page}};
        // The edits come in a different order from the page's: printed by table row, the account
        // would lead, though it is the lowest control on the page.
        controls[1] = {DTCT_EDIT, 0, nullptr, 0, filter, 1046, {&account}};
        controls[2] = {DTCT_EDIT, 0, nullptr, 0, filter, 1045, {&country}};
        controls[3] = {DTCT_EDIT, 0, nullptr, 0, filter, 1078, {&generation}};
        controls[4] = {DTCT_EDIT, 0, nullptr, 0, filter, 1043, {&state}};
        controls[5] = {DTCT_EDIT, 0, nullptr, 0, filter, 1071, {&department}};
        // The one editable control, so a configure sheet asks a single question before the save
        // question.
        controls[6] = {DTCT_EDIT, DT_EDITABLE, nullptr, 0, filter, 1036, {&title}};
        controls[7] = {DTCT_EDIT, 0, nullptr, 0, filter, 1089, {&initials}};
        controls[8] = {DTCT_EDIT, 0, nullptr, 0, filter, 1077, {&keyword}};
        controls[9] = {DTCT_LABEL, 0, nullptr, 0, nullptr, 1017, {&label}};
        controls[10] = {DTCT_LABEL, 0, nullptr, 0, nullptr, 1020, {&label}};
        controls[11] = {DTCT_LABEL, 0, nullptr, 0, nullptr, 1007, {&label}};
        controls[12] = {DTCT_GROUPBOX, 0, nullptr, 0, nullptr, 1073, {&group}};
        controls[13] = {DTCT_GROUPBOX, 0, nullptr, 0, nullptr, 1086, {&group}};
        // 14 is the page row, 8 edits, 3 labels and 2 boxes; the module has 13 controls because
        // the page itself is not one of them.
        pages[0] = {14, MAKEINTRESOURCE(141), {nullptr}, controls};
        Build(pages);
        // The values can be set only after Build, which creates the property object they go into.
        Set(PR_INITIALS, "P.");
        Set(PR_TITLE, "Head of Sales");
        Set(PR_DEPARTMENT_NAME, "Sales");
        Set(PR_KEYWORD, "north");
        Set(PR_GENERATION, "retail");
        Set(PR_STATE_OR_PROVINCE, "Kent");
        Set(PR_COUNTRY, "United Kingdom");
        Set(PR_ACCOUNT, "A-17");
    }
};

// The page reads top to bottom, then left to right; each box's caption
// heads what it frames and names its unlabelled edits; a label naming the
// edit on its own line names no edit under it, and a label outside a box
// none inside it. Prompts name the edits the same way.
TEST(TextRenderer, PagesReadInOrderWithGroupCaptionsNamingUnlabelledEdits) {
    // Title and Department have no label, so they become "Name" and "Name 2" after their box; "
    // Key&word " loses its ampersand and outer spaces. The account has neither label nor box and
    // falls back to its property tag, 0x3A00001E.
    const std::string page =
        "Person\n"
        "== Company ==\n"
        "-- Name --\n"
        "  Initials: P.\n"
        "  Name: Head of Sales\n"
        "  Name 2: Sales\n"
        "-- Keyword --\n"
        "  Keyword: north\n"
        "  Keyword 2: retail\n"
        "State: Kent\n"
        "Country: United Kingdom\n"
        "0x3A00001E: A-17\n";
    GroupedSheet sheet;
    mapitest::TempDir dir;
    // The details sheet reads no input, so "Director" is left for the configure sheet's only
    // prompt and "y" for its save question.
    mapitest::WriteFile(dir / "in", "Director\ny\n");
    int in = open((dir / "in").c_str(), O_RDONLY);
    int out = open((dir / "out").c_str(), O_WRONLY | O_CREAT, 0600);
    mapi::CTextRenderer renderer(in, out);
    EXPECT_EQ(renderer.ShowSheet(0, mapi::SheetMode::Details, "Person", sheet.table.get(),
                                 sheet.props.get(), 0),
              S_OK);
    EXPECT_EQ(renderer.ShowSheet(0, mapi::SheetMode::Configure, "Person", sheet.table.get(),
                                 sheet.props.get(), 0),
              S_OK);
    close(in);
    close(out);
    // The page appears twice, the second time still with the old title, because prompts come after
    // the whole page. Input from a file is not echoed, so the two prompts run together on one
    // line.
    EXPECT_EQ(mapitest::ReadFile(dir / "out"), page + page + "Name [Head of Sales]: Save? [Y/n]: ");
    EXPECT_EQ(sheet.Get(PR_TITLE), "Director");
}

// A list longer than one window of rows prints every row in table order.
TEST(TextRenderer, ListBoxesPrintEveryRowOfTheirTableInOrder) {
    constexpr ULONG kRows = 700;
    SizedSPropTagArray<2> columns = {2, {PR_INSTANCE_KEY, PR_DISPLAY_NAME}};
    ComPtr<IMAPITableData> data;
    // PR_INSTANCE_KEY is the index column: HrModifyRow adds a row for a new key and replaces the
    // row for a known one, so each of the 700 needs its own key.
    ASSERT_EQ(CreateTable(&IID_IMAPITableData, MAPIAllocateBuffer, MAPIAllocateMore, MAPIFreeBuffer,
                          nullptr, TBLTYPE_DYNAMIC, PR_INSTANCE_KEY, columns.get(), data.put()),
              S_OK);
    std::string expected = "Members\n== General ==\nMembers:\n";
    for (ULONG i = 0; i < kRows; ++i) {
        std::string name = "Member " + std::to_string(i);
        SPropValue values[2] = {};
        values[0].ulPropTag = PR_INSTANCE_KEY;
        // The key is the raw bytes of the loop counter. The row points at the counter and at the
        // local name, so it is good only for the HrModifyRow call in this round.
        values[0].Value.bin = {sizeof i, reinterpret_cast<LPBYTE>(&i)};
        values[1].ulPropTag = PR_DISPLAY_NAME;
        values[1].Value.lpszA = name.data();
        SRow row = {0, 2, values};
        ASSERT_EQ(data->HrModifyRow(&row), S_OK);
        // The expected text grows in the order the rows are added, which is the table order the
        // list must keep.
        expected += "  - " + name + "\n";
    }
    ComPtr<IMAPITable> members;
    ASSERT_EQ(data->HrGetView(nullptr, nullptr, 0, members.put()), S_OK);

    using res::ControlKind;
    // The label sits above the list, top 6 against 16, and not beside it; it still has to head the
    // rows as "Members:".
    SheetBase sheet(
        mapitest::MakePageModule("renderer-test", 129, "General", 240, 120,
                                 {{1004, ControlKind::Static, "&Members:", {7, 6, 100, 8}},
                                  {1005, ControlKind::ListBox, "", {7, 16, 220, 90}}}));
    DTBLPAGE page = {0, 0, 0, 0};
    DTBLLABEL label = {0, 0};
    // PR_NULL means a selection is stored nowhere, and the last field names the property that is
    // opened to get the list's rows.
    DTBLLBX list = {0, PR_NULL, PR_CONTAINER_CONTENTS};
    DTCTL controls[3];
    controls[0] = {DTCT_PAGE, 0, nullptr, 0, nullptr, 0, {&page}};
    controls[1] = {DTCT_LABEL, 0, nullptr, 0, nullptr, 1004, {&label}};
    controls[2] = {DTCT_LBX, 0, nullptr, 0, nullptr, 1005, {&list}};
    DTPAGE pages[1] = {{3, MAKEINTRESOURCE(129), {nullptr}, controls}};
    sheet.Build(pages);
    auto props =
        ComPtr<mapitest::CCountingProp>::AddRefOf(new mapitest::CCountingProp(sheet.props.get()));
    // Must come before ShowSheet: it makes the wrapper hand out the members table when that
    // property is opened as a table.
    props->Offer(PR_CONTAINER_CONTENTS, IID_IMAPITable, members.get());

    mapitest::TempDir dir;
    int out = open((dir / "out").c_str(), O_WRONLY | O_CREAT, 0600);
    // A details sheet asks nothing, so no input descriptor is needed.
    mapi::CTextRenderer renderer(-1, out);
    EXPECT_EQ(renderer.ShowSheet(0, mapi::SheetMode::Details, "Members", sheet.table.get(),
                                 props.get(), 0),
              S_OK);
    close(out);
    EXPECT_EQ(mapitest::ReadFile(dir / "out"), expected);
    // All 700 rows have to come from one opening of the table, not from a new one for each window.
    EXPECT_EQ(props->m_nOpened, 1);
}

TEST(TextRenderer, FileChooserAddsTheExtensionAndInsistsOnExistingPaths) {
    mapitest::TempDir dir;
    // The first path lies in a folder that does not exist and must be asked for again; the second
    // has no extension and should gain one.
    mapitest::WriteFile(dir / "in", dir.Path() + "/missing/dir/file\n" + dir.Path() + "/staff\n");
    int in = open((dir / "in").c_str(), O_RDONLY);
    int out = open((dir / "out").c_str(), O_WRONLY | O_CREAT, 0600);
    mapi::CTextRenderer renderer(in, out);
    mapi::FileChooserRequest request;
    request.strTitle = "Choose";
    request.filters = {{"Profiles (*.mtp)", "*.mtp"}, {"All Files  (*.*)", "*.*"}};
    request.strDefaultExtension = "mtp";
    // Only the folder has to exist: staff.mtp is never created, yet its path is accepted.
    request.ulFlags = OFN_PATHMUSTEXIST;
    std::string path;
    EXPECT_EQ(renderer.ChooseFile(request, &path), S_OK);
    EXPECT_EQ(path, dir.Path() + "/staff.mtp");
    // Both lines were used by the first call, so this one meets the end of the input, which counts
    // as cancelling.
    EXPECT_EQ(renderer.ChooseFile(request, &path), MAPI_E_USER_CANCEL);  // end of input
    close(in);
    close(out);
    std::string output = mapitest::ReadFile(dir / "out");
    // Each filter is listed with its name unchanged, double space included, and its pattern in
    // brackets.
    EXPECT_NE(output.find("  All Files  (*.*) [*.*]\n"), std::string::npos) << output;
    EXPECT_NE(output.find("Path not found: " + dir.Path() + "/missing/dir"), std::string::npos)
        << output;
}

TEST(TextRenderer, MessagesAnswerTheButtonChosen) {
    mapitest::TempDir dir;
    // Two answers for three messages: the first has only an OK button and must not read a line. If
    // it took the "n", the second would get "y" and return IDOK.
    mapitest::WriteFile(dir / "in", "n\ny\n");
    int in = open((dir / "in").c_str(), O_RDONLY);
    int out = open((dir / "out").c_str(), O_WRONLY | O_CREAT, 0600);
    mapi::CTextRenderer renderer(in, out);
    EXPECT_EQ(renderer.ShowMessage(0, "Configuration Error", "Can't open config file\n'x'.",
                                   MB_OK | MB_ICONEXCLAMATION),
              IDOK);
    // "n" has to mean Cancel here, although the buttons are OK and Cancel and there is no No.
    EXPECT_EQ(renderer.ShowMessage(0, "T", "Go on?", MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(renderer.ShowMessage(0, "T", "Sure?", MB_YESNO), IDYES);
    close(in);
    close(out);
    // rfind with position 0 tests only the start of the output, so the text of the later messages
    // does not matter. The line break inside the message must be kept.
    EXPECT_EQ(mapitest::ReadFile(dir / "out")
                  .rfind("Configuration Error: Can't open config file\n'x'.\n", 0),
              0u);
}

}  // namespace
