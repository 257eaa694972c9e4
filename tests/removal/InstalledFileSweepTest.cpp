#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>

#include "ReportedAttributes.h"
#include "removal/InstalledFileSweep.h"
#include "sandbox/SampleInstall.h"
#include "support/MessageBoxWatcher.h"
#include "vcl/TextRules.h"

namespace {

// Windows directories of the tests' own: one on C:, one on the sandbox's
// second drive. The family's data folders on C: are the real ones.
const char* const kTestRoot = "C:\\qvud-tests";
const char* const kWindowsOnC = "C:\\qvud-tests\\win";
const char* const kWindowsOnD = "D:\\WINNT";
const char* const kDataRoot = "C:\\QEM";
const char* const kPrinter = "QAL VuD 300";

const char* const kW32x86 = "\\system32\\spool\\drivers\\w32x86";
const char* const kPackage = "\\system32\\spool\\drivers\\w32x86\\qalqal_w2k300dpi_usbe2c8";

enum Kind { File, Folder };
enum Fate { Gone, Kept };

// One item of a sandbox tree. A path that starts with a backslash lies under
// the Windows directory of the test; any other path is used as it stands.
struct Item {
    const char* path;
    Kind kind;
    DWORD attributes;  // set after creation; 0 leaves the default
    Fate fate;         // after one sweep
};

std::string Resolve(const std::string& windowsDir, const char* path) {
    return path[0] == '\\' ? windowsDir + path : std::string(path);
}

void Make(const std::string& windowsDir, const std::vector<Item>& items) {
    for (const Item& item : items) {
        const std::string path = Resolve(windowsDir, item.path);
        if (item.kind == File)
            sample::WriteTextFile(path, path, item.attributes);
        else
            sample::MakeFolder(path);
    }
    // Folder attributes last, once their contents exist.
    for (const Item& item : items)
        if (item.kind == Folder && item.attributes != 0)
            SetFileAttributesA(Resolve(windowsDir, item.path).c_str(), item.attributes);
}

void ExpectFates(const std::string& windowsDir, const std::vector<Item>& items,
                 const std::string& context) {
    for (const Item& item : items) {
        const std::string path = Resolve(windowsDir, item.path);
        EXPECT_EQ(item.fate == Kept, sample::PathExists(path))
            << context << ": " << path << (item.fate == Kept ? " must stay" : " must be gone");
    }
}

std::string DriveOf(const std::string& windowsDir) { return windowsDir.substr(0, 2); }

// Every test starts from a machine without the trees it makes, and leaves
// none behind, whatever happened in it.
class SweepTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(sample::PathExists(kDataRoot)) << kDataRoot << " left over by an earlier test";
        ASSERT_FALSE(sample::PathExists(kTestRoot)) << kTestRoot << " left over by an earlier test";
        boxes_ = std::make_unique<MessageBoxWatcher>();
    }
    void TearDown() override {
        // The sweep reports nothing of its own; a box here would be a fault
        // (and is closed, so that it cannot hang the run).
        if (boxes_) {
            EXPECT_EQ(std::vector<std::string>{}, boxes_->Messages());
        }
        boxes_.reset();
        sample::RemoveTree(kTestRoot);
        sample::RemoveTree(kWindowsOnD);
        sample::RemoveTree(kDataRoot);
        sample::RemoveTree("D:\\QEM");
        sample::RemoveTree("C:\\x");
    }

    std::unique_ptr<MessageBoxWatcher> boxes_;
};

