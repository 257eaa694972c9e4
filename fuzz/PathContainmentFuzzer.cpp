// StaysInside and KeyStaysInside: whenever one lets a path through, a plain
// resolver of the whole path (parent and tail read as one text, as Windows
// reads it) puts the result strictly below the parent. File paths resolve
// "." and ".." and lose trailing dots and blanks; key paths only skip empty
// components.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "removal/PathContainment.h"

namespace {

// Components of `path` after "." and ".." are resolved and empty ones
// dropped. Windows strips trailing dots and blanks from a file name; a name
// made of nothing else is taken as the worst it could mean, a step up. A key
// path (`key`) only drops empty components: every other one is a name.
std::vector<std::string> Resolve(const std::vector<bool>& lead, std::string_view path,
                                 const char* separators, bool key) {
    const std::vector<bool> starts = ReferenceCharStarts(lead, path);
    std::vector<std::string> stack;
    std::string component;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        const bool split = i == path.size() ||
                           (starts[i] && path[i] != '\0' && std::strchr(separators, path[i]) != nullptr);
        if (!split) {
            component.push_back(path[i]);
            continue;
        }
        if (key) {
            if (!component.empty()) stack.push_back(component);
        } else if (!component.empty() && component != ".") {
            std::string name = component;
            while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
            if (component == ".." || name.empty()) {
                if (!stack.empty()) stack.pop_back();
            } else {
                stack.push_back(name);
            }
        }
        component.clear();
    }
    return stack;
}

bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

// Bytes that make interesting paths turn up far more often than at random.
std::string PathText(FuzzInput& in, std::size_t limit) {
    static const char kAlphabet[] = {'\\', '/', '.', ' ', 'a', 'B', ':', '\x81', '\x95', '\xE0', '\0'};
    std::size_t length = in.Byte() % (limit + 1);
    std::string text;
    while (text.size() < length && !in.Empty()) {
        const std::uint8_t b = in.Byte();
        text.push_back(b < 0xC0 ? kAlphabet[b % sizeof(kAlphabet)] : static_cast<char>(in.Byte()));
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    std::vector<bool> lead;
    const LeadByteTable table = in.Table(&lead);
    const std::uint8_t kind = in.Byte() % 3;
    const bool key = kind == 2;
    const char* separators = kind == 0 ? "\\/" : "\\";
    const std::string parent = PathText(in, 24);
    const std::string tail = PathText(in, 40);

    const bool inside = key ? KeyStaysInside(table, parent, tail) : StaysInside(table, parent, tail, separators);
    if (!inside) return 0;

    const std::vector<std::string> below = Resolve(lead, parent, separators, key);
    const std::vector<std::string> whole = Resolve(lead, parent + tail, separators, key);
    FUZZ_CHECK(whole.size() > below.size());
    for (std::size_t i = 0; i < below.size(); ++i) FUZZ_CHECK(SameName(below[i], whole[i]));
    return 0;
}
