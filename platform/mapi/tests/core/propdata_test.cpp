// In-memory property objects and the one-property helpers over them.
#include <gtest/gtest.h>

#include "mapi/prop.h"
#include "testutil.h"

namespace {

using namespace mapitest;

// Fixture with one property object that starts with exactly two values, the name "Marrow" and the
// object type. Tests that list or count properties build on those two.
class PropData : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CreateIProp(&IID_IMAPIPropData, MAPIAllocateBuffer, MAPIAllocateMore,
                              MAPIFreeBuffer, nullptr, m_prop.put()),
                  S_OK);
        SPropValue values[] = {Str(PR_DISPLAY_NAME, "Marrow"), Long(PR_OBJECT_TYPE, MAPI_MAILUSER)};
        LPSPropProblemArray problems = nullptr;
        ASSERT_EQ(m_prop->SetProps(2, values, &problems), S_OK);
        EXPECT_EQ(problems, nullptr);
    }
    mapi::ComPtr<IMAPIPropData> m_prop;
};

TEST_F(PropData, MissingTagsComeBackAsErrorValuesWithAWarning) {
    // The tags ask for a stored value, a missing one, another stored one, and a stored one under
    // the wrong type. Answers keep the order of the request, so each index below matches its tag
    // here.
    auto tags = Tags({PR_DISPLAY_NAME, PR_EMAIL_ADDRESS, PR_OBJECT_TYPE,
                      CHANGE_PROP_TYPE(PR_DISPLAY_NAME, PT_BINARY)});
    ULONG count = 0;
    LPSPropValue values = nullptr;
    ASSERT_EQ(m_prop->GetProps(tags.get(), 0, &count, &values), MAPI_W_ERRORS_RETURNED);
    // The warning still comes with an allocated array, so it needs an owner just as a full success
    // does.
    Block<SPropValue> owner(values);
    ASSERT_EQ(count, 4u);
    EXPECT_STREQ(values[0].Value.lpszA, "Marrow");
    EXPECT_EQ(values[1].ulPropTag, PROP_TAG(PT_ERROR, PROP_ID(PR_EMAIL_ADDRESS)));
    EXPECT_EQ(values[1].Value.err, MAPI_E_NOT_FOUND);
    EXPECT_EQ(values[2].Value.l, LONG(MAPI_MAILUSER));
    EXPECT_EQ(values[3].ulPropTag, PROP_TAG(PT_ERROR, PROP_ID(PR_DISPLAY_NAME)));  // wrong type

    auto present = Tags({PR_OBJECT_TYPE, CHANGE_PROP_TYPE(PR_DISPLAY_NAME, PT_UNSPECIFIED)});
    LPSPropValue found = nullptr;
    ASSERT_EQ(m_prop->GetProps(present.get(), 0, &count, &found), S_OK);
    Block<SPropValue> foundOwner(found);
    // Asked for with PT_UNSPECIFIED, the value comes back under the tag it was stored with,
    // including the real type.
    EXPECT_EQ(found[1].ulPropTag, PR_DISPLAY_NAME);
}

