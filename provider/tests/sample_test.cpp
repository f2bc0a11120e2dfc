// The sample as a user meets it: a MAPI profile configured without user
// interface over the built sample mapping profile and the built service
// registry, seen through the client address book.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mapi/comptr.h"
#include "mapi/memory.h"
#include "mapi/profile.h"
#include "mapi/session.h"
#include "mapi/textrenderer.h"
#include "mapi/util.h"
#include "mtadbk32/tags.h"
#include "tablerows.h"
#include "testsupport/testsupport.h"

namespace {

using mapi::ComPtr;

using providertest::AllRows;
using providertest::Column;
using providertest::RowSetPtr;
using providertest::TextOf;

// Opens the object that a row names by its PR_ENTRYID. The cast to T is not checked against the
// type OpenEntry reports, so the caller must pick an interface that suits the row. The reference
// taken from `object` passes to the returned pointer.
template <class T>
ComPtr<T> OpenByRow(IAddrBook* book, const SRow& row) {
    LPSPropValue id = PpropFindProp(row.lpProps, row.cValues, PR_ENTRYID);
    EXPECT_NE(id, nullptr);
    ULONG type = 0;
    ComPtr<IUnknown> object;
    EXPECT_EQ(book->OpenEntry(id->Value.bin.cb, reinterpret_cast<LPENTRYID>(id->Value.bin.lpb),
                              nullptr, 0, &type, object.put()),
              S_OK);
    return ComPtr<T>(reinterpret_cast<T*>(object.release()));
}

TEST(Sample, StaffProfileThroughTheAddressBook) {
    testsupport::TempDir dir;
    // The last argument 1 overwrites a value already in the environment, so the test does not
    // depend on the shell that starts it.
    setenv("MT_ENGINE_CONFIG", MT_SAMPLE_DIR "/engine.ini", 1);
    setenv("MT_MAPI_SERVICES", MT_REGISTRY_PATH, 1);
    mapi::CTextRenderer renderer(-1, -1);
    mapi::SetRenderer(&renderer);
    mapi::ProfileAdmin admin(dir.File("profiles"), MT_REGISTRY_PATH);
    ASSERT_EQ(admin.CreateProfile("staff"), S_OK);
    // CreateMsgService fills in this identifier, and ConfigureMsgService needs it to find the
    // service within the profile.
    MAPIUID service{};
    ASSERT_EQ(admin.CreateMsgService("staff", mtadbk::kServiceName, 0, 0, &service), S_OK)
        << mapi::ProfileAdmin::LastError();
    // One property carries the path that a user would otherwise enter in a dialog. The const_cast
    // is there because Value.lpszA is not const.
    SPropValue config{};
    config.ulPropTag = mtadbk::PR_CONFIG_FILE;
    config.Value.lpszA = const_cast<char*>(MT_SAMPLE_DIR "/staff.mtp");
    ASSERT_EQ(admin.ConfigureMsgService("staff", service, 0, 0, 1, &config), S_OK);

    ComPtr<mapi::CMAPISession> session;
    ASSERT_EQ(MTLogonProfile(dir.File("profiles"), 0, "staff", 0, session.put()), S_OK);
    ComPtr<IAddrBook> book;
    ASSERT_EQ(session->OpenAddressBook(0, nullptr, 0, book.put()), S_OK);

    ULONG type = 0;
    ComPtr<IUnknown> rootObject;
    // A zero length with a null identifier asks the address book for its root container.
    ASSERT_EQ(book->OpenEntry(0, nullptr, nullptr, 0, &type, rootObject.put()), S_OK);
    // `root` borrows its pointer from `rootObject` and holds no reference of its own, so
    // `rootObject` has to outlive its use.
    auto* root = reinterpret_cast<IMAPIContainer*>(rootObject.get());
    ComPtr<IMAPITable> hierarchy;
    ASSERT_EQ(root->GetHierarchyTable(0, hierarchy.put()), S_OK);
    RowSetPtr containers = AllRows(hierarchy.get());
    std::vector<std::string> tree;
    // Points into the rows owned by `containers`, so that row set must stay alive until the
    // container has been opened.
    const SRow* engineering = nullptr;
    for (ULONG r = 0; r < containers->cRows; ++r) {
        const SRow& row = containers->aRow[r];
        LPSPropValue depth = PpropFindProp(row.lpProps, row.cValues, PR_DEPTH);
        // Depth and name are joined so that one comparison checks nesting, names and order: "2
        // Sales Paris" straight after "1 Sales" makes it a child of Sales. A row without a depth
        // shows -1, which matches no expected entry.
        tree.push_back(std::to_string(depth ? depth->Value.l : -1) + " " +
                       TextOf(row, PR_DISPLAY_NAME));
        if (TextOf(row, PR_DISPLAY_NAME) == "Engineering") {
            engineering = &row;
        }
    }
    EXPECT_EQ(tree, (std::vector<std::string>{"0 Marrowby Tessaline", "1 Management", "1 Sales",
                                              "2 Sales Paris", "1 Engineering", "1 Support",
                                              "1 Finance", "1 Contractors"}));
    ASSERT_NE(engineering, nullptr);

    // The list of software engineers heads the Engineering contents.
    ComPtr<IMAPIContainer> container = OpenByRow<IMAPIContainer>(book.get(), *engineering);
    ComPtr<IMAPITable> contents;
    ASSERT_EQ(container->GetContentsTable(0, contents.put()), S_OK);
    RowSetPtr members = AllRows(contents.get());
    ASSERT_GT(members->cRows, 0u);
    EXPECT_EQ(TextOf(members->aRow[0], PR_DISPLAY_NAME), "Software Engineers");
    ComPtr<IMAPIContainer> list = OpenByRow<IMAPIContainer>(book.get(), members->aRow[0]);
    ComPtr<IMAPITable> listContents;
    ASSERT_EQ(list->GetContentsTable(0, listContents.put()), S_OK);
    RowSetPtr engineers = AllRows(listContents.get());
    std::vector<std::string> names = Column(*engineers, PR_DISPLAY_NAME);
    EXPECT_EQ(names.size(), 4u);
    for (const char* name : {"Ishikawa Naomi", "Jaworski Piotr", "Sørensen Mette"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    }

    // "Müller" resolves to one person.
    LPADRLIST adrList = nullptr;
    // The list and the property array of its entry are separate allocations, because ResolveName
    // may replace the array of an entry. FreePadrlist later releases both.
    ASSERT_EQ(MAPIAllocateBuffer(CbNewADRLIST(1), reinterpret_cast<LPVOID*>(&adrList)), S_OK);
    adrList->cEntries = 1;
    ASSERT_EQ(MAPIAllocateBuffer(sizeof(SPropValue),
                                 reinterpret_cast<LPVOID*>(&adrList->aEntries[0].rgPropVals)),
              S_OK);
    adrList->aEntries[0].cValues = 1;
    adrList->aEntries[0].rgPropVals[0].ulPropTag = PR_DISPLAY_NAME;
    char typed[] = "Müller";
    adrList->aEntries[0].rgPropVals[0].Value.lpszA = typed;
    EXPECT_EQ(book->ResolveName(0, 0, nullptr, adrList), S_OK);
    // Read only after ResolveName, when the entry may have a new array and count. The input held
    // nothing but a display name, so an address found here was added by the resolution.
    const ADRENTRY& entry = adrList->aEntries[0];
    LPSPropValue address = PpropFindProp(entry.rgPropVals, entry.cValues, PR_EMAIL_ADDRESS);
    ASSERT_NE(address, nullptr);
    EXPECT_STREQ(address->Value.lpszA, "anja.mueller@marrowby.example");
    FreePadrlist(adrList);

    session->Logoff(0, 0, 0);
    // The renderer is a local object, so its registration is withdrawn before the function ends.
    mapi::SetRenderer(nullptr);
}

}  // namespace
