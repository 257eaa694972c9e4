// Copy, the byte substring that gives the per-printer part of a name
// (Copy(name, 5, 100)), against a byte-by-byte reference.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzInput.h"
#include "vcl/TextRules.h"

namespace {

// Bytes at the 1-based positions index .. index + count - 1 that exist;
// an index below 1 counts from 1 and keeps its count.
std::string ReferenceCopy(const std::string& text, int index, int count) {
    std::string result;
    const std::int64_t first = index < 1 ? 1 : index;
    for (std::int64_t p = first; p < first + count; ++p) {
        if (p > static_cast<std::int64_t>(text.size())) break;
        result.push_back(text[static_cast<std::size_t>(p - 1)]);
    }
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    // Small values near the edges most of the time, any int sometimes.
    const std::uint8_t mode = in.Byte();
    int index = static_cast<int>(in.Uint32());
    int count = static_cast<int>(in.Uint32());
    if ((mode & 1) == 0) index = static_cast<int>(static_cast<std::int8_t>(index & 0xFF));
    if ((mode & 2) == 0) count = static_cast<int>(static_cast<std::int8_t>(count & 0xFF));
    const std::string name = in.Rest();

    FUZZ_CHECK(Copy(name, 5, 100) == ReferenceCopy(name, 5, 100));
    // The reference stops at the end of the text, so any count is cheap.
    FUZZ_CHECK(Copy(name, index, count) == ReferenceCopy(name, index, count));

    const std::string part = Copy(name, index, count);
    FUZZ_CHECK(part.size() <= name.size());
    FUZZ_CHECK(count < 1 || part.size() <= static_cast<std::size_t>(count));
    if (!part.empty()) {
        const std::size_t at = static_cast<std::size_t>(index < 1 ? 1 : index) - 1;
        FUZZ_CHECK(name.compare(at, part.size(), part) == 0);
    }
    return 0;
}
