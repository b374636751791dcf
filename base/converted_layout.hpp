// The layout of the converted set: the files the conversion writes to
// "romfiles/", as the stages that write them and the tools that read them both
// know it (docs/FORMAT.md describes every file). Every integer the conversion
// composes is big-endian; raw blocks keep their bytes, so the picture size
// table of graphics chunk 0 stays little-endian.
//
//   file        layout
//   audiohed    the input's 32-bit words
//   maphead     one 32-bit offset per map slot: 0, or where the map's header
//               lies in gamemaps
//   gamemaps    magic; one 48-byte header per present map; then planes 0 and
//               1 of every map, 64 x 64 16-bit words each
//   vgahead     one 32-bit offset per graphics chunk, then the data length
//   vgagraph    the expanded chunks back to back
//   vswap       page count, first sprite page, first sound page; one 32-bit
//               offset per page (0: no data); then the data of every page
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "base/variants.hpp"
#include "fileio/byte_order.hpp"

namespace unpack {

// Audio header: the words of the input, in its order.
inline constexpr int32_t kAudioWordBytes = 4;

// Map header table: one offset per slot.
inline constexpr int32_t kMapheadEntryBytes = 4;
inline constexpr int32_t kMapheadBytes = kMapheadEntryBytes * MAP_TOTAL;

// Map file.
inline constexpr uint32_t GAMEMAPS_MAGIC = 0x12345678;
inline constexpr int32_t kGamemapsMagicBytes = 4;
inline constexpr int32_t kConvertedMapHeaderBytes = 48;
// A map header: the offsets of planes 0, 1 and 2, then their lengths, each 32
// bits; width and height, signed 32 bits; the 16 name bytes, raw.
inline constexpr int32_t kMapPlaneFields = 6;
inline constexpr int32_t kMapWidthAt = 24;
inline constexpr int32_t kMapHeightAt = 28;
inline constexpr int32_t kMapNameAt = 32;
inline constexpr int32_t kMapNameBytes = 16;
// A plane: 64 x 64 16-bit words, row after row, whatever the map's width and
// height; one expanded plane of the input is one converted plane.
inline constexpr int32_t kMapPlaneSide = 64;
inline constexpr int32_t kMapPlaneWords = kMapPlaneSide * kMapPlaneSide;
inline constexpr int32_t MAP_PLANE_BYTES = 2 * kMapPlaneWords;
// A map's share of the file: its header and its two planes.
inline constexpr int32_t kConvertedMapBytes =
    kConvertedMapHeaderBytes + MAP_PLANES * MAP_PLANE_BYTES;

// Where the header of map k lies in a map file.
constexpr int64_t ConvertedMapHeaderAt(int64_t k) {
  return kGamemapsMagicBytes + kConvertedMapHeaderBytes * k;
}
// Where plane p of map k lies in a map file of `maps` maps.
constexpr int64_t ConvertedPlaneAt(int64_t maps, int64_t k, int32_t p) {
  return ConvertedMapHeaderAt(maps) + MAP_PLANE_BYTES * (MAP_PLANES * k + p);
}
// The length of a map file of `maps` maps.
constexpr int64_t ConvertedMapFileBytes(int64_t maps) {
  return kGamemapsMagicBytes + int64_t{kConvertedMapBytes} * maps;
}

// Graphics header: one offset per chunk, then the length of the data.
inline constexpr int32_t kGraphicsEntryBytes = 4;

// Picture size table, graphics chunk 0: per picture a 16-bit width and
// height, little-endian, as decoded. The chunk may hold more bytes.
inline constexpr int32_t kPictureSizeBytes = 4;
// One entry: a picture's size in pixels (0 to 65535 each).
struct PicSize {
  int32_t width = 0;
  int32_t height = 0;
};
// Entry i of the table, or nothing when the table does not hold all of it.
inline std::optional<PicSize> PictureSizeAt(std::span<const uint8_t> table, std::size_t i) {
  if (i >= table.size() / kPictureSizeBytes) return std::nullopt;
  const std::size_t at = kPictureSizeBytes * i;
  return PicSize{LoadLe16(table, at), LoadLe16(table, at + 2)};
}

// Tile block: 8 x 8 tiles, each row after row.
inline constexpr int32_t kTileSide = 8;
inline constexpr int32_t kTileBytes = kTileSide * kTileSide;

// Page file: three 32-bit header values (page count, first sprite page,
// first sound page), one offset per page, then the data of every page, each
// at a multiple of 4.
inline constexpr int32_t kPageHeaderValues = 3;
inline constexpr int32_t kPageEntryBytes = 4;
inline constexpr int32_t kPageHeaderBytes = kPageEntryBytes * kPageHeaderValues;
inline constexpr int32_t kPageAlignment = 4;
// Where the offset table of `pages` pages ends: where the first data lies.
constexpr int64_t ConvertedPageTableEnd(int64_t pages) {
  return kPageHeaderBytes + kPageEntryBytes * pages;
}

// A drawn sprite: 64 columns of 64 rows, column after column (row y of column
// x is byte 64 * x + y); a pixel that the shape does not cover holds 0xFF.
inline constexpr int32_t kSpriteSide = 64;
inline constexpr std::size_t SPRITE_BITMAP_BYTES = kSpriteSide * kSpriteSide;
inline constexpr uint8_t kSpriteClear = 0xFF;

}  // namespace unpack
