// What one printer's removal deletes (its registry branch and data folder,
// then the installed-file sweep) never reaches through a link: junctions and
// directory symbolic links in or above the family's folders, registry link
// keys in or above its branch, and listed names that the ANSI listing turns
// into path separators. In every case what the link leads to stays whole and
// the family's ordinary items beside the link are still removed.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>

#include "removal/InstalledFileSweep.h"
#include "removal/PerPrinterData.h"
#include "sandbox/SampleInstall.h"
#include "support/Links.h"
#include "support/MessageBoxWatcher.h"
#include "vcl/UniqueHandle.h"

namespace {

const char* const kPrinter = "QAL VuD 300";
const char* const kTestRoot = "C:\\qvud-tests";
const char* const kWindowsDir = "C:\\qvud-tests\\win";
const char* const kDataRoot = "C:\\QEM";
const char* const kData = "C:\\QEM\\DriverInf\\QAL VuD 300";
const char* const kVictim = "C:\\qvud-victim";
const char* const kVictimKey = "SOFTWARE\\QVuD-victim";
const char* const kBranchRoot = "SOFTWARE\\QAL";

// Another user's folder: everything the removal would meet behind a link
// planted in or above the family's folders, under the names it looks for.
const char* const kVictimFiles[] = {
    "keep.txt",
    "Sub\\keep.dll",
    "victim.TPD",
    "QAL VuD 300\\Setting.ini",
    "QALVuInf\\QALVu.inf",
    "DriverInf\\QAL VuD 300\\Setting.ini",
    "DriverInf\\QALVuInf\\QALVu.inf",
    "DriverInf\\Other.log",
    "QEMREG.inf",
    "QVuD.dll",
};
const char* const kVictimReadOnly = "ro.txt";
const char* const kVictimKeys[] = {"", "\\QAL VuD 300", "\\QAL VuD 300\\Inner"};

enum Fate { Gone, Kept };

// A path that begins with a backslash lies under the test's Windows directory.
struct Item {
    const char* path;
    Fate fate;
    DWORD attributes;
};

struct Link {
    const char* path;  // under the test's Windows directory when it begins with a backslash
};

// A name made with full-width backslashes (U+FF3C), which the ANSI listing
// shows as real ones, created in a folder of the test's Windows directory.
struct WideName {
    const char* folder;
    std::wstring name;
    bool isFolder;
};

struct Case {
    const char* what;
    std::vector<Item> items;
    std::vector<Link> links;            // each pointing at the victim's folder
    std::vector<const char*> keys;      // under HKLM, made with values, all gone afterwards
    const char* linkKey;                // a registry link to the victim's key, or null
    std::vector<WideName> wideNames;
};

std::string Resolve(const char* path) {
    return path[0] == '\\' ? std::string(kWindowsDir) + path : std::string(path);
}

std::wstring Widen(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

std::wstring FullWidthPath(const std::vector<std::string>& parts) {
    std::wstring name;
    for (const std::string& part : parts) name += (name.empty() ? L"" : L"\uFF3C") + Widen(part);
    return name;
}

// Whether the key itself is there; a link key counts as itself.
bool KeyItselfExists(const std::string& path) {
    UniqueRegKey key;
    return RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), REG_OPTION_OPEN_LINK, KEY_READ, key.put()) ==
           ERROR_SUCCESS;
}

DWORD ValueCount(const std::string& path) {
    UniqueRegKey key;
    DWORD values = 0;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS ||
        RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS) {
        return 0;
    }
    return values;
}

class LinkSafetyTest : public testing::Test {
protected:
    void SetUp() override {
        if (links::UnixPath("C:\\").empty()) GTEST_SKIP() << "links are made through the host, under Wine only";
        ASSERT_FALSE(sample::PathExists(kDataRoot)) << kDataRoot << " left over by an earlier test";
        ASSERT_FALSE(sample::PathExists(kTestRoot)) << kTestRoot << " left over by an earlier test";
        boxes_ = std::make_unique<MessageBoxWatcher>();
    }
    void TearDown() override {
        if (boxes_) {
            EXPECT_EQ(std::vector<std::string>{}, boxes_->Messages());
        }
        boxes_.reset();
        TidyUp();
    }

    void MakeVictim() {
        for (const char* file : kVictimFiles) sample::WriteTextFile(std::string(kVictim) + "\\" + file, file);
        sample::WriteTextFile(std::string(kVictim) + "\\" + kVictimReadOnly, "ro", FILE_ATTRIBUTE_READONLY);
        for (const char* key : kVictimKeys) sample::MakeKey(std::string(kVictimKey) + key);
    }

