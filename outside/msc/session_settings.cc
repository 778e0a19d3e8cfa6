/*
 * Parses QISRSessionBegin's text into SessionSettings, starting from the defaults. Each honoured
 * key is validated, and any other key is left unread. Nothing reaches `*out` unless every key
 * passes.
 */
#include "outside/msc/session_settings.h"

#include "outside/msc/parameter_list.h"

namespace msc {

namespace {

bool ReadMilliseconds(const ParameterList& list, const char* key, long* out, std::string* error) {
    auto found = list.find(key);
    // An absent key leaves the field at its default, because `out` points straight into the
    // settings being built.
    if (found == list.end()) return true;
    // The accepted range is 0 to kLongestVadMs, so "0" is allowed. A refused value leaves the
    // field unwritten.
    if (!ParseBoundedDecimal(found->second, kLongestVadMs, out)) {
        *error = std::string(key) + " \"" + found->second + "\" is not a number of milliseconds up to " +
                 std::to_string(kLongestVadMs);
        return false;
    }
    return true;
}

}  // namespace

bool ParseSessionSettings(std::string_view text, SessionSettings* out, std::string* error) {
    ParameterList list;
    if (!ParseParameterList(text, &list, error)) return false;
    SessionSettings settings;
    if (auto rate = list.find("sample_rate"); rate != list.end()) {
        // The value is compared exactly as written (trimmed), so "16k" or "16000.0" is refused.
        if (rate->second == "16000") {
            settings.sample_rate = 16000;
        } else if (rate->second == "8000") {
            settings.sample_rate = 8000;
        } else {
            *error = "sample_rate \"" + rate->second + "\" is neither 16000 nor 8000";
            return false;
        }
    }
    if (!ReadMilliseconds(list, "vad_bos", &settings.vad_bos_ms, error)) return false;
    if (!ReadMilliseconds(list, "vad_eos", &settings.vad_eos_ms, error)) return false;
    if (auto encoding = list.find("result_encoding"); encoding != list.end()) {
        // Only the encoding is compared without regard to case; sample_rate is not.
        const std::string name = LowerAscii(encoding->second);
        if (name == "gb2312") {
            settings.encoding = ResultEncoding::kGb2312;
        } else if (name == "utf8" || name == "utf-8") {
            settings.encoding = ResultEncoding::kUtf8;
        } else {
            *error = "result_encoding \"" + encoding->second + "\" is neither gb2312 nor utf8";
            return false;
        }
    }
    *out = settings;
    return true;
}

}  // namespace msc
