// The text rule of InsertToken, case by case: the composers' own cases, the
// separators of the Ordering Composer and the white-space trimming.
#include "TokenInsertion.h"

#include <gtest/gtest.h>

namespace {

struct InsertionCase {
    const char* name;
    const char* text;
    std::size_t selStart;
    std::size_t selEnd;
    const char* token;
    char separator;
    const char* expected;
    std::size_t caret;
};

const InsertionCase kCases[] = {
    // The caret at the start: the token goes in front, the caret behind the
    // blank that follows it.
    {"OpenParenthesisAtStart", "a = 1", 0, 0, "(", ' ', "( a = 1", 2},
    {"AddAtEnd", "x", 1, 1, "T.N", ' ', "x T.N", 5},
    {"AddAtEndOrdering", "x", 1, 1, "T.N", ',', "x,T.N", 5},
    // A separator is added on both sides even next to another operator.
    {"EqualsInsideWord", "a=b", 1, 1, "=", ' ', "a = =b", 4},
    // The Ordering Composer's comma is not doubled on either side.
    {"NoSecondCommaBehind", "T.A,", 4, 4, "T.B", ',', "T.A,T.B", 7},
    {"NoSecondCommaInFront", ",T.B", 0, 0, "T.A", ',', "T.A,T.B", 4},
    {"SelectionReplaced", "a = 1", 4, 5, "(", ' ', "a = (", 5},
    {"ReversedSelectionReplaced", "a = 1", 5, 4, "(", ' ', "a = (", 5},
    {"EmptyText", "", 0, 0, "T.N", ' ', "T.N", 3},
    // White space and line breaks next to the insertion point and at both
    // ends of the expression shrink to the separator.
    {"OuterWhiteSpaceRemoved", " \t\r\na b \n", 5, 5, "y", ' ', "a y b", 4},
    {"WhiteSpaceOnlySideBecomesSeparator", " \t\r\n", 2, 2, "y", ' ', " y ", 3},
    {"LineBreaksAroundCaret", "a\r\n\r\nb", 3, 3, "OR", ' ', "a OR b", 5},
    {"BlankOnlyBefore", "   ", 3, 3, "T.N", ' ', " T.N", 4},
    {"BlankOnlyAfter", "   ", 0, 0, "T.N", ',', "T.N,", 4},
    {"WholeTextSelected", "old", 0, 3, "new", ' ', "new", 3},
    {"SelectionBeyondTextClamped", "ab", 1, 99, "c", ' ', "a c", 3},
};

void PrintTo(const InsertionCase& c, std::ostream* os) {
    *os << c.name;
}

class InsertTokenTextTest : public testing::TestWithParam<InsertionCase> {};

TEST_P(InsertTokenTextTest, ReplacesSelectionKeepingOneSeparator) {
    const InsertionCase& c = GetParam();
    const TokenInsertion result =
        InsertTokenText(c.text, c.selStart, c.selEnd, c.token, c.separator);
    EXPECT_EQ(result.strText, c.expected);
    EXPECT_EQ(result.nCaret, c.caret);
}

INSTANTIATE_TEST_SUITE_P(Cases, InsertTokenTextTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<InsertionCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
