/*
 * Implements the scratch folders and file-system helpers that the system-operation tests share.
 * Every file-system call goes through Long, which prefixes "\\?\" so that long paths work; paths
 * must therefore be absolute and use backslashes. A ScratchFolder first clears any leftover at its
 * path, then creates C:\qvud-tests, kTestRoot and its own folder in that order. On destruction it
 * removes its tree and tries to remove both parents. RemoveTreeForcibly walks folders depth-first
 * through ListingOrder.
 */
#include "SysopsTestSupport.h"

#include <string>

namespace sysops_test {

namespace {

std::wstring Long(const std::wstring& path) { return L"\\\\?\\" + path; }

}  // namespace

ScratchFolder::ScratchFolder(const std::wstring& name) : path_(std::wstring(kTestRoot) + L"\\" + name) {
    RemoveTreeForcibly(path_);
    MakeFolder(L"C:\\qvud-tests");
    MakeFolder(kTestRoot);
    MakeFolder(path_);
}

ScratchFolder::~ScratchFolder() {
    RemoveTreeForcibly(path_);
    // The root goes once the last scratch folder is gone; fails harmlessly
    // while another one still lives.
    RemoveDirectoryW(kTestRoot);
    RemoveDirectoryW(L"C:\\qvud-tests");
}

std::string ScratchFolder::AnsiPath() const { return Narrow(path_); }

bool MakeFolder(const std::wstring& path) {
    // A folder that already exists counts as success, so repeated constructors succeed.
    return CreateDirectoryW(Long(path).c_str(), nullptr) != 0 || GetLastError() == ERROR_ALREADY_EXISTS;
}

bool MakeFile(const std::wstring& path) {
    const UniqueFileHandle file(CreateFileW(Long(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    DWORD written = 0;
    return WriteFile(file.get(), "data", 4, &written, nullptr) != 0;
}

bool Exists(const std::wstring& path) {
    return GetFileAttributesW(Long(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void RemoveTreeForcibly(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(Long(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    // Attributes are cleared first so that read-only files and folders can be deleted. The result
    // of each step is ignored.
    SetFileAttributesW(Long(path).c_str(), FILE_ATTRIBUTE_NORMAL);
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        DeleteFileW(Long(path).c_str());
        return;
    }
    for (const std::wstring& name : ListingOrder(path)) RemoveTreeForcibly(path + L"\\" + name);
    RemoveDirectoryW(Long(path).c_str());
}

std::vector<std::wstring> ListingOrder(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW entry;
    const UniqueFindHandle search(FindFirstFileW(Long(folder + L"\\*").c_str(), &entry));
    // A missing or unreadable folder gives an empty list.
    if (!search) return names;
    do {
        const std::wstring name = entry.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(search.get(), &entry));
    return names;
}

std::string Narrow(const std::wstring& ascii) { return std::string(ascii.begin(), ascii.end()); }
std::wstring Widen(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

}  // namespace sysops_test
