// Sample graphics content: the chunks the graphics encoders
// (graphics/vgagraph_writer.hpp) store, and the picture size table of chunk 0.
#pragma once

#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "base/variants.hpp"
#include "tools/sampledata/sample_size.hpp"

namespace unpack::sample {

// The picture size table of chunk 0: width and height, 16-bit little-endian.
struct PictureSize {
  uint16_t width = 0;
  uint16_t height = 0;
};
std::vector<uint8_t> EncodePictureSizes(std::span<const PictureSize> sizes);

// Sample content for every chunk of the variant: the picture size table,
// fonts, pictures (gradients, shapes, text-like patterns) of many sizes, among
// them one of width 22 and one of 0 x 0, the tile block, palettes and texts.
// The big set's pictures are much larger (some 15 MB in all), among them one
// as wide and one as tall as a 16-bit size allows.
std::vector<std::vector<uint8_t>> MakeGraphicsChunks(const Variant& variant,
                                                     std::mt19937_64& random,
                                                     SampleSize size = SampleSize::kFull);

}  // namespace unpack::sample
