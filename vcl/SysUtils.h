// The run-time routines of the class library that the program uses: the
// base exception class, text search in the system code page, the filtered
// file search with its search record, and single-call file operations.
#pragma once

#include <string>

#include <windows.h>

#include "vcl/TextRules.h"

// Base class of the errors that the class library raises; the application
// object shows its message in the error box.
class Exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    virtual ~Exception() = default;
    const std::string& Message() const noexcept { return message_; }

private:
    std::string message_;
};

class EFOpenError : public Exception {  // a file could not be opened
    using Exception::Exception;
};
class EOutOfResources : public Exception {  // a control refused an item or a text
    using Exception::Exception;
};

namespace Sysutils {

// Lead-byte ranges of the system's ANSI code page (GetCPInfo), read once.
const LeadByteTable& SystemLeadBytes();

// AnsiPos and ExcludeTrailingPathDelimiter with the system's lead-byte ranges.
int AnsiPos(std::string_view substr, std::string_view text);
std::string ExcludeTrailingPathDelimiter(const std::string& path);

constexpr int faReadOnly = 0x01;
constexpr int faHidden = 0x02;
constexpr int faSysFile = 0x04;
constexpr int faVolumeID = 0x08;
constexpr int faDirectory = 0x10;
constexpr int faArchive = 0x20;

struct TSearchRec {
    int Attr = 0;         // the entry's whole attribute word
    std::string Name;     // long name, without folder
    int ExcludeAttr = 0;  // entries with any of these bits are passed over
    HANDLE FindHandle = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAA FindData{};
};

// FindFirst/FindNext return 0 when an entry was reported, else a Windows
// error code. Hidden, system and volume entries (and directories unless
// faDirectory is in `attr`) are passed over. FindClose may be called on a
// record whose search did not start.
int FindFirst(const std::string& path, int attr, TSearchRec& rec);
int FindNext(TSearchRec& rec);
void FindClose(TSearchRec& rec);

// DeleteFileA / RemoveDirectoryA. windows.h maps DeleteFile to DeleteFileA
// by macro; every caller includes this header, so the name maps the same
// way everywhere.
bool DeleteFile(const std::string& fileName);
bool RemoveDir(const std::string& dir);

}  // namespace Sysutils
