#pragma once
// The suites' G.711 encoder: the code whose expansion is nearest to the sample, which is
// what G.711 quantisation is; slow, but independent of the expansion formulas it checks.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "outside/cloud_service/g711.h"

namespace cloudtest {

template <typename Expand>
uint8_t NearestCode(int16_t sample, Expand expand) {
    uint8_t best = 0;
    for (int code = 0; code < 256; ++code)
        if (std::abs(expand(static_cast<uint8_t>(code)) - sample) < std::abs(expand(best) - sample))
            best = static_cast<uint8_t>(code);
    return best;
}

inline std::string EncodeALaw(const std::vector<int16_t>& samples) {
    std::string bytes;
    for (int16_t s : samples) bytes += static_cast<char>(NearestCode(s, cloud::ALawToLinear));
    return bytes;
}

inline std::string EncodeMuLaw(const std::vector<int16_t>& samples) {
    std::string bytes;
    for (int16_t s : samples) bytes += static_cast<char>(NearestCode(s, cloud::MuLawToLinear));
    return bytes;
}

}  // namespace cloudtest
