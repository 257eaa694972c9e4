#include "sysops/CommandRunner.h"

#include <new>
#include <string>
#include <vector>

#include <windows.h>

#include "vcl/Forms.h"
#include "vcl/UniqueHandle.h"

namespace {

// The program a command line names: the text in quotes when it begins with a
// quote (up to the closing one, or the end), else everything up to the first
// blank or tab.
std::string FirstToken(const std::string& commandLine) {
    if (!commandLine.empty() && commandLine[0] == '"') {
        const std::size_t close = commandLine.find('"', 1);
        return commandLine.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    }
    return commandLine.substr(0, commandLine.find_first_of(" \t"));
}

// The program runs elevated. Left to itself, CreateProcessA looks for a bare
// name such as "CMD.exe" in this program's own folder before the system's,
// and the command interpreter looks for "net" in its current directory
// first; a planted file of that name would run with administrator rights.
// So a bare name is taken from the system directory only, and any other
// name is used exactly as written, never searched for.
bool ApplicationPath(const std::string& token, const std::string& systemDir, std::string& path) {
    if (token.empty()) return false;
    if (token.find_first_of("\\/:") != std::string::npos) {
        path = token;
        return true;
    }
    path = systemDir + "\\" + token;
    if (token.find('.') == std::string::npos) path += ".exe";
    return true;
}

bool SystemDirectory(std::string& dir) {
    char buffer[MAX_PATH + 1] = {};
    const UINT length = GetSystemDirectoryA(buffer, sizeof buffer);
    if (length == 0 || length >= sizeof buffer) return false;
    dir.assign(buffer, length);
    return true;
}

int Run(const std::string& commandLine) {
    DWORD exitCode = 0;
    STARTUPINFOA startup{};
    PROCESS_INFORMATION process{};
    GetStartupInfoA(&startup);

    std::string systemDir;
    std::string application;
    if (!SystemDirectory(systemDir) ||
        !ApplicationPath(FirstToken(commandLine), systemDir, application)) {
        return -1;
    }

    // CreateProcessA wants a writable command line.
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');

    if (!CreateProcessA(application.c_str(), line.data(), nullptr, nullptr, FALSE,
                        CREATE_DEFAULT_ERROR_MODE, nullptr, systemDir.c_str(), &startup,
                        &process)) {
        return -1;
    }
    const UniqueKernelHandle processHandle(process.hProcess);
    const UniqueKernelHandle threadHandle(process.hThread);

    // A zero time-out keeps the thread out of the kernel for longer than one
    // sleep, so the window repaints and answers input while the child runs.
    while (WaitForSingleObject(processHandle.get(), 0) == WAIT_TIMEOUT) {
        Application->ProcessMessages();
        Sleep(100);
    }

    // A failed read leaves the exit code at 0, as a failed wait ends the loop.
    GetExitCodeProcess(processHandle.get(), &exitCode);
    return static_cast<int>(exitCode);
}

}  // namespace

int RunAndWait(const std::string& commandLine) {
    try {
        return Run(commandLine);
    } catch (const std::bad_alloc&) {
        return -1;
    }
}
