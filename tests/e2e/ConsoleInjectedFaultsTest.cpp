// Ends of the console program that Wine will not produce on demand: a
// process without administrator rights, the Setup API library or its entry
// point missing, printers the spooler refuses to delete. The command logic
// runs in this process, with the one call patched in the import table.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>
#include <winspool.h>

#include "app/ConsoleCommand.h"
#include "e2e/InjectedFaults.h"
#include "e2e/StandInNet.h"
#include "support/ImportPatch.h"
#include "tests/sandbox/SampleInstall.h"

namespace {

const std::string kFirst = "QAL VuD 300";
const std::string kSecond = "QAL VuD 300 (Copy 1)";

// Answers a TokenElevation query with a non-elevated token when the buffer is large enough; every
// other query goes to the original function through gPatch, which must already point at the active
// patch.
BOOL WINAPI NotElevated(HANDLE token, TOKEN_INFORMATION_CLASS kind, LPVOID info, DWORD size, PDWORD needed) {
    if (kind == TokenElevation && info && size >= sizeof(TOKEN_ELEVATION)) {
        static_cast<TOKEN_ELEVATION*>(info)->TokenIsElevated = 0;
        if (needed) *needed = sizeof(TOKEN_ELEVATION);
        return TRUE;
    }
    return reinterpret_cast<decltype(&GetTokenInformation)>(gPatch->original())(token, kind, info, size, needed);
}

// Refuses only the printer kSecond, as a printer the spooler still prints on.
BOOL WINAPI DeleteSecondRefused(HANDLE printer) {
    // The first GetPrinterA call, given no buffer, only reports the size needed at level 2, and
    // the second fills the buffer. Only the printer named kSecond is refused with
    // ERROR_ACCESS_DENIED, whose value 5 appears in the error line; any other printer goes to the
    // original DeletePrinter.
    DWORD needed = 0;
    GetPrinterA(printer, 2, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed + 1);
    if (GetPrinterA(printer, 2, buffer.data(), needed, &needed) &&
        kSecond == reinterpret_cast<PRINTER_INFO_2A*>(buffer.data())->pPrinterName) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return reinterpret_cast<decltype(&DeletePrinter)>(gPatch->original())(printer);
}

struct ShellCall {
    HWND owner;
    FILEOP_FLAGS flags;
};
// Owner window and flags of each SHFileOperationA call made while patched; the list is global so
// the hook can reach it.
std::vector<ShellCall> shellCalls;

// Records the call and then forwards it, so the deletion still takes place.
int WINAPI RecordSHFileOperationA(LPSHFILEOPSTRUCTA operation) {
    shellCalls.push_back({operation->hwnd, operation->fFlags});
    return reinterpret_cast<decltype(&SHFileOperationA)>(gPatch->original())(operation);
}

// Collects the command's output and error lines in memory in place of a console.
class CapturedStreams : public ConsoleStreams {
public:
    void Out(const std::string& line) override { out.push_back(line); }
    void Err(const std::string& line) override { err.push_back(line); }
    std::vector<std::string> out;
    std::vector<std::string> err;
};

bool Listed(const std::string& printer) {
    const std::vector<std::string> printers = sample::PrinterNames();
    return std::find(printers.begin(), printers.end(), printer) != printers.end();
}

// Which import to patch, by dll and function, what replaces it, the exit code expected and the
// exact first line of standard error.
struct FaultCase {
    const char* name;
    const char* dll;
    const char* function;
    void* fake;
    int exitCode;
    std::string message;  // the first line of standard error
};

class ConsoleInjectedFaults : public testing::TestWithParam<FaultCase> {
protected:
    // Every case starts from two installed family printers and clears them afterwards.
    void SetUp() override { sample::InstallSampleMachine({kFirst, kSecond}); }
    void TearDown() override { sample::ClearSampleMachine({kFirst, kSecond}); }
};

TEST_P(ConsoleInjectedFaults, EndTheRemovalWithTheirExitCodeBeforeAnythingIsDeleted) {
    const FaultCase& c = GetParam();
    StandInNet net({"0", "0", "0", "0"});
    CapturedStreams streams;
    // code starts at -1 so that a run that never assigned it cannot match any expected code.
    int code = -1;
    {
        // The patch lives only for this block: gPatch is set before the run so replacements can
        // reach the original, and the patch ends before the checks.
        ImportPatch patch(c.dll, c.function, c.fake);
        gPatch = &patch;
        code = RunConsoleCommand({L"QVuDRemove.exe", L"remove", L"--all"}, streams);
    }
    EXPECT_EQ(c.exitCode, code);
    ASSERT_FALSE(streams.err.empty());
    EXPECT_EQ(c.message, streams.err[0]);
    // On each of these ends nothing changed: no spooler command ran, and both printers, the key
    // and QVuGW.dll remain.
    EXPECT_TRUE(net.Calls().empty()) << "no spooler command runs on these ends";
    EXPECT_TRUE(Listed(kFirst));
    EXPECT_TRUE(Listed(kSecond));
    EXPECT_TRUE(sample::KeyExists("SOFTWARE\\QAL\\DriverInf\\" + kFirst));
    EXPECT_TRUE(sample::PathExists(sample::WindowsDir() + "\\system32\\QVuGW.dll"));
}

INSTANTIATE_TEST_SUITE_P(
    Ends, ConsoleInjectedFaults,
    testing::Values(
        FaultCase{"NotElevated", "advapi32.dll", "GetTokenInformation", reinterpret_cast<void*>(&NotElevated), 740,
                  "Removing printers needs administrator rights: run it elevated (or as SYSTEM). Nothing was "
                  "changed."},
        FaultCase{"SetupApiNotLoaded", "kernel32.dll", "LoadLibraryA", reinterpret_cast<void*>(&LoadLibraryRefused),
                  7, "Setupapi.dll was not found. Error code:126"},
        FaultCase{"SetupApiEntryMissing", "kernel32.dll", "GetProcAddress",
                  reinterpret_cast<void*>(&GetProcAddressMissing), 7,
                  "SetupUninstallOEMInfA function was not found. Error code:127"},
        // Every printer is tried and each refusal told; none went, so the
        // spooler is left alone.
        FaultCase{"PrinterDeletionRefused", "winspool.drv", "DeletePrinter",
                  reinterpret_cast<void*>(&DeletePrinterRefused), 4, "Error:Delete Printer->5"}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// With --all, one refusal keeps that printer and its data; the others go
// with theirs after one spooler restart, and the driver stays.
TEST(ConsoleRun, ARefusedPrinterAmongOthersKeepsTheDriverAndEndsWithItsCode) {
    sample::InstallSampleMachine({kFirst, kSecond});
    StandInNet net({"0", "0", "0", "0"});
    CapturedStreams streams;
    int code = -1;
    {
        ImportPatch patch("winspool.drv", "DeletePrinter", reinterpret_cast<void*>(&DeleteSecondRefused));
        gPatch = &patch;
        code = RunConsoleCommand({L"QVuDRemove.exe", L"remove", L"--all", L"--quiet"}, streams);
    }
    // Exit 4 with one refusal line, yet a single stop/start pair ran because kFirst went; the
    // driver and QVuGW.dll stay because kSecond remains.
    EXPECT_EQ(4, code);
    EXPECT_EQ(std::vector<std::string>{"Error:Delete Printer->5"}, streams.err);
    EXPECT_EQ((std::vector<std::string>{"stop", "start"}), net.Verbs());
    EXPECT_FALSE(Listed(kFirst));
    EXPECT_FALSE(sample::KeyExists("SOFTWARE\\QAL\\DriverInf\\" + kFirst));
    EXPECT_TRUE(Listed(kSecond));
    EXPECT_TRUE(sample::KeyExists("SOFTWARE\\QAL\\DriverInf\\" + kSecond));
    EXPECT_TRUE(sample::PathExists("C:\\QEM\\DriverInf\\" + kSecond));
    const std::vector<std::string> drivers = sample::DriverNames();
    EXPECT_NE(drivers.end(), std::find(drivers.begin(), drivers.end(), sample::kFamilyDriver));
    EXPECT_TRUE(sample::PathExists(sample::WindowsDir() + "\\system32\\QVuGW.dll"));
    sample::ClearSampleMachine({kFirst, kSecond});
}

// Run unattended, nobody could close a box of the shell: its deletions of
// the family's data folders show no progress window and no error box.
TEST(ConsoleRun, ShellDeletionsShowNothing) {
    sample::InstallSampleMachine({kFirst});
    StandInNet net({"0", "0", "0", "0"});
    CapturedStreams streams;
    // shellCalls is global and persists across tests, so it is emptied before this run.
    shellCalls.clear();
    {
        ImportPatch patch("shell32.dll", "SHFileOperationA", reinterpret_cast<void*>(&RecordSHFileOperationA));
        gPatch = &patch;
        EXPECT_EQ(0, RunConsoleCommand({L"QVuDRemove.exe", L"remove", L"--all", L"--quiet"}, streams));
    }
    EXPECT_FALSE(sample::PathExists("C:\\QEM\\DriverInf"));
    ASSERT_FALSE(shellCalls.empty()) << "the shared data folder goes through the shell";
    // Each call has no owner window and both FOF_SILENT and FOF_NOERRORUI set; the mask leaves
    // other flag bits unchecked.
    for (const ShellCall& call : shellCalls) {
        EXPECT_EQ(nullptr, call.owner);
        EXPECT_EQ(static_cast<FILEOP_FLAGS>(FOF_SILENT | FOF_NOERRORUI), call.flags & (FOF_SILENT | FOF_NOERRORUI));
    }
    sample::ClearSampleMachine({kFirst});
}

// With the token reported as not elevated, list and plan still exit 0, plan's first line names the
// printer, and the printer stays.
TEST(ConsoleWithoutRights, ListsAndPlansButRemovesNothing) {
    sample::InstallSampleMachine({kFirst});
    CapturedStreams list, plan;
    {
        ImportPatch patch("advapi32.dll", "GetTokenInformation", reinterpret_cast<void*>(&NotElevated));
        gPatch = &patch;
        EXPECT_EQ(0, RunConsoleCommand({L"QVuDRemove.exe", L"list", L"--json"}, list));
        EXPECT_EQ(0, RunConsoleCommand({L"QVuDRemove.exe", L"plan", L"--all"}, plan));
    }
    EXPECT_EQ(std::vector<std::string>{"[{\"printer\":\"QAL VuD 300\",\"driver\":\"QAL VuD 300dpi\"}]"}, list.out);
    ASSERT_FALSE(plan.out.empty());
    EXPECT_EQ("printer\t" + kFirst, plan.out[0]);
    EXPECT_TRUE(Listed(kFirst));
    sample::ClearSampleMachine({kFirst});
}

}  // namespace
