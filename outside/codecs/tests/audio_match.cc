/*
 * For each delay 0..max_delay, correlates `original` against `decoded` shifted later by that
 * delay, counting samples past the end of `decoded` as zero. Keeps the highest normalised value;
 * since `best` starts at 0, negative correlations never win.
 */
#include "outside/codecs/tests/audio_match.h"

#include <algorithm>
#include <cmath>

namespace vucodectest {

double BestCorrelation(const std::vector<int16_t>& original, const std::vector<int16_t>& decoded,
                       int max_delay) {
    double best = 0;
    for (int delay = 0; delay <= max_delay; ++delay) {
        double cross = 0, energy_a = 0, energy_b = 0;
        for (size_t i = 0; i < original.size(); ++i) {
            size_t j = i + static_cast<size_t>(delay);
            double a = original[i];
            double b = j < decoded.size() ? decoded[j] : 0.0;
            cross += a * b;
            energy_a += a * a;
            energy_b += b * b;
        }
        if (energy_a > 0 && energy_b > 0) {
            best = std::max(best, cross / std::sqrt(energy_a * energy_b));
        }
    }
    return best;
}

}  // namespace vucodectest
