/*
 * Derives the coding, the sample rate and the post-encoding name from format names such as
 * "pcm16k16bit".
 */
#include "sdk/cloud_recog/codec/audio_format.h"

namespace kwo {

// Returns everything before the first digit: "alaw8k8bit" gives "alaw", and a name without digits
// comes back whole.
std::string CodingOf(std::string_view audioformat) {
    size_t digit = audioformat.find_first_of("0123456789");
    return std::string(audioformat.substr(0, digit));
}

// The match is exact and case-sensitive, so any misspelled name falls to 8000.
int SampleRateOf(std::string_view audioformat) {
    return audioformat == "pcm16k16bit" || audioformat == "alaw16k8bit" ||
                   audioformat == "ulaw16k8bit"
               ? 16000
               : 8000;
}

// For example, "ulaw" on pcm8k16bit gives "ulaw8k8bit", and "opus" gives "opus".
std::string EncodedFormatName(std::string_view audioformat, std::string_view encode) {
    if (encode == "none" || encode == CodingOf(audioformat)) return std::string(audioformat);
    if (encode == "alaw" || encode == "ulaw") {
        return std::string(encode) + (SampleRateOf(audioformat) == 16000 ? "16k" : "8k") + "8bit";
    }
    return std::string(encode);
}

}  // namespace kwo
