// The details descriptions as the display-table builder makes them: pages,
// help contexts, the edits and their properties, read-only and editable.
#include "mapi/dtable.h"
#include "providerfixture.h"

namespace providertest {
namespace {

using PagesTest = ProviderTest;

// Opens the object's details table and groups its rows into pages with their controls. A failed
// open is recorded and yields no pages, so callers assert the page count before they index.
std::vector<mapi::DisplayPage> PagesOf(IMAPIProp* object) {
    ComPtr<IUnknown> unknown;
    EXPECT_EQ(object->OpenProperty(PR_DETAILS_TABLE, &IID_IMAPITable, 0, 0, unknown.put()), S_OK);
    std::vector<mapi::DisplayPage> pages;
    if (unknown) {
        // The cast relies on the open having been asked for IID_IMAPITable, so the pointer
        // returned is that interface.
        EXPECT_EQ(HrReadDisplayTable(reinterpret_cast<IMAPITable*>(unknown.get()), &pages), S_OK);
    }
    return pages;
}

// Expects 3 + 18 + 17 = 38 edits on the three pages, each one read-only, with a limit of 260
// characters and a filter that lets any character through.
TEST_P(PagesTest, MailUserPages) {
    LogonFixture();
    ComPtr<IMailUser> user = Open<IMailUser>(PackEntryId(m_strUid, 0, kRoot, 2, 6, 0));
    std::vector<mapi::DisplayPage> pages = PagesOf(user.get());
    ASSERT_EQ(pages.size(), 3u);
    const char* titles[] = {"General", "Company", "Person"};
    const ULONG contexts[] = {1070, 1120, 1130};
    const size_t edits[] = {3, 18, 17};
    // Gathered over all pages, so that the check after the loop need not know at which position
    // the telex property stands.
    std::vector<ULONG> tags;
    for (size_t p = 0; p < 3; ++p) {
        SCOPED_TRACE(titles[p]);
        EXPECT_EQ(pages[p].page.strText, titles[p]);
        EXPECT_EQ(pages[p].page.strComponent, "Marrowby AB Help");
        EXPECT_EQ(pages[p].page.ulContext, contexts[p]);
        EXPECT_EQ(pages[p].page.cx, 308);
        EXPECT_EQ(pages[p].page.cy, 149);
        size_t count = 0;
        for (const mapi::DisplayControl& control : pages[p].controls) {
            // Labels and group boxes are also controls of the page; only edits are counted and
            // checked.
            if (control.ulType != DTCT_EDIT) {
                continue;
            }
            ++count;
            tags.push_back(control.ulPropTag);
            EXPECT_EQ(control.ulLimit, 260u);
            EXPECT_EQ(control.strFilter, "*");
            EXPECT_EQ(control.ulCtlFlags & DT_EDITABLE, 0u);
        }
        EXPECT_EQ(count, edits[p]);
    }
    // The Person page's State shows a property no mapping can carry.
    EXPECT_NE(std::find(tags.begin(), tags.end(), PR_TELEX_NUMBER), tags.end());
    // The label is found from the edit it belongs to, which ties the caption to the right field
    // and not merely to the page.
    EXPECT_EQ(mapi::DisplayLabelFor(pages[2], pages[2].controls[1]), "Last");
}

// Covers the two-page description of a distribution list, which the top-level container also has
// in number of pages, and the single, smaller page of the root.
TEST_P(PagesTest, ListAndRootPages) {
    LogonFixture();
    std::vector<mapi::DisplayPage> list = PagesOf(OpenContainer(kEngineers, MAPI_DISTLIST).get());
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].page.strText, "General");
    EXPECT_EQ(list[0].page.ulContext, 1100u);
    EXPECT_EQ(list[1].page.strText, "SQL");
    EXPECT_EQ(list[1].page.ulContext, 1110u);
    // The checks inside the loops run only for a control that is present; these two flags make its
    // absence a failure.
    bool members = false, statement = false;
    for (const mapi::DisplayControl& control : list[0].controls) {
        if (control.ulType == DTCT_LBX) {
            members = true;
            // The list box fills itself from the container's contents table, and PR_NULL as the
            // set tag means that no property is named to receive a selection.
            EXPECT_EQ(control.ulTableTag, PR_CONTAINER_CONTENTS);
            EXPECT_EQ(control.ulSetTag, PR_NULL);
        }
    }
    for (const mapi::DisplayControl& control : list[1].controls) {
        if (control.ulType == DTCT_EDIT && control.ulPropTag == PR_CONTAINER_SQL) {
            statement = true;
            // The statement can be longer than a line, so its edit must be a multiline one.
            EXPECT_NE(control.ulCtlFlags & DT_MULTILINE, 0u);
        }
    }
    EXPECT_TRUE(members);
    EXPECT_TRUE(statement);
    EXPECT_EQ(PagesOf(Open<IABContainer>("").get()).size(), 2u);

    std::vector<mapi::DisplayPage> root = PagesOf(OpenContainer(kRoot).get());
    ASSERT_EQ(root.size(), 1u);
    EXPECT_EQ(root[0].page.ulContext, 1060u);
    EXPECT_EQ(root[0].page.cx, 240);
    EXPECT_EQ(root[0].page.cy, 112);
    // Through an opened entry even the root's configuration fields are read-only, the password
    // field included, which in addition hides what it shows.
    int edits = 0;
    for (const mapi::DisplayControl& control : root[0].controls) {
        if (control.ulType == DTCT_EDIT) {
            ++edits;
            EXPECT_EQ(control.ulCtlFlags & DT_EDITABLE, 0u);
            if (control.ulPropTag == PR_CONFIG_FILE) {
                EXPECT_EQ(control.strNotif, "BROW");
            }
            if (control.ulPropTag == PR_DB_PASSWORD) {
                EXPECT_NE(control.ulCtlFlags & DT_PASSWORD_EDIT, 0u);
            }
        }
        if (control.ulType == DTCT_BUTTON) {
            EXPECT_EQ(control.ulControlTag, mtadbk::PR_BROWSE_CONTROL);
            EXPECT_EQ(control.strText, "&Browse...");
        }
    }
    EXPECT_EQ(edits, 5);
    // The details table is served only through a table interface, and the container's hierarchy is
    // not available by this route at all. The two refusals have different codes.
    ComPtr<IUnknown> none;
    EXPECT_EQ(
        OpenContainer(kRoot)->OpenProperty(PR_DETAILS_TABLE, &IID_IMAPIProp, 0, 0, none.put()),
        MAPI_E_INTERFACE_NOT_SUPPORTED);
    EXPECT_EQ(OpenContainer(kRoot)->OpenProperty(PR_CONTAINER_HIERARCHY, &IID_IMAPITable, 0, 0,
                                                 none.put()),
              MAPI_E_NO_SUPPORT);
}

PROVIDER_DRIVERS(PagesTest);

}  // namespace
}  // namespace providertest
