// Map encoders: the inverse of the map plane decoders and of the map file
// stages. A plane of 4096 words is RLEW-compressed, prefixed with a word 0,
// near/far-compressed and stored after E, the size of its near/far expansion;
// a set of maps becomes a map header table and a map file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/variants.hpp"

namespace unpack::sample {

inline constexpr uint16_t kDefaultRlewTag = 0xABCD;

// RLEW: repeats of more than three words become runs (tag, count, value); a
// word equal to the tag is always stored as a run, at least of 1.
std::vector<uint16_t> RlewCompress(std::span<const uint16_t> words, uint16_t tag);

// Near/far: at each word the longest earlier match (overlapping ones included)
// becomes a near copy (up to 255 words back) or a far copy (from an absolute
// word offset), when that is shorter than literals; a literal word whose high
// byte is 0xA7 or 0xA8 is escaped.
std::vector<uint8_t> NearfarCompress(std::span<const uint16_t> words);

// One stored plane: E (16 bits, little-endian), then the near/far stream of
// word 0 followed by the RLEW stream of `plane`.
std::vector<uint8_t> EncodeMapPlane(std::span<const uint16_t> plane, uint16_t tag,
                                    uint16_t word0 = 8192);

// A map as it is stored: header values and the stored bytes of its three
// planes (plane 2 may be empty: it is then stored at offset 0 with length 0).
struct StoredMap {
  int16_t width = 64;
  int16_t height = 64;
  std::array<uint8_t, 16> name{};
  std::array<std::vector<uint8_t>, 3> planes;
};

// A map as its content: planes 0 and 1 (and optionally 2) of 4096 words each.
struct MapContent {
  int16_t width = 64;
  int16_t height = 64;
  std::array<uint8_t, 16> name{};
  std::array<std::vector<uint16_t>, 3> planes;
};

StoredMap CompressMap(const MapContent& map, uint16_t tag);

struct EncodedMaps {
  std::vector<uint8_t> maphead;
  std::vector<uint8_t> gamemaps;
  // Where each present slot's stored header lies in `gamemaps` (0: empty).
  std::array<int32_t, MAP_TOTAL> header_offsets{};
};

// The map header table (tag, 60 offsets) and the map file: a signature, then
// per present slot its stored planes and its 38-byte header.
EncodedMaps EncodeMapFiles(uint16_t tag, std::span<const std::optional<StoredMap>> slots);

// A set of map contents, one per present slot, compressed and encoded.
struct MapSet {
  uint16_t rlew_tag = kDefaultRlewTag;
  std::array<std::optional<MapContent>, MAP_TOTAL> slots;
};

EncodedMaps EncodeMaps(const MapSet& set);

}  // namespace unpack::sample
