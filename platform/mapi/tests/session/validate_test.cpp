/*
 * Checks the argument validators by calling them directly with hand-built structures and comparing
 * the returned HRESULT with the exact code expected. Both tests are table driven: locals are
 * prepared first, a table pairs a label and a call or a restriction with its result, and a loop at
 * the end runs the rows. The rows hold references or pointers to those locals, so these must stay
 * in scope and unchanged until the loop is done. The first test covers pointers, counts and flags,
 * and the second the shape of restriction trees.
 */
#include "mapi/validate.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The lambdas capture by reference and run in the loop below, so rows share these arguments. Only
// the return value is compared; what a validator might leave in the out parameters is not looked
// at.
TEST(Validate, ChecksPointersCountsAndFlags) {
    ULONG count = 0;
    LPSPropValue values = nullptr;
    LPMAPIERROR error = nullptr;
    LPUNKNOWN unknown = nullptr;
    LPMAPITABLE table = nullptr;
    SizedSPropTagArray<1> tags = {1, {PR_DISPLAY_NAME}};
    // There is room for one tag but the count is 0, so the pointer is good and only the count can
    // be the reason for a refusal.
    SizedSPropTagArray<1> noTags = {0, {0}};
    BYTE id[44] = {};
    SBinary entry = {sizeof id, id};
    // Holds neither bytes nor a pointer, the counterpart of entry, whose count matches its 44-byte
    // array.
    SBinary emptyEntry = {0, nullptr};
    ENTRYLIST list = {1, &entry};
    // The list itself is consistent, one entry and an array, so a validator has to look into the
    // entry to refuse it. countWithoutArray already fails at the list.
    ENTRYLIST badList = {1, &emptyEntry};
    ENTRYLIST countWithoutArray = {2, nullptr};
    SPropValue name{};
    name.ulPropTag = PR_DISPLAY_NAME;
    name.Value.lpszA = const_cast<char*>("x");
    ADRLIST adrList = {1, {{0, 1, &name}}};
    // Claims one property value but has no array for it, while adrList differs just in pointing to
    // name.
    ADRLIST brokenAdrList = {1, {{0, 1, nullptr}}};
    FlagList oneFlag = {1, {MAPI_UNRESOLVED}};
    // FlagList declares a single flag, so a list of two needs storage sized by CbNewFlagList. The
    // vector owns the bytes and must outlive twoFlags.
    std::vector<BYTE> twoFlagsStorage(CbNewFlagList(2));
    auto* twoFlags = reinterpret_cast<LPFlagList>(twoFlagsStorage.data());
    // Two flags against the one entry of adrList give the disagreement that the ResolveNames case
    // expects to be refused.
    twoFlags->cFlags = 2;

    struct Case {
        const char* name;
        std::function<HRESULT()> call;
        HRESULT expected;
    };
    const Case cases[] = {
        {"GetLastError ok", [&] { return Validate_GetLastError(S_OK, 0, &error); }, S_OK},
        {"GetLastError null out", [&] { return Validate_GetLastError(S_OK, 0, nullptr); },
         MAPI_E_INVALID_PARAMETER},
        {"GetLastError unicode is the method's",
         [&] { return Validate_GetLastError(S_OK, MAPI_UNICODE, &error); }, S_OK},
        {"GetLastError unknown flag", [&] { return Validate_GetLastError(S_OK, 0x4, &error); },
         MAPI_E_UNKNOWN_FLAGS},
        {"SaveChanges known flags",
         [&] { return Validate_IMAPIProp_SaveChanges(KEEP_OPEN_READWRITE | FORCE_SAVE); }, S_OK},
        {"SaveChanges unknown flag", [&] { return Validate_IMAPIProp_SaveChanges(0x100); },
         MAPI_E_UNKNOWN_FLAGS},
        {"GetProps all", [&] { return Validate_IMAPIProp_GetProps(nullptr, 0, &count, &values); },
         S_OK},
        {"GetProps tags",
         [&] { return Validate_IMAPIProp_GetProps(tags.get(), 0, &count, &values); }, S_OK},
        {"GetProps empty tag array",
         [&] { return Validate_IMAPIProp_GetProps(noTags.get(), 0, &count, &values); },
         MAPI_E_INVALID_PARAMETER},
        {"GetProps null count",
         [&] { return Validate_IMAPIProp_GetProps(nullptr, 0, nullptr, &values); },
         MAPI_E_INVALID_PARAMETER},
        {"GetProps null values",
         [&] { return Validate_IMAPIProp_GetProps(nullptr, 0, &count, nullptr); },
         MAPI_E_INVALID_PARAMETER},
        {"OpenProperty ok",
         [&] {
             // The accepted call that the next three cases vary: each changes one argument, the
             // interface identifier, the out pointer or the flags.
             return Validate_IMAPIProp_OpenProperty(PR_DETAILS_TABLE, &IID_IMAPITable, 0, 0,
                                                    &unknown);
         },
         S_OK},
        {"OpenProperty null iid",
         [&] { return Validate_IMAPIProp_OpenProperty(PR_DETAILS_TABLE, nullptr, 0, 0, &unknown); },
         MAPI_E_INVALID_PARAMETER},
        {"OpenProperty null out",
         [&] {
             return Validate_IMAPIProp_OpenProperty(PR_DETAILS_TABLE, &IID_IMAPITable, 0, 0,
                                                    nullptr);
         },
         MAPI_E_INVALID_PARAMETER},
        {"OpenProperty unknown flag",
         [&] {
             return Validate_IMAPIProp_OpenProperty(PR_DETAILS_TABLE, &IID_IMAPITable, 0, 0x1000,
                                                    &unknown);
         },
         MAPI_E_UNKNOWN_FLAGS},
        {"SetProps count without array",
         [&] { return Validate_IMAPIProp_SetProps(2, nullptr, nullptr); },
         MAPI_E_INVALID_PARAMETER},
        {"DeleteProps empty", [&] { return Validate_IMAPIProp_DeleteProps(noTags.get(), nullptr); },
         MAPI_E_INVALID_PARAMETER},
        {"CopyTo excluded count without array",
         [&] {
             // Two excluded interfaces are announced with a null array. The destination interface
             // and object are both given, so they cannot explain the refusal.
             return Validate_IMAPIProp_CopyTo(2, nullptr, nullptr, 0, nullptr, &IID_IMAPIProp, id,
                                              0, nullptr);
         },
         MAPI_E_INVALID_PARAMETER},
        {"GetIDsFromNames count without names",
         [&] {
             // A real out pointer leaves the count of 3 with no name array as the reason for the
             // error.
             LPSPropTagArray out = nullptr;
             return Validate_IMAPIProp_GetIDsFromNames(3, nullptr, 0, &out);
         },
         MAPI_E_INVALID_PARAMETER},
        {"GetContentsTable ok",
         [&] { return Validate_IMAPIContainer_GetContentsTable(MAPI_DEFERRED_ERRORS, &table); },
         S_OK},
        {"GetHierarchyTable null out",
         [&] { return Validate_IMAPIContainer_GetHierarchyTable(0, nullptr); },
         MAPI_E_INVALID_PARAMETER},
        {"OpenEntry count without bytes",
         [&] {
             ULONG t;
             return Validate_IMAPIContainer_OpenEntry(44, nullptr, nullptr, 0, &t, &unknown);
         },
         MAPI_E_INVALID_PARAMETER},
        {"OpenEntry without identifier",
         [&] {
             ULONG t;
             // A count of 0 with a null pointer is legal, unlike 44 with a null pointer in the
             // case above: it asks for the top-level container, which the test provider's
             // OpenEntry answers.
             return Validate_IMAPIContainer_OpenEntry(0, nullptr, nullptr, 0, &t, &unknown);
         },
         S_OK},
        {"CopyEntries ok", [&] { return Validate_IABContainer_CopyEntries(&list, 0, nullptr, 0); },
         S_OK},
        {"CopyEntries empty identifier",
         [&] { return Validate_IABContainer_CopyEntries(&badList, 0, nullptr, 0); },
         MAPI_E_INVALID_PARAMETER},
        {"DeleteEntries count without array",
         [&] { return Validate_IABContainer_DeleteEntries(&countWithoutArray, 0); },
         MAPI_E_INVALID_PARAMETER},
        {"ResolveNames ok",
         [&] { return Validate_IABContainer_ResolveNames(nullptr, 0, &adrList, &oneFlag); }, S_OK},
        {"ResolveNames flags disagree with entries",
         [&] { return Validate_IABContainer_ResolveNames(nullptr, 0, &adrList, twoFlags); },
         MAPI_E_INVALID_PARAMETER},
        {"ResolveNames entry values missing",
         [&] { return Validate_IABContainer_ResolveNames(nullptr, 0, &brokenAdrList, &oneFlag); },
         MAPI_E_INVALID_PARAMETER},
        {"ResolveNames null flag list",
         [&] { return Validate_IABContainer_ResolveNames(nullptr, 0, &adrList, nullptr); },
         MAPI_E_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        // Adds the row's label to a failure message. EXPECT_EQ does not stop the test, so one run
        // reports every row that disagrees.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), c.expected);
    }
}

// The trees point to one another and to the property values by address, so none of these locals
// may be moved into a narrower scope than the loop.
TEST(Validate, RestrictionsMustBeWellFormed) {
    SPropValue text{};
    text.ulPropTag = PR_DISPLAY_NAME;
    text.Value.lpszA = const_cast<char*>("smith");
    SPropValue number{};
    number.ulPropTag = PR_DEPTH;
    number.Value.l = 1;
    // Value initialisation leaves lpszA null: the tag announces a string that is not there.
    SPropValue nullText{};
    nullText.ulPropTag = PR_DISPLAY_NAME;

    auto property = [](ULONG relop, ULONG tag, LPSPropValue value) {
        SRestriction r{};
        r.rt = RES_PROPERTY;
        r.res.resProperty = {relop, tag, value};
        return r;
    };
    // The fuzzy level is fixed to a valid one, so rows differ only in the tag and the value.
    auto content = [](ULONG tag, LPSPropValue value) {
        SRestriction r{};
        r.rt = RES_CONTENT;
        r.res.resContent = {FL_SUBSTRING | FL_IGNORECASE, tag, value};
        return r;
    };
    SRestriction good = property(RELOP_EQ, PR_DISPLAY_NAME, &text);
    // The restriction names a string property but the value carries the type of PR_DEPTH, a
    // number.
    SRestriction wrongType = property(RELOP_EQ, PR_DISPLAY_NAME, &number);
    SRestriction badOperator = property(17, PR_DISPLAY_NAME, &text);
    SRestriction noValue = property(RELOP_EQ, PR_DISPLAY_NAME, nullptr);
    SRestriction nullString = property(RELOP_EQ, PR_DISPLAY_NAME, &nullText);
    // Tag and value agree with each other here; the refusal comes from asking for a substring
    // match on a number.
    SRestriction contentOnNumber = content(PR_DEPTH, &number);
    SRestriction anr = property(RELOP_EQ, PR_ANR, &text);
    anr.res.resProperty.lpProp = &text;  // PR_ANR is a string; the value's tag may differ
    // The first branch is valid, so a validator that stopped after it would miss the second.
    SRestriction both[2] = {good, wrongType};
    SRestriction andBad{};
    andBad.rt = RES_AND;
    andBad.res.resAnd = {2, both};
    SRestriction orMissing{};
    orMissing.rt = RES_OR;
    orMissing.res.resOr = {3, nullptr};
    SRestriction notGood{};
    notGood.rt = RES_NOT;
    // The accepted counterpart of andBad, showing that a nested restriction does not fail by being
    // nested.
    notGood.res.resNot = {0, &good};
    SRestriction unknownKind{};
    unknownKind.rt = 99;
    SRestriction bitmaskOnText{};
    bitmaskOnText.rt = RES_BITMASK;
    // The mask and the operator are valid, but bits can be tested only in an integer, and
    // PR_DISPLAY_NAME is a string.
    bitmaskOnText.res.resBitMask = {BMR_NEZ, PR_DISPLAY_NAME, 1};

    struct Case {
        const char* name;
        LPSRestriction restriction;
        HRESULT expected;
    };
    const Case cases[] = {
        {"none", nullptr, S_OK},
        {"property", &good, S_OK},
        {"not", &notGood, S_OK},
        {"ambiguous name", &anr, S_OK},
        {"value of another type", &wrongType, MAPI_E_INVALID_PARAMETER},
        {"unknown operator", &badOperator, MAPI_E_INVALID_PARAMETER},
        {"no value", &noValue, MAPI_E_INVALID_PARAMETER},
        {"null string", &nullString, MAPI_E_INVALID_PARAMETER},
        {"content on a number", &contentOnNumber, MAPI_E_INVALID_PARAMETER},
        {"bad branch of and", &andBad, MAPI_E_INVALID_PARAMETER},
        {"or without branches", &orMissing, MAPI_E_INVALID_PARAMETER},
        {"unknown kind", &unknownKind, MAPI_E_INVALID_PARAMETER},
        {"bitmask on a string", &bitmaskOnText, MAPI_E_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Validate_IMAPITable_Restrict(c.restriction, 0), c.expected);
    }
    // With a restriction already known to be good, the flags alone decide these last two results.
    EXPECT_EQ(Validate_IMAPITable_Restrict(&good, TBL_BATCH), S_OK);
    EXPECT_EQ(Validate_IMAPITable_Restrict(&good, 0x10), MAPI_E_UNKNOWN_FLAGS);
}

}  // namespace
