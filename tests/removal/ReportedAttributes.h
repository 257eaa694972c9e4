// Listings that report chosen attribute words for chosen names. Wine keeps
// only the read-only, hidden, system and archive bits of a file, so a file
// that reads back as 0x80 (FILE_ATTRIBUTE_NORMAL) or with further bits such as
// 0x2000 cannot be made for real; while this object lives, FindFirstFileA and
// FindNextFileA of this executable report such words for the names given.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "support/ImportPatch.h"

class ReportedAttributes {
public:
    // name as listed -> attribute word to report
    explicit ReportedAttributes(std::map<std::string, unsigned long> attributes);
    ~ReportedAttributes();
    ReportedAttributes(const ReportedAttributes&) = delete;
    ReportedAttributes& operator=(const ReportedAttributes&) = delete;

private:
    std::unique_ptr<ImportPatch> findFirst_;
    std::unique_ptr<ImportPatch> findNext_;
};
