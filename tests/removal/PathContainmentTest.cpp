#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>

#include "removal/PathContainment.h"
#include "sysops/RegistryTree.h"
#include "vcl/UniqueHandle.h"

namespace {

LeadByteTable ShiftJis() {
    const unsigned char ranges[] = {0x81, 0x9F, 0xE0, 0xFC, 0, 0};
    return LeadByteTable::FromRanges(ranges, sizeof(ranges));
}

// Which check a row is for: a file path (split at both slashes) or a
// registry key path.
enum Where { kFile, kKey };

struct ContainmentCase {
    const char* parent;
    const char* tail;
    Where where;
    bool singleByte;  // expected with a single-byte code page
    bool shiftJis;    // expected with Shift-JIS lead bytes
};

const ContainmentCase kCases[] = {
    // Ordinary names stay below the parent.
    {"C:\\QEM\\DriverInf", "\\QAL VuD 300", kFile, true, true},
    {"C:\\QEM\\DriverInf", "\\a\\b", kFile, true, true},
    {"C:\\QEM\\DriverInf", "\\a.", kFile, true, true},
    {"C:\\QEM\\DriverInf", "\\..a", kFile, true, true},
    {"C:\\QEM\\DriverInf", "\\...TPD", kFile, true, true},
    {"C:\\QEM\\DriverInf", "\\a\\..\\b", kFile, true, true},
    {"C:\\QEM\\DriverInf", "\\\\server\\p", kFile, true, true},
    {"C:\\QEM\\DriverInf", "\\.\\a\\.", kFile, true, true},
    {"C:\\QEM\\DriverInf\\", "a", kFile, true, true},
    // Nothing left: the parent itself.
    {"C:\\QEM\\DriverInf", "", kFile, false, false},
    {"C:\\QEM\\DriverInf", "\\", kFile, false, false},
    {"C:\\QEM\\DriverInf", "\\.", kFile, false, false},
    {"C:\\QEM\\DriverInf", "\\a\\..", kFile, false, false},
    {"C:\\QEM\\DriverInf", "\\\\\\.\\", kFile, false, false},
    // Above the parent, even when a later component comes back down.
    {"C:\\QEM\\DriverInf", "\\..", kFile, false, false},
    {"C:\\QEM\\DriverInf", "\\..\\..\\x", kFile, false, false},
    {"C:\\QEM\\DriverInf", "\\a\\..\\..", kFile, false, false},
    {"C:\\QEM\\DriverInf", "\\..\\DriverInf\\x", kFile, false, false},
    {"C:\\QEM\\DriverInf", "/../x", kFile, false, false},
    // Dots and blanks only: Windows strips them down to the parent.
    {"C:\\QEM\\DriverInf", "\\...", kFile, false, false},
    {"C:\\QEM\\DriverInf", "\\. .", kFile, false, false},
    {"C:\\QEM\\DriverInf", "\\ ", kFile, false, false},
    {"C:\\QEM\\DriverInf", "\\a\\....\\b", kFile, false, false},
    // No separator at the seam lengthens the parent's own name.
    {"C:\\QEM\\DriverInf", "x", kFile, false, false},
    {"C:\\QEM\\DriverInf", "..", kFile, false, false},
    // Registry keys split at backslashes only.
    {"SOFTWARE\\QAL\\DriverInf", "\\a/..", kKey, true, true},
    // The registry takes "." and ".." as key names, expands no wildcards and
    // strips no dots or blanks: all of these are keys below the branch.
    {"SOFTWARE\\QAL\\DriverInf", "\\QAL VuD 300", kKey, true, true},
    {"SOFTWARE\\QAL\\DriverInf", "\\.", kKey, true, true},
    {"SOFTWARE\\QAL\\DriverInf", "\\..", kKey, true, true},
    {"SOFTWARE\\QAL\\DriverInf", "\\a\\..", kKey, true, true},
    {"SOFTWARE\\QAL\\DriverInf", "\\..\\..\\x", kKey, true, true},
    {"SOFTWARE\\QAL\\DriverInf", "\\*", kKey, true, true},
    {"SOFTWARE\\QAL\\DriverInf", "\\QAL VuD ?00", kKey, true, true},
    {"SOFTWARE\\QAL\\DriverInf", "\\...", kKey, true, true},
    {"SOFTWARE\\QAL\\DriverInf", "\\. .", kKey, true, true},
    {"SOFTWARE\\QAL\\DriverInf", "\\ ", kKey, true, true},
    {"SOFTWARE\\QAL\\DriverInf", "\\\\server\\p", kKey, true, true},
    // Doubled and trailing backslashes are skipped: these name the branch.
    {"SOFTWARE\\QAL\\DriverInf", "", kKey, false, false},
    {"SOFTWARE\\QAL\\DriverInf", "\\", kKey, false, false},
    {"SOFTWARE\\QAL\\DriverInf", "\\\\\\", kKey, false, false},
    {"SOFTWARE\\QAL\\DriverInf", "x", kKey, false, false},
    {"SOFTWARE\\QAL\\DriverInf\\", "", kKey, false, false},
    // A trail byte 0x5C splits no key name either.
    {"SOFTWARE\\QAL\\DriverInf", "\\\x95\\", kKey, true, true},
    {"SOFTWARE\\QAL\\Data\x81", "\\x", kKey, true, false},
    // 0x5C as the second byte of a double-byte character does not split.
    {"C:\\QEM\\DriverInf", "\\\x95\\", kFile, true, true},
    {"C:\\QEM\\DriverInf", "\\\x95\\..", kFile, false, true},
    {"C:\\QEM\\DriverInf", "\\\x95\\..\\..", kFile, false, false},
    {"C:\\QEM\\DriverInf", "\\\x81\\\\..", kFile, false, false},
    {"C:\\QEM\\DriverInf", "\\a\x95\\\\x", kFile, true, true},
    // Wildcards would be expanded by the shell or the file search.
    {"C:\\QEM\\DriverInf", "\\*", kFile, false, false},
    {"C:\\QEM\\DriverInf", "\\QAL VuD ?00", kFile, false, false},
    // Parent and tail are read as one text: a lead byte that ends the parent
    // takes the tail's first byte along, which then separates nothing.
    {"C:\\QEM\\Data\x81", "\\x", kFile, true, false},
};

TEST(StaysInside, ResolvesDotsSeparatorsAndDoubleByteCharacters) {
    const LeadByteTable singleByte;
    const LeadByteTable shiftJis = ShiftJis();
    auto check = [](const LeadByteTable& table, const ContainmentCase& c) {
        return c.where == kKey ? KeyStaysInside(table, c.parent, c.tail)
                               : StaysInside(table, c.parent, c.tail, "\\/");
    };
    for (const ContainmentCase& c : kCases) {
        const char* where = c.where == kKey ? "key" : "file";
        EXPECT_EQ(c.singleByte, check(singleByte, c))
            << where << ", single-byte: parent \"" << c.parent << "\" tail \"" << c.tail << "\"";
        EXPECT_EQ(c.shiftJis, check(shiftJis, c))
            << where << ", Shift-JIS: parent \"" << c.parent << "\" tail \"" << c.tail << "\"";
    }
}

// KeyStaysInside lets "." and ".." through and drops empty components on the
// strength of how the registry reads a key path. These are checked here
// against the real registry, with the deletion the run uses.
class RegistryPathReading : public testing::Test {
protected:
    static constexpr const char* kBase = "Software\\QVuD-containment-tests";

