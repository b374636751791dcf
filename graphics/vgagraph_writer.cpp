#include "graphics/vgagraph_writer.hpp"

#include "base/converted_layout.hpp"
#include "fileio/byte_order.hpp"

namespace unpack {
namespace {

constexpr std::size_t kLengthBytes = 4;  // the expanded length before a chunk's code

// The size of picture `index` in the table of chunk 0; 0 x 0 when the table
// does not hold all of its entry.
PicSize PictureSize(std::span<const uint8_t> table, const Variant& v, int32_t index) {
  // `index` is a chunk number and must be at least PIC_FIRST: a negative difference would wrap to
  // a huge table entry.
  return PictureSizeAt(table, static_cast<std::size_t>(index - v.PIC_FIRST)).value_or(PicSize{});
}

// Chunk `i` as it is stored before coding: the tile block, and a picture
// whose size chunk 0 gives, planar in `planar` (used again for each chunk);
// any other chunk as it is.
std::span<const uint8_t> StoredForm(std::span<const std::vector<uint8_t>> chunks, const Variant& v,
                                    std::size_t i, std::vector<uint8_t>* planar) {
  const std::span<const uint8_t> chunk = chunks[i];
  const auto index = static_cast<int32_t>(i);
  if (!v.IsTileBlock(index) && !v.IsPictureChunk(index)) return chunk;
  planar->resize(chunk.size());
  if (v.IsTileBlock(index)) {
    (void)PlanariseTiles(chunk, *planar);  // the sizes agree
    return *planar;
  }
  const auto [width, height] = PictureSize(chunks[0], v, index);
  if (width == 0 || height == 0 || !Planarise(chunk, *planar, width, height).ok()) return chunk;
  return *planar;
}

}  // namespace

std::string GraphicsFaultText(const GraphicsResult& result, const Variant& variant) {
  const std::string size = std::to_string(result.size);
  switch (result.fault) {
    case GraphicsFault::kNone:
      break;
    case GraphicsFault::kChunkCount:
      return size + " chunks, not the " + std::to_string(variant.GRCHUNK_TOTAL) +
             " graphics chunks of the variant";
    case GraphicsFault::kTileBlockSize:
      return "tile block of " + size + " bytes, expected " + std::to_string(variant.TILE8_TOTAL) +
             " x 64 = " + std::to_string(variant.TILE8_TOTAL * kTileBytes);
    case GraphicsFault::kPastOffsets:
      return "the coded graphics data comes to " + size + " bytes from chunk " +
             std::to_string(result.chunk) + " on, past the " + std::to_string(kGraphicsMostOffset) +
             " that the graphics header's 3-byte offsets reach";
  }
  return {};
}

GraphicsResult EncodeGraphics(std::span<const std::vector<uint8_t>> chunks,
                              const Variant& variant) {
  if (chunks.size() != static_cast<std::size_t>(variant.GRCHUNK_TOTAL)) {
    return {{}, GraphicsFault::kChunkCount, chunks.size()};
  }
  const auto tile_chunk = static_cast<std::size_t>(variant.TILE8_CHUNK);
  if (chunks[tile_chunk].size() != kTileBytes * static_cast<std::size_t>(variant.TILE8_TOTAL)) {
    return {{}, GraphicsFault::kTileBlockSize, chunks[tile_chunk].size()};
  }

  // The code, and where each chunk's code lies, from the counts of every
  // chunk. A chunk is stored planar or as it is, and reordering moves its
  // bytes without changing them, so the counts are those of the chunks given.
  std::vector<HuffCounts> counts(chunks.size());
  HuffCounts total{};
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    counts[i] = CountBytes(chunks[i]);
    for (std::size_t b = 0; b < 256; ++b) total[b] += counts[i][b];
  }
  GraphicsResult result;
  GraphicsFiles& files = result.files;
  files.tree = BuildHuffmanTree(total);
  std::vector<std::size_t> coded(chunks.size());
  // The whole length is summed, so that a fault names it, and the first
  // chunk that ends past the reach.
  std::size_t end = 0, first_past = chunks.size();
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    files.starts.push_back(static_cast<uint32_t>(end));
    coded[i] = HuffCodedBytes(counts[i], files.tree);
    end += (i == tile_chunk ? 0 : kLengthBytes) + coded[i];
    if (end > kGraphicsMostOffset && first_past == chunks.size()) first_past = i;
  }
  if (first_past < chunks.size()) return {{}, GraphicsFault::kPastOffsets, end, first_past};
  files.starts.push_back(static_cast<uint32_t>(end));

  // Each chunk as it is stored, then its code.
  files.vgagraph.resize(end);
  const std::span<uint8_t> data(files.vgagraph);
  std::vector<uint8_t> planar;
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    const std::span<const uint8_t> stored = StoredForm(chunks, variant, i, &planar);
    std::size_t at = files.starts[i];
    if (i != tile_chunk) {
      StoreLe32(data, at, static_cast<uint32_t>(stored.size()));
      at += kLengthBytes;
    }
    // Every byte has a code and the room is exactly the code's.
    (void)HuffmanEncode(stored, files.tree, data.subspan(at, coded[i]));
  }
  files.vgahead = EncodeGraphicsHeader(files.starts);
  files.vgadict = EncodeDictionary(files.tree.nodes);
  return result;
}

std::vector<uint8_t> EncodeGraphicsHeader(std::span<const uint32_t> offsets) {
  std::vector<uint8_t> header(3 * offsets.size());
  // Offset 0x012345 becomes the bytes 45 23 01.
  for (std::size_t i = 0; i < offsets.size(); ++i) StoreLe24(header, 3 * i, offsets[i]);
  return header;
}

std::vector<uint8_t> EncodeDictionary(const HuffDictionary& nodes) {
  std::vector<uint8_t> file(4 * nodes.size());
  // Node 2, for example, has child0 at byte 8 and child1 at byte 10.
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    StoreLe16(file, 4 * i, static_cast<uint16_t>(nodes[i].child0));
    StoreLe16(file, 4 * i + 2, static_cast<uint16_t>(nodes[i].child1));
  }
  return file;
}

}  // namespace unpack