TEST_F(PropData, SetReplaceDeleteAndList) {
    SPropValue rename = Str(PR_DISPLAY_NAME, "Tessaline");
    ASSERT_EQ(HrSetOneProp(m_prop.get(), &rename), S_OK);
    LPSPropValue value = nullptr;
    ASSERT_EQ(HrGetOneProp(m_prop.get(), PR_DISPLAY_NAME, &value), S_OK);
    // Takes ownership before value is passed in again below, where the failing call sets it to
    // null and the address would be lost.
    Block<SPropValue> owner(value);
    EXPECT_STREQ(value->Value.lpszA, "Tessaline");
    EXPECT_EQ(HrGetOneProp(m_prop.get(), PR_COMMENT, &value), MAPI_E_NOT_FOUND);
    EXPECT_EQ(value, nullptr);

    // PR_COMMENT was never set. Deleting a property that is absent counts as success and yields no
    // problem entry.
    auto gone = Tags({PR_OBJECT_TYPE, PR_COMMENT});
    LPSPropProblemArray problems = nullptr;
    ASSERT_EQ(m_prop->DeleteProps(gone.get(), &problems), S_OK);
    EXPECT_EQ(problems, nullptr);
    EXPECT_FALSE(FPropExists(m_prop.get(), PR_OBJECT_TYPE));
    EXPECT_TRUE(FPropExists(m_prop.get(), PR_DISPLAY_NAME));

    LPSPropTagArray list = nullptr;
    ASSERT_EQ(m_prop->GetPropList(0, &list), S_OK);
    Block<SPropTagArray> listOwner(list);
    // The fixture stored two values, the rename replaced one instead of adding a third, and the
    // delete removed the other: one is left.
    ASSERT_EQ(list->cValues, 1u);
    EXPECT_EQ(list->aulPropTag[0], PR_DISPLAY_NAME);

    ULONG count = 0;
    LPSPropValue all = nullptr;
    ASSERT_EQ(m_prop->GetProps(nullptr, 0, &count, &all), S_OK);
    Block<SPropValue> allOwner(all);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(m_prop->SaveChanges(KEEP_OPEN_READWRITE), S_OK);
}

// SetProps stores what it can and returns S_OK even if it refuses some values; the problem array
// names those by their index in the input. Here index 2 has property id 0 and index 4 has a type
// that is not accepted, while 1 and 3 are passed over, so there are two problems with indexes 2
// and 4, not 0 and 1.
TEST_F(PropData, ValuesThatCannotBeStoredAreReportedAsProblems) {
    // PR_NULL and error values are skipped without a problem.
    SPropValue values[] = {
        Str(PR_COMMENT, "kept"), Long(PROP_TAG(PT_ERROR, 0x6616), MAPI_E_NOT_FOUND),
        Long(PROP_TAG(PT_LONG, 0), 1), Long(PR_NULL, 0), Long(PROP_TAG(0x0FF0, 0x6003), 0)};
    LPSPropProblemArray problems = nullptr;
    ASSERT_EQ(m_prop->SetProps(5, values, &problems), S_OK);
    Block<SPropProblemArray> owner(problems);
    ASSERT_NE(problems, nullptr);
    ASSERT_EQ(problems->cProblem, 2u);
    EXPECT_EQ(problems->aProblem[0].ulIndex, 2u);
    EXPECT_EQ(problems->aProblem[0].scode, MAPI_E_INVALID_PARAMETER);
    EXPECT_EQ(problems->aProblem[1].ulIndex, 4u);
    EXPECT_EQ(problems->aProblem[1].scode, MAPI_E_INVALID_TYPE);
    EXPECT_TRUE(FPropExists(m_prop.get(), PR_COMMENT));
    EXPECT_FALSE(FPropExists(m_prop.get(), PROP_TAG(PT_UNSPECIFIED, 0x6616)));
    // A value that is passed over also counts as success in the one-property helper, although
    // nothing is stored.
    EXPECT_EQ(HrSetOneProp(m_prop.get(), &values[1]), S_OK);
    // HrSetOneProp turns the problem into its result.
    EXPECT_EQ(HrSetOneProp(m_prop.get(), &values[4]), MAPI_E_INVALID_TYPE);
}

// Object values are handled more strictly than other values that cannot be stored. The call fails
// before anything is kept, so even the valid comment ahead of the object is absent afterwards, and
// no problem array is returned that would have to be freed.
TEST_F(PropData, AnObjectValueRefusesTheWholeCall) {
    SPropValue values[] = {Str(PR_COMMENT, "not kept"), Long(PROP_TAG(PT_OBJECT, 0x6002), 0)};
    LPSPropProblemArray problems = nullptr;
    EXPECT_EQ(m_prop->SetProps(2, values, &problems), MAPI_E_INVALID_PARAMETER);
    EXPECT_EQ(problems, nullptr);
    EXPECT_FALSE(FPropExists(m_prop.get(), PR_COMMENT));
    EXPECT_FALSE(FPropExists(m_prop.get(), PROP_TAG(PT_UNSPECIFIED, 0x6002)));
}

