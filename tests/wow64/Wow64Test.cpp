// The 32-bit program on a 64-bit Windows (WoW64): what it sees of the
// registry, the system folder, the command interpreter and the spooler's
// driver environments, and that its removal takes the family whole there.
// Every test here runs only when this test program is a 32-bit process in a
// 64-bit prefix, and is skipped otherwise.
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>
#include <winspool.h>

#include "e2e/StandInNet.h"
#include "removal/InstalledFileSweep.h"
#include "removal/PerPrinterData.h"
#include "removal/PrinterDriverRemoval.h"
#include "support/AppDriver.h"
#include "sysops/CommandRunner.h"
#include "tests/sandbox/SampleInstall.h"
#include "vcl/UniqueHandle.h"

namespace {

// The spooler's environment names for 32-bit and 64-bit drivers.
const char* const kX86 = "Windows NT x86";
const char* const kX64 = "Windows x64";

// True only when IsWow64Process succeeds and reports a 32-bit process on 64-bit Windows. A failed
// call counts as not WoW64, so every test skips.
bool UnderWow64() {
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

bool Contains(const std::vector<std::string>& list, const std::string& item) {
    for (const std::string& s : list)
        if (s == item) return true;
    return false;
}

// Read in binary, so line ends stay as written. A file that will not open yields an empty string.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The 64-bit system folder as a 32-bit process names it ("Sysnative").
std::string NativeSystemDir() { return sample::WindowsDir() + "\\Sysnative"; }

// GetSystemWow64DirectoryA returns the number of characters copied, which cuts the string to size;
// a zero return gives "".
std::string Wow64SystemDir() {
    char buffer[MAX_PATH] = {};
    return std::string(buffer, GetSystemWow64DirectoryA(buffer, MAX_PATH));
}

// HKLM keys in one registry view, whatever the bitness of the caller.
bool KeyInView(const std::string& path, REGSAM view) {
    // key.put() is the slot RegOpenKeyExA writes the handle into, and UniqueRegKey closes it on
    // leaving.
    UniqueRegKey key;
    // KEY_WOW64_32KEY or KEY_WOW64_64KEY in the access mask picks the view explicitly.
    return RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | view, key.put()) == ERROR_SUCCESS;
}

// RegCreateKeyExA also creates any missing keys along the path.
void MakeKeyInView(const std::string& path, REGSAM view) {
    UniqueRegKey key;
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr,
                    key.put(), nullptr);
}

void RemoveKeyInView(const std::string& path, REGSAM view) {
    // RegDeleteKeyExA removes one key in the given view, and only one with no subkeys.
    RegDeleteKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), view, 0);
}

class Wow64 : public testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp also skips the test body.
        if (!UnderWow64()) GTEST_SKIP() << "not a 32-bit process on a 64-bit Windows";
    }
};

// ---- What the 32-bit side sees ---------------------------------------------

TEST_F(Wow64, SystemFolderGoesToSysWow64WhileTheSpoolerFoldersDoNot) {
    char buffer[MAX_PATH] = {};
    // GetSystemDirectoryA names system32 even for a 32-bit process; the redirection happens on
    // file access, as the next checks show.
    const std::string system(buffer, GetSystemDirectoryA(buffer, MAX_PATH));
    EXPECT_EQ(sample::WindowsDir() + "\\system32", system);

    const std::string name = "\\qvud-wow64-probe.txt";
    sample::WriteTextFile(system + name, "32");
    // The file written through system32 is found in SysWOW64 and not in the 64-bit folder reached
    // through Sysnative.
    EXPECT_TRUE(sample::PathExists(Wow64SystemDir() + name));
    EXPECT_FALSE(sample::PathExists(NativeSystemDir() + name));

    // "spool" is exempt from redirection: the 32-bit driver folder is the
    // machine's one, the one the spooler and 64-bit programs use.
    const std::string spoolFolder = "\\spool\\drivers\\w32x86\\qvud-wow64-probe";
    // Made through system32\spool, yet it lands in the native folder, not under SysWOW64.
    sample::MakeFolder(system + spoolFolder);
    EXPECT_TRUE(sample::PathExists(NativeSystemDir() + spoolFolder));
    EXPECT_FALSE(sample::PathExists(Wow64SystemDir() + spoolFolder));

    char driverDir[MAX_PATH] = {};
    DWORD needed = 0;
    // With no environment the driver directory is the caller's own, the x86 one, named w32x86.
    ASSERT_TRUE(GetPrinterDriverDirectoryA(nullptr, nullptr, 1, reinterpret_cast<BYTE*>(driverDir),
                                           sizeof driverDir, &needed));
    EXPECT_EQ(system + "\\spool\\drivers\\w32x86", std::string(driverDir));

    sample::RemoveTree(system + name);
    sample::RemoveTree(system + spoolFolder);
}

