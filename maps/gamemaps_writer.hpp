// The map header table and the map file, written from maps given by their
// content or as they are stored: the inverse of the two map stages.
//
// Format notes: the files as the writer lays them out
//
//   Header table: the RLEW tag (16 bits), then the offset in the map file of
//   each slot's stored header (32 bits; 0 for an empty slot), MAP_TOTAL of
//   them. Every integer little-endian.
//
//   Map file: the 8-byte signature "MAPFILE1", then for each present slot in
//   slot order its stored planes one after another (an empty plane takes no
//   bytes and is given offset 0), then its 38-byte header: the three plane
//   offsets (32 bits), the three stored lengths (16 bits), width and height
//   (16 bits) and the 16 name bytes.
//
// The writer prints nothing and throws nothing: a plane that cannot be stored
// is a fault naming its slot and plane (plane_encoders.hpp).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/variants.hpp"
#include "maps/plane_encoders.hpp"

namespace unpack {

inline constexpr uint16_t kDefaultRlewTag = 0xABCD;

// A map as it is stored: header values and the stored bytes of its three
// planes (an empty plane is stored at offset 0 with length 0).
struct StoredMap {
  int16_t width = 64;
  int16_t height = 64;
  std::array<uint8_t, 16> name{};
  std::array<std::vector<uint8_t>, 3> planes;
};

// A map as its content: planes 0 and 1 (and optionally 2) of 4096 words each;
// an empty plane is stored empty.
struct MapContent {
  int16_t width = 64;
  int16_t height = 64;
  std::array<uint8_t, 16> name{};
  std::array<std::vector<uint16_t>, 3> planes;
};

// Where a map could not be stored and why: the plane's fault and the bytes
// that did not fit (as PlaneEncodeResult has them).
struct MapFault {
  PlaneEncodeFault fault = PlaneEncodeFault::kNone;
  std::size_t needed = 0;
  int32_t slot = 0;
  int32_t plane = 0;
  bool ok() const { return fault == PlaneEncodeFault::kNone; }
};

// What went wrong with the plane, for a report (slot and plane not named);
// empty when nothing.
std::string MapFaultText(const MapFault& fault);

struct [[nodiscard]] StoredMapResult {
  StoredMap map;
  MapFault fault;  // slot 0: the caller knows the slot
  bool ok() const { return fault.ok(); }
};

// Compresses every plane of `map` that is not empty, with `tag`.
StoredMapResult CompressMap(const MapContent& map, uint16_t tag);

struct EncodedMaps {
  std::vector<uint8_t> maphead;
  std::vector<uint8_t> gamemaps;
  // Where each present slot's stored header lies in `gamemaps` (0: empty).
  std::array<int32_t, MAP_TOTAL> header_offsets{};
};

struct [[nodiscard]] MapFilesResult {
  EncodedMaps files;  // empty unless ok()
  MapFault fault;
  bool ok() const { return fault.ok(); }
};

// Both files from stored maps, one per present slot (slots past MAP_TOTAL are
// left out). A stored plane longer than kStoredPlaneMostBytes is the fault
// kStoredTooLong.
MapFilesResult EncodeMapFiles(uint16_t tag, std::span<const std::optional<StoredMap>> slots);

// A set of map contents, one per present slot.
struct MapSet {
  uint16_t rlew_tag = kDefaultRlewTag;
  std::array<std::optional<MapContent>, MAP_TOTAL> slots;
};

// Both files from map contents, every plane compressed with the set's tag.
MapFilesResult EncodeMaps(const MapSet& set);

}  // namespace unpack
