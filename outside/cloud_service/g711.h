#pragma once
// ITU-T G.711 expansion: one A-law or µ-law byte to one 16-bit linear sample.
#include <cstdint>
#include <string_view>
#include <vector>

namespace cloud {

int16_t ALawToLinear(uint8_t code);
int16_t MuLawToLinear(uint8_t code);

std::vector<int16_t> ExpandALaw(std::string_view bytes);
std::vector<int16_t> ExpandMuLaw(std::string_view bytes);

}  // namespace cloud