TEST_F(Wow64, SoftwareBranchWrittenByA32BitProgramLiesInTheWow6432Node) {
    const std::string path = "SOFTWARE\\QAL\\DriverInf\\QAL VuD wow64 probe";
    // Written by this 32-bit process in its default view, so the key is found in the 32-bit view
    // only.
    sample::MakeKey(path);
    EXPECT_TRUE(KeyInView(path, KEY_WOW64_32KEY));
    EXPECT_FALSE(KeyInView(path, KEY_WOW64_64KEY));
    // The 64-bit view reaches the same key under Wow6432Node.
    EXPECT_TRUE(KeyInView("SOFTWARE\\Wow6432Node\\QAL\\DriverInf\\QAL VuD wow64 probe", KEY_WOW64_64KEY));
    sample::RemoveKeyTree(path);
}

// ---- The removal on the 32-bit side ------------------------------------------

TEST_F(Wow64, PerPrinterBranchGoesFromThe32BitViewAndTheSameNameIn64BitViewStays) {
    const std::string printer = "QAL VuD 300";
    const std::string path = "SOFTWARE\\QAL\\DriverInf\\" + printer;
    // The 32-bit copy has a subkey, so removal must take a tree. The 64-bit copy of the same name
    // is a lone key.
    MakeKeyInView(path + "\\Sub", KEY_WOW64_32KEY);
    MakeKeyInView(path, KEY_WOW64_64KEY);

    // The two checks after this call show RemovePerPrinterData works in the 32-bit view only.
    RemovePerPrinterData(printer);

    EXPECT_FALSE(KeyInView(path, KEY_WOW64_32KEY));
    EXPECT_TRUE(KeyInView(path, KEY_WOW64_64KEY)) << "a key of the 64-bit view is not the 32-bit family's";
    // The 64-bit copy is a leaf, so this single-key delete clears it.
    RemoveKeyInView(path, KEY_WOW64_64KEY);
}

TEST_F(Wow64, SweepTakesTheSysWow64FilesAndTheW32x86FoldersAndLeavesNative64BitFiles) {
    const std::string windows = sample::WindowsDir();
    const std::string dll = "\\QVuGW.dll";
    const std::string driverFolder = "\\spool\\drivers\\w32x86\\QALNP_A";
    // Through system32 this lands in SysWOW64, while the same name through Sysnative is a real
    // 64-bit file.
    sample::WriteTextFile(windows + "\\system32" + dll, "the 32-bit family's");
    sample::WriteTextFile(NativeSystemDir() + dll, "a 64-bit file of the same name");
    // The spool path is exempt from redirection, so this driver folder lands in the machine's
    // native w32x86.
    sample::WriteTextFile(windows + "\\system32" + driverFolder + "\\QALNP.dll", "driver");
    ASSERT_TRUE(sample::PathExists(Wow64SystemDir() + dll));

    SweepInstalledFiles(windows, "QAL VuD 300", 1);

    // The sweep must take the 32-bit file and the driver folder and leave the 64-bit file of the
    // same name.
    EXPECT_FALSE(sample::PathExists(Wow64SystemDir() + dll));
    EXPECT_TRUE(sample::PathExists(NativeSystemDir() + dll));
    EXPECT_FALSE(sample::PathExists(NativeSystemDir() + driverFolder));
    sample::RemoveTree(NativeSystemDir() + dll);
}

TEST_F(Wow64, CommandInterpreterIsThe32BitOneAndRunsTheNetOfSysWow64) {
    const std::string out = "C:\\qvud-wow64-arch.txt";
    sample::RemoveTree(out);
    // The CMD.exe a 32-bit process starts reports PROCESSOR_ARCHITECTURE as x86. No blank before
    // '>', so the value goes to the file without a trailing space.
    EXPECT_EQ(0, RunAndWait("CMD.exe /C echo %PROCESSOR_ARCHITECTURE%>" + out));
    // Only three bytes compared, since echo adds a line end.
    EXPECT_EQ("x86", ReadText(out).substr(0, 3));
    sample::RemoveTree(out);

    // The stand-in lies where this process's "system32" leads: SysWOW64.
    StandInNet net({"5"});
    EXPECT_TRUE(sample::PathExists(Wow64SystemDir() + "\\net.exe"));
    EXPECT_EQ(5, RunAndWait("CMD.exe /C net stop \"Print Spooler\""));
    EXPECT_EQ(std::vector<std::string>{"stop"}, net.Verbs());
}

// ---- The driver in both environments -----------------------------------------