// The whole catalogue with near-misses beside every listing.
const std::vector<Item> kCatalogueTree = {
    {"\\system32\\MarkCodeLib.dll", File, 0, Gone},
    {"\\system32\\QVuTqSv.exe", File, 0, Gone},
    {"\\system32\\QVuK_PSV.exe", File, 0, Gone},
    {"\\system32\\QVuGW.dll", File, 0, Gone},
    {"\\system32\\QvuHbCL.exe", File, 0, Gone},
    {"\\system32\\QVuJoSV.exe", File, 0, Gone},
    {"\\system32\\QVuPaDoc.exe", File, 0, Gone},
    {"\\system32\\QVuPaPrt.exe", File, 0, Gone},
    {"\\system32\\QVuWatchSv.exe", File, 0, Gone},
    {"\\system32\\QSimDeviceAPI.dll", File, 0, Gone},
    {"\\system32\\QSimDeviceAPIC.dll", File, 0, Gone},
    {"\\system32\\QalDeviceCLib.dll", File, 0, Gone},
    {"\\system32\\QalDeviceLib.dll", File, 0, Gone},
    {"\\system32\\QalDeviceCLib.xml", File, 0, Gone},
    {"\\system32\\QSimDeviceAPIC.xml", File, 0, Gone},
    {"\\system32\\VuD 300.TPD", File, 0, Gone},
    {"\\system32\\QalPm_D_U.dll", File, 0, Gone},
    {"\\system32\\QalPm_D.dll", File, 0, Gone},
    {"\\system32\\QalPm_DS.dll", File, 0, Gone},
    {"\\system32\\QalPm_DS_U.dll", File, 0, Gone},
    {"\\system32\\QVuGW.dll.old", File, 0, Kept},
    {"\\system32\\VuD 30.TPD", File, 0, Kept},
    {"C:\\QEM\\DriverInf\\QAL VuD 300\\Setting.ini", File, 0, Gone},
    {"C:\\QEM\\DriverInf\\QAL VuD 300\\Form\\A4.frm", File, FILE_ATTRIBUTE_READONLY, Gone},
    {"C:\\QEM\\DriverInf\\QALVuInf\\QALVu.inf", File, 0, Gone},
    {"C:\\QEM\\DriverInf\\DriverInf.log", File, 0, Gone},
    {"C:\\QEM\\DriverInf", Folder, 0, Gone},
    {"C:\\QEM\\QEMREG.inf", File, 0, Gone},
    {"C:\\QEM\\Readme.txt", File, 0, Kept},
    {"\\system32\\QAL VuD 1.TPD", File, 0, Gone},
    {"\\system32\\QAL VuD 2.TPD", File, FILE_ATTRIBUTE_READONLY, Kept},
    {"\\system32\\QAL VuD 3.TPD", File, FILE_ATTRIBUTE_HIDDEN, Kept},
    {"\\system32\\QAL VuD 4.TPD", File, FILE_ATTRIBUTE_SYSTEM, Kept},
    // The file system matches the pattern without regard to case.
    {"\\system32\\qal vud 5.TPD", File, 0, Gone},
    {"\\system32\\QAL VuD 6.TPDX", File, 0, Kept},
    {"\\system32\\spool\\drivers\\w32x86\\qalqal_w2k300dpi_usbe2c8\\qalqal.inf", File, 0, Gone},
    {"\\system32\\spool\\drivers\\w32x86\\qalqal_w2k300dpi_usbe2c8\\QVuD.dll", File, 0, Gone},
    {"\\system32\\spool\\drivers\\w32x86\\qalqal_w2k300dpi_usbe2c8", Folder, 0, Gone},
    {"\\system32\\spool\\drivers\\w32x86\\QALNP_A\\QALNP.dll", File, 0, Gone},
    {"\\system32\\spool\\drivers\\w32x86\\QALNP_A\\hidden.dat", File, FILE_ATTRIBUTE_HIDDEN, Gone},
    {"\\system32\\spool\\drivers\\w32x86\\QALNP_A\\sub\\np.ini", File, 0, Gone},
    {"\\system32\\spool\\drivers\\w32x86\\QALNP_A", Folder, 0, Gone},
    {"\\system32\\spool\\drivers\\w32x86\\x_QemNp\\QEMNP.dll", File, 0, Gone},
    {"\\system32\\spool\\drivers\\w32x86\\x_QemNp", Folder, FILE_ATTRIBUTE_HIDDEN, Gone},
    {"\\system32\\spool\\drivers\\w32x86\\SysQalNp\\np.dll", File, 0, Gone},
    {"\\system32\\spool\\drivers\\w32x86\\SysQalNp", Folder, FILE_ATTRIBUTE_SYSTEM, Gone},
    {"\\system32\\spool\\drivers\\w32x86\\qal_np\\keep.dll", File, 0, Kept},
    {"\\system32\\spool\\drivers\\w32x86\\qalnp.dll", File, 0, Kept},
    {"\\system32\\spool\\drivers\\w32x86\\Other\\qalnp.dll", File, 0, Kept},
    {"\\system32\\spool\\drivers\\w32x86\\3\\QVuD.dll", File, 0, Gone},
    {"\\system32\\spool\\drivers\\w32x86\\3\\QVuUI.dll", File, 0, Gone},
    {"\\system32\\spool\\drivers\\w32x86\\3\\QVuUNI.dll", File, 0, Gone},
    {"\\system32\\spool\\drivers\\w32x86\\3\\QVuD.INI", File, 0, Gone},
    {"\\system32\\spool\\drivers\\w32x86\\3\\QAL VuD 1.gpd", File, 0, Gone},
    {"\\system32\\spool\\drivers\\w32x86\\3\\QEM VuD Color.gpd", File, 0, Gone},
    {"\\system32\\spool\\drivers\\w32x86\\3\\xQAL VuD y", File, 0, Gone},
    // Names are one file whatever their case, so the near-miss in small
    // letters has a number of its own.
    {"\\system32\\spool\\drivers\\w32x86\\3\\qal vud 1.dat", File, 0, Kept},
    {"\\system32\\spool\\drivers\\w32x86\\3\\QAL VuD.dat", File, 0, Kept},
    {"\\system32\\spool\\drivers\\w32x86\\3\\QAL VuD 2.dat", File, FILE_ATTRIBUTE_READONLY, Kept},
    {"\\system32\\spool\\drivers\\w32x86\\3\\QAL VuD 3.dat", File, FILE_ATTRIBUTE_HIDDEN, Kept},
    {"\\system32\\spool\\drivers\\w32x86\\3\\QAL VuD 4", Folder, 0, Kept},
    {"\\system32\\spool\\drivers\\w32x86\\3\\OfficeLaser5.dll", File, 0, Kept},
};