    void SetUp() override {
        DeleteRegistryTree(HKEY_CURRENT_USER, kBase);
        for (const char* key : {"a\\b", "b"}) ASSERT_TRUE(Create(key)) << key;
    }
    void TearDown() override { DeleteRegistryTree(HKEY_CURRENT_USER, kBase); }

    static std::string Under(const std::string& path) { return std::string(kBase) + "\\" + path; }
    static bool Create(const std::string& path) {
        UniqueRegKey key;
        return RegCreateKeyExA(HKEY_CURRENT_USER, Under(path).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                               key.put(), nullptr) == ERROR_SUCCESS;
    }
    static LONG Open(const std::string& fullPath) {
        UniqueRegKey key;
        return RegOpenKeyExA(HKEY_CURRENT_USER, fullPath.c_str(), 0, KEY_READ, key.put());
    }
    static std::vector<std::string> Subkeys(const std::string& path) {
        std::vector<std::string> names;
        UniqueRegKey key;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, Under(path).c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS)
            return {"(cannot open)"};
        char name[256];
        for (DWORD i = 0;; ++i) {
            DWORD length = sizeof name;
            if (RegEnumKeyExA(key.get(), i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            names.emplace_back(name, length);
        }
        return names;
    }
};

TEST_F(RegistryPathReading, DotsAreKeyNamesAndEmptyComponentsAreSkipped) {
    // "a\..\b" is no way to "b": ".." is looked up as a name below "a".
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, Open(Under("a\\..\\b")));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, Open(Under("a\\.")));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, Open(Under("..")));
    ASSERT_TRUE(Create("a\\.."));
    ASSERT_TRUE(Create("a\\."));
    EXPECT_EQ((std::vector<std::string>{".", "..", "b"}), Subkeys("a"));
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), Subkeys(""));

    // Deleting such a name takes that key only, never "a" or the base.
    EXPECT_EQ(0, DeleteRegistryTree(HKEY_CURRENT_USER, Under("a\\..").c_str()));
    EXPECT_EQ(0, DeleteRegistryTree(HKEY_CURRENT_USER, Under("a\\.").c_str()));
    EXPECT_EQ(std::vector<std::string>{"b"}, Subkeys("a"));
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), Subkeys(""));

    // Doubled and trailing backslashes are skipped, so a name of backslashes
    // alone names the key it is appended to.
    EXPECT_EQ(ERROR_SUCCESS, Open(Under("\\a")));
    EXPECT_EQ(ERROR_SUCCESS, Open(Under("a\\")));
    EXPECT_EQ(ERROR_SUCCESS, Open(std::string(kBase) + "\\"));
}

}  // namespace
