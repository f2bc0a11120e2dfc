/*
 * Describes the provider's dialog pages as MAPI page tables and turns them into display tables. A
 * PageBuilder gathers the controls of one page, a PageSet keeps the builders together with the
 * DTPAGE array made from them, and Describe hands out bare pointers into that set. Those pointers
 * hold only while the set stays in place, which is why the sets are function-local statics, filled
 * once and then left alone. BuildTable passes the pointers on to MAPI.
 */
#include "Pages.h"

#include <vector>

#include "Conventions.h"
#include "Resources.h"

namespace mtadbk {
namespace {

constexpr ULONG kEditLimit = 260;
// As a control's filter, "*" admits any character.
char g_szAnyCharacter[] = "*";
char g_szHelpComponent[] = "Marrowby AB Help";
// Notification data of the Config File edit, by which the sheet can be told to read that control
// again. It has four bytes and no terminator, so its length must be passed along.
BYTE g_abBrowse[] = {'B', 'R', 'O', 'W'};

// One page under construction: its controls and the structures they point
// to, kept at stable addresses.
class PageBuilder {
public:
    // The page control goes in first: in a display table the page row opens the page, and the
    // controls after it belong to it.
    PageBuilder(int nDialog, ULONG ulHelpContext) : m_nDialog(nDialog) {
        DTBLPAGE page{0, 0, 0, ulHelpContext};
        Add(DTCT_PAGE, 0, Store(m_pagesData, page), 0);
    }
    void Label(ULONG ulId) { Add(DTCT_LABEL, 0, Store(m_labels, DTBLLABEL{0, 0}), ulId); }
    void GroupBox(ULONG ulId) { Add(DTCT_GROUPBOX, 0, Store(m_groups, DTBLGROUPBOX{0, 0}), ulId); }
    void Edit(ULONG ulId, ULONG ulPropTag, ULONG ulFlags = 0, LPBYTE lpbNotif = nullptr,
              ULONG cbNotif = 0) {
        DTCTL& ctl =
            Add(DTCT_EDIT, ulFlags, Store(m_edits, DTBLEDIT{0, 0, kEditLimit, ulPropTag}), ulId);
        ctl.lpszFilter = g_szAnyCharacter;
        ctl.lpbNotif = lpbNotif;
        ctl.cbNotif = cbNotif;
    }
    // PR_NULL names no property to be set from the selected row; ulTableTag is the property that
    // is opened as the table to list.
    void ListBox(ULONG ulId, ULONG ulTableTag) {
        Add(DTCT_LBX, 0, Store(m_lists, DTBLLBX{0, PR_NULL, ulTableTag}), ulId);
    }
    void Button(ULONG ulId, ULONG ulControlTag) {
        Add(DTCT_BUTTON, 0, Store(m_buttons, DTBLBUTTON{0, 0, ulControlTag}), ulId);
    }
    // Count and pointer are taken as they are now, so all controls must have been added before.
    // The result points into m_controls, and the builder has to outlive it.
    DTPAGE Page() {
        DTPAGE page{};
        page.cctl = static_cast<ULONG>(m_controls.size());
        page.lpszResourceName = MAKEINTRESOURCE(m_nDialog);
        page.lpszComponent = g_szHelpComponent;
        page.lpctl = m_controls.data();
        return page;
    }

private:
    // Reserving 64 places on the first call keeps later additions from moving the elements, whose
    // addresses the controls hold. That works for up to 64 entries in a list. The fullest page,
    // the person page, has 33 controls: 1 page, 17 edits, 12 labels and 3 group boxes.
    template <class T>
    T* Store(std::vector<T>& list, const T& value) {
        list.reserve(64);
        list.push_back(value);
        return &list.back();
    }
    DTCTL& Add(ULONG ulType, ULONG ulFlags, LPVOID lpStructure, ULONG ulId) {
        DTCTL ctl{};
        ctl.ulCtlType = ulType;
        ctl.ulCtlFlags = ulFlags;
        ctl.ulItemID = ulId;
        ctl.ctl.lpv = lpStructure;
        m_controls.reserve(64);
        m_controls.push_back(ctl);
        return m_controls.back();
    }

