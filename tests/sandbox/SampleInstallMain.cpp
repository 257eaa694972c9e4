// sample_install.exe: sets up, lists and clears the sample family
// installation of a throwaway sandbox.
//   sample_install machine <printer>...   the family driver with these printers,
//                                         another maker's printer, the family's files
//   sample_install inventory              one line per item of interest
//   sample_install clear [<printer>...]   empties the spooler, removes the sample
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "sandbox/SampleInstall.h"
#include "support/SandboxGuard.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: sample_install machine <printer>... | inventory | clear [<printer>...]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    std::string why;
    if (!InThrowawaySandbox(&why)) {
        std::fprintf(stderr, "Refusing to run: %s\n", why.c_str());
        return 2;
    }
    const std::string command = argv[1];
    const std::vector<std::string> printers(argv + 2, argv + argc);
    if (command == "machine") {
        if (printers.empty()) return Usage();
        sample::InstallSampleMachine(printers);
        const std::vector<std::string> installed = sample::PrinterNames();
        for (const auto& printer : printers) {
            if (std::find(installed.begin(), installed.end(), printer) == installed.end()) {
                std::fprintf(stderr, "printer not installed: %s\n", printer.c_str());
                return 1;
            }
        }
    } else if (command == "inventory") {
        for (const auto& line : sample::Inventory()) std::printf("%s\n", line.c_str());
    } else if (command == "clear") {
        sample::ClearSampleMachine(printers);
    } else {
        return Usage();
    }
    return 0;
}