class FullSweepTest : public SweepTest, public testing::WithParamInterface<const char*> {};

TEST_P(FullSweepTest, RemovesTheCatalogueAndLeavesNearMisses) {
    const std::string windowsDir = GetParam();
    Make(windowsDir, kCatalogueTree);
    // With Windows off C:, the data folder on the Windows drive is not the
    // sweep's (the removal sequence takes it), and neither is its root.
    const bool offC = DriveOf(windowsDir) != "C:";
    const std::string otherDriveData = DriveOf(windowsDir) + "\\QEM\\DriverInf\\" + kPrinter + "\\Setting.ini";
    const std::string otherDriveReg = DriveOf(windowsDir) + "\\QEM\\QEMREG.inf";
    if (offC) {
        sample::WriteTextFile(otherDriveData, "data");
        sample::WriteTextFile(otherDriveReg, "reg");
    }

    SweepInstalledFiles(windowsDir, kPrinter, 1);

    ExpectFates(windowsDir, kCatalogueTree, "Windows directory " + windowsDir);
    EXPECT_TRUE(sample::PathExists(windowsDir + kW32x86 + "\\3")) << "the folder \"3\" itself stays";
    if (offC) {
        EXPECT_TRUE(sample::PathExists(otherDriveData)) << otherDriveData;
        EXPECT_TRUE(sample::PathExists(otherDriveReg)) << otherDriveReg;
    }
}

INSTANTIATE_TEST_SUITE_P(WindowsDirectories, FullSweepTest,
                         testing::Values(kWindowsOnC, kWindowsOnD));

// Steps 21 to 25: the printer's data folder, the shared folder for a single
// printer, and the data root only when no subfolder is left in it.
struct DataFolderCase {
    const char* what;
    int printerCount;
    std::vector<Item> items;
};

