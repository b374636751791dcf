// Page file encoder: writes "data/original/vswap.EXT" files from stated pages,
// with the layout described in pages/pages.hpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <vector>

#include "base/variants.hpp"
#include "pages/pages_tables.hpp"
#include "tools/sampledata/sample_size.hpp"

namespace unpack::sample {

// One page as the file stores it.
struct StoredPage {
  std::vector<uint8_t> bytes;  // the page's bytes; its length field is their count
  int16_t absent_length = 0;   // for a page without bytes: its length field, 0, -1, -2 or -3
};

struct PageFileLayout {
  int16_t sprite_start = 0;
  int16_t sound_start = 0;
  std::vector<StoredPage> pages;  // textures, then sprites, then sounds
};

struct EncodedPageFile {
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> offsets;  // the offset field of each page; 0 for an absent page
};

// The header and both tables, then the pages back to back with nothing
// between them: the bytes after a page whose length is not a multiple of 4 are
// the first bytes of the next one. The pages are stored in page order, or in
// `storage_order` (a permutation of the page indices) when it is given.
EncodedPageFile EncodePageFile(const PageFileLayout& layout,
                               std::span<const std::size_t> storage_order = {});

// A storage order of n pages: every page somewhere else, from a fixed seed.
std::vector<std::size_t> ShuffledStorageOrder(std::size_t n);

// Where the offset field of page i, and its length field in a file of n pages,
// lie: for building damaged files.
inline std::size_t OffsetField(std::size_t i) {
  return 6 + 4 * i;
}
inline std::size_t LengthField(std::size_t n, std::size_t i) {
  return 6 + 4 * n + 2 * i;
}

// A page file by content: sprites are bitmaps (0xFF transparent), compiled on
// encoding; an empty texture or sound and a missing sprite are absent pages.
struct PageFileContent {
  std::vector<std::vector<uint8_t>> textures;
  std::vector<std::optional<SpriteBitmap>> sprites;
  std::vector<std::vector<uint8_t>> sounds;
};

// Absent pages get the length fields 0, -1, -2 and -3 in turn.
PageFileLayout LayOutPageFile(const PageFileContent& content);

// A page file of the size the variant's game has: hundreds of 64 x 64
// textures, a sprite page for nearly every entry of the sprite table, and
// hundreds of sounds of uneven lengths, with a few absent pages of each kind.
// The big set has 6000 textures and 3000 sounds.
PageFileContent MakeSamplePages(const Variant& variant, std::mt19937_64& random,
                                SampleSize size = SampleSize::kFull);

}  // namespace unpack::sample
