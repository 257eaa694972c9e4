// Runs QVuDRemove.exe as a deployment tool would: a command line in UTF-16,
// standard output and error sent to files, and the exit code taken.
#pragma once

#include <string>
#include <vector>

struct ConsoleRun {
    unsigned long exitCode = 0;
    std::vector<std::string> out;  // lines of standard output, UTF-8
    std::vector<std::string> err;  // lines of standard error, UTF-8
    bool finished = false;         // ended within the time allowed
};

// `arguments` follow the program's name on the command line as given.
ConsoleRun RunConsole(const std::wstring& arguments, unsigned long timeoutMs = 180000);

// Lines of a text file, without their line breaks.
std::vector<std::string> ReadLines(const std::string& path);

// UTF-8 of text in the system's ANSI code page, and back.
std::string AnsiToUtf8(const std::string& ansi);
std::wstring AnsiToWide(const std::string& ansi);

// The "kind<TAB>target" lines of a plan, split.
struct PlanLine {
    std::string kind;
    std::string target;
};
std::vector<PlanLine> PlanLines(const std::vector<std::string>& out);
