// The byte-string rules, with single-byte and Shift-JIS lead-byte tables.
#include <gtest/gtest.h>

#include "vcl/TextRules.h"

namespace {

// Inclusive first/last pairs, ended by the zero pair: Shift-JIS lead bytes run 0x81 to 0x9F and
// 0xE0 to 0xFC.
const unsigned char kShiftJisRanges[] = {0x81, 0x9F, 0xE0, 0xFC, 0, 0};
const LeadByteTable kShiftJis = LeadByteTable::FromRanges(kShiftJisRanges, sizeof kShiftJisRanges);
// A default table has no lead bytes and stands for a single-byte code page.
const LeadByteTable kSingleByte;

// One AnsiPosIn case. The name also becomes the test's name. The table decides which bytes begin a
// two-byte character. Expected is a one-based position, or 0 for no match.
struct PosCase {
    const char* name;
    const LeadByteTable* table;
    const char* substr;
    std::string text;
    int expected;
};

class AnsiPosTest : public testing::TestWithParam<PosCase> {};

TEST_P(AnsiPosTest, FindsFirstOccurrenceThatBeginsACharacter) {
    const PosCase& c = GetParam();
    // The token must match on its own bytes and begin on a character start. "QAL " is not found in
    // "Driver QAL": the trailing blank is part of the token.
    EXPECT_EQ(c.expected, AnsiPosIn(*c.table, c.substr, c.text)) << c.name;
}

// "\x83\x51" is one Shift-JIS character whose second byte is 'Q' (0x51):
// "\x83QAL " holds the bytes of "QAL " starting on a trail byte.
INSTANTIATE_TEST_SUITE_P(
    Tokens, AnsiPosTest,
    testing::Values(
        PosCase{"token at start", &kSingleByte, "QAL ", "QAL VuD 300dpi", 1},
        PosCase{"token in middle", &kSingleByte, "QAL ", "Driver QAL VuD", 8},
        PosCase{"token at end with its blank", &kSingleByte, "QAL ", "Driver QAL ", 8},
        PosCase{"token at end without blank", &kSingleByte, "QAL ", "Driver QAL", 0},
        PosCase{"followed by another character", &kSingleByte, "QAL ", "QALX VuD", 0},
        PosCase{"lower case", &kSingleByte, "QAL ", "qal vud", 0},
        PosCase{"mixed case", &kSingleByte, "QEM ", "Qem VuD", 0},
        PosCase{"second token", &kSingleByte, "QEM ", "Color QEM VuD", 7},
        PosCase{"empty token", &kSingleByte, "", "QAL ", 0},
        PosCase{"empty text", &kSingleByte, "QAL ", "", 0},
        PosCase{"trail byte match does not count", &kShiftJis, "QAL ", "\x83QAL x", 0},
        PosCase{"later proper match counts", &kShiftJis, "QAL ", "\x83QAL QAL y", 6},
        PosCase{"same bytes single-byte page", &kSingleByte, "QAL ", "\x83QAL x", 2},
        PosCase{"after double-byte character", &kShiftJis, "QAL ", "\x82\xA0QAL ", 3},
        PosCase{"lone lead byte at end", &kShiftJis, "QAL ", "QAL \x83", 1}),
    [](const testing::TestParamInfo<PosCase>& info) {
        // Test names may hold only letters, digits and underscores, so "token at start" becomes
        // "token_at_start".
        std::string name = info.param.name;
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

// Only one backslash goes: "C:\a\\" keeps one. A path without a trailing backslash and the empty
// string come back unchanged.
TEST(ExcludeTrailingPathDelimiterTest, RemovesOneBackslashThatIsACharacterOfItsOwn) {
    EXPECT_EQ("C:\\QEM\\DriverInf", ExcludeTrailingPathDelimiterIn(kSingleByte, "C:\\QEM\\DriverInf\\"));
    EXPECT_EQ("C:\\QEM\\DriverInf", ExcludeTrailingPathDelimiterIn(kSingleByte, "C:\\QEM\\DriverInf"));
    EXPECT_EQ("C:\\a\\", ExcludeTrailingPathDelimiterIn(kSingleByte, "C:\\a\\\\"));
    EXPECT_EQ("", ExcludeTrailingPathDelimiterIn(kSingleByte, ""));
    // 0x95 0x5C is one Shift-JIS character: its second byte is not a separator.
    EXPECT_EQ("C:\\\x95\x5C", ExcludeTrailingPathDelimiterIn(kShiftJis, "C:\\\x95\x5C"));
    // Here the final backslash stands alone after the two-byte character, so it is removed and the
    // 0x95 0x5C pair stays whole.
    EXPECT_EQ("C:\\\x95\x5C", ExcludeTrailingPathDelimiterIn(kShiftJis, "C:\\\x95\x5C\\"));
    // With no lead bytes, 0x5C after 0x95 is a separator of its own and is removed.
    EXPECT_EQ("C:\\\x95", ExcludeTrailingPathDelimiterIn(kSingleByte, "C:\\\x95\x5C"));
}

TEST(LowerCaseTest, FoldsOnlyAsciiCapitals) {
    // Capitals fold; underscore and blank pass unchanged.
    EXPECT_EQ("qalnp_a x", LowerCase("QALNP_A x"));
    // Bytes above 0x7F stay; a capital letter is folded even as a trail byte.
    EXPECT_EQ("\xC4\xD6" "abc\x83" "a", LowerCase("\xC4\xD6" "ABC\x83" "A"));
}

TEST(CopyTest, TakesBytesFromAOneBasedPosition) {
    // Position 5 of "QAL VuD 300" is 'V'. The count of 100 runs past the end and is cut to the 7
    // remaining bytes.
    EXPECT_EQ("VuD 300", Copy("QAL VuD 300", 5, 100));
    // A start past the end of "LP1" gives the empty string, as does a start just after the last
    // byte of "QAL ".
    EXPECT_EQ("", Copy("LP1", 5, 100));
    EXPECT_EQ("", Copy("QAL ", 5, 100));
    // 150 distinct-ish bytes, so taking the right 100 from position 5 (substr index 4) is visible
    // and not just any 100 x's.
    std::string name150(150, 'x');
    for (int i = 0; i < 150; ++i) name150[static_cast<size_t>(i)] = static_cast<char>('A' + i % 26);
    EXPECT_EQ(name150.substr(4, 100), Copy(name150, 5, 100));
    // Position 0 acts as 1 here, and a zero count gives nothing.
    EXPECT_EQ("ab", Copy("ab", 0, 5));
    EXPECT_EQ("", Copy("abc", 2, 0));
}

// Both ends of a range count: 0x81, 0x9F and 0xFC are lead bytes. 0xA0, between the ranges, is
// not.
TEST(LeadByteTableTest, ReadsRangesUntilZeroPair) {
    EXPECT_TRUE(kShiftJis.IsLead(0x81));
    EXPECT_TRUE(kShiftJis.IsLead(0x9F));
    EXPECT_FALSE(kShiftJis.IsLead(0xA0));
    EXPECT_TRUE(kShiftJis.IsLead(0xFC));
    EXPECT_FALSE(kShiftJis.IsLead('Q'));
    EXPECT_FALSE(kSingleByte.IsLead(0x81));
}

}  // namespace
