/*
 * Binds the lead-byte text routines to the system ANSI code page and wraps the Windows file search
 * so that entries carrying an excluded attribute are skipped; a search is FindFirst, then FindNext
 * until it returns nonzero, then FindClose.
 */
#include "vcl/SysUtils.h"

namespace Sysutils {

const LeadByteTable& SystemLeadBytes() {
    static const LeadByteTable table = [] {
        CPINFO info{};
        // When the code page cannot be read, the default table is kept for the rest of the run.
        if (!GetCPInfo(CP_ACP, &info)) return LeadByteTable();
        return LeadByteTable::FromRanges(info.LeadByte, MAX_LEADBYTES);
    }();
    return table;
}

int AnsiPos(std::string_view substr, std::string_view text) {
    return AnsiPosIn(SystemLeadBytes(), substr, text);
}

std::string ExcludeTrailingPathDelimiter(const std::string& path) {
    return ExcludeTrailingPathDelimiterIn(SystemLeadBytes(), path);
}

namespace {

// Skips the entries the search record excludes; 0 when `rec` now holds an
// entry to report, otherwise the error that ended the listing.
int FindMatchingFile(TSearchRec& rec) {
    while ((rec.FindData.dwFileAttributes & static_cast<DWORD>(rec.ExcludeAttr)) != 0) {
        if (!FindNextFileA(rec.FindHandle, &rec.FindData)) return static_cast<int>(GetLastError());
    }
    rec.Attr = static_cast<int>(rec.FindData.dwFileAttributes);
    rec.Name = rec.FindData.cFileName;
    return 0;
}

}  // namespace

int FindFirst(const std::string& path, int attr, TSearchRec& rec) {
    const int faSpecial = faHidden | faSysFile | faVolumeID | faDirectory;
    // Only the four special bits can be excluded: with attr = faDirectory, ExcludeAttr is 0x1E &
    // ~0x10 = 0x0E, so plain directories are reported but hidden ones are still skipped.
    rec.ExcludeAttr = ~attr & faSpecial;
    rec.FindHandle = FindFirstFileA(path.c_str(), &rec.FindData);
    if (rec.FindHandle == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
    int result = FindMatchingFile(rec);
    // The handle is closed here only when no entry matched; on success it stays open in rec for
    // FindNext.
    if (result != 0) FindClose(rec);
    return result;
}

int FindNext(TSearchRec& rec) {
    // Advances once before filtering, because the entry in FindData was already reported.
    if (!FindNextFileA(rec.FindHandle, &rec.FindData)) return static_cast<int>(GetLastError());
    return FindMatchingFile(rec);
}

void FindClose(TSearchRec& rec) {
    if (rec.FindHandle != INVALID_HANDLE_VALUE) {
        ::FindClose(rec.FindHandle);
        rec.FindHandle = INVALID_HANDLE_VALUE;
    }
}

bool DeleteFile(const std::string& fileName) { return ::DeleteFileA(fileName.c_str()) != 0; }

bool RemoveDir(const std::string& dir) { return ::RemoveDirectoryA(dir.c_str()) != 0; }

}  // namespace Sysutils
