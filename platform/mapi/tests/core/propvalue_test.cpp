// Copying, finding, sizing and comparing property values.
#include <gtest/gtest.h>

#include <cstring>

#include "mapi/memory.h"
#include "mapi/util.h"
#include "testutil.h"

namespace {

using namespace mapitest;

// One value of every kind that points outside the SPropValue, plus scalars.
struct Sample {
    // In UTF-8 the name takes seven bytes, as the ü needs two, so with its terminating null it
    // fills the array exactly.
    char szName[8] = "Müller";
    BYTE abBytes[5] = {1, 2, 0, 4, 5};
    GUID guid = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    LPSTR aszStrings[2] = {const_cast<char*>("alpha"), const_cast<char*>("beta")};
    // Both entries point into abBytes: {1, 2} and {0, 4, 5}. The second starts with a zero byte,
    // so a copy that treated binary data as a string would lose it.
    SBinary aBins[2] = {{2, abBytes}, {3, abBytes + 2}};
    LONG alLongs[3] = {7, -1, 9};
    wchar_t szWide[4] = L"wid";
    // The order is fixed: ExpectSameValues and the out-of-memory test pick values by index, so a
    // new kind belongs at the end, with a check added there.
    std::vector<SPropValue> values;

    // The values point at members of this same object, so a Sample has to stay where it was built
    // and outlive every use of its values.
    Sample() {
        values.push_back(Str(PR_DISPLAY_NAME, szName));
        values.push_back(Bin(PR_ENTRYID, std::string(reinterpret_cast<char*>(abBytes), 5)));
        values.back().Value.bin.lpb = abBytes;  // point at our own bytes
        SPropValue g{};
        g.ulPropTag = PROP_TAG(PT_CLSID, 0x6001);
        g.Value.lpguid = &guid;
        values.push_back(g);
        SPropValue mvs{};
        mvs.ulPropTag = PROP_TAG(PT_MV_STRING8, 0x6002);
        mvs.Value.MVszA = {2, aszStrings};
        values.push_back(mvs);
        SPropValue mvb{};
        mvb.ulPropTag = PROP_TAG(PT_MV_BINARY, 0x6003);
        mvb.Value.MVbin = {2, aBins};
        values.push_back(mvb);
        SPropValue mvl{};
        mvl.ulPropTag = PROP_TAG(PT_MV_LONG, 0x6004);
        mvl.Value.MVl = {3, alLongs};
        values.push_back(mvl);
        SPropValue w{};
        w.ulPropTag = PROP_TAG(PT_UNICODE, 0x6005);
        w.Value.lpszW = szWide;
        values.push_back(w);
        values.push_back(Long(PR_OBJECT_TYPE, MAPI_MAILUSER));
        values.push_back(Bool(PROP_TAG(PT_BOOLEAN, 0x6006), true));
    }
};

// Compares contents and, for several of the pointers, also requires an address different from the
// one in s. Equal contents at the same address would mean that only the pointer was copied.
void ExpectSameValues(const SPropValue* copy, const Sample& s) {
    EXPECT_STREQ(copy[0].Value.lpszA, "Müller");
    EXPECT_NE(copy[0].Value.lpszA, s.szName);
    ASSERT_EQ(copy[1].Value.bin.cb, 5u);
    EXPECT_EQ(std::memcmp(copy[1].Value.bin.lpb, s.abBytes, 5), 0);
    EXPECT_NE(copy[1].Value.bin.lpb, s.abBytes);
    EXPECT_TRUE(*copy[2].Value.lpguid == s.guid);
    EXPECT_NE(copy[2].Value.lpguid, &s.guid);
    ASSERT_EQ(copy[3].Value.MVszA.cValues, 2u);
    EXPECT_STREQ(copy[3].Value.MVszA.lppszA[1], "beta");
    EXPECT_NE(copy[3].Value.MVszA.lppszA, s.aszStrings);
    ASSERT_EQ(copy[4].Value.MVbin.cValues, 2u);
    EXPECT_EQ(copy[4].Value.MVbin.lpbin[1].cb, 3u);
    EXPECT_EQ(copy[4].Value.MVbin.lpbin[1].lpb[2], 5);
    EXPECT_EQ(copy[5].Value.MVl.lpl[1], -1);
    EXPECT_EQ(std::wcscmp(copy[6].Value.lpszW, L"wid"), 0);
    EXPECT_EQ(copy[7].Value.l, LONG(MAPI_MAILUSER));
    EXPECT_EQ(copy[8].Value.b, 1);
}

TEST(PropValues, DupPropsetMakesOneIndependentBlock) {
    LeakCheck leaks;
    Sample s;
    LPSPropValue copy = nullptr;
    ASSERT_EQ(
        ScDupPropset(static_cast<int>(s.values.size()), s.values.data(), MAPIAllocateBuffer, &copy),
        S_OK);
    std::strcpy(s.szName, "xxxxxx");  // the copy does not share the source's bytes
    s.abBytes[0] = 99;
    // s has just been overwritten and can no longer serve as the expected value, so an untouched
    // Sample takes its place. If the copy still pointed into s, the changed name or first byte
    // would fail the comparison.
    Sample fresh;
    ExpectSameValues(copy, fresh);
    MAPIFreeBuffer(copy);
}

TEST(PropValues, PropCopyMoreChainsToTheParent) {
    LeakCheck leaks;
    Sample s;
    LPVOID parent = nullptr;
    ASSERT_EQ(MAPIAllocateBuffer(static_cast<ULONG>(s.values.size() * sizeof(SPropValue)), &parent),
              S_OK);
    // The parent block is itself the value array. PropCopyMore fills one slot at a time and chains
    // whatever that value points at to the same block.
    auto* values = static_cast<LPSPropValue>(parent);
    for (std::size_t i = 0; i < s.values.size(); ++i) {
        ASSERT_EQ(PropCopyMore(&values[i], &s.values[i], MAPIAllocateMore, parent), S_OK);
    }
    ExpectSameValues(values, s);
    MAPIFreeBuffer(parent);  // frees every chained block (LeakCheck)
}

TEST(PropValues, CountAndCopyAgree) {
    Sample s;
    ULONG cb = 0;
    ASSERT_EQ(ScCountProps(static_cast<int>(s.values.size()), s.values.data(), &cb), S_OK);
    // The 16 extra bytes are a guard zone. With cb bytes counted, a write at cb or beyond would
    // replace an 0xEE and be caught below.
    std::vector<unsigned char> buffer(cb + 16, 0xEE);
    ULONG used = 0;
    ASSERT_EQ(ScCopyProps(static_cast<int>(s.values.size()), s.values.data(), buffer.data(), &used),
              S_OK);
    EXPECT_EQ(used, cb);
    for (std::size_t i = cb; i < buffer.size(); ++i) {
        ASSERT_EQ(buffer[i], 0xEE) << "overrun";
    }
    // The pointers in the copied values lead into buffer, so the vector owns everything and there
    // is nothing to free.
    ExpectSameValues(reinterpret_cast<SPropValue*>(buffer.data()), s);
}

TEST(PropValues, CopyRejectsUnknownTypesAndLeaksNothingWhenMemoryRunsOut) {
    LeakCheck leaks;
    SPropValue bad = Long(PROP_TAG(0x0099, 0x6000), 1);
    LPSPropValue copy = nullptr;
    EXPECT_EQ(ScDupPropset(1, &bad, MAPIAllocateBuffer, &copy), MAPI_E_INVALID_PARAMETER);
    EXPECT_EQ(copy, nullptr);

    Sample s;
    LPVOID parent = nullptr;
    // Allocated before the hook is armed, so it is not part of the count.
    ASSERT_EQ(MAPIAllocateBuffer(sizeof(SPropValue), &parent), S_OK);
    MAPIFailAllocation(2);  // the pointer array succeeds, the first string fails
    EXPECT_EQ(
        PropCopyMore(static_cast<LPSPropValue>(parent), &s.values[3], MAPIAllocateMore, parent),
        MAPI_E_NOT_ENOUGH_MEMORY);
    MAPIFailAllocation(0);
    // Also releases the pointer array that was chained before the failure, so the half-finished
    // copy leaves nothing behind.
    MAPIFreeBuffer(parent);
}

TEST(PropValues, FindPropMatchesTypeOrAnyTypeWhenUnspecified) {
    SPropValue values[] = {Long(PR_OBJECT_TYPE, 6), Str(PR_DISPLAY_NAME, "a"),
                           Str(PR_EMAIL_ADDRESS, "b")};
    // The result points into the caller's array and is not a copy, which is why addresses are
    // compared.
    EXPECT_EQ(PpropFindProp(values, 3, PR_EMAIL_ADDRESS), &values[2]);
    EXPECT_EQ(PpropFindProp(values, 3, CHANGE_PROP_TYPE(PR_DISPLAY_NAME, PT_UNSPECIFIED)),
              &values[1]);
    EXPECT_EQ(PpropFindProp(values, 3, CHANGE_PROP_TYPE(PR_DISPLAY_NAME, PT_BINARY)), nullptr);
    EXPECT_EQ(PpropFindProp(values, 2, PR_EMAIL_ADDRESS), nullptr);  // count respected
    EXPECT_EQ(PpropFindProp(nullptr, 0, PR_EMAIL_ADDRESS), nullptr);
}

// Two values and the expected sign of comparing a with b: -1, 0 or 1.
struct CompareCase {
    SPropValue a;
    SPropValue b;
    int sign;
};

TEST(PropValues, CompareOrdersEachType) {
    static BYTE ab1[] = {1, 2, 3}, ab2[] = {1, 2, 4}, ab3[] = {1, 2};
    SPropValue b1{}, b2{}, b3{};
    b1.ulPropTag = b2.ulPropTag = b3.ulPropTag = PR_ENTRYID;
    b1.Value.bin = {3, ab1};
    b2.Value.bin = {3, ab2};
    b3.Value.bin = {2, ab3};
    SPropValue t1{}, t2{};
    t1.ulPropTag = t2.ulPropTag = PR_CREATION_TIME;
    // The braces give the low word first. t1 is 2^32 + 0xFFFFFFFF = 8589934591 and t2 is 2 * 2^32
    // = 8589934592, just one apart, yet comparing low words first would order them the wrong way
    // round.
    t1.Value.ft = {0xFFFFFFFF, 1};
    t2.Value.ft = {0, 2};
    // The string cases show that case is ignored, for ü as well. By bytes "abc" would come after
    // "ABD", because 'a' is 97 and 'A' is 65; the expected -1 comes from c before d.
    const CompareCase cases[] = {
        {Long(PR_DEPTH, -5), Long(PR_DEPTH, 3), -1},
        {Long(PR_DEPTH, 3), Long(PR_DEPTH, 3), 0},
        {Str(PR_DISPLAY_NAME, "Müller"), Str(PR_DISPLAY_NAME, "MÜLLER"), 0},
        {Str(PR_DISPLAY_NAME, "abc"), Str(PR_DISPLAY_NAME, "ABD"), -1},
        {Str(PR_DISPLAY_NAME, "b"), Str(PR_DISPLAY_NAME, "A"), 1},
        {b1, b2, -1},
        {b3, b1, -1},  // a prefix orders first
        {t1, t2, -1},  // high word decides
        {Bool(PR_SELECTABLE, false), Bool(PR_SELECTABLE, true), -1},
    };
    for (const CompareCase& c : cases) {
        SPropValue a = c.a, b = c.b;
        LONG r = LPropCompareProp(&a, &b);
        // Only the sign of the result matters, so it is reduced first: r = -8 gives 0 - 1 = -1.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << std::hex << a.ulPropTag;
        EXPECT_EQ(FPropCompareProp(&a, RELOP_EQ, &b), c.sign == 0);
        EXPECT_EQ(FPropCompareProp(&a, RELOP_LT, &b), c.sign < 0);
        EXPECT_EQ(FPropCompareProp(&a, RELOP_GE, &b), c.sign >= 0);
    }
    SPropValue l = Long(PR_DEPTH, 1), s = Str(PR_DISPLAY_NAME, "1");
    EXPECT_FALSE(FPropCompareProp(&l, RELOP_EQ, &s));  // different types never relate
}

TEST(PropValues, SizeOfEachValue) {
    SPropValue s = Str(PR_DISPLAY_NAME, "abc");
    SPropValue b = Bin(PR_ENTRYID, "12345");
    SPropValue l = Long(PR_DEPTH, 9);
    // A string counts its terminating null, 3 + 1 = 4, while a binary value counts only its bytes.
    EXPECT_EQ(UlPropSize(&s), 4u);
    EXPECT_EQ(UlPropSize(&b), 5u);
    EXPECT_EQ(UlPropSize(&l), 4u);
}

}  // namespace
