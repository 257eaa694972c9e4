// Runs a command line as its own process, as a deployment tool would: no
// window, standard output and error caught in files, the exit code kept.
#pragma once

#include <windows.h>

#include <string>

#include "vcl/UniqueHandle.h"

struct ConsoleResult {
    DWORD exitCode = 0;
    bool finished = false;  // false: it did not start, or was killed at the timeout
    std::string out;        // standard output, as written
    std::string err;        // standard error, as written
};

class ConsoleProcess {
public:
    // Starts `commandLine` (CreateProcess finds the program as Windows does)
    // in `directory` (empty: the test's own).
    ConsoleProcess(const std::string& commandLine, const std::string& directory = std::string());
    ~ConsoleProcess();  // kills the process if it still runs
    ConsoleProcess(const ConsoleProcess&) = delete;
    ConsoleProcess& operator=(const ConsoleProcess&) = delete;

    bool Started() const { return static_cast<bool>(process_); }
    // Waits up to `timeoutMs`, then kills it; the result with both outputs.
    ConsoleResult Wait(DWORD timeoutMs);

private:
    UniqueHandle<KernelHandleTraits> process_;
    std::string outPath_;
    std::string errPath_;
};

// Starts and waits in one call.
ConsoleResult RunCommandLine(const std::string& commandLine, const std::string& directory = std::string(),
                              DWORD timeoutMs = 300000);
