/*
 * Turns map contents into the two byte images of a map set, all in memory. EncodeMaps compresses
 * each present slot through CompressMap and hands the stored maps to EncodeMapFiles, which can
 * also be called directly with maps already stored. That function measures and checks everything
 * first, then fills the map file and notes where each header lands, and builds the header table
 * from those notes. The first fault ends the work and comes back with empty files.
 */
#include "maps/gamemaps_writer.hpp"

#include <algorithm>
#include <string_view>

#include "fileio/byte_order.hpp"

namespace unpack {
namespace {

constexpr std::string_view kSignature = "MAPFILE1";
// Three 4-byte offsets, three 2-byte lengths, width, height and 16 name bytes: 12 + 6 + 4 + 16 =
// 38. The sizing pass relies on this matching what the writing pass stores.
constexpr std::size_t kStoredHeaderBytes = 38;

}  // namespace

std::string MapFaultText(const MapFault& fault) {
  // The leading 0 is the byte count, which the text does not use.
  return PlaneEncodeFaultText({0, fault.fault, fault.needed});
}

StoredMapResult CompressMap(const MapContent& map, uint16_t tag) {
  StoredMapResult result{{map.width, map.height, map.name, {}}, {}};
  // One buffer serves all three planes. At this size a plane that is too long is reported as
  // kStoredTooLong, never as kOutputTooSmall.
  std::vector<uint8_t> room(kStoredPlaneMostBytes);
  for (std::size_t plane = 0; plane < map.planes.size(); ++plane) {
    if (map.planes[plane].empty()) continue;
    const PlaneEncodeResult stored = EncodeMapPlane(map.planes[plane], tag, room);
    if (!stored.ok()) {
      result.fault = {stored.fault, stored.needed, 0, static_cast<int32_t>(plane)};
      return result;
    }
    result.map.planes[plane].assign(room.begin(),
                                    room.begin() + static_cast<std::ptrdiff_t>(stored.bytes));
  }
  return result;
}

MapFilesResult EncodeMapFiles(uint16_t tag, std::span<const std::optional<StoredMap>> slots) {
  const std::size_t count = std::min<std::size_t>(slots.size(), MAP_TOTAL);
  std::size_t size = kSignature.size();
  for (std::size_t slot = 0; slot < count; ++slot) {
    if (!slots[slot]) continue;
    for (std::size_t plane = 0; plane < 3; ++plane) {
      const std::size_t bytes = slots[slot]->planes[plane].size();
      // Checked before anything is written, as the header keeps each length in 16 bits.
      if (bytes > kStoredPlaneMostBytes) {
        return {{},
                {PlaneEncodeFault::kStoredTooLong, bytes, static_cast<int32_t>(slot),
                 static_cast<int32_t>(plane)}};
      }
      size += bytes;
    }
    size += kStoredHeaderBytes;
  }

  MapFilesResult result;
  EncodedMaps& files = result.files;
  files.gamemaps.resize(size);
  std::span<uint8_t> file(files.gamemaps);
  std::copy(kSignature.begin(), kSignature.end(), file.begin());
  std::size_t at = kSignature.size();
  for (std::size_t slot = 0; slot < count; ++slot) {
    if (!slots[slot]) continue;
    const StoredMap& map = *slots[slot];
    std::array<uint32_t, 3> offsets{};
    for (std::size_t plane = 0; plane < 3; ++plane) {
      if (map.planes[plane].empty()) continue;
      // Planes of 100, 50 and 0 bytes in the first present slot get offsets 8, 108 and 0, with the
      // header at 158. The signature fills the first bytes, so no stored plane can have offset 0.
      offsets[plane] = static_cast<uint32_t>(at);
      std::copy(map.planes[plane].begin(), map.planes[plane].end(),
                file.begin() + static_cast<std::ptrdiff_t>(at));
      at += map.planes[plane].size();
    }
    files.header_offsets[slot] = static_cast<int32_t>(at);
    for (const uint32_t offset : offsets) {
      StoreLe32(file, at, offset);
      at += 4;
    }
    for (const std::vector<uint8_t>& plane : map.planes) {
      StoreLe16(file, at, static_cast<uint16_t>(plane.size()));
      at += 2;
    }
    StoreLe16(file, at, static_cast<uint16_t>(map.width));
    StoreLe16(file, at + 2, static_cast<uint16_t>(map.height));
    std::copy(map.name.begin(), map.name.end(), file.begin() + static_cast<std::ptrdiff_t>(at + 4));
    at += 4 + map.name.size();
  }

  files.maphead.resize(kInputMapheadBytes);
  StoreLe16(files.maphead, 0, tag);
  // Runs over all MAP_TOTAL slots, not just `count`, so slots not passed in are written as 0.
  for (std::size_t slot = 0; slot < MAP_TOTAL; ++slot) {
    StoreLe32(files.maphead, 2 + 4 * slot, static_cast<uint32_t>(files.header_offsets[slot]));
  }
  return result;
}

MapFilesResult EncodeMaps(const MapSet& set) {
  std::array<std::optional<StoredMap>, MAP_TOTAL> stored;
  for (std::size_t slot = 0; slot < MAP_TOTAL; ++slot) {
    if (!set.slots[slot]) continue;
    StoredMapResult map = CompressMap(*set.slots[slot], set.rlew_tag);
    if (!map.ok()) {
      // CompressMap leaves the slot at 0, so it is filled in here.
      map.fault.slot = static_cast<int32_t>(slot);
      return {{}, map.fault};
    }
    stored[slot] = std::move(map.map);
  }
  return EncodeMapFiles(set.rlew_tag, stored);
}

}  // namespace unpack
