// The graphics header, dictionary and data files, written from the chunks
// they should expand to: the inverse of the graphics stages.
//
// Format notes: the files as the writer lays them out
//
//   Header: the offset of each chunk in the data file and, last, the data's
//   end, 3 bytes each, little-endian; so no offset passes 16777215.
//
//   Dictionary: the 256 nodes of the Huffman code built for all chunks
//   together (chunk_encoders.hpp), child0 then child1 of each as 16 bits,
//   little-endian.
//
//   Data: the chunks one after another in chunk order, each its expanded
//   length (32 bits, little-endian) and its Huffman code; the tile block has
//   no length, as its size is fixed (TILE8_TOTAL x 64 bytes).
//
//   The chunks are given as the converter writes them, pictures and tiles
//   linear; a picture is stored planar when its size from chunk 0 (0 x 0 past
//   the end of that table) is not 0, its width is a multiple of 4 and it has
//   the pixels, and as it is otherwise, which the converter leaves as decoded.
//
// The writer prints nothing and throws nothing: chunks that the files cannot
// hold are a fault.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/variants.hpp"
#include "graphics/chunk_encoders.hpp"

namespace unpack {

inline constexpr uint32_t kGraphicsMostOffset = 0xFFFFFF;

struct GraphicsFiles {
  std::vector<uint8_t> vgahead;
  std::vector<uint8_t> vgadict;
  std::vector<uint8_t> vgagraph;
  std::vector<uint32_t> starts;  // the offsets the header holds
  HuffmanTree tree;              // the code every chunk is stored with
};

enum class GraphicsFault {
  kNone,
  kChunkCount,     // not GRCHUNK_TOTAL chunks
  kTileBlockSize,  // the tile block is not TILE8_TOTAL x 64 bytes
  kPastOffsets,    // the coded data passes kGraphicsMostOffset bytes
};

struct [[nodiscard]] GraphicsResult {
  GraphicsFiles files;  // empty unless ok()
  GraphicsFault fault = GraphicsFault::kNone;
  std::size_t size = 0;   // for a fault: the chunks, the tile block's or the coded data's bytes
  std::size_t chunk = 0;  // for kPastOffsets: the first chunk that ends past the reach
  bool ok() const { return fault == GraphicsFault::kNone; }
};

// What went wrong, for a report; empty when nothing.
std::string GraphicsFaultText(const GraphicsResult& result, const Variant& variant);

// The three files whose chunks expand to exactly `chunks`.
GraphicsResult EncodeGraphics(std::span<const std::vector<uint8_t>> chunks, const Variant& variant);

// The header of these offsets (their low 24 bits).
std::vector<uint8_t> EncodeGraphicsHeader(std::span<const uint32_t> offsets);

// The dictionary file of these nodes (their children's low 16 bits).
std::vector<uint8_t> EncodeDictionary(const HuffDictionary& nodes);

}  // namespace unpack
