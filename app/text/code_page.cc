#include "app/text/code_page.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/text_codec.h"

namespace parlomo {
namespace {

std::u16string Decode(std::string_view text, CodePage from) {
    return from == CodePage::Utf8 ? Utf8ToUtf16(text) : NarrowToUtf16(text);
}

std::string Encode(std::u16string_view text, CodePage to) {
    return to == CodePage::Utf8 ? Utf16ToUtf8(text) : Utf16ToNarrow(text);
}

// The offsets at which a character starts, and the end: the places where a cut keeps
// surrogate pairs whole.
std::vector<size_t> CutPoints(std::u16string_view text) {
    std::vector<size_t> cuts;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool low_surrogate = text[i] >= 0xDC00 && text[i] <= 0xDFFF;
        const bool after_high = i > 0 && text[i - 1] >= 0xD800 && text[i - 1] <= 0xDBFF;
        if (!(low_surrogate && after_high)) cuts.push_back(i);
    }
    cuts.push_back(text.size());
    return cuts;
}

}  // namespace

bool ConvertCodePage(std::string_view source, char* destination, size_t destination_size,
                     CodePage from, CodePage to) {
    if (destination == nullptr || destination_size == 0) return false;
    const std::u16string wide = Decode(source, from);
    std::string converted = Encode(wide, to);
    const bool whole = converted.size() < destination_size;
    if (!whole) {
        // The longest run of whole characters whose conversion fits with its terminator.
        // Conversion lengths grow with the run, so a binary search over the cut points
        // finds it with a few conversions.
        const std::vector<size_t> cuts = CutPoints(wide);
        size_t fits = 0, too_long = cuts.size() - 1;  // indices into `cuts`
        converted.clear();
        while (too_long - fits > 1) {
            const size_t middle = fits + (too_long - fits) / 2;
            std::string candidate = Encode(std::u16string_view(wide).substr(0, cuts[middle]), to);
            if (candidate.size() < destination_size) {
                fits = middle;
                converted = std::move(candidate);
            } else {
                too_long = middle;
            }
        }
    }
    std::memcpy(destination, converted.data(), converted.size());
    destination[converted.size()] = '\0';
    return whole;
}

}  // namespace parlomo
