// Restriction evaluation: every kind and operator over a small set of rows.
#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "mapi/table.h"
#include "restrictionbuilder.h"
#include "testutil.h"

namespace {

using namespace mapitest;

// Tags for two property types the ordinary columns do not cover, a multi-valued string and a
// 16-bit integer. One row holds each of them, so a match on either tag picks out a single name.
constexpr ULONG PR_TEST_KEYWORDS = PROP_TAG(PT_MV_STRING8, 0x6810);
constexpr ULONG PR_TEST_SHORT = PROP_TAG(PT_I2, 0x6811);

// Four people with the properties the cases look at.
class RestrictionRows : public ::testing::Test {
protected:
    // The rows differ in what they lack as well as in what they hold. "bob" has no e-mail address
    // while "Zoë Keyword" has an empty one, which lets the cases tell an absent property from an
    // empty value. The display name has to stay the first property of each row, because Matching
    // reads it by position.
    RestrictionRows() {
        // Static because the property value keeps only a pointer to this array, and the rows are
        // read long after the constructor has returned.
        static LPSTR keywords[] = {const_cast<char*>("red"), const_cast<char*>("Blue")};
        SPropValue mv{};
        mv.ulPropTag = PR_TEST_KEYWORDS;
        mv.Value.MVszA = {2, keywords};
        SPropValue shortValue{};
        shortValue.ulPropTag = PR_TEST_SHORT;
        // -1 has all sixteen bits set, so the mask 0x8000 finds the top bit in the short.
        shortValue.Value.i = -1;
        // The flags 0x0B and 0x01 share the lowest bit and differ in 0x02 and 0x08, which is what
        // separates the first two rows in the bitmask cases. The entry IDs are three, two and one
        // bytes long, so "larger than 2" leaves only the first row.
        m_rows = {
            {Str(PR_DISPLAY_NAME, "Hans Müller"), Str(PR_EMAIL_ADDRESS, "hans@example.org"),
             Long(PR_DEPTH, 1), Long(PR_CONTAINER_FLAGS, 0x0B), Bytes("\x01\x02\x03"),
             Str(PR_SURNAME, "Müller"), Str(PR_GIVEN_NAME, "Hans")},
            {Str(PR_DISPLAY_NAME, "ANNA SCHMIDT"), Str(PR_EMAIL_ADDRESS, "anna@example.org"),
             Long(PR_DEPTH, 2), Long(PR_CONTAINER_FLAGS, 0x01), Bytes("\x01\x09"),
             Str(PR_SURNAME, "Schmidt"), Str(PR_GIVEN_NAME, "schmidt"), shortValue},
            {Str(PR_DISPLAY_NAME, "bob"), Long(PR_DEPTH, 3), Bytes("\x07")},
            {Str(PR_DISPLAY_NAME, "Zoë Keyword"), Str(PR_EMAIL_ADDRESS, ""), Long(PR_DEPTH, 2), mv},
        };
    }

    // The display names of the rows that pass, in row order.
    std::string Matching(SRestriction res) {
        std::string names;
        for (auto& row : m_rows) {
            // Reset for each row, so a match cannot carry over from the row before.
            BOOL bMatch = FALSE;
            HRESULT hr =
                HrEvaluateRestriction(&res, static_cast<ULONG>(row.size()), row.data(), &bMatch);
            // No expected string is "error", so a failed evaluation cannot be mistaken for a row
            // that merely did not match.
            if (hr != S_OK) {
                return "error";
            }
            if (bMatch) {
                // The comma goes in front of every name but the first, which gives "a,b" with no
                // trailing separator.
                names += std::string(names.empty() ? "" : ",") + row[0].Value.lpszA;
            }
        }
        return names.empty() ? "none" : names;
    }

    // A PR_ENTRYID value whose bytes live as long as the fixture.
    SPropValue Bytes(const char* bytes) { return Bin(PR_ENTRYID, m_bytes.emplace_back(bytes)); }

