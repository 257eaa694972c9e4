// bench_startup: time from CreateProcess until the main window is visible,
// and the peak working set, of QVuDUnInstaller.exe and of bench_minwin.exe
// (one empty window), both started the same way from this process; and of
// bench_minwin_dlls (the same window after loading the tool's system DLLs).
//   bench_startup REPS
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <windows.h>
#include <psapi.h>

#include "BenchCommon.h"
#include "sandbox/SampleInstall.h"
#include "support/TestPaths.h"
#include "vcl/UniqueHandle.h"

namespace {

struct WindowSearch {
    DWORD pid;
    HWND found;
};

BOOL CALLBACK FindVisibleWindow(HWND hwnd, LPARAM param) {
    auto* search = reinterpret_cast<WindowSearch*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid == search->pid && IsWindowVisible(hwnd)) {
        search->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

struct Start {
    bool ok = false;
    double visibleMs = 0;
    double peakWorkingSetKiB = 0;
    double workingSetKiB = 0;
    double privateKiB = 0;
    DWORD handles = 0;
};

Start Measure(const std::string& exe) {
    Start result;
    std::string command = "\"" + exe + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    const double begin = NowMs();
    if (!CreateProcessA(exe.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
        std::fprintf(stderr, "cannot start %s: %lu\n", exe.c_str(), GetLastError());
        return result;
    }
    const UniqueKernelHandle process(info.hProcess);
    const UniqueKernelHandle thread(info.hThread);
    WindowSearch search{info.dwProcessId, nullptr};
    while (!search.found && NowMs() - begin < 30000) {
        EnumWindows(&FindVisibleWindow, reinterpret_cast<LPARAM>(&search));
        if (!search.found) Sleep(1);
    }
    result.visibleMs = NowMs() - begin;
    if (search.found) {
        // Settled: the first paint and whatever the window loads late are in.
        Sleep(1500);
        PROCESS_MEMORY_COUNTERS_EX memory{};
        memory.cb = sizeof memory;
        if (GetProcessMemoryInfo(info.hProcess, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof memory)) {
            result.peakWorkingSetKiB = static_cast<double>(memory.PeakWorkingSetSize) / 1024.0;
            result.workingSetKiB = static_cast<double>(memory.WorkingSetSize) / 1024.0;
            result.privateKiB = static_cast<double>(memory.PrivateUsage) / 1024.0;
        }
        GetProcessHandleCount(info.hProcess, &result.handles);
        PostMessageA(search.found, WM_CLOSE, 0, 0);
        result.ok = true;
    }
    if (WaitForSingleObject(info.hProcess, 10000) != WAIT_OBJECT_0) {
        TerminateProcess(info.hProcess, 1);
        WaitForSingleObject(info.hProcess, 5000);
    }
    return result;
}

struct Program {
    const char* name;
    std::string exe;
    std::vector<double> visible, peak, working, priv, handles;
};

}  // namespace

int main(int argc, char** argv) {
    if (!InSandboxOrSay()) return 2;
    const int reps = argc > 1 ? std::atoi(argv[1]) : 7;

    // The tool lists printers before its window shows: give it a sample
    // machine (two family printers, one of another maker) to list.
    const std::vector<std::string> printers = {"QAL VuD 300", "QAL VuD 300 (Copy 1)"};
    sample::ClearSampleMachine(printers);
    sample::InstallSampleMachine(printers);

    std::vector<Program> programs = {{"QVuDUnInstaller", TestBinDir() + "QVuDUnInstaller.exe", {}, {}, {}, {}, {}},
                                     {"minimal_window", TestBinDir() + "bench_minwin.exe", {}, {}, {}, {}, {}},
                                     {"minimal_window_with_tool_dlls", TestBinDir() + "bench_minwin_dlls.exe", {}, {}, {}, {}, {}}};
    int failures = 0;
    // One untimed start of each first: the files are read from disk once.
    for (int rep = -1; rep < reps; ++rep) {
        for (std::size_t k = 0; k < programs.size(); ++k) {
            Program& p = programs[(k + static_cast<std::size_t>(rep + 1)) % programs.size()];
            const Start s = Measure(p.exe);
            if (!s.ok) ++failures;
            if (rep < 0) continue;
            p.visible.push_back(s.visibleMs);
            p.peak.push_back(s.peakWorkingSetKiB);
            p.working.push_back(s.workingSetKiB);
            p.priv.push_back(s.privateKiB);
            p.handles.push_back(s.handles);
            std::printf("rep %d %s: visible after %.1f ms, peak working set %.0f KiB, working set %.0f KiB, private %.0f KiB, handles %lu\n",
                        rep + 1, p.name, s.visibleMs, s.peakWorkingSetKiB, s.workingSetKiB, s.privateKiB, s.handles);
            std::fflush(stdout);
        }
    }
    for (const Program& p : programs) {
        PrintSamples("startup_visible", p.name, p.visible, "ms");
        PrintSamples("peak_working_set", p.name, p.peak, "KiB");
        PrintSamples("working_set", p.name, p.working, "KiB");
        PrintSamples("private_bytes", p.name, p.priv, "KiB");
        PrintSamples("handles", p.name, p.handles, "count");
    }
    // Where the tool's own part of the time goes, on the same sample machine,
    // each in a fresh process as at start-up.
    for (int rep = 0; rep < 3; ++rep) {
        std::string exe = TestBinDir() + "bench_startup_parts.exe";
        std::string command = "\"" + exe + "\"";
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        if (!CreateProcessA(exe.c_str(), &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info))
            continue;
        WaitForSingleObject(info.hProcess, 30000);
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
    }
    sample::ClearSampleMachine(printers);
    return failures == 0 ? 0 : 1;
}
