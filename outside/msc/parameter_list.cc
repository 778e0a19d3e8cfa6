/*
 * Splits a text on commas, trims each entry, and splits it at its first "=", storing lower-cased
 * keys in a sorted map. It also supplies the bounded decimal reader used for numeric values.
 */
#include "outside/msc/parameter_list.h"

#include <charconv>

namespace msc {

namespace {

std::string_view Trim(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n";
    const size_t first = text.find_first_not_of(kSpace);
    // Text made only of spaces becomes empty, so the caller skips that entry.
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(kSpace);
    return text.substr(first, last - first + 1);
}

}  // namespace

std::string LowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        // Only ASCII letters change; bytes of other encodings pass through as they are.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

bool ParseParameterList(std::string_view text, ParameterList* out, std::string* error) {
    ParameterList parsed;
    while (true) {
        const size_t comma = text.find(',');
        // When there is no comma, `substr(0, npos)` takes the rest of the text as the last entry.
        const std::string_view entry = Trim(text.substr(0, comma));
        if (!entry.empty()) {
            // The split is at the first "=", so "a = b=c" gives key "a" and value "b=c", and "a ="
            // gives an empty value.
            const size_t equals = entry.find('=');
            if (equals == std::string_view::npos) {
                *error = "parameter \"" + std::string(entry) + "\" has no value";
                return false;
            }
            const std::string_view key = Trim(entry.substr(0, equals));
            if (key.empty()) {
                *error = "parameter \"" + std::string(entry) + "\" has no name";
                return false;
            }
            // Assigning into the map lets a later duplicate replace an earlier one, so "A=1, a=2"
            // leaves a = "2".
            parsed[LowerAscii(key)] = std::string(Trim(entry.substr(equals + 1)));
        }
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    *out = std::move(parsed);
    return true;
}

bool ParseBoundedDecimal(std::string_view text, long max, long* out) {
    // from_chars for a signed type accepts a leading "-", so requiring a digit first rejects
    // signs; it also rejects empty text.
    if (text.empty() || text.front() < '0' || text.front() > '9') return false;
    long value = 0;
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses a suffix such as "300ms"; a number too large for long makes from_chars
    // report an error.
    if (failure != std::errc() || end != text.data() + text.size() || value > max) return false;
    *out = value;
    return true;
}

}  // namespace msc
