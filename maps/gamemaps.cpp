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

// A map file of at most this size is read whole, in one call: about what the
// 120 planes of a well-formed file may need (32767 bytes each), so that holding
// it costs no more than holding them.
constexpr int64_t kHeldFileBytes = int64_t{4} << 20;

// The map file's bytes that the stage decodes from. Stored headers and planes
// may lie anywhere, in any order: a small file is held whole; from a larger one
// each set of pieces asked for is read together, in file order, each byte once.
class StoredBytes {
 public:
  StoredBytes(InputFile& in, int64_t in_length) : in_(in), whole_(in_length <= kHeldFileBytes) {
    if (!whole_) return;
    held_.resize(static_cast<std::size_t>(in_length));
    const InputFile::Range file{0, held_};
    in_.ReadRanges({&file, 1});  // past the end of the file the bytes read as 0
  }

  struct Piece {
    int64_t offset;  // all of the piece lies in the file
    std::size_t size;
  };

  // The bytes of each piece, in the order asked for; they live as long as this.
  std::vector<std::span<const uint8_t>> Fetch(std::span<const Piece> pieces) {
    std::vector<std::span<const uint8_t>> bytes;
    if (whole_) {
      for (const Piece& piece : pieces) {
        bytes.push_back(std::span<const uint8_t>(held_).subspan(
            static_cast<std::size_t>(piece.offset), piece.size));
      }
      return bytes;
    }
    std::size_t total = 0;
    for (const Piece& piece : pieces) total += piece.size;
    std::vector<uint8_t>& area = read_.emplace_back(total);
    std::vector<InputFile::Range> reads;
    std::size_t at = 0;
    for (const Piece& piece : pieces) {
      const std::span<uint8_t> into(area.data() + at, piece.size);
      reads.push_back({piece.offset, into});
      bytes.push_back(into);
      at += piece.size;
    }
    in_.ReadRanges(reads);
    return bytes;
  }

 private:
  InputFile& in_;
  bool whole_;
  std::vector<uint8_t> held_;               // the whole file, when it is small
  std::vector<std::vector<uint8_t>> read_;  // the pieces read from a larger file
};

// The compressed bytes of every plane to decode, entry 2 x slot + plane; empty
// for a plane that is not read.
using CompressedPlanes = FixedTable<std::span<const uint8_t>, MAP_TOTAL * MAP_PLANES>;

// How many bytes of a plane the file holds, or 0 when it cannot be decoded at
// all (CachePlane reports why).
int64_t PlaneBytesToRead(const MapHeader& header, int plane, int64_t in_length) {
  const int32_t offset = header.planeoffset[plane];
  const int32_t stored = header.planelen[plane];
  if (stored < 2 || offset < 0 || offset > in_length - 2) return 0;
  return std::min<int64_t>(stored, in_length - offset);  // only the bytes the file holds
}

