// Format notes: the graphics dictionary and data files (the header that
// locates the chunks: see vgahead.cpp).
//
// The dictionary is 256 nodes of two signed 16-bit little-endian children,
// child0 then child1 (see chunk_decoders.cpp for how a child is read).
//
// A stored chunk is a 4-byte little-endian expanded length, then Huffman data;
// the block of 8 x 8 tiles alone has no length: it is Huffman data from its
// first byte and always expands to TILE8_TOTAL x 64 bytes. Chunk 0 expands to
// the picture size table, one 16-bit width and one 16-bit height (unsigned,
// little-endian) for each picture chunk PIC_FIRST .. TILE8_CHUNK - 1. Pictures
// are stored planar and converted to linear pixels; each tile of the tile block
// is an 8 x 8 planar picture of its own. Every other chunk is left as decoded.
//
// Damage: each expanded byte costs at least one bit, so a chunk expands to at
// most 8 bytes for each stored byte of Huffman data, and chunks that do not
// overlap expand to at most 8 times the data file's size all together. A
// length beyond either bound is not believed: the chunk is kept with 0 bytes.
#include "graphics/chunk_cache.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <string>

#include "base/converted_layout.hpp"
#include "base/heap_warmth.hpp"
#include "base/stage_files.hpp"
#include "fileio/byte_order.hpp"
#include "graphics/graphics.hpp"

