/*
 * Builds a per-code-page table of lead bytes from range pairs and applies it to walk byte strings
 * one character at a time. Each walk steps two bytes past a lead byte and one past any other byte.
 * A lead byte in the last position counts as one byte, so a cut-off pair never steps past the end.
 */
#include "vcl/TextRules.h"

LeadByteTable LeadByteTable::FromRanges(const unsigned char* ranges, std::size_t count) {
    LeadByteTable table;
    // The bound i + 1 < count drops a lone trailing byte that has no partner. For example, the
    // pair (0x81, 0x9F) marks 31 bytes as lead bytes.
    for (std::size_t i = 0; i + 1 < count; i += 2) {
        unsigned first = ranges[i];
        unsigned last = ranges[i + 1];
        if (first == 0 && last == 0) break;
        for (unsigned b = first; b <= last && b < 256; ++b) table.lead_[b] = true;
    }
    return table;
}

bool IsCharStart(const LeadByteTable& table, std::string_view text, std::size_t index) {
    // Only a reading from the start tells a trail byte from a lead byte.
    std::size_t pos = 0;
    // With 0x81 as a lead byte, text "\x81\\" and index 1, pos jumps from 0 to 2, so the result is
    // false.
    while (pos < index) {
        pos += (table.IsLead(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size()) ? 2 : 1;
    }
    return pos == index;
}

int AnsiPosIn(const LeadByteTable& table, std::string_view substr, std::string_view text) {
    if (substr.empty() || text.empty() || substr.size() > text.size()) return 0;
    // Walk character by character, so a match is tried only where a character begins.
    std::size_t pos = 0;
    while (pos + substr.size() <= text.size()) {
        // A match is returned as a 1-based position: a match at byte 0 gives 1, and 0 stays free
        // to mean "not found".
        if (text.compare(pos, substr.size(), substr) == 0) return static_cast<int>(pos) + 1;
        pos += (table.IsLead(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size()) ? 2 : 1;
    }
    return 0;
}

std::string ExcludeTrailingPathDelimiterIn(const LeadByteTable& table, std::string path) {
    // The last byte is removed only if it starts a character, so the 0x5C trail of a double-byte
    // character stays.
    if (!path.empty() && path.back() == '\\' && IsCharStart(table, path, path.size() - 1))
        path.pop_back();
    return path;
}

std::string LowerCase(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return result;
}

std::string Copy(std::string_view text, int index, int count) {
    if (index < 1) index = 1;
    // substr clips count to the text, so Copy("abc", 2, 5) gives "bc"; an index past the end gives
    // "".
    if (count < 1 || static_cast<std::size_t>(index) > text.size()) return std::string();
    return std::string(text.substr(static_cast<std::size_t>(index) - 1, static_cast<std::size_t>(count)));
}