    // A deque leaves its existing strings at their addresses when another is added at the end. A
    // vector could move them and strand a value that points at the bytes.
    std::deque<std::string> m_bytes;
    std::vector<std::vector<SPropValue>> m_rows;
    // The restrictions it returns point into its storage, so it has to live as long as they are
    // used; as a fixture member it lasts for the whole test.
    RestrictionBuilder r;
};

// One row of a case table. The restriction is built by a function, not stored, so it is made from
// the fixture's builder only when the loop reaches the case.
struct Case {
    const char* name;
    std::function<SRestriction(RestrictionBuilder&)> build;
    // The list Matching should return; null in the malformed cases, whose loop does not read it.
    const char* expected;
};

// Each case is run against all four rows and compared with the names that pass, in row order. A
// row without the property asked for does not pass, even for RELOP_NE: "bob" has no e-mail address
// and is left out when the others are compared with "x".
TEST_F(RestrictionRows, EveryKindAndOperator) {
    const char* all = "Hans Müller,ANNA SCHMIDT,bob,Zoë Keyword";
    // Some results worth tracing: "GT string" with "hans" keeps "Hans Müller" because the
    // comparison ignores case and the longer string is greater. "size EQ" with 4 finds "bob",
    // three characters and the zero. "compare EQ" finds the row with "Schmidt" and "schmidt",
    // again equal without regard to case.
    const Case cases[] = {
        // RES_CONTENT: full string, substring, prefix; case; loose.
        {"full exact", [](auto& b) { return b.Content(PR_DISPLAY_NAME, "bob", FL_FULLSTRING); },
         "bob"},
        {"full is case-sensitive",
         [](auto& b) { return b.Content(PR_DISPLAY_NAME, "BOB", FL_FULLSTRING); }, "none"},
        {"full ignore case",
         [](auto& b) { return b.Content(PR_DISPLAY_NAME, "BOB", FL_FULLSTRING | FL_IGNORECASE); },
         "bob"},
        {"substring", [](auto& b) { return b.Content(PR_DISPLAY_NAME, "Müll", FL_SUBSTRING); },
         "Hans Müller"},
        {"substring ignore case beyond ASCII",
         [](auto& b) { return b.Content(PR_DISPLAY_NAME, "MÜLLER", FL_SUBSTRING | FL_IGNORECASE); },
         "Hans Müller"},
        {"substring loose",
         [](auto& b) { return b.Content(PR_DISPLAY_NAME, "schmidt", FL_SUBSTRING | FL_LOOSE); },
         "ANNA SCHMIDT"},
        {"prefix", [](auto& b) { return b.Content(PR_DISPLAY_NAME, "Han", FL_PREFIX); },
         "Hans Müller"},
        {"prefix is not substring",
         [](auto& b) { return b.Content(PR_DISPLAY_NAME, "ans", FL_PREFIX); }, "none"},
        {"prefix ignore case",
         [](auto& b) { return b.Content(PR_DISPLAY_NAME, "zOË", FL_PREFIX | FL_IGNORECASE); },
         "Zoë Keyword"},
        {"content missing property",
         [](auto& b) { return b.Content(PR_EMAIL_ADDRESS, "", FL_SUBSTRING); },
         "Hans Müller,ANNA SCHMIDT,Zoë Keyword"},
        {"content on binary", [](auto& b) { return b.ContentBin(PR_ENTRYID, "\x01", FL_PREFIX); },
         "Hans Müller,ANNA SCHMIDT"},
        {"content on a multi-valued string matches any value",
         [](auto& b) { return b.Content(PR_TEST_KEYWORDS, "blue", FL_FULLSTRING | FL_IGNORECASE); },
         "Zoë Keyword"},
        // RES_PROPERTY with each operator, on numbers and strings.
        {"EQ long", [](auto& b) { return b.PropertyLong(RELOP_EQ, PR_DEPTH, 2); },
         "ANNA SCHMIDT,Zoë Keyword"},
        {"NE long", [](auto& b) { return b.PropertyLong(RELOP_NE, PR_DEPTH, 2); },
         "Hans Müller,bob"},
        {"LT long", [](auto& b) { return b.PropertyLong(RELOP_LT, PR_DEPTH, 2); }, "Hans Müller"},
        {"LE long", [](auto& b) { return b.PropertyLong(RELOP_LE, PR_DEPTH, 2); },
         "Hans Müller,ANNA SCHMIDT,Zoë Keyword"},
        {"GT long", [](auto& b) { return b.PropertyLong(RELOP_GT, PR_DEPTH, 2); }, "bob"},
        {"GE long", [](auto& b) { return b.PropertyLong(RELOP_GE, PR_DEPTH, 2); },
         "ANNA SCHMIDT,bob,Zoë Keyword"},
        {"EQ string ignores case",
         [](auto& b) { return b.Property(RELOP_EQ, PR_SURNAME, "MÜLLER"); }, "Hans Müller"},
        {"LT string", [](auto& b) { return b.Property(RELOP_LT, PR_DISPLAY_NAME, "B"); },
         "ANNA SCHMIDT"},
        {"GT string", [](auto& b) { return b.Property(RELOP_GT, PR_DISPLAY_NAME, "hans"); },
         "Hans Müller,Zoë Keyword"},
        {"RE string",
         [](auto& b) { return b.Property(RELOP_RE, PR_EMAIL_ADDRESS, "^[a-h].*@example"); },
         "Hans Müller,ANNA SCHMIDT"},
        {"EQ binary", [](auto& b) { return b.PropertyBin(RELOP_EQ, PR_ENTRYID, "\x07"); }, "bob"},
        {"NE on a missing property never passes",
         [](auto& b) { return b.Property(RELOP_NE, PR_EMAIL_ADDRESS, "x"); },
         "Hans Müller,ANNA SCHMIDT,Zoë Keyword"},
        // RES_COMPAREPROPS.
        {"compare EQ", [](auto& b) { return b.Compare(RELOP_EQ, PR_SURNAME, PR_GIVEN_NAME); },
         "ANNA SCHMIDT"},
        {"compare GT", [](auto& b) { return b.Compare(RELOP_GT, PR_SURNAME, PR_GIVEN_NAME); },
         "Hans Müller"},
        // RES_BITMASK.
        {"bitmask NEZ",
         [](auto& b) { return b.BitMask(BMR_NEZ, PR_CONTAINER_FLAGS, AB_SUBCONTAINERS); },
         "Hans Müller"},
        {"bitmask EQZ",
         [](auto& b) { return b.BitMask(BMR_EQZ, PR_CONTAINER_FLAGS, AB_UNMODIFIABLE); },
         "ANNA SCHMIDT"},
        {"bitmask on a short", [](auto& b) { return b.BitMask(BMR_NEZ, PR_TEST_SHORT, 0x8000); },
         "ANNA SCHMIDT"},
        // RES_SIZE (strings count their terminating zero).
        {"size EQ", [](auto& b) { return b.Size(RELOP_EQ, PR_DISPLAY_NAME, 4); }, "bob"},
        {"size GT binary", [](auto& b) { return b.Size(RELOP_GT, PR_ENTRYID, 2); }, "Hans Müller"},
        // RES_EXIST.
        {"exist", [](auto& b) { return b.Exist(PR_EMAIL_ADDRESS); },
         "Hans Müller,ANNA SCHMIDT,Zoë Keyword"},
        {"exist any type",
         [](auto& b) { return b.Exist(CHANGE_PROP_TYPE(PR_DEPTH, PT_UNSPECIFIED)); }, all},
        // Combinations.
        {"and",
         [](auto& b) {
             // Depth 2 alone gives "ANNA SCHMIDT" and "Zoë Keyword"; the second has no surname, so
             // only the first remains.
             return b.And({b.PropertyLong(RELOP_EQ, PR_DEPTH, 2), b.Exist(PR_SURNAME)});
         },
         "ANNA SCHMIDT"},
        {"or",
         [](auto& b) {
             // The parts match one different row each, and the result is still in row order
             // because Matching walks the rows, not the parts.
             return b.Or({b.PropertyLong(RELOP_EQ, PR_DEPTH, 1),
                          b.Content(PR_DISPLAY_NAME, "bob", FL_FULLSTRING)});
         },
         "Hans Müller,bob"},
        {"not", [](auto& b) { return b.Not(b.Exist(PR_EMAIL_ADDRESS)); }, "bob"},
        {"empty and passes everything", [](auto& b) { return b.And({}); }, all},
        {"empty or passes nothing", [](auto& b) { return b.Or({}); }, "none"},
        {"comment passes its restriction",
         [](auto& b) {
             // This local is gone once the lambda returns. That is fine because Comment stores a
             // copy in the builder and points to the copy.
             SRestriction inner = b.PropertyLong(RELOP_EQ, PR_DEPTH, 3);
             return b.Comment(&inner);
         },
         "bob"},
        {"comment alone passes everything", [](auto& b) { return b.Comment(nullptr); }, all},
    };
    for (const Case& c : cases) {
        // Matching takes the restriction by value, but the copy still shares the parts held by the
        // builder.
        EXPECT_EQ(Matching(c.build(r)), c.expected) << c.name;
    }
}

// Malformed restrictions must give an error, not just fail to match. The first row has the display
// name, depth and entry ID these cases name, so a missing property cannot account for the result.
// Where the builder has no way to make the wrong shape, the lambda changes one field of a good
// restriction.
TEST_F(RestrictionRows, MalformedRestrictionsAreTooComplex) {
    const Case cases[] = {
        {"content on a number",
         [](auto& b) {
             SRestriction res = b.Content(PR_DISPLAY_NAME, "1", FL_SUBSTRING);
             // The value is still a string; only the tag of the restriction now names a number.
             res.res.resContent.ulPropTag = PR_DEPTH;
             return res;
         },
         nullptr},
        {"content value of another type",
         [](auto& b) {
             SRestriction res = b.ContentBin(PR_ENTRYID, "x", FL_SUBSTRING);
             // The reverse mismatch: the property is a string and the value stays binary.
             res.res.resContent.ulPropTag = PR_DISPLAY_NAME;
             return res;
         },
         nullptr},
        {"content without a value",
         [](auto& b) {
             SRestriction res = b.Content(PR_DISPLAY_NAME, "x", FL_SUBSTRING);
             res.res.resContent.lpProp = nullptr;
             return res;
         },
         nullptr},
        {"unknown fuzzy level", [](auto& b) { return b.Content(PR_DISPLAY_NAME, "x", 7); },
         nullptr},
        {"property value of another type",
         [](auto& b) {
             SRestriction res = b.Property(RELOP_EQ, PR_DISPLAY_NAME, "x");
             // The operator is valid here, so the mismatch between the number and the string value
             // is the only thing wrong.
             res.res.resProperty.ulPropTag = PR_DEPTH;
             return res;
         },
         nullptr},
        {"unknown operator", [](auto& b) { return b.PropertyLong(9, PR_DEPTH, 1); }, nullptr},
        {"RE on a number", [](auto& b) { return b.PropertyLong(RELOP_RE, PR_DEPTH, 1); }, nullptr},
        {"malformed regular expression",
         [](auto& b) { return b.Property(RELOP_RE, PR_DISPLAY_NAME, "(unclosed"); }, nullptr},
        {"compare props of two types",
         [](auto& b) { return b.Compare(RELOP_EQ, PR_DEPTH, PR_DISPLAY_NAME); }, nullptr},
        {"bitmask on a string", [](auto& b) { return b.BitMask(BMR_EQZ, PR_DISPLAY_NAME, 1); },
         nullptr},
        {"and with a null list",
         [](auto& b) {
             SRestriction res = b.And({b.Exist(PR_DEPTH)});
             // The count still says 1. This is not the empty AND, whose count is 0 and whose null
             // list is valid and passes everything.
             res.res.resAnd.lpRes = nullptr;
             return res;
         },
         nullptr},
        {"not without a restriction",
         [](auto& b) {
             SRestriction res = b.Not(b.Exist(PR_DEPTH));
             res.res.resNot.lpRes = nullptr;
             return res;
         },
         nullptr},
        {"sub-restriction",
         [](auto&) {
             SRestriction res{};
             res.rt = RES_SUBRESTRICTION;
             return res;
         },
         nullptr},
        {"unknown kind",
         [](auto&) {
             SRestriction res{};
             res.rt = 99;
             return res;
         },
         nullptr},
    };
    LeakCheck leaks;
    for (const Case& c : cases) {
        SRestriction res = c.build(r);
        // Starts as TRUE so that the check below shows the evaluator clears it on failure.
        BOOL bMatch = TRUE;
        EXPECT_EQ(HrEvaluateRestriction(&res, static_cast<ULONG>(m_rows[0].size()),
                                        m_rows[0].data(), &bMatch),
                  MAPI_E_TOO_COMPLEX)
            << c.name;
        EXPECT_FALSE(bMatch) << c.name;
    }
}

TEST_F(RestrictionRows, DeepNestingIsRefusedNotOverflowed) {
    // The nodes sit in one flat vector, so building and destroying the chain needs no recursion
    // and only the evaluator meets the depth. The vector has its full size from the start, which
    // keeps the pointers between its elements valid.
    std::vector<SRestriction> chain(100000);
    // Stops one short of the end: 99,999 NOT nodes each point to the next element, and the last is
    // left for a restriction that ends the chain.
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
        chain[i].rt = RES_NOT;
        chain[i].res.resNot = {0, &chain[i + 1]};
    }
    // The innermost restriction is valid and its property is in the row, so the nesting is the
    // only reason to refuse.
    chain.back() = r.Exist(PR_DEPTH);
    BOOL bMatch = FALSE;
    EXPECT_EQ(HrEvaluateRestriction(&chain[0], static_cast<ULONG>(m_rows[0].size()),
                                    m_rows[0].data(), &bMatch),
              MAPI_E_TOO_COMPLEX);
}

}  // namespace
