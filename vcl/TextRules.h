// Byte-string rules of the ANSI code page, kept free of Windows headers so
// that they build and can be checked on any host. The system's own lead-byte
// table is read in SysUtils.cpp; these functions take it as an argument.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

// The bytes that begin a double-byte character in one code page.
class LeadByteTable {
public:
    LeadByteTable() = default;  // a single-byte code page: no lead bytes

    // `ranges` holds pairs (first, last) as CPINFO::LeadByte does; a pair
    // of zeros, or the end of the array, ends the list.
    static LeadByteTable FromRanges(const unsigned char* ranges, std::size_t count);

    bool IsLead(unsigned char byte) const { return lead_[byte]; }

private:
    std::array<bool, 256> lead_{};
};

// True when the byte at `index` (0-based) begins a character, reading the
// text from its start: it is not the second byte of a double-byte character.
bool IsCharStart(const LeadByteTable& table, std::string_view text, std::size_t index);

// 1-based byte position of the first occurrence of `substr` in `text` that
// begins a character, 0 when there is none or either side is empty.
int AnsiPosIn(const LeadByteTable& table, std::string_view substr, std::string_view text);

// `path` without one trailing backslash; a 0x5C byte that is the second byte
// of a double-byte character is not a backslash and stays.
std::string ExcludeTrailingPathDelimiterIn(const LeadByteTable& table, std::string path);

// A copy with the bytes 'A' to 'Z' turned into 'a' to 'z'; all others unchanged.
std::string LowerCase(std::string_view text);

// Byte substring: `count` bytes from the 1-based position `index`, clipped to
// the text; an index below 1 counts from 1, a count below 1 gives "".
std::string Copy(std::string_view text, int index, int count);
