// The length handling of AnsiToWide: the working buffer, the limit given to
// the conversion and the fit test of the destination. Checked over the
// whole range of lengths, and by playing the conversion through with a
// model converter on exact-size heap buffers, so AddressSanitizer sees any
// unit written or read outside them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "sysops/WideText.h"

namespace {

void CheckArithmetic(std::size_t sourceLength, int needed, std::size_t convertedLength,
                     std::size_t capacity) {
    // The working buffer always has a unit beyond the source's bytes.
    FUZZ_CHECK(WideWorkingUnits(sourceLength) == sourceLength + 1);

    const int limit = WideConversionLimit(sourceLength, needed);
    FUZZ_CHECK(limit >= 0);
    if (sourceLength == 0 || needed <= 0) {
        FUZZ_CHECK(limit == 0);
    } else {
        // Never more than the buffer holds minus its terminator, never more
        // than was asked for, and never less than either.
        const std::size_t l = static_cast<std::size_t>(limit);
        FUZZ_CHECK(l >= 1);
        FUZZ_CHECK(l <= sourceLength && l <= static_cast<std::size_t>(needed));
        FUZZ_CHECK(l == sourceLength || l == static_cast<std::size_t>(needed));
        FUZZ_CHECK(l < WideWorkingUnits(sourceLength));
        // The whole text (needed - 1 units) always fits under the limit, so
        // a conversion never fails for want of room.
        if (static_cast<std::size_t>(needed) - 1 <= sourceLength)
            FUZZ_CHECK(static_cast<std::size_t>(needed) - 1 <= l);
    }

    // The text and its terminator inside the capacity: convertedLength + 1
    // units, counted without overflow.
    const bool fits = capacity > 0 && convertedLength <= capacity - 1;
    FUZZ_CHECK(WideTextFits(convertedLength, capacity) == fits);
}

// MultiByteToWideChar for a double-byte code page: one unit per character,
// a lone lead byte at the end included. Asked for the count of a terminated
// source it gives the units plus the terminator; asked to convert `length`
// bytes into `room` units it writes nothing and fails when they do not fit.
int ModelUnits(const std::vector<bool>& lead, const std::string& source) {
    const std::vector<bool> starts = ReferenceCharStarts(lead, source);
    int units = 0;
    for (bool s : starts) units += s ? 1 : 0;
    return units;
}

int ModelConvert(const std::vector<bool>& lead, const std::string& source, wchar_t* out, int room) {
    const std::vector<bool> starts = ReferenceCharStarts(lead, source);
    const int units = ModelUnits(lead, source);
    if (units > room) return 0;
    int k = 0;
    for (std::size_t i = 0; i < source.size(); ++i)
        if (starts[i]) out[k++] = static_cast<wchar_t>(0x100 + static_cast<unsigned char>(source[i]));
    return units;
}

void CheckConversion(const std::vector<bool>& lead, const std::string& source, bool countFails,
                     std::size_t capacity) {
    const std::size_t sourceLength = source.size();
    const int units = ModelUnits(lead, source);
    const int needed = countFails ? 0 : units + 1;

    const std::size_t workingUnits = WideWorkingUnits(sourceLength);
    const std::unique_ptr<wchar_t[]> working(new wchar_t[workingUnits]());
    const std::unique_ptr<wchar_t[]> destination(new wchar_t[capacity]());

    int result = 0;
    const int limit = WideConversionLimit(sourceLength, needed);
    if (limit != 0) {
        FUZZ_CHECK(static_cast<std::size_t>(limit) < workingUnits);
        const int converted = ModelConvert(lead, source, working.get(), limit);
        FUZZ_CHECK(converted == units);  // the limit never cut a conversion short
        const std::size_t convertedLength = std::wcslen(working.get());
        FUZZ_CHECK(convertedLength == static_cast<std::size_t>(units));
        if (!WideTextFits(convertedLength, capacity)) {
            result = -31;
        } else {
            std::memcpy(destination.get(), working.get(), convertedLength * sizeof(wchar_t));
        }
    }

    if (sourceLength == 0 || countFails) {
        FUZZ_CHECK(result == 0);
        for (std::size_t i = 0; i < capacity; ++i) FUZZ_CHECK(destination[i] == L'\0');
        return;
    }
    FUZZ_CHECK(result == (static_cast<std::size_t>(units) < capacity ? 0 : -31));
    if (result == 0) {
        FUZZ_CHECK(std::wmemcmp(destination.get(), working.get(), static_cast<std::size_t>(units)) == 0);
        FUZZ_CHECK(destination[static_cast<std::size_t>(units)] == L'\0');
    } else {
        for (std::size_t i = 0; i < capacity; ++i) FUZZ_CHECK(destination[i] == L'\0');
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);

    // Any length a string can have: no object is larger than PTRDIFF_MAX
    // bytes, so strlen never reports more.
    const std::uint8_t mode = in.Byte();
    std::size_t sourceLength = static_cast<std::size_t>(in.Uint64());
    std::size_t convertedLength = static_cast<std::size_t>(in.Uint64());
    std::size_t capacity = static_cast<std::size_t>(in.Uint64());
    const int needed = static_cast<int>(in.Uint32());
    if (mode & 1) sourceLength &= 0xFFFF;
    if (mode & 2) convertedLength &= 0xFFFF;
    if (mode & 4) capacity &= 0xFFFF;
    sourceLength %= static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max());
    CheckArithmetic(sourceLength, needed, convertedLength, capacity);
    CheckArithmetic(sourceLength, static_cast<int>(sourceLength % 65536) + 1, convertedLength, capacity);

    std::vector<bool> lead;
    in.Table(&lead);
    const bool countFails = (in.Byte() & 0xF) == 0;
    const std::size_t smallCapacity = in.Byte();
    std::string source = in.Rest();
    // strlen's view of the source: it ends at the first NUL.
    source.resize(std::strlen(source.c_str()));
    CheckConversion(lead, source, countFails, smallCapacity);
    return 0;
}