void CachePlane(Conversion& c, MapTables& maps, int slot, int plane, const InputFile& in,
                int64_t in_length, std::span<const uint8_t> compressed) {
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

  const auto present = static_cast<int64_t>(compressed.size());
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

bool Present(const MapTables& maps, int slot) {
  return maps.mapstarts[slot] != 0;
}

bool HeaderInFile(int32_t start, int64_t in_length) {
  return start >= 0 && start <= in_length - kStoredHeaderBytes;
}

MapHeader ParseStoredHeader(std::span<const uint8_t> bytes) {
  MapHeader header;
  for (int32_t plane = 0; plane < 3; ++plane) {
    header.planeoffset[plane] = static_cast<int32_t>(LoadLe32(bytes, 4 * std::size_t(plane)));
    header.planelen[plane] = static_cast<int16_t>(LoadLe16(bytes, 12 + 2 * std::size_t(plane)));
  }
  header.width = static_cast<int16_t>(LoadLe16(bytes, 18));
  header.height = static_cast<int16_t>(LoadLe16(bytes, 20));
  std::copy_n(bytes.begin() + 22, header.name.size(), header.name.begin());
  return header;
}

// Makes the MapHeader of every present slot, from its stored header when that
// lies in the file (zero otherwise).
void ReadStoredHeaders(MapTables& maps, StoredBytes& file, int64_t in_length) {
  std::vector<StoredBytes::Piece> pieces;
  for (int slot = 0; slot < MAP_TOTAL; ++slot) {
    if (Present(maps, slot) && HeaderInFile(maps.mapstarts[slot], in_length)) {
      pieces.push_back({maps.mapstarts[slot], kStoredHeaderBytes});
    }
  }
  const std::vector<std::span<const uint8_t>> stored = file.Fetch(pieces);
  std::size_t next = 0;
  for (int slot = 0; slot < MAP_TOTAL; ++slot) {
    if (!Present(maps, slot)) continue;
    maps.mapheaderseg[slot] = std::make_unique<MapHeader>();
    if (HeaderInFile(maps.mapstarts[slot], in_length)) {
      *maps.mapheaderseg[slot] = ParseStoredHeader(stored[next++]);
    }
  }
}

// The compressed bytes of planes 0 and 1 of every map whose header was read,
// as much of each as the file holds.
CompressedPlanes ReadCompressedPlanes(const MapTables& maps, StoredBytes& file, int64_t in_length) {
  std::vector<StoredBytes::Piece> pieces;
  std::vector<int32_t> entries;  // 2 x slot + plane of each piece
  for (int slot = 0; slot < MAP_TOTAL; ++slot) {
    if (!Present(maps, slot) || !HeaderInFile(maps.mapstarts[slot], in_length)) continue;
    const MapHeader& header = *maps.mapheaderseg[slot];
    for (int plane = 0; plane < MAP_PLANES; ++plane) {
      const int64_t bytes = PlaneBytesToRead(header, plane, in_length);
      if (bytes == 0) continue;
      pieces.push_back({header.planeoffset[plane], static_cast<std::size_t>(bytes)});
      entries.push_back(MAP_PLANES * slot + plane);
    }
  }
  const std::vector<std::span<const uint8_t>> bytes = file.Fetch(pieces);
  CompressedPlanes planes;
  for (std::size_t i = 0; i < entries.size(); ++i) planes[entries[i]] = bytes[i];
  return planes;
}

// The load pass, from the stored headers and planes read already: logs and
// expands every present map. Gives the number of present maps.
int32_t LoadMaps(Conversion& c, MapTables& maps, const InputFile& in, int64_t in_length,
                 const CompressedPlanes& compressed) {
  int32_t present = 0;
  for (int slot = 0; slot < MAP_TOTAL; ++slot) {
    if (!Present(maps, slot)) continue;
    const int32_t start = maps.mapstarts[slot];
    c.log.printf("Processing map #%d\n", ++present);
    if (!HeaderInFile(start, in_length)) {
      Report(c, in, "map " + std::to_string(slot),
             start >= 0 && BeyondOffsets(in)
                 ? "stored header at offset %x lies beyond what a 32-bit offset reaches"
                 : "stored header at offset %x lies outside the file",
             static_cast<unsigned>(start));
      for (int plane = 0; plane < MAP_PLANES; ++plane) LeavePlaneEmpty(maps, slot, plane);
      continue;
    }
    const MapHeader& header = *maps.mapheaderseg[slot];
    c.log.printf(" %dx%d at %x(%d)/%x(%d)\n", header.width, header.height,
                 static_cast<unsigned>(header.planeoffset[0]), header.planelen[0],
                 static_cast<unsigned>(header.planeoffset[1]), header.planelen[1]);
    c.log.printf(" Cacheing map #%d\n", present);
    CA_CacheMap(c, maps, slot, in, in_length,
                std::span(compressed).subspan(std::size_t(MAP_PLANES * slot)).first<MAP_PLANES>());
  }
  return present;
}

void WriteHeaders(const MapTables& maps, int32_t present, OutputFile& out) {
  int32_t k = 0;
  for (int slot = 0; slot < MAP_TOTAL && !out.failed(); ++slot) {
    if (!Present(maps, slot)) continue;
    const MapHeader* header = maps.mapheaderseg[slot].get();
    out.WriteInt32(static_cast<uint32_t>(ConvertedPlaneAt(present, k, 0)));
    out.WriteInt32(static_cast<uint32_t>(ConvertedPlaneAt(present, k, 1)));
    ++k;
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

void CA_CacheMap(Conversion& c, MapTables& maps, int slot, const InputFile& in, int64_t in_length,
                 std::span<const std::span<const uint8_t>, MAP_PLANES> compressed) {
  for (int plane = 0; plane < MAP_PLANES; ++plane) {
    CachePlane(c, maps, slot, plane, in, in_length, compressed[std::size_t(plane)]);
  }
}

void process_gamemaps(Conversion& c, MapTables& maps) {
  auto [in, out] = OpenInputThenOutput(c, "data/original/gamemaps.", "romfiles/gamemaps.");
  if (!in.is_open() || !out.is_open()) return;

  const int64_t in_length = ReadLength(c, in);
  int32_t present = 0;
  {
    // All stored headers are read first, then all planes they name; the
    // stored bytes go when every map is expanded.
    StoredBytes file(in, in_length);
    ReadStoredHeaders(maps, file, in_length);
    present = LoadMaps(c, maps, in, in_length, ReadCompressedPlanes(maps, file, in_length));
  }

  // Every map is loaded; only now is anything written.
  out.WriteInt32(GAMEMAPS_MAGIC);
  WriteHeaders(maps, present, out);
  WritePlanes(maps, out);
  in.CloseRead();
  (void)CloseStageOutput(c, out);
}

}  // namespace unpack
