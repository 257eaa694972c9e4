// The filtered file search against Wine's real file system.
#include <algorithm>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "tests/sandbox/SampleInstall.h"
#include "vcl/SysUtils.h"

namespace {

// The folder is fixed, so SetUp and TearDown both wipe it; each test starts from the same entries
// whatever an earlier run left.
const std::string kDir = "C:\\qvud-tests\\vcl-find";

class FindFirstTest : public testing::Test {
protected:
    void SetUp() override {
        // Clearing first also covers a run stopped before its TearDown, so the search sees only
        // these four files and two folders.
        sample::RemoveTree(kDir);
        sample::WriteTextFile(kDir + "\\plain.txt", "x");
        sample::WriteTextFile(kDir + "\\readonly.txt", "x", FILE_ATTRIBUTE_READONLY);
        sample::WriteTextFile(kDir + "\\hidden.txt", "x", FILE_ATTRIBUTE_HIDDEN);
        sample::WriteTextFile(kDir + "\\system.txt", "x", FILE_ATTRIBUTE_SYSTEM);
        sample::MakeFolder(kDir + "\\sub");
        sample::MakeFolder(kDir + "\\hiddensub");
        // The hidden bit is set after the folder exists and keeps the directory bit, so hiddensub
        // is a folder the search must pass over because it is hidden.
        SetFileAttributesA((kDir + "\\hiddensub").c_str(), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN);
    }
    void TearDown() override { sample::RemoveTree(kDir); }

    // Name -> attribute word of every entry the search reports.
    std::map<std::string, int> List(const std::string& pattern, int attr) {
        // Keyed by name, so a name reported twice keeps the attribute word of its last report.
        std::map<std::string, int> found;
        Sysutils::TSearchRec rec;
        // FindFirst, then FindNext until either returns nonzero; FindClose runs even when
        // FindFirst failed.
        if (Sysutils::FindFirst(pattern, attr, rec) == 0) {
            do {
                found[rec.Name] = rec.Attr;
            } while (Sysutils::FindNext(rec) == 0);
        }
        Sysutils::FindClose(rec);
        EXPECT_EQ(INVALID_HANDLE_VALUE, rec.FindHandle) << "FindClose leaves the record closed";
        return found;
    }
};

TEST_F(FindFirstTest, WithDirectoryAttributeReportsFilesAndFoldersButNoHiddenOrSystemEntries) {
    std::map<std::string, int> found = List(kDir + "\\*", Sysutils::faDirectory);
    // The standard attribute bits: 0x20 is archive, 0x21 is archive plus read-only, 0x10 is
    // directory.
    EXPECT_EQ(0x20, found["plain.txt"]);
    EXPECT_EQ(0x21, found["readonly.txt"]);
    // Only the directory bit of the folder's word is checked; its other bits may vary.
    EXPECT_EQ(0x10, found["sub"] & 0x10);
    EXPECT_EQ(0u, found.count("hidden.txt"));
    EXPECT_EQ(0u, found.count("system.txt"));
    EXPECT_EQ(0u, found.count("hiddensub"));
}

TEST_F(FindFirstTest, WithoutDirectoryAttributePassesOverFolders) {
    // With attr 0 only plain files come back: no named folder and no "." entry.
    std::map<std::string, int> found = List(kDir + "\\*", 0);
    EXPECT_EQ(1u, found.count("plain.txt"));
    EXPECT_EQ(0u, found.count("sub"));
    EXPECT_EQ(0u, found.count("."));
}

TEST_F(FindFirstTest, NoMatchAndMissingFolderReportAnErrorAndNeedNoClose) {
    Sysutils::TSearchRec rec;
    // A pattern that matches nothing gives a nonzero result and leaves FindHandle invalid.
    EXPECT_NE(0, Sysutils::FindFirst(kDir + "\\nothing*.inf", Sysutils::faDirectory, rec));
    EXPECT_EQ(INVALID_HANDLE_VALUE, rec.FindHandle);
    EXPECT_NE(0, Sysutils::FindFirst("C:\\qvud-tests\\no-such-folder\\*", Sysutils::faDirectory, rec));
    Sysutils::FindClose(rec);  // harmless on a search that never started
}

TEST_F(FindFirstTest, OnlyHiddenMatchesGivesNoEntry) {
    Sysutils::TSearchRec rec;
    // Every match is hidden and filtered out, so FindFirst reports failure rather than an empty
    // first record.
    EXPECT_NE(0, Sysutils::FindFirst(kDir + "\\hidden*", Sysutils::faDirectory, rec));
    Sysutils::FindClose(rec);
}

TEST(SystemCodePageTest, AnsiPosUsesTheSystemLeadBytes) {
    CPINFO info{};
    ASSERT_TRUE(GetCPInfo(CP_ACP, &info));
    const LeadByteTable& table = Sysutils::SystemLeadBytes();
    // Each byte from 0x80 to 0xFF is tested against the ANSI page's lead-byte ranges from
    // GetCPInfo, given as inclusive pairs and ended by a zero byte.
    for (int b = 0x80; b < 0x100; ++b) {
        bool lead = false;
        for (int i = 0; i + 1 < MAX_LEADBYTES && info.LeadByte[i]; i += 2)
            lead = lead || (b >= info.LeadByte[i] && b <= info.LeadByte[i + 1]);
        EXPECT_EQ(lead, table.IsLead(static_cast<unsigned char>(b))) << "byte " << b;
    }
    // AnsiPos is one-based: "QEM " begins at byte 6 of "Cool QEM VuD", whose bytes all lie below
    // 0x80.
    EXPECT_EQ(6, Sysutils::AnsiPos("QEM ", "Cool QEM VuD"));
}

}  // namespace
