/*
 * Holds the allowed keys of each kwo_asr operation as constant row arrays and hands each out as a
 * KeyTable of rows and count. Each row pairs a key with an optional list of allowed values in
 * "|a|b|" form, an optional value, and a code that is nonzero only for capkey, whose rows carry
 * KWO_ERR_CAPKEY_MISSING. The recog and voice-check rows carry no third value, while the init,
 * session and grammar rows give one for most keys.
 */
#include "sdk/asr/asr_key_tables.h"

#include "sdk/include/kwo_errors.h"

namespace kwo {

namespace {

// Value lists shared by several rows; each value is wrapped in '|' on both sides, including the
// first and last.
constexpr const char* kYesNo = "|yes|no|";
constexpr const char* kAudioFormats =
    "|pcm8k16bit|ulaw8k8bit|alaw8k8bit|pcm16k16bit|ulaw16k8bit|alaw16k8bit|";
constexpr const char* kVadModes = "|energy|engine|";
constexpr const char* kCandidateCounts = "|1|2|3|4|5|6|7|8|9|10|";
constexpr const char* kNetTimeouts =
    "|1|2|3|4|5|6|7|8|9|10|11|12|13|14|15|16|17|18|19|20|21|22|23|24|25|26|27|28|29|30|";

constexpr ConfigKeyRow kInitRows[] = {
    {"datapath", nullptr, "", 0},
    {"fileflag", "|none|android_so|", "none", 0},
    {"initcapkeys", nullptr, nullptr, 0},
};

constexpr ConfigKeyRow kSessionRows[] = {
    {"capkey", nullptr, nullptr, KWO_ERR_CAPKEY_MISSING},
    {"resPrefix", nullptr, nullptr, 0},
    {"audioformat", kAudioFormats, "pcm16k16bit", 0},
    {"grammarid", nullptr, nullptr, 0},
    {"domain", nullptr, nullptr, 0},
    {"addpunc", kYesNo, "no", 0},
    {"maxseconds", nullptr, "30", 0},
    {"vadSwitch", kYesNo, "yes", 0},
    {"vadmode", kVadModes, "engine", 0},
    {"vadhead", nullptr, "10000", 0},
    {"vadtail", nullptr, "500", 0},
    {"vadseg", nullptr, "500", 0},
    {"vadThreshold", nullptr, "10", 0},
    {"realtime", "|yes|no|rt|", "no", 0},
    {"candnum", kCandidateCounts, "10", 0},
    {"isfile", kYesNo, "no", 0},
    {"intention", nullptr, nullptr, 0},
    {"needContent", kYesNo, "yes", 0},
    {"dialogMode", "|grammar|freetalk|", "freetalk", 0},
    {"context", kYesNo, "yes", 0},
    {"netTimeout", kNetTimeouts, "8", 0},
};

// The per-recog rows repeat session keys with no third value; capkey, audioformat, realtime,
// dialogMode and netTimeout have no row here.
constexpr ConfigKeyRow kRecogRows[] = {
    {"grammarid", nullptr, nullptr, 0},    {"domain", nullptr, nullptr, 0},
    {"addpunc", kYesNo, nullptr, 0},       {"isfile", kYesNo, nullptr, 0},
    {"maxseconds", nullptr, nullptr, 0},   {"vadhead", nullptr, nullptr, 0},
    {"vadSwitch", kYesNo, nullptr, 0},     {"vadmode", kVadModes, nullptr, 0},
    {"vadtail", nullptr, nullptr, 0},      {"vadseg", nullptr, nullptr, 0},
    {"vadThreshold", nullptr, nullptr, 0}, {"candnum", kCandidateCounts, nullptr, 0},
    {"intention", nullptr, nullptr, 0},    {"needContent", kYesNo, nullptr, 0},
    {"context", kYesNo, nullptr, 0},
};

constexpr ConfigKeyRow kGrammarRows[] = {
    {"capkey", nullptr, nullptr, KWO_ERR_CAPKEY_MISSING},
    {"resPrefix", nullptr, nullptr, 0},
    {"grammartype", "|wordlist|jsgf|lm|wfst|", "jsgf", 0},
    {"isfile", kYesNo, "no", 0},
};

constexpr ConfigKeyRow kVoiceCheckRows[] = {
    {"audioformat", "|pcm8k16bit|pcm16k16bit|", nullptr, 0},
    {"maxseconds", nullptr, nullptr, 0},
    {"vadhead", nullptr, nullptr, 0},
    {"vadThreshold", nullptr, nullptr, 0},
    {"vadtail", nullptr, nullptr, 0},
};

// N is deduced from the array, so the count always matches the rows and cannot drift when a row is
// added.
template <size_t N>
KeyTable Table(const ConfigKeyRow (&rows)[N]) {
    return {rows, N};
}

}  // namespace

KeyTable InitKeyTable() { return Table(kInitRows); }
KeyTable SessionKeyTable() { return Table(kSessionRows); }
KeyTable RecogKeyTable() { return Table(kRecogRows); }
KeyTable GrammarKeyTable() { return Table(kGrammarRows); }
KeyTable VoiceCheckKeyTable() { return Table(kVoiceCheckRows); }

}  // namespace kwo
