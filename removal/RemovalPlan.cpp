/*
 * Holds the dry run's planned deletions and tells later stages whether a path is already covered,
 * along with the reparse-point tests that decide which deletions a plan leaves out.
 */
#include "removal/RemovalPlan.h"

#include <windows.h>

#include "vcl/SysUtils.h"
#include "vcl/TextRules.h"

void RemovalPlan::Add(const std::string& kind, const std::string& target) {
    items_.push_back({kind, target});
}

bool RemovalPlan::Covers(const std::string& path) const {
    const std::string folded = LowerCase(path);
    for (const PlannedItem& item : items_) {
        const std::string planned = LowerCase(item.target);
        if (folded == planned) return true;
        // A prefix counts only at a backslash: with "C:\QEM" planned, "C:\QEM\a" is covered but
        // "C:\QEMx" is not.
        if (folded.size() > planned.size() && folded.compare(0, planned.size(), planned) == 0 &&
            folded[planned.size()] == '\\')
            return true;
    }
    return false;
}

bool IsLink(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool LinkAbove(const std::string& path) {
    // The lead-byte check keeps a backslash-valued second byte of a double-byte character from
    // splitting the path.
    const LeadByteTable& lead = Sysutils::SystemLeadBytes();
    // From the first separator after the drive root ("X:\") on.
    for (std::size_t i = 3; i < path.size(); ++i)
        if (path[i] == '\\' && IsCharStart(lead, path, i) && IsLink(path.substr(0, i))) return true;
    return false;
}