class Wow64Driver : public Wow64 {
protected:
    // Both drivers are deleted from both environments; deleting one that is absent just fails, so
    // any case ends with a clean spooler.
    void TearDown() override {
        for (const char* env : {kX86, kX64})
            for (const char* driver : {sample::kFamilyDriver, sample::kOtherDriver})
                DeletePrinterDriverA(nullptr, const_cast<char*>(env), const_cast<char*>(driver));
    }
};

TEST_F(Wow64Driver, WithNoEnvironmentDeletePrinterDriverActsOnTheX86OneOnly) {
    // With no environment, InstallDriver puts the driver in x86, as the next check confirms.
    ASSERT_EQ(0u, sample::InstallDriver(sample::kFamilyDriver));
    ASSERT_EQ(0u, sample::InstallDriver(sample::kFamilyDriver, kX64));
    EXPECT_TRUE(Contains(sample::DriverNames(kX86), sample::kFamilyDriver)) << "own environment is x86";

    // A null environment means the caller's own, x86, so the x64 copy stays.
    EXPECT_TRUE(DeletePrinterDriverA(nullptr, nullptr, const_cast<char*>(sample::kFamilyDriver)));

    EXPECT_FALSE(Contains(sample::DriverNames(kX86), sample::kFamilyDriver));
    EXPECT_TRUE(Contains(sample::DriverNames(kX64), sample::kFamilyDriver));
}

TEST_F(Wow64Driver, FamilyDriverGoesFromEveryEnvironmentThatHoldsIt) {
    struct Case {
        const char* what;
        bool inX86;
        bool inX64;
    };
    const Case cases[] = {
        {"x86 only", true, false},
        {"x64 only", false, true},
        {"both", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.inX86) {
            ASSERT_EQ(0u, sample::InstallDriver(sample::kFamilyDriver, kX86));
        }
        if (c.inX64) {
            ASSERT_EQ(0u, sample::InstallDriver(sample::kFamilyDriver, kX64));
        }
        // A second x64 driver must survive, proving DeleteFamilyDriver takes only the named one.
        ASSERT_EQ(0u, sample::InstallDriver(sample::kOtherDriver, kX64));

        // It must succeed whichever environments held the driver, and remove it from all of them.
        EXPECT_TRUE(DeleteFamilyDriver(sample::kFamilyDriver));

        EXPECT_FALSE(Contains(sample::DriverNames(kX86), sample::kFamilyDriver));
        EXPECT_FALSE(Contains(sample::DriverNames(kX64), sample::kFamilyDriver));
        EXPECT_TRUE(Contains(sample::DriverNames(kX64), sample::kOtherDriver));
    }
    // A driver in neither environment is a failure, as on a 32-bit Windows.
    EXPECT_FALSE(DeleteFamilyDriver(sample::kFamilyDriver));
}

// The whole program: a machine whose family driver is in both environments.
TEST_F(Wow64Driver, RunOfTheProgramLeavesNothingOfTheFamilyInEitherEnvironment) {
    const std::vector<std::string> printers = {"QAL VuD 300"};
    sample::ClearSampleMachine(printers);
    sample::InstallSampleMachine(printers);
    ASSERT_EQ(0u, sample::InstallDriver(sample::kFamilyDriver, kX64));
    // Four answers, each exit code 0, for the two stop/start pairs the run is expected to make.
    StandInNet net({"0", "0", "0", "0"});
    std::vector<std::string> texts;
    {
        // The block bounds the AppDriver's lifetime, so the checks after it come once it is gone.
        AppDriver app;
        ASSERT_EQ(printers, app.ListItems(app.Control("ListBox", 1)));
        app.StartClick();
        bool finished = false;
        // FinishRun waits up to 180000 ms and returns the message boxes met; a clean run shows
        // none.
        for (const MessageBoxInfo& box : app.FinishRun(180000, &finished)) texts.push_back(box.text);
        EXPECT_TRUE(finished);
        EXPECT_TRUE(app.ListItems(app.Control("ListBox", 1)).empty());
    }
    EXPECT_EQ(std::vector<std::string>{}, texts);
    EXPECT_EQ((std::vector<std::string>{"stop", "start", "stop", "start"}), net.Verbs());
    EXPECT_FALSE(Contains(sample::DriverNames(kX86), sample::kFamilyDriver));
    EXPECT_FALSE(Contains(sample::DriverNames(kX64), sample::kFamilyDriver));
    const sample::Expectations e = sample::FullRemovalExpectations(sample::WindowsDir(), printers);
    for (const std::string& item : e.gone) {
        // Items starting "HKLM\\" are registry keys, checked without those 5 characters; all
        // others are paths.
        const bool present = item.rfind("HKLM\\", 0) == 0 ? sample::KeyExists(item.substr(5)) : sample::PathExists(item);
        EXPECT_FALSE(present) << "still there: " << item;
    }
    sample::ClearSampleMachine(printers);
}

}  // namespace
