// main_job.exe: the tool's whole job in a sandbox, as a user would do it.
// Installs a sample machine, prints an inventory, shows what the console
// program QVuDRemove.exe lists and plans there, starts QVuDUnInstaller.exe,
// selects and removes every family printer in turn (closing each message box
// and printing it), prints the inventory again, and saves screenshots.
//   main_job <folder for screenshots>
#include <cstdio>
#include <string>
#include <vector>

#include "e2e/ConsoleProcess.h"
#include "e2e/StandInNet.h"
#include "support/AppDriver.h"
#include "support/SandboxGuard.h"
#include "tests/sandbox/SampleInstall.h"

namespace {

void PrintInventory(const char* title) {
    std::printf("\n== %s ==\n", title);
    for (const std::string& line : sample::Inventory()) std::printf("  %s\n", line.c_str());
}

void PrintWindow(const AppDriver& app) {
    std::printf("  window lists:");
    std::vector<std::string> items = app.ListItems(app.Control("ListBox", 1));
    if (items.empty()) std::printf(" (none)");
    for (const std::string& item : items) std::printf(" [%s]", item.c_str());
    std::printf("\n  status: %s   progress: %d\n", app.Text(app.Control("Static", 0)).c_str(),
                app.ProgressPosition());
}

// Runs the console program with `args` and prints what it wrote and how it
// ended; `list` and `plan` change nothing.
void PrintConsoleRun(const std::string& args) {
    std::printf("\n== QVuDRemove %s ==\n", args.c_str());
    const ConsoleResult r = RunCommandLine("\"" + TestBinDir() + "QVuDRemove.exe\" " + args, TestBinDir(), 120000);
    if (!r.finished) {
        std::printf("  (QVuDRemove.exe did not start or did not end)\n");
        return;
    }
    for (const std::string* text : {&r.out, &r.err}) {
        size_t begin = 0;
        while (begin < text->size()) {
            size_t end = text->find('\n', begin);
            if (end == std::string::npos) end = text->size();
            std::string line = text->substr(begin, end - begin);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::printf("  %s%s\n", text == &r.err ? "(stderr) " : "", line.c_str());
            begin = end + 1;
        }
    }
    std::printf("  exit code: %lu\n", r.exitCode);
}

}  // namespace

int main(int argc, char** argv) {
    std::string why;
    if (!InThrowawaySandbox(&why)) {
        std::fprintf(stderr, "Refusing to run: %s\n", why.c_str());
        return 2;
    }
    std::string shots = argc > 1 ? argv[1] : TestBinDir();
    if (shots.back() != '\\') shots += '\\';

    const std::vector<std::string> printers = {"QAL VuD 300", "QAL VuD 300 (Copy 1)"};
    sample::ClearSampleMachine(printers);
    sample::InstallSampleMachine(printers);
    PrintInventory("before");
    PrintConsoleRun("list");
    PrintConsoleRun("plan --all");

    // The spooler commands reach Wine's service manager through the stand-in.
    StandInNet net({"sc", "sc", "sc", "sc", "sc", "sc"});
    int failures = 0;
    {
        AppDriver app;
        std::printf("\n== QVuDUnInstaller ==\n");
        PrintWindow(app);
        app.SaveScreenshot(shots + "before.bmp");
        for (int round = 1; !app.ListItems(app.Control("ListBox", 1)).empty(); ++round) {
            HWND list = app.Control("ListBox", 1);
            std::string printer = app.ListItems(list)[0];
            app.Select(list, 0);
            std::printf("  press \"Driver UnInstall\" for [%s]\n", printer.c_str());
            app.StartClick();
            bool finished = false;
            for (const MessageBoxInfo& box : app.FinishRun(180000, &finished))
                std::printf("    message box: %s\n", box.text.c_str());
            if (!finished) {
                std::printf("    the run did not end\n");
                ++failures;
                break;
            }
            PrintWindow(app);
            app.SaveScreenshot(shots + "after-" + std::to_string(round) + ".bmp");
            if (round > 5) break;
        }
        std::printf("  spooler commands:");
        for (const std::string& verb : net.Verbs()) std::printf(" %s", verb.c_str());
        std::printf("\n  exit code: %lu\n", app.CloseAndWait(10000));
    }
    PrintInventory("after");
    return failures;
}
