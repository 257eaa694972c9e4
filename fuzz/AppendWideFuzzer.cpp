// AppendWide: never a unit written past the capacity, and either the exact
// append or the destination untouched. The destination is a heap block of
// exactly `capacity` units, so AddressSanitizer sees any access beyond it;
// canaries after a second copy catch what a build without it would miss.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "sysops/WideText.h"

namespace {

constexpr std::size_t kCanaries = 8;
constexpr wchar_t kCanary = static_cast<wchar_t>(0x5A5A);

// A code unit from the input; the values a 16-bit wchar_t can hold.
wchar_t Unit(FuzzInput& in) {
    const unsigned hi = in.Byte();
    return static_cast<wchar_t>((hi << 8) | in.Byte());
}

void CheckAppend(const std::vector<wchar_t>& before, std::size_t capacity,
                 const std::vector<wchar_t>& source, bool nullSource, int result,
                 const wchar_t* after) {
    // Reference: the first terminator within the capacity, then room for the
    // source and a terminator after it.
    std::size_t length = 0;
    while (length < capacity && before[length] != L'\0') ++length;
    const std::size_t sourceLength = nullSource ? 0 : source.size() - 1;
    const bool fits = length < capacity && length + sourceLength + 1 <= capacity;

    FUZZ_CHECK(result == (fits ? 0 : -1));
    for (std::size_t i = 0; i < capacity; ++i) {
        wchar_t expected = before[i];
        if (fits && i >= length && i < length + sourceLength) expected = source[i - length];
        if (fits && i == length + sourceLength) expected = L'\0';
        FUZZ_CHECK(after[i] == expected);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    const std::uint8_t flags = in.Byte();
    const std::size_t capacity = in.Byte() % 48;
    const bool nullSource = (flags & 1) != 0;
    const bool nullDestination = (flags & 2) != 0 && (flags & 4) != 0;

    // The destination as it was: its units straight from the input, so it
    // may hold a terminator anywhere, several, or none at all.
    std::vector<wchar_t> before(capacity);
    for (wchar_t& unit : before) unit = (in.Byte() & 0x7) == 0 ? L'\0' : Unit(in);

    std::vector<wchar_t> source;
    const std::size_t sourceLength = in.Byte() % 48;
    for (std::size_t i = 0; i < sourceLength && !in.Empty(); ++i) {
        const wchar_t unit = Unit(in);
        source.push_back(unit == L'\0' ? L'x' : unit);
    }
    source.push_back(L'\0');
    const wchar_t* src = nullSource ? nullptr : source.data();

    if (nullDestination) {
        FUZZ_CHECK(AppendWide(nullptr, capacity, src) == -1);
        return 0;
    }

    const std::unique_ptr<wchar_t[]> exact(new wchar_t[capacity]);
    for (std::size_t i = 0; i < capacity; ++i) exact[i] = before[i];
    const int result = AppendWide(exact.get(), capacity, src);
    CheckAppend(before, capacity, source, nullSource, result, exact.get());

    std::vector<wchar_t> guarded(capacity + kCanaries, kCanary);
    for (std::size_t i = 0; i < capacity; ++i) guarded[i] = before[i];
    FUZZ_CHECK(AppendWide(guarded.data(), capacity, src) == result);
    CheckAppend(before, capacity, source, nullSource, result, guarded.data());
    for (std::size_t i = capacity; i < guarded.size(); ++i) FUZZ_CHECK(guarded[i] == kCanary);
    return 0;
}
