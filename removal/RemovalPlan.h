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
