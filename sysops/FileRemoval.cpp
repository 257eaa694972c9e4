#include "sysops/FileRemoval.h"

#include <cstring>
#include <cwchar>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <windows.h>
#include <shellapi.h>

#include "sysops/FolderPin.h"
#include "vcl/Forms.h"
#include "vcl/SysUtils.h"
#include "vcl/UniqueHandle.h"

void RemoveFile(const std::string& path) {
    // Callers attempt each catalogue file once and go on whatever happens.
    Sysutils::DeleteFile(path);
}

bool ShellDeleteFolder(const std::string& path) {
    try {
        // The lead-byte aware form keeps a 0x5C that ends a double-byte
        // character: it belongs to the folder's name.
        const std::string folder = Sysutils::ExcludeTrailingPathDelimiter(path);

        // The shell reads a list of names, each NUL-terminated, closed by an
        // empty name.
        std::vector<char> from(folder.size() + 2, '\0');
        std::memcpy(from.data(), folder.data(), folder.size());

        SHFILEOPSTRUCTA operation{};
        operation.hwnd = Application->Handle();
        operation.wFunc = FO_DELETE;
        operation.pFrom = from.data();
        operation.pTo = nullptr;
        operation.fFlags = FOF_SIMPLEPROGRESS | FOF_NOCONFIRMATION;
        // Without a window (the console program, often run unattended as
        // SYSTEM) nobody could answer the shell's error box, and the run
        // would wait on it for ever: the shell shows nothing then.
        if (operation.hwnd == nullptr) operation.fFlags |= FOF_SILENT | FOF_NOERRORUI;
        return SHFileOperationA(&operation) == 0;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

int HasSubfolder(const char* pattern) {
    if (pattern == nullptr) return 0;
    WIN32_FIND_DATAA entry;
    const UniqueFindHandle search(FindFirstFileA(pattern, &entry));
    if (!search) return 0;
    do {
        if (std::strcmp(entry.cFileName, ".") != 0 && std::strcmp(entry.cFileName, "..") != 0 &&
            (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            return 1;
        }
    } while (FindNextFileA(search.get(), &entry));
    return 0;
}

int DeleteFolderTree(const char* path) {
    // An empty path would make the pattern "\*.*", the root of the current
    // drive: nothing may be searched for it.
    if (path == nullptr || *path == '\0') return 0;
    const std::size_t capacity = std::strlen(path) + 1;
    const std::unique_ptr<wchar_t[]> widePath(new (std::nothrow) wchar_t[capacity]());
    if (!widePath) return 0;
    if (AnsiToWide(path, widePath.get(), capacity) < 0) return 0;
    return DeleteFolderTreeW(widePath.get());
}

int DeleteFolderTreeW(const wchar_t* path) {
    if (path == nullptr || *path == L'\0') return 0;

    // Two fixed buffers per level: the recursion allocates nothing. A path
    // that does not fit fails the level; a shortened one could name another
    // folder or file, so it is never searched for or deleted.
    wchar_t pattern[kWidePathCapacity] = {};
    // Kept at this level, not in the loop: cleared once, not for every entry.
    // cppcheck-suppress variableScope
    wchar_t entryPath[kWidePathCapacity] = {};
    if (AppendWide(pattern, kWidePathCapacity, path) != 0 ||
        AppendWide(pattern, kWidePathCapacity, L"\\*.*") != 0) {
        return 0;
    }

    int result = 1;
    {
        // Held while its entries are handled, so that it cannot be swapped
        // for a link meanwhile. A folder that is a link is not worked in: what
        // it points to may belong to anyone.
        UniqueFileHandle held;
        switch (PinFolder(path, held)) {
        case PinOutcome::Held:
            break;
        case PinOutcome::Unusable:
            return 1;  // as a folder that cannot be listed
        case PinOutcome::Link:
            return 0;
        }
        WIN32_FIND_DATAW entry;
        const UniqueFindHandle search(FindFirstFileW(pattern, &entry));
        // A folder that cannot be listed counts as already gone.
        if (!search) return 1;
        do {
            if (std::wcscmp(entry.cFileName, L".") == 0 || std::wcscmp(entry.cFileName, L"..") == 0) {
                continue;
            }
            entryPath[0] = L'\0';
            if (AppendWide(entryPath, kWidePathCapacity, path) != 0 ||
                AppendWide(entryPath, kWidePathCapacity, L"\\") != 0 ||
                AppendWide(entryPath, kWidePathCapacity, entry.cFileName) != 0) {
                result = 0;
                break;
            }
            if ((entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
                // A junction or symbolic link goes as itself and is never
                // entered. The attribute is what tells: some file systems
                // report no tag. One that stays keeps this folder.
                RemoveLinkItself(entryPath);
            } else if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                // A subfolder that stays keeps this folder too: the rest of
                // the listing is left alone.
                if (DeleteFolderTreeW(entryPath) == 0) {
                    result = 0;
                    break;
                }
            } else {
                // A file that stays shows up as the folder's failed removal.
                DeleteFileW(entryPath);
            }
        } while (FindNextFileW(search.get(), &entry));
    }  // the listing is closed and the folder let go before it is removed

    if (result == 1 && !RemoveDirectoryW(path)) result = 0;
    return result;
}

int AnsiToWide(const char* source, wchar_t* destination, std::size_t capacity) {
    if (source == nullptr) return 0;
    const std::size_t sourceLength = std::strlen(source);
    const int needed = MultiByteToWideChar(CP_ACP, 0, source, -1, nullptr, 0);

    const std::size_t workingUnits = WideWorkingUnits(sourceLength);
    const std::unique_ptr<wchar_t[]> working(new (std::nothrow) wchar_t[workingUnits]());
    if (!working) return -31;

    // An empty source or a failed conversion copies nothing and is no error;
    // a conversion that fails leaves nothing to copy, never a part of the text.
    const int limit = WideConversionLimit(sourceLength, needed);
    if (limit == 0) return 0;
    if (MultiByteToWideChar(CP_ACP, 0, source, static_cast<int>(sourceLength), working.get(),
                            limit) == 0) {
        return 0;
    }

    const std::size_t convertedLength = std::wcslen(working.get());
    if (destination == nullptr || !WideTextFits(convertedLength, capacity)) return -31;
    std::memcpy(destination, working.get(), convertedLength * sizeof(wchar_t));
    return 0;
}