TEST_F(SweepTest, DataFoldersOnCFollowThePrinterCountAndTheSubfoldersLeft) {
    const DataFolderCase cases[] = {
        {"single printer", 1,
         {{"C:\\QEM\\DriverInf\\QAL VuD 300\\Setting.ini", File, 0, Gone},
          {"C:\\QEM\\DriverInf\\QALVuInf\\QALVu.inf", File, 0, Gone},
          {"C:\\QEM\\DriverInf", Folder, 0, Gone},
          {"C:\\QEM\\QEMREG.inf", File, 0, Gone}}},
        {"two printers", 2,
         {{"C:\\QEM\\DriverInf\\QAL VuD 300\\Setting.ini", File, 0, Gone},
          {"C:\\QEM\\DriverInf\\QALVuInf\\QALVu.inf", File, 0, Kept},
          {"C:\\QEM\\DriverInf\\DriverInf.log", File, 0, Kept},
          {"C:\\QEM\\QEMREG.inf", File, 0, Kept}}},
        {"no printer counted", 0,
         {{"C:\\QEM\\DriverInf\\QALVuInf\\QALVu.inf", File, 0, Kept},
          {"C:\\QEM\\QEMREG.inf", File, 0, Kept}}},
        {"another printer's data folder", 1,
         {{"C:\\QEM\\DriverInf\\QAL VuD 300\\Setting.ini", File, 0, Gone},
          {"C:\\QEM\\DriverInf\\QALVuInf\\QALVu.inf", File, 0, Gone},
          {"C:\\QEM\\DriverInf\\QAL VuD 600\\Setting.ini", File, 0, Kept},
          {"C:\\QEM\\DriverInf\\DriverInf.log", File, 0, Kept},
          {"C:\\QEM\\QEMREG.inf", File, 0, Kept}}},
        {"an empty hidden subfolder", 1,
         {{"C:\\QEM\\DriverInf\\Hidden", Folder, FILE_ATTRIBUTE_HIDDEN, Kept},
          {"C:\\QEM\\QEMREG.inf", File, 0, Kept}}},
        {"only files", 1,
         {{"C:\\QEM\\DriverInf\\DriverInf.log", File, 0, Gone},
          {"C:\\QEM\\DriverInf\\Other.txt", File, FILE_ATTRIBUTE_READONLY, Gone},
          {"C:\\QEM\\DriverInf", Folder, 0, Gone},
          {"C:\\QEM\\QEMREG.inf", File, 0, Gone}}},
        {"no data folder", 2,
         {{"C:\\QEM\\QEMREG.inf", File, 0, Gone}, {"C:\\QEM\\Readme.txt", File, 0, Kept}}},
    };
    for (const DataFolderCase& c : cases) {
        Make(kWindowsOnC, c.items);
        SweepInstalledFiles(kWindowsOnC, kPrinter, c.printerCount);
        ExpectFates(kWindowsOnC, c.items, c.what);
        sample::RemoveTree(kDataRoot);
    }
}

// Step 16: the system folder's ".TPD" file named after bytes 5 to 104 of the
// printer name; no family token is looked for.
TEST_F(SweepTest, PrinterTpdFileIsNamedAfterBytesFiveToOneHundredAndFour) {
    std::string longName = "QAL ";
    for (int i = 0; longName.size() < 150; ++i) longName += static_cast<char>('a' + i % 26);
    struct Case {
        std::string printer;
        std::string gone;  // under "\system32\"
        std::string kept;
    };
    const Case cases[] = {
        {"QAL VuD 300", "VuD 300.TPD", "VuD 30.TPD"},
        {"LP1", ".TPD", "LP1.TPD"},
        {"QAL ", ".TPD", "QAL .TPD"},
        {"Office Laser", "ce Laser.TPD", "Office Laser.TPD"},
        {longName, Copy(longName, 5, 100) + ".TPD", Copy(longName, 5, 101) + ".TPD"},
    };
    const std::string system32 = std::string(kWindowsOnC) + "\\system32\\";
    for (const Case& c : cases) {
        sample::WriteTextFile(system32 + c.gone, "tpd");
        sample::WriteTextFile(system32 + c.kept, "tpd");
        SweepInstalledFiles(kWindowsOnC, c.printer, 2);
        EXPECT_FALSE(sample::PathExists(system32 + c.gone)) << c.printer << ": " << c.gone;
        EXPECT_TRUE(sample::PathExists(system32 + c.kept)) << c.printer << ": " << c.kept;
        sample::RemoveTree(system32 + c.kept);
    }
}

// Steps 27 and 28: only the files with the attribute word 0x20 go, and the
// package folder only when that emptied it.
TEST_F(SweepTest, DriverPackageFolderStaysWhenTheListingLeavesSomething) {
    const std::vector<Item> items = {
        {"\\system32\\spool\\drivers\\w32x86\\qalqal_w2k300dpi_usbe2c8\\qalqal.inf", File, 0, Gone},
        {"\\system32\\spool\\drivers\\w32x86\\qalqal_w2k300dpi_usbe2c8\\QVuD.dll", File, 0, Gone},
        {"\\system32\\spool\\drivers\\w32x86\\qalqal_w2k300dpi_usbe2c8\\ro.dll", File, FILE_ATTRIBUTE_READONLY, Kept},
        {"\\system32\\spool\\drivers\\w32x86\\qalqal_w2k300dpi_usbe2c8\\hidden.dll", File, FILE_ATTRIBUTE_HIDDEN, Kept},
        {"\\system32\\spool\\drivers\\w32x86\\qalqal_w2k300dpi_usbe2c8\\Sub\\inner.dll", File, 0, Kept},
        {"\\system32\\spool\\drivers\\w32x86\\qalqal_w2k300dpi_usbe2c8", Folder, 0, Kept},
    };
    Make(kWindowsOnC, items);
    SweepInstalledFiles(kWindowsOnC, kPrinter, 1);
    ExpectFates(kWindowsOnC, items, "driver package folder");
}

