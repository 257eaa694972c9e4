/*
 * Plants and removes folder links under Wine by running the host's own ln and rm. A Windows path
 * is turned into the host's path through Wine's wine_get_unix_file_name export, and the command
 * runs through the Z: drive. The caller then polls the Windows view until the link appears or
 * disappears. When the export is missing, UnixPath gives an empty string, and MakeFolderLink and
 * RemoveLink then do nothing.
 */
#include "support/HostLink.h"

#include <vector>

#include <windows.h>

#include "vcl/UniqueHandle.h"

namespace host_link {

namespace {

// Starts the command line with no window and waits up to 30 seconds; true only when the process
// ended within that time. The text is copied into a writable buffer because CreateProcessA may
// change the command line it is given.
bool RunHost(const std::string& commandLine) {
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                        &process)) {
        return false;
    }
    const UniqueKernelHandle processHandle(process.hProcess);
    const UniqueKernelHandle threadHandle(process.hThread);
    return WaitForSingleObject(process.hProcess, 30000) == WAIT_OBJECT_0;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The folder part, "X:\\" for an entry at the root of a drive.
std::string ParentOf(const std::string& path) {
    const std::string parent = path.substr(0, path.find_last_of('\\'));
    return parent.size() == 2 && parent[1] == ':' ? parent + "\\" : parent;
}
// Everything after the last backslash; with no backslash, npos + 1 wraps to 0 and the whole path
// is returned.
std::string NameOf(const std::string& path) { return path.substr(path.find_last_of('\\') + 1); }

// Joins with a forward slash for the host: "/tmp/x" and "l" give "/tmp/x/l", while "/" and "l"
// give "/l".
std::string Joined(const std::string& folder, const std::string& name) {
    return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace

std::string UnixPath(const std::string& windowsPath) {
    using UnixFileName = char*(CDECL*)(const WCHAR*);
    const auto convert = reinterpret_cast<UnixFileName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (convert == nullptr) return std::string();
    const int length = MultiByteToWideChar(CP_ACP, 0, windowsPath.c_str(), -1, nullptr, 0);
    std::vector<wchar_t> wide(static_cast<std::size_t>(length > 0 ? length : 1));
    MultiByteToWideChar(CP_ACP, 0, windowsPath.c_str(), -1, wide.data(), length);
    char* unix = convert(wide.data());
    if (unix == nullptr) return std::string();
    std::string result = unix;
    HeapFree(GetProcessHeap(), 0, unix);
    return result;
}

bool MakeFolderLink(const std::string& link, const std::string& target) {
    const std::string folder = UnixPath(ParentOf(link));
    const std::string to = UnixPath(target);
    if (folder.empty() || to.empty()) return false;
    RunHost("Z:\\bin\\ln -s " + Quoted(to) + " " + Quoted(Joined(folder, NameOf(link))));
    // The host's program may still be running when its Windows side has
    // ended: wait for the link to show.
    for (int tries = 0; tries < 100; ++tries) {
        const DWORD attributes = GetFileAttributesA(link.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return true;
        Sleep(50);
    }
    return false;
}

void RemoveLink(const std::string& link) {
    const std::string folder = UnixPath(ParentOf(link));
    if (folder.empty()) return;
    RunHost("Z:\\bin\\rm -f " + Quoted(Joined(folder, NameOf(link))));
    for (int tries = 0; tries < 100 && GetFileAttributesA(link.c_str()) != INVALID_FILE_ATTRIBUTES; ++tries) Sleep(50);
}

}  // namespace host_link
