// The tables through which the two map stages hand data to each other: the
// RLEW tag and the map header offsets that the header table stage reads, and
// the map headers and expanded planes that the map file stage loads.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "base/converted_layout.hpp"
#include "base/table.hpp"
#include "base/variants.hpp"

namespace unpack {

// One map as its stored header describes it. Plane 2 is recorded but never
// read or written.
struct MapHeader {
  FixedTable<int32_t, 3> planeoffset{};  // in the input map file
  FixedTable<int32_t, 3> planelen{};     // compressed bytes
  int32_t width = 0;
  int32_t height = 0;
  std::array<uint8_t, 16> name{};  // raw bytes
};

using MapPlane = std::array<uint16_t, kMapPlaneWords>;  // host-order words

struct MapTables {
  uint16_t RLEWtag = 0;
  FixedTable<int32_t, MAP_TOTAL> mapstarts{};  // 0 marks an empty slot
  FixedTable<std::unique_ptr<MapHeader>, MAP_TOTAL> mapheaderseg;
  // 2 x slot + plane. A present slot's plane that could not be decoded (its
  // stored header or compressed plane lies outside the file, or is too short)
  // stays empty, and is written as zeros.
  FixedTable<std::unique_ptr<MapPlane>, MAP_TOTAL * MAP_PLANES> mapsegs;
};

}  // namespace unpack
