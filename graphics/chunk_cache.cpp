// Format notes: the graphics header, dictionary and data files.
//
// The header is GRCHUNK_TOTAL + 1 offsets of 3 bytes, unsigned little-endian:
// chunk i is stored from offset i up to offset i + 1 of the data file, and the
// last offset is the end of the last chunk. No offset value is special.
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
#include <cstdarg>
#include <cstdio>
#include <limits>

#include "base/stage_files.hpp"
#include "fileio/byte_order.hpp"
#include "graphics/graphics.hpp"

namespace unpack {
namespace {

constexpr int32_t kTileBytes = 64;
constexpr int64_t kMostBytesPerStoredByte = 8;
constexpr int32_t kDictionaryBytes = kHuffNodes * 4;

std::string Describe(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string Describe(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// Expanded bytes that the cache may still hand out before all chunks together
// reach 8 times the data file's size (and never past what a 32-bit offset of
// the converted header can count).
int64_t ExpansionLeft(const GraphicsTables& g) {
  const int64_t limit = std::min<int64_t>(kMostBytesPerStoredByte * g.grfile_length,
                                          std::numeric_limits<int32_t>::max());
  return limit - g.expanded_total;
}

std::string DescribeHuffFault(const HuffResult& result, int64_t length) {
  switch (result.fault) {
    case HuffFault::kNone:
      break;
    case HuffFault::kSourceEnded:
      return Describe("Huffman data runs out after %d of %lld bytes; the rest is 0",
                      result.produced, static_cast<long long>(length));
    case HuffFault::kBadBranch:
      return Describe(
          "Huffman code branches to node %d, outside the dictionary, after %d of %lld "
          "bytes; the rest is 0",
          result.bad_node, result.produced, static_cast<long long>(length));
    case HuffFault::kBadLength:
      return Describe("expanded length %lld does not fit its buffer",
                      static_cast<long long>(length));
  }
  return {};
}

// Keeps `bytes` as chunk `index`, completes its log line and reports damage.
void StoreChunk(Conversion& c, GraphicsTables& g, int32_t index, std::vector<uint8_t> bytes,
                const ChunkDamage& damage) {
  const auto slot = static_cast<std::size_t>(index);
  g.csize[slot] = static_cast<int32_t>(bytes.size());
  g.expanded_total += static_cast<int64_t>(bytes.size());
  g.grsegs[slot] = std::move(bytes);
  c.log.printf(" %d\n", g.csize[slot]);
  for (const std::string& text : damage) {
    c.log.printf("%s: chunk %d: %s\n", g.grhandle_path.c_str(), index, text.c_str());
  }
}

// The expanded length of a chunk with a length prefix, or -1 (with the reason
// in `damage`) when the prefix cannot be believed.
int64_t PrefixLength(std::span<const uint8_t> data, ChunkDamage& damage) {
  if (data.size() < 4) {
    damage.push_back(
        Describe("the %zu stored bytes are too short for the 4-byte length prefix", data.size()));
    return -1;
  }
  const auto prefix = static_cast<int32_t>(LoadLe32(data));
  const int64_t most = kMostBytesPerStoredByte * static_cast<int64_t>(data.size() - 4);
  if (prefix < 0) {
    damage.push_back(Describe("length prefix %d is negative", prefix));
    return -1;
  }
  if (prefix > most) {
    damage.push_back(
        Describe("length prefix %d is more than its %zu bytes of Huffman data can hold", prefix,
                 data.size() - 4));
    return -1;
  }
  return prefix;
}

}  // namespace

void process_vgahead(Conversion& c, GraphicsTables& g) {
  const Path path = BuildPath("data/original/vgahead.", c.variant);
  InputFile in = OpenStageInput(c, path);
  if (!in.is_open()) return;

  const auto entries = static_cast<std::size_t>(c.variant.GRCHUNK_TOTAL) + 1;
  std::vector<uint8_t> header(3 * entries);
  const int32_t length = ReadLength(c, in);
  in.ReadBytes(header);
  in.CloseRead();
  if (static_cast<std::size_t>(length) < header.size()) {
    c.log.printf("%s: header: holds %d bytes, too few for %zu offsets of 3 bytes; the rest are 0\n",
                 path.c_str(), length, entries);
  }

  std::vector<int32_t>& grstarts = g.grstarts;
  grstarts.assign(entries, 0);
  for (std::size_t i = 0; i < entries; ++i) {
    grstarts[i] = static_cast<int32_t>(LoadLe24(header, 3 * i));
  }
}

bool CAL_LoadGrDictionary(Conversion& c, GraphicsTables& g) {
  const Path path = BuildPath("data/original/vgadict.", c.variant);
  InputFile in = OpenStageInput(c, path);
  if (!in.is_open()) return false;

  const int32_t length = ReadLength(c, in);
  for (HuffNode& node : g.grhuffman) {
    node.child0 = in.ReadInt16();
    node.child1 = in.ReadInt16();
  }
  in.CloseRead();
  if (length < kDictionaryBytes) {
    c.log.printf(
        "%s: dictionary: holds %d bytes, too few for %d nodes of 4 bytes; the rest are 0\n",
        path.c_str(), length, kHuffNodes);
  }
  return true;
}

void CA_CacheGrChunk(Conversion& c, GraphicsTables& g, int32_t index) {
  if (g.grhandle == nullptr) return;
  if (index < 0 || static_cast<std::size_t>(index) >= g.grsegs.size() ||
      static_cast<std::size_t>(index) + 1 >= g.grstarts.size()) {
    return;
  }
  if (g.grsegs[static_cast<std::size_t>(index)].has_value()) return;

  const int32_t offset = g.grstarts[static_cast<std::size_t>(index)];
  const int32_t end = g.grstarts[static_cast<std::size_t>(index) + 1];
  const int32_t compressed = end - offset;  // both are 24-bit: no overflow
  c.log.printf("Chunk %d expanded %d from %d to", index, offset, compressed);

  ChunkDamage damage;
  if (compressed < 0) {
    damage.push_back(Describe("offsets decrease: the chunk ends at %d, before its start", end));
    StoreChunk(c, g, index, {}, damage);
    return;
  }
  // Only as much as the file holds.
  const int64_t present = std::clamp<int64_t>(g.grfile_length - offset, 0, compressed);
  if (present < compressed) {
    damage.push_back(
        Describe("reaches past the end of the file: %lld of its %d stored bytes are there",
                 static_cast<long long>(present), compressed));
  }
  std::vector<uint8_t> stored(static_cast<std::size_t>(present));
  g.grhandle->ReadSeek(offset, SEEK_SET);
  g.grhandle->ReadBytes(stored);
  CAL_ExpandGrChunk(c, g, index, stored, std::move(damage));
}

void CAL_ExpandGrChunk(Conversion& c, GraphicsTables& g, int32_t index,
                       std::span<const uint8_t> data, ChunkDamage damage) {
  const Variant& v = c.variant;
  const bool tiles = index == v.TILE8_CHUNK;
  const bool picture = !tiles && index >= v.PIC_FIRST && index < v.TILE8_CHUNK;

  int64_t length = 0;
  std::span<const uint8_t> huffman = data;
  if (tiles) {
    length = int64_t{v.TILE8_TOTAL} * kTileBytes;
  } else {
    length = PrefixLength(data, damage);
    if (length < 0) return StoreChunk(c, g, index, {}, damage);
    huffman = data.subspan(4);
  }
  if (length > ExpansionLeft(g)) {
    damage.push_back(
        Describe("expanding %lld bytes would take all chunks past 8 times the size of the file",
                 static_cast<long long>(length)));
    return StoreChunk(c, g, index, {}, damage);
  }

  if (!g.grhufftable.BuiltFrom(g.grhuffman)) g.grhufftable = BuildHuffTable(g.grhuffman);
  std::vector<uint8_t> bytes(static_cast<std::size_t>(length));
  const HuffResult decoded =
      CAL_HuffExpand(huffman, bytes, static_cast<int32_t>(length), g.grhufftable);
  if (decoded.fault != HuffFault::kNone) damage.push_back(DescribeHuffFault(decoded, length));

  if (tiles) {
    for (int32_t t = 0; t < v.TILE8_TOTAL; ++t) {
      const std::span<uint8_t> tile{bytes.data() + std::size_t(t) * kTileBytes, kTileBytes};
      (void)VL_DeModeXize(tile, 8, 8, c.log, &g.reorder_area);  // always fits: the block is whole
    }
  } else if (picture) {
    const PicSize size = g.pictable[static_cast<std::size_t>(index - v.PIC_FIRST)];
    if (size.width != 0 && size.height != 0 &&
        VL_DeModeXize(bytes, size.width, size.height, c.log, &g.reorder_area) ==
            DeplanarResult::kDoesNotFit) {
      damage.push_back(
          Describe("picture of %d x %d pixels is larger than its %lld expanded bytes; "
                   "left as decoded",
                   size.width, size.height, static_cast<long long>(length)));
    }
  }
  StoreChunk(c, g, index, std::move(bytes), damage);
}

}  // namespace unpack
