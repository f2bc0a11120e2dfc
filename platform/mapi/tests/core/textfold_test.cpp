/*
 * Runs pairs of strings through case-insensitive comparison and through folding, and expects the
 * same verdict from both. The pairs are test parameters, so a new case needs one more table entry.
 */
#include <gtest/gtest.h>

#include <string>

#include "mapi/textfold.h"

namespace {

struct FoldCase {
    const char* name;
    const char* a;
    const char* b;
    bool bEqual;
};

class TextFoldEquality : public ::testing::TestWithParam<FoldCase> {};

TEST_P(TextFoldEquality, ComparesWithoutRegardToCase) {
    const FoldCase& c = GetParam();
    EXPECT_EQ(mapi::EqualsIgnoreCase(c.a, c.b), c.bEqual) << c.a << " / " << c.b;
    // Folding both sides has to agree with the direct comparison, so that folded strings can stand
    // in for it.
    EXPECT_EQ(mapi::FoldCase(c.a) == mapi::FoldCase(c.b), c.bEqual);
}

// In Latin-1 the bytes C3 and E3 are a case pair; expecting them to differ shows that stray bytes
// are not folded that way.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextFoldEquality,
    ::testing::Values(FoldCase{"Ascii", "smith", "SMITH", true},
                      FoldCase{"Umlaut", "müller", "MÜLLER", true},
                      FoldCase{"Danish", "Ærøskøbing", "ærøSKØBING", true},
                      FoldCase{"GreekFinalSigma", "ΣΊΣΥΦΟΣ", "σίσυφος", true},
                      FoldCase{"UmlautIsNotItsBaseLetter", "müller", "muller", false},
                      FoldCase{"Prefix", "a", "ab", false}, FoldCase{"Empty", "", "", true},
                      // Bytes that are not UTF-8 are compared as they are.
                      FoldCase{"NotUtf8AroundAscii", "a\xff", "A\xff", true},
                      FoldCase{"NotUtf8Bytes", "\xc3", "\xe3", false}),
    [](const ::testing::TestParamInfo<FoldCase>& info) { return std::string(info.param.name); });

}  // namespace
