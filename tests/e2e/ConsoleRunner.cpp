/*
 * Starts QVuDRemove.exe from the test binaries folder with standard output and error redirected
 * into two files in a scratch folder, waits for it, then reads both files back as lines and
 * deletes the folder. The conversion helpers turn ANSI-code-page text into UTF-16 for the command
 * line and into UTF-8 for comparisons, and PlanLines splits the resulting output lines at their
 * first tab.
 */
#include "e2e/ConsoleRunner.h"

#include <fstream>

#include <windows.h>

#include "support/TestPaths.h"
#include "tests/sandbox/SampleInstall.h"
#include "vcl/UniqueHandle.h"

namespace {

const char* const kFolder = "C:\\qvud-console";

UniqueFileHandle InheritableFile(const std::string& path) {
    // bInheritHandle is TRUE so the child receives these handles through CreateProcessW's inherit
    // flag; CREATE_ALWAYS truncates any earlier output.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return UniqueFileHandle(CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
}

}  // namespace

std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    // Binary mode keeps CRLF intact, so the '\r' is stripped by hand; a missing file yields an
    // empty list.
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::wstring AnsiToWide(const std::string& ansi) {
    // One UTF-16 unit per ANSI byte is the most a conversion can produce, so size + 1 leaves room
    // for the terminator.
    std::wstring wide(ansi.size() + 1, L'\0');
    const int length = MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, &wide[0], static_cast<int>(wide.size()));
    // The returned length counts the terminator because the input length was -1; zero (failure)
    // gives an empty string.
    wide.resize(length > 0 ? static_cast<size_t>(length - 1) : 0);
    return wide;
}

std::string AnsiToUtf8(const std::string& ansi) {
    const std::wstring wide = AnsiToWide(ansi);
    // A UTF-16 unit becomes at most three UTF-8 bytes, so four per unit plus one is enough.
    std::string utf8(wide.size() * 4 + 1, '\0');
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &utf8[0], static_cast<int>(utf8.size()),
                                           nullptr, nullptr);
    utf8.resize(length > 0 ? static_cast<size_t>(length - 1) : 0);
    return utf8;
}

ConsoleRun RunConsole(const std::wstring& arguments, unsigned long timeoutMs) {
    ConsoleRun run;
    sample::MakeFolder(kFolder);
    const std::string outPath = std::string(kFolder) + "\\out.txt";
    const std::string errPath = std::string(kFolder) + "\\err.txt";
    {
        UniqueFileHandle out = InheritableFile(outPath);
        UniqueFileHandle err = InheritableFile(errPath);
        STARTUPINFOW si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = nullptr;
        si.hStdOutput = out.get();
        si.hStdError = err.get();
        std::wstring commandLine = L"\"" + AnsiToWide(TestBinDir()) + L"QVuDRemove.exe\" " + arguments;
        PROCESS_INFORMATION pi{};
        if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                            &si, &pi))
            return run;
        UniqueKernelHandle process(pi.hProcess);
        UniqueKernelHandle thread(pi.hThread);
        run.finished = WaitForSingleObject(process.get(), timeoutMs) == WAIT_OBJECT_0;
        // A run killed at the timeout reports exit code 99.
        if (!run.finished) TerminateProcess(process.get(), 99);
        DWORD code = 0;
        GetExitCodeProcess(process.get(), &code);
        run.exitCode = code;
    }
    run.out = ReadLines(outPath);
    run.err = ReadLines(errPath);
    sample::RemoveTree(kFolder);
    return run;
}

std::vector<PlanLine> PlanLines(const std::vector<std::string>& out) {
    std::vector<PlanLine> lines;
    for (const std::string& line : out) {
        const size_t tab = line.find('\t');
        // Only the first tab splits; "printer\ta\tb" gives kind "printer" and target "a\tb", and a
        // line without a tab gives an empty target.
        if (tab == std::string::npos) lines.push_back({line, ""});
        else lines.push_back({line.substr(0, tab), line.substr(tab + 1)});
    }
    return lines;
}
