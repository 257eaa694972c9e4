// A stand-in for the system's net.exe inside a test sandbox. It appends its
// command line to C:\qvud-net\log.txt and then, for the Nth call, follows
// line N of C:\qvud-net\script.txt:
//   "<exit code> [<milliseconds to wait first>]"  exit with that code
//   "sc" (or no such line)                        forward to Wine's sc: the
//       "Print Spooler" display name becomes the service name "spooler";
//       like net, it returns once the service has stopped or is running
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const kFolder = "C:\\qvud-net";

std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

DWORD RunSc(const std::string& verb) {
    char system[MAX_PATH] = {};
    GetSystemDirectoryA(system, MAX_PATH);
    std::string exe = std::string(system) + "\\sc.exe";
    std::string cmd = "sc.exe " + verb + " spooler";
    // sc's status report is of no use to the caller: send it nowhere.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE nul = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = nul;
    si.hStdError = nul;
    PROCESS_INFORMATION pi{};
    const BOOL started = CreateProcessA(exe.c_str(), &cmd[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
    if (!started) return 2;
    WaitForSingleObject(pi.hProcess, 60000);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return code;
}

// net stop and net start wait for the service to get there; Wine's sc only
// asks. Without the wait, a start right after a stop meets a service that is
// still stopping, and fails.
bool WaitForSpooler(DWORD state) {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager) return false;
    SC_HANDLE service = OpenServiceA(manager, "spooler", SERVICE_QUERY_STATUS);
    bool reached = false;
    for (int i = 0; service && i < 600 && !reached; ++i) {
        SERVICE_STATUS status{};
        reached = QueryServiceStatus(service, &status) && status.dwCurrentState == state;
        if (!reached) Sleep(50);
    }
    if (service) CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return reached;
}

}  // namespace

int main() {
    CreateDirectoryA(kFolder, nullptr);
    const std::string logPath = std::string(kFolder) + "\\log.txt";
    const std::string commandLine = GetCommandLineA();
    {
        std::ofstream log(logPath, std::ios::app);
        log << commandLine << "\n";
    }
    const size_t call = ReadLines(logPath).size();
    const std::vector<std::string> script = ReadLines(std::string(kFolder) + "\\script.txt");
    const std::string step = call <= script.size() ? script[call - 1] : "sc";

    if (step != "sc") {
        std::istringstream in(step);
        long code = 0, waitMs = 0;
        in >> code >> waitMs;
        if (waitMs > 0) Sleep(static_cast<DWORD>(waitMs));
        return static_cast<int>(code);
    }
    const bool stop = commandLine.find(" stop ") != std::string::npos;
    const bool start = commandLine.find(" start ") != std::string::npos;
    if (!stop && !start) return 1;
    const DWORD code = RunSc(stop ? "stop" : "start");
    if (code != 0) return static_cast<int>(code);
    return WaitForSpooler(stop ? SERVICE_STOPPED : SERVICE_RUNNING) ? 0 : 2;
}