TEST_F(PropData, ReadOnlyObjectsAndPropertiesRefuseChanges) {
    SizedSPropTagArray<1> name = {1, {PR_DISPLAY_NAME}};
    ULONG readOnly[] = {IPROP_READONLY | IPROP_CLEAN};
    ASSERT_EQ(m_prop->HrSetPropAccess(name.get(), readOnly), S_OK);
    SPropValue rename = Str(PR_DISPLAY_NAME, "x");
    EXPECT_EQ(HrSetOneProp(m_prop.get(), &rename), MAPI_E_NO_ACCESS);
    LPSPropProblemArray problems = nullptr;
    // DeleteProps reports a protected property through the problem array and still returns S_OK,
    // so a caller that looks only at the result would miss the refusal.
    ASSERT_EQ(m_prop->DeleteProps(name.get(), &problems), S_OK);
    Block<SPropProblemArray> owner(problems);
    ASSERT_NE(problems, nullptr);
    EXPECT_EQ(problems->aProblem[0].scode, MAPI_E_NO_ACCESS);

    LPSPropTagArray tags = nullptr;
    ULONG* access = nullptr;
    ASSERT_EQ(m_prop->HrGetPropAccess(&tags, &access), S_OK);
    Block<SPropTagArray> tagsOwner(tags);
    // Tags and access flags are parallel arrays in two separate blocks, so each needs its own
    // owner.
    Block<ULONG> accessOwner(access);
    ASSERT_EQ(tags->cValues, 2u);
    // SetUp stored the name first, yet it is listed second: the list does not follow the order of
    // storing.
    EXPECT_EQ(access[1], IPROP_READONLY | IPROP_CLEAN);  // PR_DISPLAY_NAME after PR_OBJECT_TYPE

    // Access on the object overrules the single properties: PR_COMMENT has no restriction of its
    // own and is refused all the same.
    ASSERT_EQ(m_prop->HrSetObjAccess(IPROP_READONLY), S_OK);
    SPropValue comment = Str(PR_COMMENT, "x");
    EXPECT_EQ(HrSetOneProp(m_prop.get(), &comment), MAPI_E_NO_ACCESS);
    EXPECT_EQ(m_prop->HrSetObjAccess(7), MAPI_E_INVALID_PARAMETER);
}

TEST_F(PropData, CopyPropsToAnotherObject) {
    mapi::ComPtr<IMAPIPropData> target;
    ASSERT_EQ(CreateIProp(nullptr, MAPIAllocateBuffer, MAPIAllocateMore, MAPIFreeBuffer, nullptr,
                          target.put()),
              S_OK);
    SPropValue existing = Str(PR_DISPLAY_NAME, "keep me");
    ASSERT_EQ(HrSetOneProp(target.get(), &existing), S_OK);
    // One tag for each outcome: the name exists in the target and is kept because of
    // MAPI_NOREPLACE, the object type is new there and is copied, and the comment is missing in
    // the source, which does not fail the call.
    auto tags = Tags({PR_DISPLAY_NAME, PR_OBJECT_TYPE, PR_COMMENT});
    ASSERT_EQ(m_prop->CopyProps(tags.get(), 0, nullptr, &IID_IMAPIProp, target.get(),
                                MAPI_NOREPLACE, nullptr),
              S_OK);
    LPSPropValue value = nullptr;
    ASSERT_EQ(HrGetOneProp(target.get(), PR_DISPLAY_NAME, &value), S_OK);
    Block<SPropValue> owner(value);
    EXPECT_STREQ(value->Value.lpszA, "keep me");
    EXPECT_TRUE(FPropExists(target.get(), PR_OBJECT_TYPE));
    EXPECT_FALSE(FPropExists(target.get(), PR_COMMENT));

    // Without an exclusion list and without MAPI_NOREPLACE everything is copied, so the name that
    // survived above is now overwritten.
    ASSERT_EQ(m_prop->CopyTo(0, nullptr, nullptr, 0, nullptr, nullptr, target.get(), 0, nullptr),
              S_OK);
    LPSPropValue copied = nullptr;
    ASSERT_EQ(HrGetOneProp(target.get(), PR_DISPLAY_NAME, &copied), S_OK);
    Block<SPropValue> copiedOwner(copied);
    EXPECT_STREQ(copied->Value.lpszA, "Marrow");
}