namespace unpack {
namespace {

constexpr int64_t kMostBytesPerStoredByte = 8;

std::string ChunkItem(int32_t index) {
  return "chunk " + std::to_string(index);
}

// Expanded bytes that the cache may still hand out before all chunks together
// reach 8 times the data file's size (and never past what a 32-bit offset of
// the converted header can count).
int64_t ExpansionLeft(const GraphicsTables& g) {
  const int64_t limit = std::min<int64_t>(kMostBytesPerStoredByte * g.grfile_length,
                                          std::numeric_limits<int32_t>::max());
  return limit - g.expanded_total;
}

// Keeps `bytes` as chunk `index` and completes its log line with the expanded
// length. A `note` from the reorder ("Not divisible by 4?") comes first, as a
// line of its own right after "to"; both go out in one write, so that the
// reports of the chunk, which the log holds while its line is open, follow the
// length.
void StoreChunk(Conversion& c, GraphicsTables& g, int32_t index, ResultBytes bytes,
                const std::string& note = {}) {
  g.csize[index] = static_cast<int32_t>(bytes.size());
  g.expanded_total += static_cast<int64_t>(bytes.size());
  g.grsegs[index] = std::move(bytes);
  c.log.put(note, note.empty() ? "" : "\n", " ", g.csize[index], "\n");
}

// The expanded length of a chunk with a length prefix, or -1 (reported) when
// the prefix cannot be believed.
int64_t PrefixLength(Conversion& c, const InputFile& in, int32_t index,
                     std::span<const uint8_t> data) {
  if (data.size() < 4) {
    Report(c, in, ChunkItem(index),
           "the %zu stored bytes are too short for the 4-byte length prefix", data.size());
    return -1;
  }
  const auto prefix = static_cast<int32_t>(LoadLe32(data));
  const int64_t most = kMostBytesPerStoredByte * static_cast<int64_t>(data.size() - 4);
  if (prefix < 0) {
    Report(c, in, ChunkItem(index), "length prefix %d is negative", prefix);
    return -1;
  }
  if (prefix > most) {
    Report(c, in, ChunkItem(index),
           "length prefix %d is more than its %zu bytes of Huffman data can hold", prefix,
           data.size() - 4);
    return -1;
  }
  return prefix;
}

// The most stored bytes that any chunk has in the file: the size of the area
// every chunk is read into.
std::size_t LargestStoredChunk(const GraphicsTables& g) {
  int64_t largest = 0;
  for (int32_t i = 0; g.grstarts.holds(i + 1); ++i) {
    const int64_t present = std::clamp<int64_t>(g.grfile_length - g.grstarts[i], 0,
                                                int64_t{g.grstarts[i + 1]} - g.grstarts[i]);
    largest = std::max(largest, present);
  }
  return static_cast<std::size_t>(largest);
}

// The stored bytes of a chunk that the file holds, `present` of them at
// `offset`: from the area that holds them all, or read into the area.
std::span<const uint8_t> StoredChunk(GraphicsTables& g, InputFile& in, int32_t offset,
                                     int64_t present) {
  if (present == 0) return {};
  const auto size = static_cast<std::size_t>(present);
  if (g.stored_area_from >= 0) {
    return std::span(g.stored_area)
        .subspan(static_cast<std::size_t>(offset - g.stored_area_from), size);
  }
  if (g.stored_area.size() < size) {
    g.stored_area.resize(LargestStoredChunk(g));  // at least `present`: it is one of them
  }
  const std::span<uint8_t> stored = std::span(g.stored_area).first(size);
  in.ReadSeek(offset, SEEK_SET);
  in.ReadBytes(stored);
  return stored;
}

// Decodes all of `into` from `huffman`; when decoding stops early it is
// reported and the bytes not produced are 0.
void Decode(Conversion& c, const GraphicsTables& g, const InputFile& in, int32_t index,
            std::span<const uint8_t> huffman, std::span<uint8_t> into) {
  const auto length = static_cast<int32_t>(into.size());
  const HuffResult decoded = CAL_HuffExpand(huffman, into, length, g.grhufftable);
  if (decoded.ok()) return;
  Report(c, in, ChunkItem(index), "%s", HuffFaultText(decoded, length).c_str());
  std::fill(into.begin() + std::clamp(decoded.produced, 0, length), into.end(), 0);
}

}  // namespace

bool CAL_LoadGrDictionary(Conversion& c, GraphicsTables& g) {
  InputFile in = OpenStageInput(c, "data/original/vgadict.");
  if (!in.is_open()) return false;

  // What was read is the truth, whatever the file's size said.
  std::array<uint8_t, kHuffDictionaryBytes> bytes;
  const auto length = static_cast<int32_t>(in.ReadBytes(bytes));
  for (std::size_t i = 0; i < g.grhuffman.size(); ++i) {
    g.grhuffman[i].child0 = static_cast<int16_t>(LoadLe16(bytes, 4 * i));
    g.grhuffman[i].child1 = static_cast<int16_t>(LoadLe16(bytes, 4 * i + 2));
  }
  in.CloseRead();
  if (length < kHuffDictionaryBytes) {
    Report(c, in, "dictionary", "holds %d bytes, too few for %d nodes of 4 bytes; the rest are 0",
           length, kHuffNodes);
  }
  return true;
}

void HoldChunksOutOfOrder(GraphicsTables& g, InputFile& grhandle) {
  bool in_order = true;
  int64_t from = g.grfile_length;
  int64_t to = 0;
  for (int32_t i = 0; g.grstarts.holds(i + 1); ++i) {
    in_order = in_order && g.grstarts[i] <= g.grstarts[i + 1];
    const int64_t end = std::min<int64_t>(g.grstarts[i + 1], g.grfile_length);
    if (end <= g.grstarts[i]) continue;  // no stored bytes in the file
    from = std::min<int64_t>(from, g.grstarts[i]);
    to = std::max(to, end);
  }
  if (in_order || to <= from) return;
  g.stored_area_from = from;
  g.stored_area.resize(static_cast<std::size_t>(to - from));
  const InputFile::Range hull{from, g.stored_area};
  grhandle.ReadRanges({&hull, 1});  // past the end of the file the bytes read as 0
}

void CA_CacheGrChunk(Conversion& c, GraphicsTables& g, InputFile& grhandle, int32_t index) {
  InputFile& in = grhandle;
  if (!in.is_open()) return;
  if (!g.grsegs.holds(index) || !g.grstarts.holds(index + 1)) return;
  if (g.grsegs[index].has_value()) return;

  const int32_t offset = g.grstarts[index];
  const int32_t end = g.grstarts[index + 1];
  const int32_t compressed = end - offset;  // both are 24-bit: no overflow
  c.log.put("Chunk ", index, " expanded ", offset, " from ", compressed, " to");

  if (compressed < 0) {
    Report(c, in, ChunkItem(index), "offsets decrease: the chunk ends at %d, before its start",
           end);
    StoreChunk(c, g, index, {});
    return;
  }
  // Only as much as the file holds.
  const int64_t present = std::clamp<int64_t>(g.grfile_length - offset, 0, compressed);
  if (present < compressed) {
    Report(c, in, ChunkItem(index),
           "reaches past the end of the file: %lld of its %d stored bytes are there",
           static_cast<long long>(present), compressed);
  }
  CAL_ExpandGrChunk(c, g, in, index, StoredChunk(g, in, offset, present));
}

void CAL_ExpandGrChunk(Conversion& c, GraphicsTables& g, const InputFile& in, int32_t index,
                       std::span<const uint8_t> data) {
  const Variant& v = c.variant;
  const bool tiles = v.IsTileBlock(index);
  const bool picture = !tiles && v.IsPictureChunk(index);

  int64_t length = 0;
  std::span<const uint8_t> huffman = data;
  if (tiles) {
    length = int64_t{v.TILE8_TOTAL} * kTileBytes;
  } else {
    length = PrefixLength(c, in, index, data);
    if (length < 0) return StoreChunk(c, g, index, {});
    huffman = data.subspan(4);
  }
  if (length > ExpansionLeft(g)) {
    Report(c, in, ChunkItem(index),
           "expanding %lld bytes would take all chunks past 8 times the size of the file",
           static_cast<long long>(length));
    return StoreChunk(c, g, index, {});
  }

  if (!g.grhufftable.BuiltFrom(g.grhuffman)) g.grhufftable = BuildHuffTable(g.grhuffman);
  WarmHeapFor(static_cast<std::size_t>(length));
  ResultBytes bytes(static_cast<std::size_t>(length));  // every byte is written below
  const PicSize size = picture ? g.pictable[index - v.PIC_FIRST] : PicSize{};
  const bool reordered = size.width != 0 && size.height != 0;
  const DeplanarFault fault =
      reordered ? DeplanarCheck(size.width, size.height, bytes.size()) : DeplanarFault::kNone;
  if (reordered && fault == DeplanarFault::kNone) {
    // Decoded into the reorder area and reordered from there: each byte of
    // the result is written once.
    if (g.reorder_area.size() < bytes.size()) g.reorder_area.resize(bytes.size());
    const std::span<uint8_t> planar = std::span(g.reorder_area).first(bytes.size());
    Decode(c, g, in, index, huffman, planar);
    DeplanariseInto(planar, bytes, size.width, size.height);
  } else {
    Decode(c, g, in, index, huffman, bytes);
  }

  std::string note;
  if (tiles) {
    for (int32_t t = 0; t < v.TILE8_TOTAL; ++t) {
      const std::span<uint8_t> tile{bytes.data() + std::size_t(t) * kTileBytes, kTileBytes};
      (void)VL_DeModeXize(tile, 8, 8, &g.reorder_area);  // always fits: the block is whole
    }
  } else if (fault != DeplanarFault::kNone) {
    const std::string text = DeplanarFaultText(fault, size.width, size.height, length);
    if (fault == DeplanarFault::kNotDivisibleBy4) {
      note = text;
    } else {
      Report(c, in, ChunkItem(index), "%s", text.c_str());
    }
  }
  StoreChunk(c, g, index, std::move(bytes), note);
}

}  // namespace unpack
