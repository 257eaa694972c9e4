#include "sysops/FolderPin.h"

#include <windows.h>

namespace {

bool IsOrdinaryFolder(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

}  // namespace

PinOutcome PinFolder(const wchar_t* path, UniqueFileHandle& held) {
    // Listing access, so that the share mode counts against later openers
    // (a handle without data access takes no part in sharing); no
    // FILE_SHARE_DELETE, so that nobody can rename or delete the folder.
    held.reset(CreateFileW(path, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!held) return PinOutcome::Unusable;

    // With FILE_FLAG_OPEN_REPARSE_POINT the handle is the link itself when
    // the name is one, so its attributes tell.
    BY_HANDLE_FILE_INFORMATION info;
    const DWORD heldAttributes =
        GetFileInformationByHandle(held.get(), &info) ? info.dwFileAttributes : INVALID_FILE_ATTRIBUTES;
    // Some file systems open the target in spite of the flag; the name itself
    // must be no link either. Asked after the open: from then on the held
    // folder keeps its name.
    const DWORD namedAttributes = GetFileAttributesW(path);
    const auto isLink = [](DWORD attributes) {
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    };
    if (isLink(heldAttributes) || isLink(namedAttributes)) {
        held.reset();
        return PinOutcome::Link;
    }
    if (!IsOrdinaryFolder(heldAttributes) || !IsOrdinaryFolder(namedAttributes)) {
        held.reset();
        return PinOutcome::Unusable;
    }
    return PinOutcome::Held;
}

bool RemoveLinkItself(const wchar_t* path) {
    const UniqueFileHandle link(CreateFileW(path, DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING,
                                            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!link) return false;
    // A handle that is not the link is the target: deleting through it would
    // remove what the link points to (an empty folder, a file).
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(link.get(), &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        return false;
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    return SetFileInformationByHandle(link.get(), FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

PinnedFolders::PinnedFolders(const std::wstring& folder) {
    // Only "X:\..." paths: the drive root itself cannot be swapped.
    if (folder.size() < 4 || folder[1] != L':' || !IsSeparator(folder[2])) return;
    std::wstring path = folder.substr(0, 2);
    std::size_t start = 3;
    while (start <= folder.size()) {
        std::size_t end = start;
        while (end < folder.size() && !IsSeparator(folder[end])) ++end;
        const std::wstring name = folder.substr(start, end - start);
        start = end + 1;
        if (name.empty()) continue;
        // The path is resolved by name from the root; "." and ".." would
        // resolve to a folder other than the one held.
        if (name == L"." || name == L"..") {
            held_.clear();
            return;
        }
        path += L"\\" + name;
        UniqueFileHandle handle;
        const PinOutcome outcome = PinFolder(path.c_str(), handle);
        if (outcome != PinOutcome::Held) {
            outcome_ = outcome;
            held_.clear();
            return;
        }
        held_.push_back(std::move(handle));
    }
    outcome_ = held_.empty() ? PinOutcome::Unusable : PinOutcome::Held;
}
