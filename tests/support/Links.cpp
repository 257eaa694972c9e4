/*
 * Gives the tests links to plant under Wine. Folder links are made with the host's ln and removed
 * with rm, after paths are converted through Wine's wine_get_unix_file_name. Registry link keys
 * are made and deleted through the registry API. The folder helpers poll the Windows view up to
 * 100 times, 50 ms apart, because the host command can finish after its Windows process has ended.
 * The registry helpers work under HKEY_LOCAL_MACHINE only.
 */
#include "support/Links.h"

#include <vector>

#include <windows.h>
#include <winternl.h>

#include "vcl/UniqueHandle.h"

// Declared here for RemoveRegistryLink: it deletes the key behind an open handle, so a handle
// opened on the link itself removes the link and not its target.
extern "C" NTSTATUS NTAPI NtDeleteKey(HANDLE key);

namespace links {

namespace {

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
std::string NameOf(const std::string& path) { return path.substr(path.find_last_of('\\') + 1); }

std::string Joined(const std::string& folder, const std::string& name) {
    return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace

std::string UnixPath(const std::string& windowsPath) {
    using UnixFileName = char*(CDECL*)(const WCHAR*);
    const auto convert = reinterpret_cast<UnixFileName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (convert == nullptr) return std::string();
    // Two passes: the first asks for the wide length including the terminator, the second
    // converts; a failed size query still leaves a one-element, zero-filled buffer.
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

bool MakeRegistryLink(const std::string& link, const std::string& target) {
    UniqueRegKey key;
    // Each byte is widened on its own, so only ASCII key names keep their meaning.
    const std::wstring name(link.begin(), link.end());
    // REG_OPTION_CREATE_LINK makes a new key that acts as a link once SymbolicLinkValue is set;
    // KEY_CREATE_LINK is the access right that permits this.
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, name.c_str(), 0, nullptr, REG_OPTION_CREATE_LINK,
                        KEY_ALL_ACCESS | KEY_CREATE_LINK, nullptr, key.put(), nullptr) != ERROR_SUCCESS) {
        return false;
    }
    // A link holds the kernel's name of its target, which a 32-bit process
    // of a 64-bit system sees through Wow6432Node.
    BOOL wow64 = FALSE;
    IsWow64Process(GetCurrentProcess(), &wow64);
    std::wstring value = L"\\Registry\\Machine\\";
    const std::wstring software = L"SOFTWARE\\";
    std::wstring rest(target.begin(), target.end());
    // Example: under WOW64, "Software\\Tests\\Target" becomes
    // "SOFTWARE\\Wow6432Node\\Tests\\Target", giving
    // "\\Registry\\Machine\\SOFTWARE\\Wow6432Node\\Tests\\Target"; a native process keeps the path
    // as given.
    if (wow64 && _wcsnicmp(rest.c_str(), software.c_str(), software.size()) == 0)
        rest = software + L"Wow6432Node\\" + rest.substr(software.size());
    value += rest;
    // The path counts no terminator.
    return RegSetValueExW(key.get(), L"SymbolicLinkValue", 0, REG_LINK, reinterpret_cast<const BYTE*>(value.data()),
                          static_cast<DWORD>(value.size() * sizeof(wchar_t))) == ERROR_SUCCESS;
}

void RemoveRegistryLink(const std::string& link) {
    UniqueRegKey key;
    // REG_OPTION_OPEN_LINK opens the link key itself instead of its target, with only DELETE
    // access requested; when the key is absent nothing happens.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, link.c_str(), REG_OPTION_OPEN_LINK, DELETE, key.put()) == ERROR_SUCCESS)
        NtDeleteKey(key.get());
}

}  // namespace links