    void ExpectVictimWhole(const std::string& context) {
        for (const char* file : kVictimFiles) {
            EXPECT_TRUE(sample::PathExists(std::string(kVictim) + "\\" + file)) << context << ": victim's " << file;
        }
        EXPECT_TRUE(sample::PathExists(std::string(kVictim) + "\\" + kVictimReadOnly)) << context;
        for (const char* key : kVictimKeys) {
            const std::string path = std::string(kVictimKey) + key;
            EXPECT_TRUE(KeyItselfExists(path)) << context << ": victim's key " << path;
            EXPECT_EQ(2u, ValueCount(path)) << context << ": values of " << path;
        }
    }

    // Links go first, as themselves; the trees they stood in afterwards.
    void TidyUp() {
        for (const std::string& link : planted_) links::RemoveLink(link);
        planted_.clear();
        for (const std::wstring& path : wide_) {
            DeleteFileW(path.c_str());
            RemoveDirectoryW(path.c_str());
        }
        wide_.clear();
        if (linkKey_ != nullptr) links::RemoveRegistryLink(linkKey_);
        linkKey_ = nullptr;
        sample::RemoveKeyTree(kBranchRoot);
        sample::RemoveKeyTree(kVictimKey);
        sample::RemoveTree(kDataRoot);
        sample::RemoveTree(kTestRoot);
        sample::RemoveTree(kVictim);
    }

    void Run(const Case& c) {
        MakeVictim();
        for (const Item& item : c.items) {
            const std::string path = Resolve(item.path);
            sample::WriteTextFile(path, path, item.attributes);
        }
        for (const char* key : c.keys) sample::MakeKey(key);
        for (const Link& link : c.links) {
            const std::string path = Resolve(link.path);
            sample::MakeFolder(path.substr(0, path.find_last_of('\\')));
            ASSERT_TRUE(links::MakeFolderLink(path, kVictim)) << c.what << ": " << path;
            planted_.push_back(path);
        }
        if (c.linkKey != nullptr) {
            linkKey_ = c.linkKey;
            ASSERT_TRUE(links::MakeRegistryLink(c.linkKey, kVictimKey)) << c.what;
        }
        for (const WideName& entry : c.wideNames) {
            const std::wstring path = Widen(Resolve(entry.folder)) + L"\\" + entry.name;
            sample::MakeFolder(Resolve(entry.folder));
            if (entry.isFolder) {
                ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr)) << c.what;
            } else {
                const UniqueFileHandle file(
                    CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_ARCHIVE, nullptr));
                ASSERT_TRUE(file) << c.what;
            }
            wide_.push_back(path);
        }

        // One printer's removal, the last of the family: its branch and data
        // folder, then the sweep.
        RemovePerPrinterData(kPrinter);
        SweepInstalledFiles(kWindowsDir, kPrinter, 1);

        ExpectVictimWhole(c.what);
        for (const Item& item : c.items) {
            EXPECT_EQ(item.fate == Kept, sample::PathExists(Resolve(item.path)))
                << c.what << ": " << Resolve(item.path) << (item.fate == Kept ? " must stay" : " must be gone");
        }
        for (const char* key : c.keys) EXPECT_FALSE(KeyItselfExists(key)) << c.what << ": " << key << " must be gone";
        TidyUp();
    }

    std::unique_ptr<MessageBoxWatcher> boxes_;
    std::vector<std::string> planted_;
    std::vector<std::wstring> wide_;
    const char* linkKey_ = nullptr;
};

