// The console program QVuDRemove: lists the family printers, shows what a
// removal would delete, and removes them without a window, on the same
// removal run as the window. Kept apart from the program's entry so that it
// can be run in-process.
#pragma once

#include <string>
#include <vector>

// Exit codes, one per way a command ends.
enum ConsoleExitCode {
    kExitDone = 0,               // removed, or nothing to remove with --all; list and plan
    kExitUsage = 1,              // bad arguments, or the log file cannot be used
    kExitNoSuchPrinter = 2,      // no family printer of that name
    kExitWarnings = 3,           // done, but a spooler command failed or a file was refused
    kExitPrinterRefused = 4,     // the spooler refused to delete a printer
    kExitDriverRefused = 5,      // the spooler refused to delete the driver
    kExitSpoolerNotStopped = 6,  // the spooler did not stop before the sweep: nothing swept
    kExitSetupApi = 7,           // the Setup API could not be loaded
    kExitBusy = 8,               // another removal is running
    kExitNotElevated = 740,      // ERROR_ELEVATION_REQUIRED
};

// Where the program's text goes: standard output and standard error. Texts
// are UTF-8, one line each, without the line break.
class ConsoleStreams {
public:
    virtual ~ConsoleStreams() = default;
    virtual void Out(const std::string& line) = 0;
    virtual void Err(const std::string& line) = 0;
};

// Runs the command line `args` (the program's name first, as
// CommandLineToArgvW gives it) and returns the exit code.
int RunConsoleCommand(const std::vector<std::wstring>& args, ConsoleStreams& streams);

// True when this process runs with full administrator rights.
bool RunsElevated();
