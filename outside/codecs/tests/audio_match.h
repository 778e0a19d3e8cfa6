#pragma once
// How closely decoded audio follows what was encoded. Speech codecs delay the signal by a
// few milliseconds and do not keep the waveform exactly, so the match is the best
// normalised correlation over a range of delays.
#include <cstdint>
#include <vector>

namespace vucodectest {

// The largest normalised cross-correlation of `decoded` delayed by 0..`max_delay` samples
// against `original`, over the length of `original`; 0 when either is silent.
double BestCorrelation(const std::vector<int16_t>& original, const std::vector<int16_t>& decoded,
                       int max_delay);

}  // namespace vucodectest
