#include "sysops/GuardedRemoval.h"

#include <windows.h>

#include "sysops/FileRemoval.h"
#include "sysops/FolderPin.h"
#include "vcl/UniqueHandle.h"

namespace {

// The callers' paths are ANSI; the checks work on what the system makes of
// them, the same UTF-16 path the deletion will use.
std::wstring Widen(const std::string& ansi) {
    if (ansi.empty()) return std::wstring();
    const int length = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
    if (length <= 0) return std::wstring();
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), &wide[0], length);
    return wide;
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

std::wstring WithoutTrailingSeparators(std::wstring path) {
    while (path.size() > 3 && IsSeparator(path.back())) path.pop_back();
    return path;
}

// Everything before the last separator; "" when there is none.
std::wstring ParentOf(const std::wstring& path) {
    const std::size_t cut = path.find_last_of(L"\\/");
    return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut);
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void ClearReadOnly(const std::wstring& path, DWORD attributes) {
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
        SetFileAttributesW(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
}

// Deletes what `folder`, held by the caller, holds, the way the shell would
// (read-only and hidden entries too), but removes each junction or symbolic
// link as itself instead of entering it, and holds every subfolder while
// working in it. False when a link is left behind (it could not be removed,
// or a subfolder turned into one): the shell would go through it.
bool EmptyHeldFolder(const std::wstring& folder) {
    bool linkFree = true;
    WIN32_FIND_DATAW entry;
    const UniqueFindHandle search(FindFirstFileW((folder + L"\\*").c_str(), &entry));
    if (!search) return true;
    do {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring path = folder + L"\\" + name;
        const DWORD attributes = entry.dwFileAttributes;
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            if (!RemoveLinkItself(path.c_str()) || Exists(path)) linkFree = false;
        } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            {
                UniqueFileHandle held;
                const PinOutcome pin = PinFolder(path.c_str(), held);
                if (pin == PinOutcome::Link) {
                    linkFree = false;
                    continue;
                }
                // A folder that cannot be held is left to the shell as it is.
                if (pin == PinOutcome::Held && !EmptyHeldFolder(path)) linkFree = false;
            }  // let go, so that it can be removed
            ClearReadOnly(path, attributes);
            RemoveDirectoryW(path.c_str());
        } else {
            ClearReadOnly(path, attributes);
            DeleteFileW(path.c_str());
        }
    } while (FindNextFileW(search.get(), &entry));
    return linkFree;
}

// True when nothing below `folder` is a reparse point: what the shell will
// walk. Looked at last, so that an entry planted while the folder was being
// emptied (behind the listing) is seen too.
bool HoldsNoLink(const std::wstring& folder) {
    WIN32_FIND_DATAW entry;
    const UniqueFindHandle search(FindFirstFileW((folder + L"\\*").c_str(), &entry));
    if (!search) return true;
    do {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..") continue;
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return false;
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !HoldsNoLink(folder + L"\\" + name))
            return false;
    } while (FindNextFileW(search.get(), &entry));
    return true;
}

}  // namespace

void GuardedRemoveFile(const std::string& path) {
    const PinnedFolders above(ParentOf(Widen(path)));
    if (above.Outcome() == PinOutcome::Held) RemoveFile(path);
}

int GuardedDeleteFolderTree(const std::string& path) {
    const PinnedFolders above(ParentOf(WithoutTrailingSeparators(Widen(path))));
    return above.Outcome() == PinOutcome::Held ? DeleteFolderTree(path.c_str()) : 0;
}

int GuardedHasSubfolder(const std::string& pattern) {
    const PinnedFolders folder(ParentOf(Widen(pattern)));
    switch (folder.Outcome()) {
    case PinOutcome::Held:
        return HasSubfolder(pattern.c_str());
    case PinOutcome::Link:
        return 1;
    case PinOutcome::Unusable:
        break;
    }
    return 0;
}

bool GuardedShellDeleteFolder(const std::string& path) {
    const std::wstring folder = WithoutTrailingSeparators(Widen(path));
    const PinnedFolders above(ParentOf(folder));
    if (above.Outcome() != PinOutcome::Held) return false;
    {
        UniqueFileHandle held;
        if (PinFolder(folder.c_str(), held) != PinOutcome::Held) return false;
        if (!EmptyHeldFolder(folder) || !HoldsNoLink(folder)) return false;
    }  // let go: the shell removes the folder itself
    // The folders above are still held; the folder itself could have been
    // swapped in the moment between.
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return false;
    return ShellDeleteFolder(path);
}