// Fails the first allocation of a write-and-read round, then the second, and so on until a round
// finishes with the failure still pending, which means n has passed the number of allocations
// made. If a round made 5, then n from 1 to 5 must each report out of memory, and n = 6 must
// succeed and end the loop.
TEST_F(PropData, EveryAllocationFailureIsReportedAndLeaksNothing) {
    LeakCheck leaks;
    for (ULONG n = 1;; ++n) {
        MAPIFailAllocation(n);
        SPropValue values[] = {Str(PR_COMMENT, "a longer comment"), Long(PR_DEPTH, 3)};
        HRESULT hr = m_prop->SetProps(2, values, nullptr);
        ULONG count = 0;
        LPSPropValue read = nullptr;
        if (hr == S_OK) {
            hr = m_prop->GetProps(nullptr, 0, &count, &read);
        }
        // read is still null if SetProps failed, and freeing null is allowed.
        MAPIFreeBuffer(read);
        // Has to be read before the hook is switched off on the next line, since the pending
        // failure is what tells the last round from the others.
        const bool bReached = !MAPIAllocationFailurePending();
        MAPIFailAllocation(0);
        // Puts the object back to its two fixture values, so that each round starts from the same
        // state. It runs with the hook off and before the break, so the last round is cleaned up
        // as well.
        auto tags = Tags({PR_COMMENT, PR_DEPTH});
        m_prop->DeleteProps(tags.get(), nullptr);
        if (!bReached) {
            EXPECT_EQ(hr, S_OK);
            break;
        }
        EXPECT_EQ(hr, MAPI_E_NOT_ENOUGH_MEMORY) << "allocation " << n;
    }
}

TEST(CreateIProp, RefusesBadArgumentsAndUnicode) {
    LPPROPDATA prop = nullptr;
    EXPECT_EQ(CreateIProp(&IID_IMAPITable, MAPIAllocateBuffer, MAPIAllocateMore, MAPIFreeBuffer,
                          nullptr, &prop),
              MAPI_E_INTERFACE_NOT_SUPPORTED);
    EXPECT_EQ(CreateIProp(nullptr, nullptr, MAPIAllocateMore, MAPIFreeBuffer, nullptr, &prop),
              MAPI_E_INVALID_PARAMETER);
    ASSERT_EQ(
        CreateIProp(nullptr, MAPIAllocateBuffer, MAPIAllocateMore, MAPIFreeBuffer, nullptr, &prop),
        S_OK);
    // Takes over the reference that CreateIProp returned. The one added by QueryInterface further
    // down is separate and is released by hand.
    mapi::ComPtr<IMAPIPropData> owner(prop);
    ULONG count = 0;
    LPSPropValue values = nullptr;
    EXPECT_EQ(prop->GetProps(nullptr, MAPI_UNICODE, &count, &values), MAPI_E_BAD_CHARWIDTH);
    EXPECT_EQ(prop->GetProps(nullptr, 0, nullptr, &values), MAPI_E_INVALID_PARAMETER);
    void* unk = nullptr;
    ASSERT_EQ(prop->QueryInterface(IID_IMAPIProp, &unk), S_OK);
    static_cast<IMAPIProp*>(unk)->Release();
    // An empty object answers a null tag array with no values.
    ASSERT_EQ(prop->GetProps(nullptr, 0, &count, &values), S_OK);
    MAPIFreeBuffer(values);
    EXPECT_EQ(count, 0u);
}

}  // namespace
