// What a removal would delete, gathered without deleting anything: the dry
// run of the console program. Each stage that deletes also knows how to say
// what it would delete, next to its own code.
#pragma once

#include <string>
#include <vector>

struct PlannedItem {
    std::string kind;    // "printer", "registry", "data-folder", "driver", "file", "folder", "setup-information"
    std::string target;  // printer or driver name, full path, "HKLM\..." key, or an "oem*.inf" name
};

class RemovalPlan {
public:
    void Add(const std::string& kind, const std::string& target);
    // True when `path` is a planned item or lies below a planned folder:
    // later stages find it gone. Letters A to Z compare without case.
    bool Covers(const std::string& path) const;
    const std::vector<PlannedItem>& Items() const { return items_; }

private:
    std::vector<PlannedItem> items_;
};

// True when a folder between the drive root and `path` (not `path` itself)
// is a reparse point: a junction, a symbolic link, a mount point. The
// deletions below such a folder are skipped, and so a plan leaves them out.
bool LinkAbove(const std::string& path);

// True when `path` itself is a reparse point.
bool IsLink(const std::string& path);
