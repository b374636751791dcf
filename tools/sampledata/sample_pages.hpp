// Sample page content: textures, sprites and sounds, laid out for the page
// file writer (pages/vswap_writer.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "base/variants.hpp"
#include "pages/pages_tables.hpp"
#include "pages/vswap_writer.hpp"
#include "tools/sampledata/sample_size.hpp"

namespace unpack::sample {

// A storage order of n pages: every page somewhere else, from a fixed seed.
std::vector<std::size_t> ShuffledStorageOrder(std::size_t n);

// A page file by content: sprites are bitmaps (0xFF transparent), compiled on
// encoding; an empty texture or sound and a missing sprite are absent pages.
struct PageFileContent {
  std::vector<std::vector<uint8_t>> textures;
  std::vector<std::optional<SpriteBitmap>> sprites;
  std::vector<std::vector<uint8_t>> sounds;
};

// Absent pages get the length fields 0, -1, -2 and -3 in turn. Throws
// std::runtime_error for a sprite that does not compile.
PageFileLayout LayOutPageFile(const PageFileContent& content);

// A page file of the size the variant's game has: hundreds of 64 x 64
// textures, a sprite page for nearly every entry of the sprite table, and
// hundreds of sounds of uneven lengths, with a few absent pages of each kind.
// The big set has 6000 textures and 3000 sounds.
PageFileContent MakeSamplePages(const Variant& variant, std::mt19937_64& random,
                                SampleSize size = SampleSize::kFull);

}  // namespace unpack::sample
