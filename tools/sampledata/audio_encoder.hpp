// Audio header encoder: 32-bit words, little-endian.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace unpack::sample {

std::vector<uint8_t> EncodeAudioHeader(std::span<const uint32_t> words);

}  // namespace unpack::sample
