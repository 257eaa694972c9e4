// Reading a fuzzer's input as a sequence of small decisions, and the
// plain reference readings of double-byte text the fuzzers check against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "vcl/TextRules.h"

class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool Empty() const { return pos_ >= size_; }

    std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }

    std::uint32_t Uint32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | Byte();
        return v;
    }

    std::uint64_t Uint64() { return (static_cast<std::uint64_t>(Uint32()) << 32) | Uint32(); }

    // Up to `limit` bytes, the length taken from the input.
    std::string Text(std::size_t limit = 255) {
        std::size_t length = Byte();
        if (length > limit) length = limit;
        std::string text;
        while (text.size() < length && !Empty()) text.push_back(static_cast<char>(Byte()));
        return text;
    }

    // Everything not read yet.
    std::string Rest() {
        std::string text(reinterpret_cast<const char*>(data_ + pos_), size_ - pos_);
        pos_ = size_;
        return text;
    }

    // A lead-byte table: a single-byte code page when the first byte is
    // even (so that case is well covered), otherwise up to four ranges in
    // CPINFO's form, sometimes ended early by a pair of zeros.
    LeadByteTable Table(std::vector<bool>* leadOut) {
        unsigned char ranges[12] = {};
        const std::uint8_t kind = Byte();
        std::size_t count = 0;
        if (kind & 1) {
            const std::size_t pairs = 1 + (kind >> 1) % 4;
            for (std::size_t i = 0; i < pairs; ++i) {
                ranges[count++] = Byte();
                ranges[count++] = Byte();
            }
            count += 2;  // room for the pair of zeros that ends the list
        }
        // The reference reading of CPINFO::LeadByte, kept beside the table.
        leadOut->assign(256, false);
        for (std::size_t i = 0; i + 1 < count; i += 2) {
            if (ranges[i] == 0 && ranges[i + 1] == 0) break;
            for (unsigned b = ranges[i]; b <= ranges[i + 1]; ++b) (*leadOut)[b] = true;
        }
        return LeadByteTable::FromRanges(ranges, count);
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// Fails the run loudly: libFuzzer records the input that got here.
#define FUZZ_CHECK(cond)                                                              \
    do {                                                                              \
        if (!(cond)) {                                                                \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                             \
        }                                                                             \
    } while (0)

// Which bytes of `text` begin a character, read once from the start: a lead
// byte takes the byte after it along, unless it is the last byte.
inline std::vector<bool> ReferenceCharStarts(const std::vector<bool>& lead, std::string_view text) {
    std::vector<bool> starts(text.size(), false);
    std::size_t i = 0;
    while (i < text.size()) {
        starts[i] = true;
        const bool isLead = lead[static_cast<unsigned char>(text[i])];
        i += (isLead && i + 1 < text.size()) ? 2 : 1;
    }
    return starts;
}