    int m_nDialog;
    std::vector<DTCTL> m_controls;
    std::vector<DTBLPAGE> m_pagesData;
    std::vector<DTBLLABEL> m_labels;
    std::vector<DTBLGROUPBOX> m_groups;
    std::vector<DTBLEDIT> m_edits;
    std::vector<DTBLLBX> m_lists;
    std::vector<DTBLBUTTON> m_buttons;
};

struct EditRow {
    ULONG ulId;
    ULONG ulPropTag;
};

void AddEdits(PageBuilder& page, std::initializer_list<EditRow> rows) {
    for (const EditRow& row : rows) {
        page.Edit(row.ulId, row.ulPropTag);
    }
}
void AddLabels(PageBuilder& page, std::initializer_list<ULONG> ids) {
    for (ULONG id : ids) {
        page.Label(id);
    }
}

// The entries of pages point into the builders' control lists. Moving a PageSet keeps those
// addresses, since vectors hand over their storage; a copy would still point into the original.
struct PageSet {
    std::vector<PageBuilder> builders;
    std::vector<DTPAGE> pages;
    // Must run once, after the last control of the last builder; a second run would append each
    // page again.
    void Finish() {
        for (PageBuilder& builder : builders) {
            pages.push_back(builder.Page());
        }
    }
};

PageSet BuildMailUserPages() {
    PageSet set;
    // Room for all three builders up front keeps the references to them valid while further ones
    // are added.
    set.builders.reserve(3);
    PageBuilder& general = set.builders.emplace_back(kMailUserGeneralDialog, 1070);
    AddEdits(general, {{1005, PR_DISPLAY_NAME}, {1025, PR_EMAIL_ADDRESS}, {1026, PR_ADDRTYPE}});
    AddLabels(general, {1004, 1002, 1007});

    PageBuilder& company = set.builders.emplace_back(kCompanyDialog, 1120);
    AddEdits(company, {{1066, PR_COMPANY_NAME},
                       {1070, PR_OFFICE_LOCATION},
                       {1068, PR_ORGANIZATIONAL_ID_NUMBER},
                       {1038, PR_DEPARTMENT_NAME},
                       {1041, PR_POSTAL_ADDRESS},
                       {1080, PR_POSTAL_CODE},
                       {1042, PR_LOCALITY},
                       {1082, PR_GOVERNMENT_ID_NUMBER},
                       {1083, PR_POST_OFFICE_BOX},
                       {1043, PR_STATE_OR_PROVINCE},
                       {1045, PR_COUNTRY},
                       {1085, PR_BUSINESS_TELEPHONE_NUMBER},
                       {1076, PR_BUSINESS2_TELEPHONE_NUMBER},
                       {1075, PR_BUSINESS_FAX_NUMBER},
                       {1074, PR_RADIO_TELEPHONE_NUMBER},
                       {1088, PR_ASSISTANT},
                       {1077, PR_KEYWORD},
                       {1078, PR_ACCOUNT}});
    AddLabels(company, {1004, 1002, 1007, 1020, 1017, 1047, 1048, 1049, 1050, 1051});
    for (ULONG id : {1086u, 1072u, 1073u}) {
        company.GroupBox(id);
    }

    PageBuilder& person = set.builders.emplace_back(kPersonDialog, 1130);
    AddEdits(person, {{1034, PR_GIVEN_NAME},
                      {1035, PR_SURNAME},
                      {1089, PR_INITIALS},
                      {1036, PR_TITLE},
                      {1071, PR_ASSISTANT_TELEPHONE_NUMBER},
                      {1041, PR_STREET_ADDRESS},
                      {1080, PR_POSTAL_CODE},
                      {1042, PR_LOCATION},
                      {1043, PR_TELEX_NUMBER},
                      {1045, PR_ISDN_NUMBER},
                      {1085, PR_HOME_TELEPHONE_NUMBER},
                      {1076, PR_HOME2_TELEPHONE_NUMBER},
                      {1090, PR_HOME_FAX_NUMBER},
                      {1029, PR_MOBILE_TELEPHONE_NUMBER},
                      {123, PR_PAGER_TELEPHONE_NUMBER},
                      {1077, PR_CALLBACK_TELEPHONE_NUMBER},
                      {1078, PR_GENERATION}});
    AddLabels(person, {1004, 1002, 1007, 1020, 1017, 1047, 1048, 1049, 1050, 1051, 1052, 1053});
    for (ULONG id : {1086u, 1072u, 1073u}) {
        person.GroupBox(id);
    }
    set.Finish();
    return set;
}

PageSet BuildListPages() {
    PageSet set;
    set.builders.reserve(2);
    PageBuilder& general = set.builders.emplace_back(kListGeneralDialog, 1100);
    general.Edit(1005, PR_DISPLAY_NAME);
    general.ListBox(1059, PR_CONTAINER_CONTENTS);
    AddLabels(general, {1004, 1002});
    PageBuilder& sql = set.builders.emplace_back(kListSqlDialog, 1110);
    sql.Edit(1005, PR_DISPLAY_NAME);
    sql.Edit(1060, PR_CONTAINER_SQL, DT_MULTILINE);
    AddLabels(sql, {1004, 1002});
    set.Finish();
    return set;
}

// bEditable adds DT_EDITABLE to each edit except the Config File, whose value is changed through
// the Browse button in both variants.
PageSet BuildConfigPage(bool bEditable) {
    const ULONG edit = bEditable ? DT_EDITABLE : 0;
    PageSet set;
    set.builders.reserve(1);
    PageBuilder& page = set.builders.emplace_back(kConfigDialog, 1060);
    page.Edit(1006, PR_CONFIG_FILE, DT_REQUIRED, g_abBrowse, sizeof g_abBrowse);
    page.Edit(1005, PR_DISPLAY_NAME, DT_REQUIRED | edit);
    page.Edit(1021, PR_DATABASE_ALIAS, edit);
    page.Edit(1019, PR_DB_USER_NAME, edit);
    page.Edit(1008, PR_DB_PASSWORD, DT_PASSWORD_EDIT | edit);
    // The sheet opens this property to get the control object that answers the button.
    page.Button(1009, PR_BROWSE_CONTROL);
    AddLabels(page, {1004, 1002, 1007, 1020, 1017});
    page.GroupBox(1016);
    set.Finish();
    return set;
}

// The result borrows the page array, so the set must outlive each copy of the result. The module
// handle is not part of the set and may differ from call to call.
DetailsPages Describe(HINSTANCE hInstance, PageSet& set) {
    DetailsPages pages;
    pages.hInstance = hInstance;
    pages.lpPages = set.pages.data();
    pages.cPages = static_cast<ULONG>(set.pages.size());
    return pages;
}

}  // namespace

// The 0 for the flags leaves out MAPI_UNICODE, so the table's strings are 8-bit.
HRESULT DetailsPages::BuildTable(LPMAPITABLE* lppTable, LPTABLEDATA* lppTblData) const {
    return BuildDisplayTable(AllocateBufferRoutine(), AllocateMoreRoutine(), FreeBufferRoutine(),
                             nullptr, hInstance, cPages, lpPages, 0, lppTable, lppTblData);
}

DetailsPages MailUserPages(HINSTANCE hInstance) {
    static PageSet set = BuildMailUserPages();
    return Describe(hInstance, set);
}

DetailsPages ListPages(HINSTANCE hInstance) {
    static PageSet set = BuildListPages();
    return Describe(hInstance, set);
}

// The first call builds both variants, whichever is asked for; C++ initialises such statics once
// even when several threads arrive together.
DetailsPages ConfigPages(HINSTANCE hInstance, bool bEditable) {
    static PageSet editable = BuildConfigPage(true);
    static PageSet readOnly = BuildConfigPage(false);
    return Describe(hInstance, bEditable ? editable : readOnly);
}

}  // namespace mtadbk
