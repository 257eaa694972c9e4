#include "sysops/WideText.h"

#include <cstring>
#include <cwchar>

int AppendWide(wchar_t* destination, std::size_t capacity, const wchar_t* source) {
    if (destination == nullptr) return -1;
    std::size_t length = 0;
    while (length < capacity && destination[length] != L'\0') ++length;
    if (length == capacity) return -1;  // no terminator inside the buffer
    const std::size_t sourceLength = source == nullptr ? 0 : std::wcslen(source);
    if (sourceLength >= capacity - length) return -1;
    if (sourceLength > 0) std::memcpy(destination + length, source, sourceLength * sizeof(wchar_t));
    destination[length + sourceLength] = L'\0';
    return 0;
}

std::size_t WideWorkingUnits(std::size_t sourceLength) {
    // One code unit per source byte and the terminator is always enough:
    // no ANSI code page makes more UTF-16 units than bytes.
    return sourceLength + 1;
}

int WideConversionLimit(std::size_t sourceLength, int needed) {
    // An empty source or a failed count converts nothing. The conversion may
    // use every unit of the working buffer but the last, which keeps the
    // text terminated.
    if (sourceLength == 0 || needed <= 0) return 0;
    const std::size_t usable = WideWorkingUnits(sourceLength) - 1;
    return static_cast<std::size_t>(needed) < usable ? needed : static_cast<int>(usable);
}

bool WideTextFits(std::size_t convertedLength, std::size_t capacity) {
    // The terminator comes from the caller's zero fill: it must lie inside
    // the destination too.
    return convertedLength < capacity;
}
