#include <gtest/gtest.h>

#include "mapi/textfold.h"

namespace {

struct FoldCase {
    const char* a;
    const char* b;
    bool bEqual;
};

class TextFoldEquality : public ::testing::TestWithParam<FoldCase> {};

TEST_P(TextFoldEquality, ComparesWithoutRegardToCase) {
    const FoldCase& c = GetParam();
    EXPECT_EQ(mapi::EqualsIgnoreCase(c.a, c.b), c.bEqual) << c.a << " / " << c.b;
    EXPECT_EQ(mapi::FoldCase(c.a) == mapi::FoldCase(c.b), c.bEqual);
}

INSTANTIATE_TEST_SUITE_P(Cases, TextFoldEquality,
                         ::testing::Values(FoldCase{"smith", "SMITH", true},
                                           FoldCase{"müller", "MÜLLER", true},
                                           FoldCase{"Ærøskøbing", "ærøSKØBING", true},
                                           FoldCase{"ΣΊΣΥΦΟΣ", "σίσυφος", true},  // final sigma too
                                           FoldCase{"müller", "muller", false},
                                           FoldCase{"a", "ab", false}, FoldCase{"", "", true},
                                           // Bytes that are not UTF-8 are compared as they are.
                                           FoldCase{"a\xff", "A\xff", true},
                                           FoldCase{"\xc3", "\xe3", false}));

TEST(TextFold, UpperCasesNonAsciiLetters) {
    EXPECT_EQ(mapi::ToUpper("müller"), "MÜLLER");
    EXPECT_EQ(mapi::ToUpper("éclair-ß"), "ÉCLAIR-ß");  // no one-to-many mappings
}

TEST(TextFold, OrdersFoldedCharactersAndMatchesParts) {
    EXPECT_LT(mapi::CompareIgnoreCase("apple", "Banana"), 0);
    EXPECT_GT(mapi::CompareIgnoreCase("Zoe", "adam"), 0);
    EXPECT_GT(mapi::CompareIgnoreCase("Müller", "Mz"), 0);  // ü after z in code points
    EXPECT_TRUE(mapi::ContainsIgnoreCase("Hans MÜLLER-Lüdenscheidt", "müller"));
    EXPECT_FALSE(mapi::ContainsIgnoreCase("Hans", "hansi"));
    EXPECT_TRUE(mapi::ContainsIgnoreCase("x", ""));
    EXPECT_TRUE(mapi::StartsWithIgnoreCase("Österreich", "öst"));
    EXPECT_FALSE(mapi::StartsWithIgnoreCase("Österreich", "reich"));
}

}  // namespace
