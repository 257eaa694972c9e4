#include <string>

#include <gtest/gtest.h>

#include "removal/PathContainment.h"

namespace {

LeadByteTable ShiftJis() {
    const unsigned char ranges[] = {0x81, 0x9F, 0xE0, 0xFC, 0, 0};
    return LeadByteTable::FromRanges(ranges, sizeof(ranges));
}

struct ContainmentCase {
    const char* parent;
    const char* tail;
    const char* separators;
    bool singleByte;  // expected with a single-byte code page
    bool shiftJis;    // expected with Shift-JIS lead bytes
};

const ContainmentCase kCases[] = {
    // Ordinary names stay below the parent.
    {"C:\\QEM\\DriverInf", "\\QAL VuD 300", "\\/", true, true},
    {"C:\\QEM\\DriverInf", "\\a\\b", "\\/", true, true},
    {"C:\\QEM\\DriverInf", "\\a.", "\\/", true, true},
    {"C:\\QEM\\DriverInf", "\\..a", "\\/", true, true},
    {"C:\\QEM\\DriverInf", "\\...TPD", "\\/", true, true},
    {"C:\\QEM\\DriverInf", "\\a\\..\\b", "\\/", true, true},
    {"C:\\QEM\\DriverInf", "\\\\server\\p", "\\/", true, true},
    {"C:\\QEM\\DriverInf", "\\.\\a\\.", "\\/", true, true},
    {"C:\\QEM\\DriverInf\\", "a", "\\/", true, true},
    // Nothing left: the parent itself.
    {"C:\\QEM\\DriverInf", "", "\\/", false, false},
    {"C:\\QEM\\DriverInf", "\\", "\\/", false, false},
    {"C:\\QEM\\DriverInf", "\\.", "\\/", false, false},
    {"C:\\QEM\\DriverInf", "\\a\\..", "\\/", false, false},
    {"C:\\QEM\\DriverInf", "\\\\\\.\\", "\\/", false, false},
    // Above the parent, even when a later component comes back down.
    {"C:\\QEM\\DriverInf", "\\..", "\\/", false, false},
    {"C:\\QEM\\DriverInf", "\\..\\..\\x", "\\/", false, false},
    {"C:\\QEM\\DriverInf", "\\a\\..\\..", "\\/", false, false},
    {"C:\\QEM\\DriverInf", "\\..\\DriverInf\\x", "\\/", false, false},
    {"C:\\QEM\\DriverInf", "/../x", "\\/", false, false},
    // Dots and blanks only: Windows strips them down to the parent.
    {"C:\\QEM\\DriverInf", "\\...", "\\/", false, false},
    {"C:\\QEM\\DriverInf", "\\. .", "\\/", false, false},
    {"C:\\QEM\\DriverInf", "\\ ", "\\/", false, false},
    {"C:\\QEM\\DriverInf", "\\a\\....\\b", "\\/", false, false},
    // No separator at the seam lengthens the parent's own name.
    {"C:\\QEM\\DriverInf", "x", "\\/", false, false},
    {"C:\\QEM\\DriverInf", "..", "\\/", false, false},
    // Registry keys split at backslashes only.
    {"SOFTWARE\\QAL\\DriverInf", "\\a/..", "\\", true, true},
    {"SOFTWARE\\QAL\\DriverInf", "\\a\\..", "\\", false, false},
    // 0x5C as the second byte of a double-byte character does not split.
    {"C:\\QEM\\DriverInf", "\\\x95\\", "\\/", true, true},
    {"C:\\QEM\\DriverInf", "\\\x95\\..", "\\/", false, true},
    {"C:\\QEM\\DriverInf", "\\\x95\\..\\..", "\\/", false, false},
    {"C:\\QEM\\DriverInf", "\\\x81\\\\..", "\\/", false, false},
    {"C:\\QEM\\DriverInf", "\\a\x95\\\\x", "\\/", true, true},
    // Wildcards would be expanded by the shell or the file search.
    {"C:\\QEM\\DriverInf", "\\*", "\\/", false, false},
    {"C:\\QEM\\DriverInf", "\\QAL VuD ?00", "\\/", false, false},
    // Parent and tail are read as one text: a lead byte that ends the parent
    // takes the tail's first byte along, which then separates nothing.
    {"C:\\QEM\\Data\x81", "\\x", "\\/", true, false},
};

TEST(StaysInside, ResolvesDotsSeparatorsAndDoubleByteCharacters) {
    const LeadByteTable singleByte;
    const LeadByteTable shiftJis = ShiftJis();
    for (const ContainmentCase& c : kCases) {
        EXPECT_EQ(c.singleByte, StaysInside(singleByte, c.parent, c.tail, c.separators))
            << "single-byte: parent \"" << c.parent << "\" tail \"" << c.tail << "\"";
        EXPECT_EQ(c.shiftJis, StaysInside(shiftJis, c.parent, c.tail, c.separators))
            << "Shift-JIS: parent \"" << c.parent << "\" tail \"" << c.tail << "\"";
    }
}

}  // namespace
