// bench_remove_all: QVuDRemove.exe `remove --all` on 50 family printers
// against 50 single removals (`remove --printer NAME`, one process after
// another) of the same installation, in the same run. The spooler commands
// go through the stand-in net.exe to Wine's service manager, so the spooler
// really stops and starts, and every command is counted.
//   bench_remove_all REPS
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <windows.h>

#include "BenchCommon.h"
#include "e2e/ConsoleProcess.h"
#include "e2e/StandInNet.h"
#include "sandbox/SampleInstall.h"
#include "support/TestPaths.h"

namespace {

constexpr int kPrinters = 50;

std::vector<std::string> PrinterNames() {
    std::vector<std::string> names{"QAL VuD 300"};
    for (int i = 1; i < kPrinters; ++i) names.push_back("QAL VuD 300 (Copy " + std::to_string(i) + ")");
    return names;
}

// True when no printer of `names` and not the family driver is left.
bool FamilyGone(const std::vector<std::string>& names) {
    for (const std::string& p : sample::PrinterNames())
        for (const std::string& n : names)
            if (p == n) return false;
    for (const std::string& d : sample::DriverNames())
        if (d == sample::kFamilyDriver) return false;
    return true;
}

struct Run {
    double ms = 0;
    size_t netCalls = 0;
    bool ok = false;
};

// One side on a fresh installation: the console program's runs, timed from
// the first start to the last exit.
Run Measure(bool all, const std::vector<std::string>& names) {
    sample::ClearSampleMachine(names);
    sample::InstallSampleMachine(names);
    StandInNet net;  // no script: every call goes to Wine's sc
    const std::string exe = "\"" + TestBinDir() + "QVuDRemove.exe\"";
    Run run;
    run.ok = true;
    const double start = NowMs();
    if (all) {
        const ConsoleResult r = RunCommandLine(exe + " remove --all --quiet");
        run.ok = r.finished && r.exitCode == 0;
        if (!run.ok) std::fprintf(stderr, "remove --all: exit code %lu %s\n", r.exitCode, r.err.c_str());
    } else {
        for (const std::string& name : names) {
            const ConsoleResult r = RunCommandLine(exe + " remove --printer \"" + name + "\" --quiet");
            if (!r.finished || r.exitCode != 0) {
                std::fprintf(stderr, "remove --printer \"%s\": exit code %lu %s\n", name.c_str(), r.exitCode,
                             r.err.c_str());
                run.ok = false;
                break;
            }
        }
    }
    run.ms = NowMs() - start;
    run.netCalls = net.Calls().size();
    run.ok = run.ok && FamilyGone(names);
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    if (!InSandboxOrSay()) return 2;
    const int reps = argc > 1 ? std::atoi(argv[1]) : 3;
    const std::vector<std::string> names = PrinterNames();

    std::vector<double> allMs, singleMs;
    size_t allCalls = 0, singleCalls = 0;
    bool ok = true;
    for (int rep = 0; rep < reps && ok; ++rep) {
        // The side that goes first alternates.
        for (int side = 0; side < 2 && ok; ++side) {
            const bool all = (rep + side) % 2 == 0;
            const Run run = Measure(all, names);
            ok = run.ok;
            (all ? allMs : singleMs).push_back(run.ms);
            (all ? allCalls : singleCalls) = run.netCalls;
            std::printf("rep %d %s: %.0f ms, %zu net calls\n", rep + 1, all ? "--all" : "singles", run.ms,
                        run.netCalls);
            std::fflush(stdout);
        }
    }
    sample::ClearSampleMachine(names);
    if (!ok) {
        std::fprintf(stderr, "a removal failed or left the family behind\n");
        return 1;
    }
    PrintSamples("remove_all", "remove_all", allMs, "ms");
    PrintSamples("remove_all", "single_removals", singleMs, "ms");
    std::printf("NETCALLS remove_all remove_all=%zu single_removals=%zu printers=%d\n", allCalls, singleCalls,
                kPrinters);
    return 0;
}
