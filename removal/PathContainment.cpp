#include "removal/PathContainment.h"

#include <cstring>
#include <string_view>

namespace {

bool IsSeparatorAt(const LeadByteTable& table, std::string_view text, std::size_t index,
                   const char* separators) {
    const char byte = text[index];
    return byte != '\0' && std::strchr(separators, byte) != nullptr &&
           IsCharStart(table, text, index);
}

// Windows strips trailing dots and blanks from a file name, so a component
// made of nothing else ("...", ". .", " ") can come to name the folder it
// stands in.
bool IsOnlyDotsAndBlanks(std::string_view component) {
    return component.find_first_not_of(". ") == std::string_view::npos;
}

enum class Namespace { Files, Registry };

bool Contained(const LeadByteTable& table, const std::string& parent, const std::string& tail,
               const char* separators, Namespace where) {
    // Windows reads the two as one text: a lead byte that ends the parent
    // takes the tail's first byte along, which then splits nothing.
    const std::string path = parent + tail;
    const std::size_t seam = parent.size();

    // The shell's delete and the file search expand wildcards: "*" as a
    // printer name would reach every folder beside its own.
    if (where == Namespace::Files && tail.find_first_of("*?") != std::string::npos) return false;

    // Without a separator at the seam the tail's first component would
    // lengthen the parent's last name and name a sibling of the parent.
    const bool parentEndsWithSeparator = seam > 0 && IsSeparatorAt(table, path, seam - 1, separators);
    if (seam > 0 && !parentEndsWithSeparator &&
        (tail.empty() || !IsSeparatorAt(table, path, seam, separators)))
        return false;

    std::size_t depth = 0;  // components below the parent so far
    std::size_t start = seam;
    for (std::size_t i = seam; i <= path.size(); ++i) {
        if (i < path.size() && !IsSeparatorAt(table, path, i, separators)) continue;
        const std::string_view component(path.data() + start, i - start);
        start = i + 1;
        if (component.empty()) continue;
        if (where == Namespace::Files) {
            if (component == ".") continue;
            if (component == "..") {
                if (depth == 0) return false;  // above the parent, whatever follows
                --depth;
                continue;
            }
            if (IsOnlyDotsAndBlanks(component)) return false;
        }
        ++depth;
    }
    return depth > 0;
}

}  // namespace

bool StaysInside(const LeadByteTable& table, const std::string& parent, const std::string& tail,
                 const char* separators) {
    return Contained(table, parent, tail, separators, Namespace::Files);
}

bool KeyStaysInside(const LeadByteTable& table, const std::string& parentKey, const std::string& tail) {
    return Contained(table, parentKey, tail, "\\", Namespace::Registry);
}
