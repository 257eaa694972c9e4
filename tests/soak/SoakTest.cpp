// Repeated removal in one sandbox: the sample family installation put in
// place and removed with the real QVuDUnInstaller.exe, driven as a user
// would, many times over. Every run must leave the machine clean of the
// family with nothing else touched, and the tool's handles and working set
// must not grow from run to run. Not part of the quick suite: scripts/soak.sh.
//   soak_tests [--gtest_filter=...]   QVUD_SOAK_ROUNDS sets the count (50)
#include <windows.h>
#include <psapi.h>
#include <winternl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/StandInNet.h"
#include "support/AppDriver.h"
#include "tests/sandbox/SampleInstall.h"

namespace {

// Reads the round count from QVUD_SOAK_ROUNDS; an unset, non-numeric, zero or negative value (atoi
// gives 0 for "abc", -3 for "-3") falls back to 50.
int Rounds() {
    const char* text = std::getenv("QVUD_SOAK_ROUNDS");
    const int rounds = text ? std::atoi(text) : 0;
    return rounds > 0 ? rounds : 50;
}

// An expectation item is either a file-system path or a registry key written as "HKLM\..."; the
// five-character prefix is stripped, because KeyExists takes a path under HKEY_LOCAL_MACHINE.
bool Present(const std::string& item) {
    if (item.rfind("HKLM\\", 0) == 0) return sample::KeyExists(item.substr(5));
    return sample::PathExists(item);
}

bool Contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// The process's open handles, counted in the system's handle table:
// GetProcessHandleCount gives 0 for every process under Wine.
struct HandleEntry {
    // Mirrors one entry of the system handle table as NtQuerySystemInformation returns it; only
    // ownerPid is read, but the other fields fix each entry's size and so the stride through the
    // array.
    ULONG ownerPid;
    BYTE objectType;
    BYTE flags;
    USHORT handle;
    PVOID object;
    ACCESS_MASK access;
};
struct HandleTable {
    ULONG count;
    // Declared with one element but read past it: the real entry count comes from `count`, and the
    // entries follow in the same buffer.
    HandleEntry entries[1];
};
constexpr SYSTEM_INFORMATION_CLASS kSystemHandleInformation = static_cast<SYSTEM_INFORMATION_CLASS>(16);

// Counts the handles owned by `pid` by scanning the whole system handle table; returns -1 when
// ntdll's query is missing or no attempt succeeds.
long CountHandles(DWORD pid) {
    using Query = NTSTATUS(NTAPI*)(SYSTEM_INFORMATION_CLASS, PVOID, ULONG, PULONG);
    // Resolved once per process through ntdll's export, since the function is not linked directly.
    static const auto query = reinterpret_cast<Query>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
    if (!query) return -1;
    // The table starts at 1 MiB and grows on any failed query, to at least double its size or to
    // the reported need plus 4096 bytes; after eight failed attempts the result is -1.
    std::vector<BYTE> buffer(1 << 20);
    for (int attempt = 0; attempt < 8; ++attempt) {
        ULONG needed = 0;
        const NTSTATUS status = query(kSystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
        if (status == 0) {
            const auto* table = reinterpret_cast<const HandleTable*>(buffer.data());
            long count = 0;
            for (ULONG i = 0; i < table->count; ++i)
                if (table->entries[i].ownerPid == pid) ++count;
            return count;
        }
        buffer.resize(std::max<std::size_t>(buffer.size() * 2, needed + 4096));
    }
    return -1;
}

struct Sample {
    long handles = -1;
    DWORD handleCount = 0;  // GetProcessHandleCount, for the record
    double workingSetKiB = 0;
    DWORD gdiObjects = 0;
    DWORD userObjects = 0;
};

// Takes one snapshot of the running tool; only `handles` and the working set are judged later, and
// the other figures are printed for the record.
Sample Measure(const AppDriver& app) {
    Sample s;
    s.handles = CountHandles(app.ProcessId());
    GetProcessHandleCount(app.Process(), &s.handleCount);
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    if (GetProcessMemoryInfo(app.Process(), &memory, sizeof memory))
        s.workingSetKiB = static_cast<double>(memory.WorkingSetSize) / 1024.0;
    s.gdiObjects = GetGuiResources(app.Process(), GR_GDIOBJECTS);
    s.userObjects = GetGuiResources(app.Process(), GR_USEROBJECTS);
    return s;
}

// Takes the vector by value so sorting leaves the caller's data alone; for example {3,1,2,4} sorts
// to 1,2,3,4 and, n being even, gives (2+3)/2 = 2.5; an empty set gives 0.
double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Medians of an early and a late window of samples, the warm-up left out.
struct Trend {
    double early;
    double late;
};
template <typename Field>
Trend TrendOf(const std::vector<Sample>& samples, Field field) {
    // With 50 samples the window is 10 and the warm-up 5, so `early` is the median of samples
    // 5..14 and `late` of 40..49; with 3 samples the window is 1 and there is no warm-up,
    // comparing sample 0 with sample 2.
    const std::size_t n = samples.size();
    const std::size_t window = std::max<std::size_t>(1, n / 5);
    const std::size_t warmUp = std::min<std::size_t>(n / 10, 5);
    std::vector<double> early, late;
    for (std::size_t i = warmUp; i < std::min(n, warmUp + window); ++i) early.push_back(field(samples[i]));
    for (std::size_t i = n - std::min(n, window); i < n; ++i) late.push_back(field(samples[i]));
    return {Median(early), Median(late)};
}

void PrintSeries(const char* title, const std::vector<Sample>& samples) {
    std::printf("%s\n  n  handles  GetProcessHandleCount  working_set_KiB  gdi  user\n", title);
    for (std::size_t i = 0; i < samples.size(); ++i)
        std::printf("%3zu  %7ld  %21lu  %15.0f  %3lu  %4lu\n", i + 1, samples[i].handles, samples[i].handleCount,
                    samples[i].workingSetKiB, samples[i].gdiObjects, samples[i].userObjects);
    std::fflush(stdout);
}

// No growth from run to run: the late median of each figure stays within
// the early one plus a little slack (allocator and page-cache jitter).
void ExpectNoGrowth(const std::vector<Sample>& samples) {
    // Handles are allowed 2 more in the late window; the working set is allowed 5% plus 256 KiB,
    // e.g. an early 10000 KiB may rise to 10756 KiB.
    const Trend handles = TrendOf(samples, [](const Sample& s) { return static_cast<double>(s.handles); });
    const Trend workingSet = TrendOf(samples, [](const Sample& s) { return s.workingSetKiB; });
    std::printf("SOAK handles early median %.0f late median %.0f; working set early median %.0f KiB late median %.0f KiB\n",
                handles.early, handles.late, workingSet.early, workingSet.late);
    // A -1 from CountHandles in every sample, or no samples at all (both medians 0), stops the
    // test here instead of passing the growth checks trivially.
    ASSERT_GE(handles.early, 1) << "the handle table could not be read";
    EXPECT_LE(handles.late, handles.early + 2) << "handles grow from run to run";
    EXPECT_LE(workingSet.late, workingSet.early * 1.05 + 256) << "the working set grows from run to run";
}

class Soak : public testing::Test {
protected:
    // Clicks the button and waits up to 180 s for the handler to return, closing every message box
    // on the way; the returned box texts let callers require a run with no boxes.
    std::vector<std::string> Press(AppDriver& app) {
        app.StartClick();
        bool finished = false;
        std::vector<MessageBoxInfo> boxes = app.FinishRun(180000, &finished);
        EXPECT_TRUE(finished) << "the run did not end";
        std::vector<std::string> texts;
        for (const MessageBoxInfo& box : boxes) texts.push_back(box.text);
        return texts;
    }

    // Gone what must go, kept what must stay, the other maker untouched.
    void ExpectClean(const std::vector<std::string>& removedInOrder, int round) {
        // The other maker's printer and driver must survive every run, and no remaining printer
        // may still use the family driver.
        EXPECT_TRUE(Contains(sample::PrinterNames(), "Office Laser 5 Desk")) << "round " << round;
        EXPECT_TRUE(Contains(sample::DriverNames(), sample::kOtherDriver)) << "round " << round;
        EXPECT_FALSE(Contains(sample::DriverNames(), sample::kFamilyDriver)) << "round " << round;
        for (const std::string& p : sample::PrinterNames())
            EXPECT_NE(sample::kFamilyDriver, sample::DriverOf(p)) << "round " << round << ": " << p;
        // The order of removal matters: only the last printer removed has its ".TPD" file in the
        // gone list.
        const sample::Expectations e = sample::FullRemovalExpectations(sample::WindowsDir(), removedInOrder);
        for (const std::string& item : e.gone) EXPECT_FALSE(Present(item)) << "round " << round << ", still there: " << item;
        for (const std::string& item : e.kept) EXPECT_TRUE(Present(item)) << "round " << round << ", wrongly removed: " << item;
    }

    // Runs even after a failed assertion, so the next test starts from an emptied spooler and
    // without the sample installation.
    void TearDown() override { sample::ClearSampleMachine(printers_); }

    std::vector<std::string> printers_;
};

// A fresh tool per round, as a user starting it once per installation.
TEST_F(Soak, InstallAndRemoveTheSampleManyTimes) {
    printers_ = {"QAL VuD 300", "QAL VuD 300 (Copy 1)"};
    const int rounds = Rounds();
    std::vector<Sample> afterRound;
    // Lives across all rounds; its script is reset to empty at the start of each round before the
    // tool runs.
    StandInNet net;  // every spooler command goes to Wine's service control
    for (int round = 1; round <= rounds && !HasFatalFailure(); ++round) {
        const DWORD started = GetTickCount();
        // Every round starts from a cleared machine, so what is left over from a failed earlier
        // round does not carry into the next one.
        sample::ClearSampleMachine(printers_);
        sample::InstallSampleMachine(printers_);
        net.SetScript({});
        std::vector<std::string> removed;
        Sample last;
        {
            // The inner scope makes the tool exit (CloseAndWait, then the destructor) before the
            // spooler verbs and the machine are checked.
            AppDriver app;
            ASSERT_EQ(printers_, app.ListItems(app.Control("ListBox", 1))) << "round " << round;
            // The size bound ends the loop even if a press fails to remove its item from the list,
            // which would otherwise select and press the same first entry again and again.
            while (!app.ListItems(app.Control("ListBox", 1)).empty() && removed.size() < printers_.size()) {
                HWND list = app.Control("ListBox", 1);
                removed.push_back(app.ListItems(list)[0]);
                app.Select(list, 0);
                EXPECT_EQ(std::vector<std::string>{}, Press(app)) << "round " << round;
                // Overwritten on each press, so after the loop it holds the figures taken after
                // the round's last press, while the tool is still open.
                last = Measure(app);
            }
            EXPECT_TRUE(app.ListItems(app.Control("ListBox", 1)).empty()) << "round " << round;
            EXPECT_EQ(":Finish!!", app.Text(app.Control("Static", 0))) << "round " << round;
            EXPECT_EQ(0u, app.CloseAndWait(10000)) << "round " << round << ": exit code";
        }
        EXPECT_EQ((std::vector<std::string>{"stop", "start", "stop", "start", "stop", "start"}), net.Verbs())
            << "round " << round;
        ExpectClean(removed, round);
        afterRound.push_back(last);
        std::printf("round %d: %lu ms, handles %ld, working set %.0f KiB\n", round, GetTickCount() - started,
                    last.handles, last.workingSetKiB);
        std::fflush(stdout);
    }
    PrintSeries("SOAK fresh tool per round, after its last press:", afterRound);
    ExpectNoGrowth(afterRound);
}

// One tool for every run: 51 family printers, removed one press at a time;
// the last press takes the driver and the family's files.
TEST_F(Soak, OneToolRemovesPrinterAfterPrinter) {
    // One printer more than the number of samples: the last press removes the driver and the
    // family's files, so it is not measured, and the growth check sees Rounds() samples (50 by
    // default).
    const int presses = Rounds() + 1;
    for (int i = 1; i <= presses; ++i) {
        char name[64];
        // The zero-padded number keeps the names distinct, e.g. "QAL VuD Soak 07".
        std::snprintf(name, sizeof name, "QAL VuD Soak %02d", i);
        printers_.push_back(name);
    }
    sample::ClearSampleMachine(printers_);
    sample::InstallSampleMachine(printers_);
    StandInNet net;
    std::vector<std::string> removed;
    std::vector<Sample> afterPress;
    {
        AppDriver app;
        ASSERT_EQ(static_cast<std::size_t>(presses), app.ListItems(app.Control("ListBox", 1)).size());
        for (int press = 1; press <= presses && !HasFatalFailure(); ++press) {
            const DWORD started = GetTickCount();
            net.SetScript({});
            HWND list = app.Control("ListBox", 1);
            const std::vector<std::string> before = app.ListItems(list);
            // Each press must shrink the list by exactly one; with 51 printers, press 1 sees 51
            // items and press 51 sees 1.
            ASSERT_EQ(static_cast<std::size_t>(presses - press + 1), before.size()) << "press " << press;
            removed.push_back(before[0]);
            app.Select(list, 0);
            EXPECT_EQ(std::vector<std::string>{}, Press(app)) << "press " << press;
            const std::vector<std::string> after = app.ListItems(list);
            // The first entry goes and the rest keep their order.
            EXPECT_EQ(std::vector<std::string>(before.begin() + 1, before.end()), after) << "press " << press;
            EXPECT_FALSE(Contains(sample::PrinterNames(), before[0])) << "press " << press;
            EXPECT_FALSE(sample::KeyExists("SOFTWARE\\QAL\\DriverInf\\" + before[0])) << "press " << press;
            // Until the last press the family driver must stay installed, since family printers
            // still use it.
            if (press < presses) {
                EXPECT_TRUE(Contains(sample::DriverNames(), sample::kFamilyDriver)) << "press " << press;
                afterPress.push_back(Measure(app));
                std::printf("press %d: %lu ms, handles %ld, working set %.0f KiB\n", press, GetTickCount() - started,
                            afterPress.back().handles, afterPress.back().workingSetKiB);
                std::fflush(stdout);
            }
        }
        EXPECT_EQ(0u, app.CloseAndWait(10000)) << "exit code";
    }
    // The press count serves as the "round" label in messages.
    ExpectClean(removed, presses);
    PrintSeries("SOAK one tool, after each press that leaves family printers:", afterPress);
    ExpectNoGrowth(afterPress);
}

}  // namespace
