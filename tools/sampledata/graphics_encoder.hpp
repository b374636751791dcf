// Graphics encoders: the inverse of the graphics decoders. A Huffman tree built
// from byte frequencies and laid out as the dictionary file has it, a bit
// writer, planarising pictures and tiles, and whole graphics header,
// dictionary and data files from the chunks they should expand to.
#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "base/variants.hpp"
#include "graphics/chunk_decoders.hpp"
#include "tools/sampledata/sample_size.hpp"

namespace unpack::sample {

struct HuffmanTree {
  HuffDictionary nodes{};                    // head at node 254
  std::array<std::vector<bool>, 256> codes;  // bits in reading order; empty: byte not coded
};

// An optimal code for the frequencies. Bytes of frequency 0 get no code, except
// that a tree always has two leaves at least: with fewer distinct bytes, the
// lowest unused byte values fill in.
HuffmanTree BuildHuffmanTree(std::span<const uint64_t, 256> frequencies);
// The frequencies counted over every block.
HuffmanTree BuildHuffmanTree(std::span<const std::vector<uint8_t>> blocks);

// The dictionary file: for each node child0, child1 as 16-bit little-endian.
std::vector<uint8_t> EncodeDictionary(const HuffDictionary& nodes);

// The codes of `data`, bits least significant first, the last byte padded
// with 0 bits. Throws std::invalid_argument for a byte that has no code.
std::vector<uint8_t> HuffmanEncode(std::span<const uint8_t> data, const HuffmanTree& tree);
// The same appended to `out`.
void HuffmanEncodeTo(std::span<const uint8_t> data, const HuffmanTree& tree,
                     std::vector<uint8_t>* out);

// Linear W x H pixels (W a multiple of 4) to four interleaved planes.
std::vector<uint8_t> Planarise(std::span<const uint8_t> linear, int32_t width, int32_t height);
// Every 64-byte tile of `tiles` planarised as an 8 x 8 picture of its own.
std::vector<uint8_t> PlanariseTiles(std::span<const uint8_t> tiles);

// The graphics header: each offset as 3 bytes, little-endian.
std::vector<uint8_t> EncodeGraphicsHeader(std::span<const uint32_t> offsets);

// The picture size table of chunk 0: width and height, 16-bit little-endian.
struct PictureSize {
  uint16_t width = 0;
  uint16_t height = 0;
};
std::vector<uint8_t> EncodePictureSizes(std::span<const PictureSize> sizes);

struct GraphicsFiles {
  std::vector<uint8_t> vgahead;
  std::vector<uint8_t> vgadict;
  std::vector<uint8_t> vgagraph;
  std::vector<uint32_t> starts;  // the offsets the header holds
  HuffmanTree tree;              // the code every chunk is stored with
};

// Files whose chunks expand to exactly `chunks` (GRCHUNK_TOTAL of them, as the
// converter writes them: pictures and tiles linear, sizes from chunk 0). A
// picture is planarised when its width is a multiple of 4 and neither size is
// 0, and stored as it is otherwise, which the converter leaves as decoded.
// Throws std::invalid_argument when the coded data would outgrow the header's
// 3-byte offsets.
GraphicsFiles EncodeGraphics(std::span<const std::vector<uint8_t>> chunks, const Variant& variant);

// Sample content for every chunk of the variant: the picture size table,
// fonts, pictures (gradients, shapes, text-like patterns) of many sizes, among
// them one of width 22 and one of 0 x 0, the tile block, palettes and texts.
// The big set's pictures are much larger (some 15 MB in all), among them one
// as wide and one as tall as a 16-bit size allows.
std::vector<std::vector<uint8_t>> MakeGraphicsChunks(const Variant& variant,
                                                     std::mt19937_64& random,
                                                     SampleSize size = SampleSize::kFull);

}  // namespace unpack::sample
