/*
 * Defines the two key tables the cloud engine checks, and two lookups from an audio format name to
 * its byte rate and its sample width. Both tables list the same six keys with the same allowed
 * values, written as "|"-separated lists. Only the session table carries defaults, and "property"
 * has neither a value list nor a default in either table.
 */
#include "sdk/cloud_recog/cloud_key_table.h"

#include "sdk/common/config_map.h"

namespace kwo {

const ConfigKeyRow kCloudSessionKeys[6] = {
    {"audioformat", "|pcm8k16bit|ulaw8k8bit|alaw8k8bit|pcm16k16bit|ulaw16k8bit|alaw16k8bit|",
     "pcm16k16bit", 0},
    {"encode", "|none|ulaw|alaw|speex|opus|", "none", 0},
    {"enclevel", "|0|1|2|3|4|5|6|7|8|9|10|", "7", 0},
    {"grammartype", "|id|wordlist|jsgf|vug|", "id", 0},
    {"needcontent", "|yes|no|", "yes", 0},
    {"property", nullptr, nullptr, 0},
};

const ConfigKeyRow kCloudRecogKeys[6] = {
    {"audioformat", "|pcm8k16bit|ulaw8k8bit|alaw8k8bit|pcm16k16bit|ulaw16k8bit|alaw16k8bit|",
     nullptr, 0},
    {"encode", "|none|ulaw|alaw|speex|opus|", nullptr, 0},
    {"enclevel", "|0|1|2|3|4|5|6|7|8|9|10|", nullptr, 0},
    {"grammartype", "|id|wordlist|jsgf|vug|", nullptr, 0},
    {"needcontent", "|yes|no|", nullptr, 0},
    {"property", nullptr, nullptr, 0},
};

// The rate is samples a second times bytes a sample: pcm16k16bit gives 16000 × 2 = 32000, while
// 8-bit G.711 at 16 kHz and 16-bit PCM at 8 kHz both give 16000. Any other name gives 0.
unsigned BytesPerSecond(std::string_view audioformat) {
    const std::string format = ToLowerAscii(audioformat);
    if (format == "pcm16k16bit") return 32000;
    if (format == "pcm8k16bit" || format == "alaw16k8bit" || format == "ulaw16k8bit") return 16000;
    if (format == "alaw8k8bit" || format == "ulaw8k8bit") return 8000;
    return 0;
}

bool IsPcm16Bit(std::string_view audioformat) {
    const std::string format = ToLowerAscii(audioformat);
    return format == "pcm16k16bit" || format == "pcm8k16bit";
}

}  // namespace kwo
