// The map file. The input holds, wherever its header table says, a stored
// header per map and the compressed planes it points at; the output holds
// every present map in one fixed layout, all integers big-endian:
//
//   offset                    size  field
//   0                         4     GAMEMAPS_MAGIC
//   4 + 48 k                  48    header of map k: plane 0, 1, 2 offsets;
//                                   plane 0, 1, 2 lengths (8192, 8192, 0);
//                                   width; height; 16 name bytes
//   4 + 48 N + 16384 k        8192  plane 0 of map k, 4096 words
//   4 + 48 N + 16384 k + 8192 8192  plane 1 of map k
//
// Stored header, 38 bytes, little-endian: three plane offsets (32 bits), three
// compressed lengths, width and height (signed 16 bits), 16 name bytes.
// Compressed plane: E, the size in bytes of its near/far expansion (16 bits),
// then the near/far stream. Word 0 of the expansion is not used; from word 1 on
// it is the RLEW stream of the plane's 4096 words.
#include <algorithm>
#include <array>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/stage_files.hpp"
#include "fileio/byte_order.hpp"
#include "maps/maps.hpp"
#include "maps/plane_decoders.hpp"

namespace unpack {
namespace {

constexpr int32_t kStoredHeaderBytes = 38;

std::string PlaneItem(int slot, int plane) {
  return "map " + std::to_string(slot) + " plane " + std::to_string(plane);
}

// A present slot's plane that is not decoded: left empty, and written as zeros.
void LeavePlaneEmpty(MapTables& maps, int slot, int plane) {
  maps.mapsegs[MAP_PLANES * slot + plane].reset();
}

// A plane stored in the table for the RLEW decoder to fill: it writes every
// word, zero past what the stream produced, so the plane is not cleared first.
MapPlane& PlaneToDecode(MapTables& maps, int slot, int plane) {
  auto& entry = maps.mapsegs[MAP_PLANES * slot + plane];
  entry = std::make_unique_for_overwrite<MapPlane>();
  return *entry;
}

void CachePlane(Conversion& c, MapTables& maps, int slot, int plane, InputFile& in,
                int64_t in_length) {
  const MapHeader& header = *maps.mapheaderseg[slot];
  const std::string item = PlaneItem(slot, plane);
  const int32_t offset = header.planeoffset[plane];
  const int32_t stored = header.planelen[plane];
  if (stored < 2) {
    Report(c, in, item, "compressed length %d is below 2", stored);
    LeavePlaneEmpty(maps, slot, plane);
    return;
  }
  if (offset < 0 || offset > in_length - 2) {
    Report(c, in, item,
           offset >= 0 && BeyondOffsets(in) ? "plane at offset %x lies beyond what a 32-bit "
                                              "offset reaches"
                                            : "plane at offset %x lies outside the file",
           static_cast<unsigned>(offset));
    LeavePlaneEmpty(maps, slot, plane);
    return;
  }

  // Only the bytes the file holds are read.
  const int64_t present = std::min<int64_t>(stored, in_length - offset);
  std::vector<uint8_t> compressed(static_cast<std::size_t>(present));
  in.ReadSeek(offset, SEEK_SET);
  in.ReadBytes(compressed);
  c.log.printf(" Read compressed map (%d)\n", stored);
  bool damaged = present < stored;
  if (damaged) {
    Report(c, in, item,
           BeyondOffsets(in) ? "compressed length %d reaches %d bytes beyond what a 32-bit "
                               "offset reaches"
                             : "compressed length %d reaches %d bytes past the end of the file",
           stored, static_cast<int32_t>(stored - present));
  }

  // The near/far decoder writes every word of `expanded` (zero past what the
  // stream produced), so it is not cleared first.
  const uint16_t expanded_bytes = LoadLe16(compressed);
  const auto expanded_words = std::make_unique_for_overwrite<uint16_t[]>(expanded_bytes / 2);
  const std::span<uint16_t> expanded(expanded_words.get(), expanded_bytes / 2);
  const NearfarResult nearfar =
      CAL_NearfarExpand(std::span(compressed).subspan(2), expanded, expanded_bytes);
  if (!nearfar.ok() && !damaged) {
    Report(c, in, item, "%s", NearfarFaultText(nearfar.fault));
    damaged = true;
  }
  c.log.printf(" Expanded map (%d)\n", expanded_bytes);
  compressed = {};

  // The RLEW stream: the words expanded, from word 1 on.
  const std::span<const uint16_t> rlew_stream =
      std::span<const uint16_t>(expanded).first(nearfar.words).subspan(nearfar.words > 0 ? 1 : 0);
  MapPlane& words = PlaneToDecode(maps, slot, plane);
  const RlewResult rlew = CA_RLEWexpand(rlew_stream, words, MAP_PLANE_BYTES, maps.RLEWtag);
  if (rlew.fault == RlewFault::kInputEnds && !damaged) {
    // The near/far layer was whole, so E itself is too small.
    Report(c, in, item, "expanded size %d holds too little for word 0 and the RLEW stream",
           expanded_bytes);
  } else if (!rlew.ok() && !damaged) {
    Report(c, in, item, "%s", RlewFaultText(rlew.fault));
  }
  c.log.printf(" Decompressed map #%d\n", slot);
}

// Reads the stored header at `start`; false when it does not lie in the file.
bool ReadStoredHeader(InputFile& in, int64_t in_length, int32_t start, MapHeader& header) {
  if (start < 0 || start > in_length - kStoredHeaderBytes) return false;
  in.ReadSeek(start, SEEK_SET);
  for (int32_t& offset : header.planeoffset) offset = in.ReadInt32();
  for (int32_t& length : header.planelen) length = in.ReadInt16();
  header.width = in.ReadInt16();
  header.height = in.ReadInt16();
  in.ReadBytes(header.name);
  return true;
}

bool Present(const MapTables& maps, int slot) {
  return maps.mapstarts[slot] != 0;
}

void WriteHeaders(const MapTables& maps, int32_t present, OutputFile& out) {
  const uint32_t first_plane = static_cast<uint32_t>(4 + kConvertedMapHeaderBytes * present);
  uint32_t plane = 0;
  for (int slot = 0; slot < MAP_TOTAL && !out.failed(); ++slot) {
    if (!Present(maps, slot)) continue;
    const MapHeader* header = maps.mapheaderseg[slot].get();
    out.WriteInt32(first_plane + MAP_PLANE_BYTES * plane++);
    out.WriteInt32(first_plane + MAP_PLANE_BYTES * plane++);
    out.WriteInt32(0);
    out.WriteInt32(MAP_PLANE_BYTES);
    out.WriteInt32(MAP_PLANE_BYTES);
    out.WriteInt32(0);
    out.WriteInt32(static_cast<uint32_t>(header->width));
    out.WriteInt32(static_cast<uint32_t>(header->height));
    out.WriteBytes(header->name);
  }
}

// A plane that was not decoded is written as zeros, all from this one plane.
constexpr std::array<uint8_t, MAP_PLANE_BYTES> kZeroPlane{};

void WritePlanes(const MapTables& maps, OutputFile& out) {
  for (int slot = 0; slot < MAP_TOTAL && !out.failed(); ++slot) {
    if (!Present(maps, slot)) continue;
    for (int plane = 0; plane < MAP_PLANES; ++plane) {
      const MapPlane* words = maps.mapsegs[MAP_PLANES * slot + plane].get();
      if (words != nullptr) {
        out.WriteInt16s(*words);
      } else {
        out.WriteHeld(kZeroPlane);
      }
    }
  }
}

}  // namespace

void CA_CacheMap(Conversion& c, MapTables& maps, int slot, InputFile& in, int64_t in_length) {
  for (int plane = 0; plane < MAP_PLANES; ++plane) CachePlane(c, maps, slot, plane, in, in_length);
}

void process_gamemaps(Conversion& c, MapTables& maps) {
  auto [in, out] = OpenInputThenOutput(c, "data/original/gamemaps.", "romfiles/gamemaps.");
  if (!in.is_open() || !out.is_open()) return;

  const int64_t in_length = ReadLength(c, in);
  int32_t present = 0;
  for (int slot = 0; slot < MAP_TOTAL; ++slot) {
    if (!Present(maps, slot)) continue;
    const int32_t start = maps.mapstarts[slot];
    c.log.printf("Processing map #%d\n", ++present);
    auto& header = maps.mapheaderseg[slot];
    header = std::make_unique<MapHeader>();
    if (!ReadStoredHeader(in, in_length, start, *header)) {
      Report(c, in, "map " + std::to_string(slot),
             start >= 0 && BeyondOffsets(in)
                 ? "stored header at offset %x lies beyond what a 32-bit offset reaches"
                 : "stored header at offset %x lies outside the file",
             static_cast<unsigned>(start));
      for (int plane = 0; plane < MAP_PLANES; ++plane) LeavePlaneEmpty(maps, slot, plane);
      continue;
    }
    c.log.printf(" %dx%d at %x(%d)/%x(%d)\n", header->width, header->height,
                 static_cast<unsigned>(header->planeoffset[0]), header->planelen[0],
                 static_cast<unsigned>(header->planeoffset[1]), header->planelen[1]);
    c.log.printf(" Cacheing map #%d\n", present);
    CA_CacheMap(c, maps, slot, in, in_length);
  }

  // Every map is loaded; only now is anything written.
  out.WriteInt32(GAMEMAPS_MAGIC);
  WriteHeaders(maps, present, out);
  WritePlanes(maps, out);
  in.CloseRead();
  (void)CloseStageOutput(c, out);
}

}  // namespace unpack