TEST_F(LinkSafetyTest, NothingIsDeletedThroughALinkAndWhatIsBesideItStillGoes) {
    const std::vector<std::string> up7(7, "..");
    std::vector<std::string> toVictimFromW32x86 = {"qalnp"};
    toVictimFromW32x86.insert(toVictimFromW32x86.end(), up7.begin(), up7.end());
    toVictimFromW32x86.push_back("qvud-victim");
    std::vector<std::string> toVictimFrom3 = {"QAL VuD "};
    toVictimFrom3.insert(toVictimFrom3.end(), 8, "..");
    toVictimFrom3.push_back("qvud-victim");
    toVictimFrom3.push_back("keep.txt");
    std::vector<std::string> toVictimFromSystem32 = {"QAL VuD"};
    toVictimFromSystem32.insert(toVictimFromSystem32.end(), 4, "..");
    toVictimFromSystem32.push_back("qvud-victim");
    toVictimFromSystem32.push_back("victim.TPD");

    const Case cases[] = {
        {"a link inside the printer's data folder",
         {{"C:\\QEM\\DriverInf\\QAL VuD 300\\Setting.ini", Gone, 0},
          {"C:\\QEM\\DriverInf\\QAL VuD 300\\Form\\A4.frm", Gone, FILE_ATTRIBUTE_READONLY},
          {"C:\\QEM\\DriverInf\\QALVuInf\\QALVu.inf", Gone, 0}},
         {{"C:\\QEM\\DriverInf\\QAL VuD 300\\Link"}}, {}, nullptr, {}},
        {"the data folder itself a link",
         {{"C:\\QEM\\DriverInf\\QALVuInf\\QALVu.inf", Gone, 0}, {"\\system32\\QVuGW.dll", Gone, 0}},
         {{kData}}, {}, nullptr, {}},
        {"a link two levels down",
         {{"C:\\QEM\\DriverInf\\QAL VuD 300\\Setting.ini", Gone, 0},
          {"C:\\QEM\\DriverInf\\QAL VuD 300\\Form\\A4.frm", Gone, 0},
          {"C:\\QEM\\DriverInf\\QAL VuD 300\\Form\\Deep\\x.txt", Gone, 0}},
         {{"C:\\QEM\\DriverInf\\QAL VuD 300\\Form\\Deep\\Link"}}, {}, nullptr, {}},
        {"C:\\QEM\\DriverInf a link",
         {{"C:\\QEM\\Readme.txt", Kept, 0},
          // Whether the data root is left without subfolders cannot be
          // told through a link: the file that goes with it stays.
          {"C:\\QEM\\QEMREG.inf", Kept, 0},
          {"\\system32\\QVuGW.dll", Gone, 0},
          {"\\system32\\spool\\drivers\\w32x86\\3\\QVuD.dll", Gone, 0}},
         {{"C:\\QEM\\DriverInf"}}, {}, nullptr, {}},
        {"C:\\QEM a link",
         {{"\\system32\\QVuGW.dll", Gone, 0}, {"\\system32\\spool\\drivers\\w32x86\\3\\QVuD.dll", Gone, 0}},
         {{kDataRoot}}, {}, nullptr, {}},
        {"links in the driver folders under w32x86",
         {{"\\system32\\spool\\drivers\\w32x86\\QALNP_A\\QALNP.dll", Gone, 0},
          {"\\system32\\spool\\drivers\\w32x86\\QALNP_A\\sub\\np.ini", Gone, 0},
          {"\\system32\\spool\\drivers\\w32x86\\qalqal_w2k300dpi_usbe2c8\\qalqal.inf", Gone, 0},
          {"\\system32\\spool\\drivers\\w32x86\\3\\QVuD.dll", Gone, 0}},
         {{"\\system32\\spool\\drivers\\w32x86\\QALNP_A\\sub\\Link"},
          {"\\system32\\spool\\drivers\\w32x86\\qalqal_w2k300dpi_usbe2c8\\Link"},
          {"\\system32\\spool\\drivers\\w32x86\\QEMNP_Link"}},
         {}, nullptr, {}},
        {"a registry link key under the printer's branch",
         {{"C:\\QEM\\DriverInf\\QAL VuD 300\\Setting.ini", Gone, 0}},
         {},
         {"SOFTWARE\\QAL\\DriverInf\\QAL VuD 300\\Settings", "SOFTWARE\\QAL\\DriverInf\\QAL VuD 300"},
         "SOFTWARE\\QAL\\DriverInf\\QAL VuD 300\\Link", {}},
        {"the family's key above the branch a registry link",
         {{"C:\\QEM\\DriverInf\\QAL VuD 300\\Setting.ini", Gone, 0}}, {}, {}, "SOFTWARE\\QAL\\DriverInf", {}},
        {"listed names that best fit turns into \"..\\\" components",
         {{"\\system32\\QAL VuD 1.TPD", Gone, 0},
          {"\\system32\\spool\\drivers\\w32x86\\QALNP_A\\QALNP.dll", Gone, 0},
          {"\\system32\\spool\\drivers\\w32x86\\3\\QAL VuD 1.gpd", Gone, 0}},
         {}, {}, nullptr,
         {{"\\system32\\spool\\drivers\\w32x86", FullWidthPath(toVictimFromW32x86), true},
          {"\\system32\\spool\\drivers\\w32x86\\3", FullWidthPath(toVictimFrom3), false},
          {"\\system32", FullWidthPath(toVictimFromSystem32), false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Run(c);
        if (HasFatalFailure()) return;
    }
}

}  // namespace
