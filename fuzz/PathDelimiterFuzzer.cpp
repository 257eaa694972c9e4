// ExcludeTrailingPathDelimiterIn: at most one byte goes, and only a
// backslash that begins a character.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "vcl/TextRules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    std::vector<bool> lead;
    const LeadByteTable table = in.Table(&lead);
    const std::string path = in.Rest();

    const std::string result = ExcludeTrailingPathDelimiterIn(table, path);

    const std::vector<bool> starts = ReferenceCharStarts(lead, path);
    const bool endsWithDelimiter = !path.empty() && path.back() == '\\' && starts[path.size() - 1];
    if (endsWithDelimiter) {
        FUZZ_CHECK(result.size() + 1 == path.size());
        FUZZ_CHECK(path.compare(0, result.size(), result) == 0);
        // The byte now last still reads as it did: nothing else was cut in two.
        const std::vector<bool> after = ReferenceCharStarts(lead, result);
        for (std::size_t i = 0; i < result.size(); ++i) FUZZ_CHECK(after[i] == starts[i]);
    } else {
        FUZZ_CHECK(result == path);
    }
    return 0;
}
