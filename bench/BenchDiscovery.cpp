// bench_discovery: FormCreate on 300 printers (a fifth of them on a family
// driver) against a bare loop of EnumPrintersA and OpenPrinterA/GetPrinterA/
// ClosePrinter per printer that does nothing else.
//   bench_discovery REPS
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <windows.h>
#include <winspool.h>

#include "BenchCommon.h"
#include "app/untMain.h"
#include "sandbox/SampleInstall.h"

namespace {

constexpr int kPrinters = 300;
constexpr int kFamilyEvery = 5;

// The same spooler traffic discovery needs, without lists, text tests or
// error handling: level 4 names, then per printer the size query and the
// level 2 record.
int BareLoop() {
    const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
    DWORD needed = 0, returned = 0;
    EnumPrintersA(flags, nullptr, 4, nullptr, 0, &needed, &returned);
    std::vector<BYTE> names(needed);
    if (!EnumPrintersA(flags, nullptr, 4, names.data(), needed, &needed, &returned)) return -1;
    const auto* records = reinterpret_cast<const PRINTER_INFO_4A*>(names.data());
    std::vector<BYTE> record;
    int read = 0;
    for (DWORD i = 0; i < returned; ++i) {
        PRINTER_DEFAULTSA defaults{};
        HANDLE printer = nullptr;
        if (!OpenPrinterA(records[i].pPrinterName, &printer, &defaults)) continue;
        DWORD size = 0;
        GetPrinterA(printer, 2, nullptr, 0, &size);
        record.resize(size);
        if (size && GetPrinterA(printer, 2, record.data(), size, &size)) ++read;
        ClosePrinter(printer);
    }
    return read;
}

}  // namespace

int main(int argc, char** argv) {
    if (!InSandboxOrSay()) return 2;
    const int reps = argc > 1 ? std::atoi(argv[1]) : 7;

    sample::ClearSpooler();
    if (sample::InstallDriver(sample::kFamilyDriver) != 0 || sample::InstallDriver(sample::kOtherDriver) != 0) {
        std::fprintf(stderr, "cannot install the drivers\n");
        return 1;
    }
    const double installStart = NowMs();
    int family = 0;
    for (int i = 0; i < kPrinters; ++i) {
        char name[64];
        const bool isFamily = i % kFamilyEvery == 0;
        std::snprintf(name, sizeof name, "%s %03d", isFamily ? "Bench Family" : "Bench Other", i);
        if (sample::InstallPrinter(name, isFamily ? sample::kFamilyDriver : sample::kOtherDriver) != 0) {
            std::fprintf(stderr, "cannot install printer %s\n", name);
            return 1;
        }
        family += isFamily;
    }
    std::printf("installed %d printers (%d family) in %.0f ms\n", kPrinters, family, NowMs() - installStart);

    TForm1 form;
    std::vector<double> formCreate, bare;
    int failures = 0;
    // One untimed round of each first: the spooler's first answers load code
    // and fill caches that every later call finds ready.
    for (int rep = -1; rep < reps; ++rep) {
        form.lstPList->Items.Clear();
        form.lstDList->Items.Clear();
        double formMs = 0, bareMs = 0;
        int read = 0;
        // Alternate which side goes first.
        for (int side = 0; side < 2; ++side) {
            const double start = NowMs();
            if ((side + rep) % 2 == 0) {
                form.FormCreate(nullptr);
                formMs = NowMs() - start;
            } else {
                read = BareLoop();
                bareMs = NowMs() - start;
            }
        }
        if (form.lstPList->Items.Count() != family || read != kPrinters) {
            ++failures;
            std::fprintf(stderr, "listed %d family printers, read %d records\n", form.lstPList->Items.Count(), read);
        }
        if (rep < 0) continue;
        formCreate.push_back(formMs);
        bare.push_back(bareMs);
        std::printf("rep %d FormCreate %.1f ms, bare loop %.1f ms\n", rep + 1, formMs, bareMs);
        std::fflush(stdout);
    }
    PrintSamples("discovery", "FormCreate", formCreate, "ms");
    PrintSamples("discovery", "bare_loop", bare, "ms");
    sample::ClearSpooler();
    return failures == 0 ? 0 : 1;
}
