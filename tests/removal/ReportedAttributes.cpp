/*
 * Replaces this executable's imports of FindFirstFileA and FindNextFileA with wrappers that call
 * the originals and, on success, overwrite dwFileAttributes for any name found in a file-level
 * map. The constructor fills that map, installs both patches and keeps each original() for the
 * wrappers to forward to. The destructor releases the next-file patch, then the first-file patch,
 * and only then empties the map the wrappers read.
 */
#include "ReportedAttributes.h"

#include <windows.h>

namespace {

std::map<std::string, unsigned long> reported;
void* originalFindFirst = nullptr;
void* originalFindNext = nullptr;

void Rewrite(LPWIN32_FIND_DATAA data) {
    // The lookup uses the exact cFileName, so a name that differs only in case keeps the
    // attributes the file system reported.
    auto found = reported.find(data->cFileName);
    if (found != reported.end()) data->dwFileAttributes = found->second;
}

HANDLE WINAPI FindFirstReporting(LPCSTR pattern, LPWIN32_FIND_DATAA data) {
    HANDLE search = reinterpret_cast<decltype(&FindFirstFileA)>(originalFindFirst)(pattern, data);
    if (search != INVALID_HANDLE_VALUE) Rewrite(data);
    return search;
}

BOOL WINAPI FindNextReporting(HANDLE search, LPWIN32_FIND_DATAA data) {
    BOOL more = reinterpret_cast<decltype(&FindNextFileA)>(originalFindNext)(search, data);
    if (more) Rewrite(data);
    return more;
}

}  // namespace

ReportedAttributes::ReportedAttributes(std::map<std::string, unsigned long> attributes) {
    reported = std::move(attributes);
    findFirst_ = std::make_unique<ImportPatch>("kernel32.dll", "FindFirstFileA",
                                               reinterpret_cast<void*>(&FindFirstReporting));
    originalFindFirst = findFirst_->original();
    findNext_ = std::make_unique<ImportPatch>("kernel32.dll", "FindNextFileA",
                                              reinterpret_cast<void*>(&FindNextReporting));
    originalFindNext = findNext_->original();
}

ReportedAttributes::~ReportedAttributes() {
    findNext_.reset();
    findFirst_.reset();
    reported.clear();
}
