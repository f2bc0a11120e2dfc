// Entry identifiers, resources, page tables and the event log of the test
// provider.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "testprovider.h"

namespace testprovider {
namespace {

// Appends the value as four bytes, least significant first, whatever the byte order of the host:
// 0x0102 becomes 02 01 00 00. Small values are not shortened, so the fields of an entry identifier
// stay at fixed offsets.
void PutLong(std::string* pOut, ULONG value) {
    for (int i = 0; i < 4; ++i) {
        *pOut += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// Inverse of PutLong. Each byte is widened to ULONG before its shift, because a plain unsigned
// char would be promoted to signed int and a top byte of 0x80 or more would not fit after the
// shift by 24. Reading byte by byte also means p needs no alignment, but four bytes must be
// readable.
ULONG GetLong(const unsigned char* p) {
    return static_cast<ULONG>(p[0]) | static_cast<ULONG>(p[1]) << 8 |
           static_cast<ULONG>(p[2]) << 16 | static_cast<ULONG>(p[3]) << 24;
}

res::ControlTemplate Control(int id, res::ControlKind kind, const char* text, res::Rect rect) {
    res::ControlTemplate control;
    control.nId = id;
    control.kind = kind;
    control.strText = text;
    control.rect = rect;
    return control;
}

// The control identifiers here are the other half of the page tables below: each Make call for an
// edit, button, list box or label names one of them, so a renumbered control must change in both
// places. Identifiers are distinct only within a dialog; 1002, for example, labels a different
// field in each of the three.
res::ResourceModule BuildResources() {
    using res::ControlKind;
    res::ResourceModule module("mttestprovider");
    res::DialogTemplate config;
    config.nId = kConfigDialog;
    config.strCaption = "General";
    config.cx = 240;
    config.cy = 112;
    config.ulStyle = res::ChildPage;
    config.controls = {
        Control(1002, ControlKind::Static, "Config &File:", {7, 10, 60, 8}),
        Control(1006, ControlKind::Edit, "", {70, 8, 160, 12}),
        Control(1004, ControlKind::Static, "&Name:", {7, 26, 60, 8}),
        Control(1005, ControlKind::Edit, "", {70, 24, 160, 12}),
        Control(1017, ControlKind::Static, "&Password:", {7, 42, 60, 8}),
        Control(1008, ControlKind::Edit, "", {70, 40, 160, 12}),
        Control(1009, ControlKind::PushButton, "&Browse...", {70, 60, 50, 14}),
    };
    module.AddDialog(config);

    res::DialogTemplate details;
    details.nId = kDetailsDialog;
    details.strCaption = "General";
    details.cx = 308;
    details.cy = 149;
    details.ulStyle = res::ChildPage;
    details.controls = {
        Control(1004, ControlKind::Static, "&Display Name:", {7, 10, 70, 8}),
        Control(1005, ControlKind::Edit, "", {80, 8, 200, 12}),
        Control(1002, ControlKind::Static, "&E-mail Address:", {7, 26, 70, 8}),
        Control(1025, ControlKind::Edit, "", {80, 24, 200, 12}),
    };
    module.AddDialog(details);

    res::DialogTemplate container;
    container.nId = kContainerDialog;
    container.strCaption = "General";
    container.cx = 308;
    container.cy = 149;
    container.ulStyle = res::ChildPage;
    container.controls = {
        Control(1004, ControlKind::Static, "&Name:", {7, 10, 70, 8}),
        Control(1005, ControlKind::Edit, "", {80, 8, 200, 12}),
        Control(1002, ControlKind::Static,
                "&This distribution list contains these recipients:", {7, 26, 280, 8}),
        Control(1059, ControlKind::ListBox, "", {7, 38, 290, 100}),
    };
    module.AddDialog(container);
    module.AddString(1, "Test Address Book");
    return module;
}

// Writable array rather than a string literal, because the filter member of DTCTL is a non-const
// LPTSTR. The edit controls of all three pages share it.
char g_szAnyCharacter[] = "*";
// Four bytes with no terminating zero, so the length must travel separately, as the 4 passed to
// Make.
BYTE g_abBrowse[] = {'B', 'R', 'O', 'W'};

DTBLPAGE g_configPage = {0, 0, 0, 1060};
DTBLEDIT g_configFile = {0, 0, 260, PR_CONFIG_FILE};
DTBLEDIT g_configName = {0, 0, 260, PROP_TAG(PT_STRING8, 0x3001)};
DTBLEDIT g_configPassword = {0, 0, 260, PR_DB_PASSWORD};
DTBLBUTTON g_configBrowse = {0, 0, PR_BROWSE_CONTROL};
// Shared by the label controls of every page: it carries nothing specific to one label, and the
// item identifier in the DTCTL tells them apart.
DTBLLABEL g_label = {0, 0};

// First index 0 is the read-only variant and 1 the editable one. The pages keep raw pointers to
// these arrays, which is why they have static storage.
DTCTL g_configControls[2][8];
DTPAGE g_configPages[2];

DTBLPAGE g_detailsPage = {0, 0, 0, 1070};
DTBLEDIT g_detailsName = {0, 0, 260, PROP_TAG(PT_STRING8, 0x3001)};
DTBLEDIT g_detailsAddress = {0, 0, 260, PROP_TAG(PT_STRING8, 0x3003)};
DTCTL g_detailsControls[5];
DTPAGE g_details;

DTBLPAGE g_containerPage = {0, 0, 0, 1100};
// PR_NULL means that no property receives the list's selection; the rows come from the table
// object named by the last member.
DTBLLBX g_containerMembers = {0, PR_NULL, PROP_TAG(PT_OBJECT, 0x360F)};
DTCTL g_containerControls[5];
DTPAGE g_container;

// Value-initialises the DTCTL, then stores the pointers as given, so whatever they point to must
// outlive the control. The structure goes through the untyped lpv member of the union, so the
// compiler cannot check that it matches type: a DTCT_EDIT must be given a DTBLEDIT, and so on.
DTCTL Make(ULONG type, ULONG flags, LPVOID structure, ULONG id, LPBYTE notif = nullptr,
           ULONG cbNotif = 0, LPTSTR filter = nullptr) {
    DTCTL ctl{};
    ctl.ulCtlType = type;
    ctl.ulCtlFlags = flags;
    ctl.lpbNotif = notif;
    ctl.cbNotif = cbNotif;
    ctl.lpszFilter = filter;
    ctl.ulItemID = id;
    ctl.ctl.lpv = structure;
    return ctl;
}

}  // namespace

// The layout is flags at offset 0, all zero, the UID at 4, the type at 20 and the index at 24,
// which gives 4 + 16 + 4 + 4 = 28 bytes. UnpackEntryId reads the same offsets, so the two must
// change together with kEntryIdSize.
std::string PackEntryId(const MAPIUID& uid, ULONG ulObjType, ULONG ulIndex) {
    std::string bytes(4, '\0');
    bytes.append(reinterpret_cast<const char*>(uid.ab), 16);
    PutLong(&bytes, ulObjType);
    PutLong(&bytes, ulIndex);
    return bytes;
}

// On false the outputs are left untouched. The flag bytes are ignored, and neither the type nor
// the index is checked for range, so a caller using the index as a subscript has to check it
// first.
bool UnpackEntryId(ULONG cb, const void* pb, const MAPIUID& uid, ULONG* pulObjType,
                   ULONG* pulIndex) {
    // Must come before the comparison and the reads below, which use fixed offsets up to byte 27.
    if (cb != kEntryIdSize || !pb) {
        return false;
    }
    const auto* bytes = static_cast<const unsigned char*>(pb);
    if (std::memcmp(bytes + 4, uid.ab, 16) != 0) {
        return false;
    }
    *pulObjType = GetLong(bytes + 20);
    *pulIndex = GetLong(bytes + 24);
    return true;
}

// Built on the first call; initialisation of a local static is thread-safe, and later calls return
// the same object.
const res::ResourceModule& Resources() {
    static const res::ResourceModule module = BuildResources();
    return module;
}

// The variable is read and the file opened anew for every line, so a test can change the path
// between calls and read each line once the call returns. With no path, or if the file cannot be
// opened, the line is silently dropped.
void Log(const std::string& line) {
    static std::mutex mutex;
    const char* path = std::getenv("MT_TESTPROVIDER_LOG");
    if (!path || !*path) {
        return;
    }
    // Serialises the threads of this process; for other processes writing to the same file,
    // O_APPEND puts each write at the current end.
    std::lock_guard<std::mutex> lock(mutex);
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    // The newline is joined to the text first so that both go out in one write, rather than
    // leaving a gap where another process's line could land.
    std::string text = line + "\n";
    ssize_t written = write(fd, text.data(), text.size());
    (void)written;
    close(fd);
}

// Both variants are filled in on the first call, whichever is asked for, and bEditable then only
// selects one. They differ in DT_EDITABLE on the name and password fields; the configuration file
// field is the same in both. The result points to shared static data, so the caller must not free
// it, and a change to it would be seen by later callers.
DTPAGE* ConfigPage(bool bEditable) {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int editable = 0; editable < 2; ++editable) {
            ULONG edit = editable ? DT_EDITABLE : 0;
            DTCTL* controls = g_configControls[editable];
            controls[0] = Make(DTCT_PAGE, 0, &g_configPage, 0);
            // The only control given notification data: the bytes of g_abBrowse and their length.
            controls[1] =
                Make(DTCT_EDIT, DT_REQUIRED, &g_configFile, 1006, g_abBrowse, 4, g_szAnyCharacter);
            controls[2] = Make(DTCT_EDIT, DT_REQUIRED | edit, &g_configName, 1005, nullptr, 0,
                               g_szAnyCharacter);
            controls[3] = Make(DTCT_EDIT, DT_PASSWORD_EDIT | edit, &g_configPassword, 1008, nullptr,
                               0, g_szAnyCharacter);
            controls[4] = Make(DTCT_BUTTON, 0, &g_configBrowse, 1009);
            controls[5] = Make(DTCT_LABEL, 0, &g_label, 1002);
            controls[6] = Make(DTCT_LABEL, 0, &g_label, 1004);
            controls[7] = Make(DTCT_LABEL, 0, &g_label, 1017);
            // Must equal the number of entries filled in above, which is also the size of the
            // array's second dimension.
            g_configPages[editable].cctl = 8;
            g_configPages[editable].lpszResourceName = MAKEINTRESOURCE(kConfigDialog);
            g_configPages[editable].lpszComponent = nullptr;
            g_configPages[editable].lpctl = controls;
        }
    });
    return &g_configPages[bEditable ? 1 : 0];
}

