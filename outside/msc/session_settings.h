#pragma once
// What QISRSessionBegin's parameter text sets. Honoured: "sample_rate" (16000 or 8000),
// "vad_bos" and "vad_eos" (milliseconds), "result_encoding" ("gb2312", "utf8" or "utf-8",
// any case). Every other key ("sub", "domain", "language", "accent", "result_type", ...)
// is accepted and ignored: every session is heard with the one installed model and
// answered in plain text.
#include <string>
#include <string_view>

namespace msc {

inline constexpr int kDefaultSampleRate = 16000;
// Without "vad_bos", 5 s without speech end the utterance; without "vad_eos", 1.8 s of
// quiet after speech do.
inline constexpr long kDefaultVadBosMs = 5000;
inline constexpr long kDefaultVadEosMs = 1800;
// Longer waits than an hour are refused as typing errors.
inline constexpr long kLongestVadMs = 3600 * 1000;

enum class ResultEncoding { kUtf8, kGb2312 };

struct SessionSettings {
    int sample_rate = kDefaultSampleRate;
    long vad_bos_ms = kDefaultVadBosMs;
    long vad_eos_ms = kDefaultVadEosMs;
    ResultEncoding encoding = ResultEncoding::kUtf8;
};

// False with the cause in `error` when the text does not parse or a honoured key has a
// value outside what is listed above.
bool ParseSessionSettings(std::string_view text, SessionSettings* out, std::string* error);

}  // namespace msc
