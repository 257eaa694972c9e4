#include "removal/RemovalPlan.h"

#include "vcl/TextRules.h"

void RemovalPlan::Add(const std::string& kind, const std::string& target) {
    items_.push_back({kind, target});
}

bool RemovalPlan::Covers(const std::string& path) const {
    const std::string folded = LowerCase(path);
    for (const PlannedItem& item : items_) {
        const std::string planned = LowerCase(item.target);
        if (folded == planned) return true;
        if (folded.size() > planned.size() && folded.compare(0, planned.size(), planned) == 0 &&
            folded[planned.size()] == '\\')
            return true;
    }
    return false;
}