// The archive-file listings act on the attribute word 0x20 alone: a file
// reported as 0x80 or with a further bit stays although it could be deleted.
TEST_F(SweepTest, ListingsActOnlyOnTheAttributeWordArchiveAlone) {
    const std::vector<Item> items = {
        {"\\system32\\QAL VuD 1.TPD", File, 0, Gone},
        {"\\system32\\QAL VuD 7.TPD", File, 0, Kept},
        {"\\system32\\QAL VuD 8.TPD", File, 0, Kept},
        {"\\system32\\spool\\drivers\\w32x86\\qalqal_w2k300dpi_usbe2c8\\a.dll", File, 0, Gone},
        {"\\system32\\spool\\drivers\\w32x86\\qalqal_w2k300dpi_usbe2c8\\n.dll", File, 0, Kept},
        {"\\system32\\spool\\drivers\\w32x86\\qalqal_w2k300dpi_usbe2c8\\c.dll", File, 0, Kept},
        {"\\system32\\spool\\drivers\\w32x86\\qalqal_w2k300dpi_usbe2c8", Folder, 0, Kept},
        {"\\system32\\spool\\drivers\\w32x86\\3\\QEM VuD 1.dat", File, 0, Gone},
        {"\\system32\\spool\\drivers\\w32x86\\3\\QAL VuD 9.dat", File, 0, Kept},
        {"\\system32\\spool\\drivers\\w32x86\\3\\QEM VuD 9.dat", File, 0, Kept},
    };
    Make(kWindowsOnC, items);
    {
        ReportedAttributes reported({{"QAL VuD 7.TPD", FILE_ATTRIBUTE_NORMAL},
                                     {"QAL VuD 8.TPD", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED},
                                     {"n.dll", FILE_ATTRIBUTE_NORMAL},
                                     {"c.dll", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_COMPRESSED},
                                     {"QAL VuD 9.dat", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY},
                                     {"QEM VuD 9.dat", FILE_ATTRIBUTE_NORMAL}});
        SweepInstalledFiles(kWindowsOnC, kPrinter, 1);
    }
    ExpectFates(kWindowsOnC, items, "attribute words other than 0x20");
}

// Missing items are passed over; the steps after them still run.
TEST_F(SweepTest, MissingCatalogueItemsDoNotStopTheLaterSteps) {
    const std::vector<Item> items = {
        {"\\system32\\spool\\drivers\\w32x86\\3\\QVuD.INI", File, 0, Gone},
        {"\\system32\\spool\\drivers\\w32x86\\3\\QEM VuD x.dat", File, 0, Gone},
        {"C:\\QEM\\QEMREG.inf", File, 0, Gone},
    };
    Make(kWindowsOnC, items);
    SweepInstalledFiles(kWindowsOnC, kPrinter, 1);
    ExpectFates(kWindowsOnC, items, "sparse tree");
    SweepInstalledFiles(std::string(kTestRoot) + "\\missing", kPrinter, 1);  // nothing at all
}

// Printer names that would lead a deletion onto the data root, the system
// folder or beyond leave those alone.
TEST_F(SweepTest, PrinterNamesNeverLeadOutOfTheirFolders) {
    const std::vector<Item> items = {
        {"C:\\QEM\\DriverInf\\QAL VuD 600\\Setting.ini", File, 0, Kept},
        {"C:\\QEM\\DriverInf\\DriverInf.log", File, 0, Kept},
        {"C:\\QEM\\QEMREG.inf", File, 0, Kept},
        {"C:\\QEM\\Readme.txt", File, 0, Kept},
        {"C:\\x\\keep.txt", File, 0, Kept},
        {"\\x.TPD", File, 0, Kept},
        {"C:\\qvud-tests\\x.TPD", File, 0, Kept},
        {"\\system32\\keep.dll", File, 0, Kept},
    };
    const char* const names[] = {
        ".", "..", "..\\..\\x", "\\\\server\\p", "a\\..\\..", "...", " ", "",
        "QAL\\..\\x", "QAL ..\\..\\x", "QAL/../x", "QAL \\..\\..\\x",
    };
    Make(kWindowsOnC, items);
    for (const char* name : names) {
        SweepInstalledFiles(kWindowsOnC, name, 2);
        ExpectFates(kWindowsOnC, items, std::string("printer name \"") + name + "\"");
    }
}

}  // namespace
