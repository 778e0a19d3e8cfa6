/*
 * Finds the result encoding named in msc session parameters and converts result text from it to
 * the locale's narrow encoding, passing through UTF-16 with the platform codec.
 */
#include "app/recognition/msc_dictation/result_text.h"

#include <algorithm>
#include <cctype>

#include "platform/text_codec.h"

namespace parlomo {
namespace {

// Only spaces and tabs count as padding.
std::string_view Trim(std::string_view s) {
    auto space = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

}  // namespace

// Keys match without regard to case, a later result_encoding pair overrides an earlier one, and
// pieces without '=' are skipped: "sub = iat, Result_Encoding = gb2312" gives "gb2312", while
// "result_encoding =" gives "UTF-8".
std::string ResultEncodingOf(std::string_view session_parameters) {
    std::string encoding;
    while (!session_parameters.empty()) {
        std::size_t comma = session_parameters.find(',');
        std::string_view pair = session_parameters.substr(0, comma);
        session_parameters = comma == std::string_view::npos ? std::string_view() : session_parameters.substr(comma + 1);
        std::size_t equals = pair.find('=');
        if (equals == std::string_view::npos) continue;
        if (Lower(Trim(pair.substr(0, equals))) == "result_encoding")
            encoding = std::string(Trim(pair.substr(equals + 1)));
    }
    if (encoding.empty() || Lower(encoding) == "utf8") return "UTF-8";
    return encoding;
}

std::string ResultToNarrow(std::string_view text, const std::string& encoding) {
    // Nothing to convert; the codec would copy from an empty buffer's null data.
    if (text.empty()) return {};
    // The text is first decoded to UTF-16 from the named encoding, then encoded for the locale.
    return Utf16ToNarrow(CodesetToUtf16(text, encoding));
}

}  // namespace parlomo