// Follows the same once-only scheme as ConfigPage but has a single variant: neither edit control
// gets DT_EDITABLE, so both fields are for display only.
DTPAGE* DetailsPage() {
    static std::once_flag once;
    std::call_once(once, [] {
        g_detailsControls[0] = Make(DTCT_PAGE, 0, &g_detailsPage, 0);
        g_detailsControls[1] =
            Make(DTCT_EDIT, 0, &g_detailsName, 1005, nullptr, 0, g_szAnyCharacter);
        g_detailsControls[2] =
            Make(DTCT_EDIT, 0, &g_detailsAddress, 1025, nullptr, 0, g_szAnyCharacter);
        g_detailsControls[3] = Make(DTCT_LABEL, 0, &g_label, 1004);
        g_detailsControls[4] = Make(DTCT_LABEL, 0, &g_label, 1002);
        g_details.cctl = 5;
        g_details.lpszResourceName = MAKEINTRESOURCE(kDetailsDialog);
        g_details.lpszComponent = nullptr;
        g_details.lpctl = g_detailsControls;
    });
    return &g_details;
}

// Borrows g_detailsName from the details page for its name field, so a change to that structure
// affects both pages.
DTPAGE* ContainerPage() {
    static std::once_flag once;
    std::call_once(once, [] {
        g_containerControls[0] = Make(DTCT_PAGE, 0, &g_containerPage, 0);
        g_containerControls[1] =
            Make(DTCT_EDIT, 0, &g_detailsName, 1005, nullptr, 0, g_szAnyCharacter);
        // Item 1059 is the ListBox of the container dialog; its control type and DTBLLBX structure
        // must stay paired.
        g_containerControls[2] = Make(DTCT_LBX, 0, &g_containerMembers, 1059);
        g_containerControls[3] = Make(DTCT_LABEL, 0, &g_label, 1004);
        g_containerControls[4] = Make(DTCT_LABEL, 0, &g_label, 1002);
        g_container.cctl = 5;
        g_container.lpszResourceName = MAKEINTRESOURCE(kContainerDialog);
        g_container.lpszComponent = nullptr;
        g_container.lpctl = g_containerControls;
    });
    return &g_container;
}

}  // namespace testprovider

// Exported from the module at global scope, outside the namespace. The pointer refers to the
// static object in Resources, so it is never null and the caller must not delete it.
MAPI_EXPORT const res::ResourceModule* MTModuleResources() {
    return &testprovider::Resources();
}
