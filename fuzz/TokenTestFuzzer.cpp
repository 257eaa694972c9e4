// The token test: AnsiPosIn against a plain search, with the lead-byte
// ranges taken from the input, and LowerCase, which folds both sides of the
// case-blind test.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "vcl/TextRules.h"

namespace {

bool MatchesAt(std::string_view substr, std::string_view text, std::size_t pos) {
    if (pos + substr.size() > text.size()) return false;
    for (std::size_t k = 0; k < substr.size(); ++k)
        if (text[pos + k] != substr[k]) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    std::vector<bool> lead;
    const LeadByteTable table = in.Table(&lead);
    // A short needle most of the time: long ones almost never match.
    const std::string substr = in.Text(in.Byte() % 8 == 0 ? 255 : 6);
    const std::string text = in.Rest();

    for (unsigned b = 0; b < 256; ++b)
        FUZZ_CHECK(table.IsLead(static_cast<unsigned char>(b)) == lead[b]);

    const std::vector<bool> starts = ReferenceCharStarts(lead, text);
    for (std::size_t i = 0; i < text.size(); ++i) FUZZ_CHECK(IsCharStart(table, text, i) == starts[i]);

    const int position = AnsiPosIn(table, substr, text);
    FUZZ_CHECK(position >= 0);

    if (substr.empty() || text.empty()) {
        FUZZ_CHECK(position == 0);
    } else {
        // The reference: the first position that begins a character and
        // where every byte matches.
        std::size_t expected = 0;
        for (std::size_t p = 0; p < text.size(); ++p) {
            if (starts[p] && MatchesAt(substr, text, p)) {
                expected = p + 1;
                break;
            }
        }
        FUZZ_CHECK(static_cast<std::size_t>(position) == expected);
        if (position > 0) {
            const std::size_t at = static_cast<std::size_t>(position) - 1;
            FUZZ_CHECK(starts[at]);  // a result is always the start of a character
            FUZZ_CHECK(text.compare(at, substr.size(), substr) == 0);
        }
    }

    // Without lead bytes every byte begins a character: a plain search.
    const LeadByteTable singleByte;
    const int plain = AnsiPosIn(singleByte, substr, text);
    const std::size_t found = substr.empty() ? std::string::npos : text.find(substr);
    FUZZ_CHECK(plain == (found == std::string::npos ? 0 : static_cast<int>(found) + 1));
    // Lead bytes can only rule occurrences out, never add one.
    if (position > 0) FUZZ_CHECK(plain > 0 && plain <= position);

    // LowerCase changes the bytes 'A' to 'Z' and nothing else.
    const std::string folded = LowerCase(text);
    FUZZ_CHECK(folded.size() == text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const unsigned char expected = (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
        FUZZ_CHECK(static_cast<unsigned char>(folded[i]) == expected);
    }
    return 0;
}
