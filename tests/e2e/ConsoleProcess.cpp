/*
 * Runs a command line as a separate windowless process whose standard output and error go to
 * temporary files of their own and whose input reads NUL. The constructor starts the process; Wait
 * limits its time, ends it if it overruns, and returns its exit code with what both files hold.
 * The destructor ends a process still running and deletes both files. RunCommandLine does the
 * construction and the Wait in one call.
 */
#include "e2e/ConsoleProcess.h"

#include <fstream>
#include <iterator>
#include <sstream>

namespace {

// Each process gets output files of its own beside the others'.
std::string OutputPath(const char* kind) {
    // The counter is shared by every call, so in a test process with id 1234 the first
    // ConsoleProcess gets "qvud-console-1234-1.out" and "qvud-console-1234-2.err".
    static unsigned counter = 0;
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    std::ostringstream path;
    path << temp << "qvud-console-" << GetCurrentProcessId() << "-" << ++counter << "." << kind;
    return path.str();
}

UniqueHandle<FileHandleTraits> InheritableFile(const std::string& path) {
    // The inheritable handle can be passed to the child; CREATE_ALWAYS empties any file left
    // behind.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return UniqueHandle<FileHandleTraits>(CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                                      &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

ConsoleProcess::ConsoleProcess(const std::string& commandLine, const std::string& directory)
    : outPath_(OutputPath("out")), errPath_(OutputPath("err")) {
    UniqueHandle<FileHandleTraits> out = InheritableFile(outPath_);
    UniqueHandle<FileHandleTraits> err = InheritableFile(errPath_);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    UniqueHandle<FileHandleTraits> in(
        CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr));
    // If any handle failed, no process starts and process_ stays empty, so Wait returns an
    // unfinished, empty result.
    if (!out || !err || !in) return;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in.get();
    si.hStdOutput = out.get();
    si.hStdError = err.get();
    PROCESS_INFORMATION pi{};
    // CreateProcessA may write into its command-line buffer, so it gets a modifiable copy.
    std::string line = commandLine;
    if (CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                       directory.empty() ? nullptr : directory.c_str(), &si, &pi)) {
        CloseHandle(pi.hThread);
        process_.reset(pi.hProcess);
    }
}

ConsoleProcess::~ConsoleProcess() {
    if (process_ && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) {
        TerminateProcess(process_.get(), 1);
        WaitForSingleObject(process_.get(), 10000);
    }
    process_.reset();
    DeleteFileA(outPath_.c_str());
    DeleteFileA(errPath_.c_str());
}

ConsoleResult ConsoleProcess::Wait(DWORD timeoutMs) {
    ConsoleResult result;
    if (!process_) return result;
    // finished is true only when the process ended in time and its exit code was read; on a
    // timeout it is killed, but the output written so far is still returned.
    if (WaitForSingleObject(process_.get(), timeoutMs) == WAIT_OBJECT_0) {
        result.finished = GetExitCodeProcess(process_.get(), &result.exitCode) != FALSE;
    } else {
        TerminateProcess(process_.get(), 1);
        WaitForSingleObject(process_.get(), 10000);
    }
    result.out = ReadAll(outPath_);
    result.err = ReadAll(errPath_);
    return result;
}

ConsoleResult RunCommandLine(const std::string& commandLine, const std::string& directory, DWORD timeoutMs) {
    ConsoleProcess process(commandLine, directory);
    return process.Wait(timeoutMs);
}
