#pragma once
// Test audio: real speech made by espeak-ng at test time, and generated signals.
#include <cstdint>
#include <string>
#include <vector>

namespace sdktest {

using Pcm = std::vector<int16_t>;

// `text` spoken by espeak-ng (en-us), as mono 16-bit PCM at `rate` Hz.
// Throws std::runtime_error when espeak-ng or sox fail.
Pcm Speak(const std::string& text, int rate = 16000);

Pcm Silence(int milliseconds, int rate = 16000);
// A steady tone of `amplitude` at `frequency` Hz.
Pcm Tone(int milliseconds, int frequency, int amplitude, int rate = 16000);
Pcm Join(const std::vector<Pcm>& parts);

inline const char* Bytes(const Pcm& pcm) { return reinterpret_cast<const char*>(pcm.data()); }
inline uint32_t ByteCount(const Pcm& pcm) { return static_cast<uint32_t>(pcm.size() * 2); }

}  // namespace sdktest
