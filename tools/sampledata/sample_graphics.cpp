/*
 * Generates the chunks of a variant's graphics as plain bytes, before any coding.
 * MakeGraphicsChunks settles the picture sizes first, writes them as chunk 0 and then draws each
 * picture at its listed size, so table and pictures agree. Pictures are one byte a pixel, row by
 * row from the top. Fonts, text-like pictures and texts draw from the caller's one generator, so
 * the order of the calls decides the content a seed gives.
 */
#include "tools/sampledata/sample_graphics.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "tools/sampledata/byte_builder.hpp"

namespace unpack::sample {

std::vector<uint8_t> EncodePictureSizes(std::span<const PictureSize> sizes) {
  ByteBuilder out;
  // Four bytes a picture: 320 x 200 is stored as 40 01 C8 00.
  for (const PictureSize& size : sizes) out.le16(size.width).le16(size.height);
  return out.take();
}

namespace {

using Pixels = std::vector<uint8_t>;

// Each axis adds at most 15 to the base, so the shades run from the top left corner to at most
// base + 30 at the bottom right. A 0 x 0 picture gives an empty vector.
Pixels Gradient(int32_t width, int32_t height, uint8_t base) {
  Pixels out(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      out[static_cast<std::size_t>(y * width + x)] = static_cast<uint8_t>(
          base + (x * 16) / std::max(width, 1) + (y * 16) / std::max(height, 1));
    }
  }
  return out;
}

// A background with a filled circle and the frame of a rectangle.
Pixels Shapes(int32_t width, int32_t height, uint8_t base) {
  Pixels out(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), base);
  const double cx = width / 2.0;
  const double cy = height / 2.0;
  const double r = std::min(width, height) / 3.0;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      uint8_t& pixel = out[static_cast<std::size_t>(y * width + x)];
      // The half pixel measures from the pixel's centre, which keeps the circle symmetric for even
      // and odd sizes.
      if (std::hypot(x + 0.5 - cx, y + 0.5 - cy) < r) pixel = static_cast<uint8_t>(base + 40);
      // The frame lies one pixel in from the edge; the range tests below stop its lines at the
      // corners instead of running on to the border.
      const bool frame_x = x == 1 || x == width - 2;
      const bool frame_y = y == 1 || y == height - 2;
      if ((frame_x && y >= 1 && y <= height - 2) || (frame_y && x >= 1 && x <= width - 2)) {
        pixel = 15;
      }
    }
  }
  return out;
}

// Lines of 5 x 7 glyph-like marks on a plain background.
Pixels TextLike(int32_t width, int32_t height, std::mt19937_64& random) {
  Pixels out(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0x1F);
  // Marks stand 6 apart across and 9 down, leaving one blank column and two blank rows, and one
  // that would not fit whole is left out. A 22 x 10 picture has places at x 1, 7 and 13 on a
  // single line.
  for (int32_t top = 1; top + 7 <= height; top += 9) {
    for (int32_t left = 1; left + 5 <= width; left += 6) {
      if (random() % 7 == 0) continue;  // a space between words
      // One draw serves a whole mark: its low 35 bits are the 5 x 7 pixels, bit row * 5 + col for
      // each.
      const uint64_t glyph = random();
      for (int32_t row = 0; row < 7; ++row) {
        for (int32_t col = 0; col < 5; ++col) {
          if ((glyph >> (row * 5 + col)) & 1) {
            out[static_cast<std::size_t>((top + row) * width + left + col)] = 0x00;
          }
        }
      }
    }
  }
  return out;
}

Pixels Picture(int32_t number, int32_t width, int32_t height, std::mt19937_64& random) {
  // The base is at most 16 * 11 = 176, so the brightest shade derived from it, the circle's 216,
  // still fits a byte.
  const auto base = static_cast<uint8_t>(16 * (number % 12));
  switch (number % 3) {
    case 0:
      return Gradient(width, height, base);
    case 1:
      return Shapes(width, height, base);
    default:
      return TextLike(width, height, random);
  }
}

// A proportional font: height, 256 glyph offsets, 256 widths, then each
// printable glyph as width x height bytes.
std::vector<uint8_t> Font(int32_t height, std::mt19937_64& random) {
  // Characters outside 32 to 126 keep width 0 and so get no glyph bytes; the others are 3 to 8
  // wide.
  std::vector<uint8_t> widths(256, 0);
  for (int32_t ch = 32; ch < 127; ++ch)
    widths[static_cast<std::size_t>(ch)] = uint8_t(3 + random() % 6);
  ByteBuilder out;
  out.le16(static_cast<uint32_t>(height));
  // Offsets count from the start of the chunk, and the first glyph follows the 770 bytes of
  // height, offsets and widths. A character of width 0 shares the offset of the one after it. At
  // height 16 the offsets reach at most 770 + 95 * 8 * 16 = 12930, well within 16 bits.
  uint32_t offset = 2 + 256 * 2 + 256;
  for (int32_t ch = 0; ch < 256; ++ch) {
    out.le16(offset);
    offset += widths[static_cast<std::size_t>(ch)] * static_cast<uint32_t>(height);
  }
  out.bytes(widths);
  for (int32_t ch = 0; ch < 256; ++ch) {
    for (int32_t i = 0; i < widths[static_cast<std::size_t>(ch)] * height; ++i) {
      out.u8(random() % 3 == 0 ? 0x0F : 0x00);
    }
  }
  return out.take();
}

// 256 colours of three 6-bit components.
std::vector<uint8_t> Palette(int32_t tint) {
  std::vector<uint8_t> out;
  for (int32_t colour = 0; colour < 256; ++colour) {
    for (int32_t component = 0; component < 3; ++component) {
      // The remainder keeps a component to 6 bits: colour 255, component 2 and tint 1 give 63 + 2
      // = 65, stored as 1.
      out.push_back(static_cast<uint8_t>((colour / 4 + component * tint) % 64));
    }
  }
  return out;
}

std::vector<uint8_t> Text(std::mt19937_64& random) {
  static const char* const kSyllables[] = {"ka",  "ro", "mi", "ten", "shu", "la",
                                           "vor", "ne", "di", "plo", "an",  "es"};
  std::string text = "^P\r\n";
  for (int32_t line = 0; line < 40; ++line) {
    for (int32_t word = 0; word < 8; ++word) {
      // The limit is drawn again at each test, so the first syllable is certain and a fourth
      // impossible. Moving the draw out of the loop would change everything generated after it.
      for (int32_t s = 0; s < 1 + int32_t(random() % 3); ++s) text += kSyllables[random() % 12];
      text += word == 7 ? "\r\n" : " ";
    }
  }
  text += "^E\r\n";
  return {text.begin(), text.end()};
}

// The tile block: 35 tiles of borders, diagonals, checks and solid colours.
std::vector<uint8_t> Tiles(int32_t count) {
  std::vector<uint8_t> out;
  for (int32_t t = 0; t < count; ++t) {
    for (int32_t y = 0; y < 8; ++y) {
      for (int32_t x = 0; x < 8; ++x) {
        uint8_t pixel = static_cast<uint8_t>(t * 7);
        switch (t % 4) {
          case 0:
            if (x == 0 || y == 0 || x == 7 || y == 7) pixel = 0x1C;
            break;
          case 1:
            if (x == y) pixel = 0x0F;
            break;
          case 2:
            // Squares with an odd x + y keep the tile's solid colour; the others take 0x20 to 0x27
            // by column.
            pixel = static_cast<uint8_t>((x + y) % 2 ? pixel : 0x20 + x);
            break;
          default:
            pixel = static_cast<uint8_t>(pixel + y);
        }
        out.push_back(pixel);
      }
    }
  }
  return out;
}

}  // namespace

std::vector<std::vector<uint8_t>> MakeGraphicsChunks(const Variant& variant,
                                                     std::mt19937_64& random, SampleSize size) {
  static constexpr PictureSize kCycle[] = {{64, 64},  {32, 32}, {16, 16}, {48, 24},
                                           {256, 40}, {96, 80}, {8, 8},   {320, 8},
                                           {120, 64}, {40, 40}, {24, 16}, {128, 96}};
  static constexpr PictureSize kBigCycle[] = {{1024, 512}, {640, 400}, {320, 200},
                                              {256, 256},  {512, 384}, {128, 96}};
  // The big set's pictures stop growing at 15 M pixels, so that the coded data
  // stays well within what the header's 3-byte offsets can address.
  constexpr int64_t kBigPixels = 15'000'000;
  std::vector<PictureSize> sizes;
  sizes.push_back({320, 200});  // a full screen
  sizes.push_back({0, 0});      // an empty picture
  sizes.push_back({22, 10});    // a width that is not a multiple of 4
  int64_t pixels = 0;
  if (size == SampleSize::kBig) {
    sizes.push_back({65532, 16});  // the widest multiple of 4
    sizes.push_back({16, 65535});  // the tallest
    pixels = 2 * 65532 * 16;
  }
  // The variant must have at least as many pictures as the sizes already listed, or the pictures
  // would run past their range of chunks.
  while (sizes.size() < static_cast<std::size_t>(variant.PIC_TOTAL)) {
    const std::size_t n = sizes.size();
    const PictureSize big = kBigCycle[n % std::size(kBigCycle)];
    const int64_t big_pixels = int64_t{big.width} * big.height;
    // A size that would pass the limit is replaced by one of the small cycle, but a later, smaller
    // one may still fit: at 14,900,000 pixels 1024 x 512 is refused and 320 x 200 accepted.
    const bool grow = size == SampleSize::kBig && pixels + big_pixels <= kBigPixels;
    sizes.push_back(grow ? big : kCycle[n % std::size(kCycle)]);
    if (grow) pixels += big_pixels;
  }

  // Slots that nothing below fills stay empty chunks.
  std::vector<std::vector<uint8_t>> chunks(static_cast<std::size_t>(variant.GRCHUNK_TOTAL));
  chunks[0] = EncodePictureSizes(sizes);
  chunks[1] = Font(10, random);
  chunks[2] = Font(16, random);
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    chunks[static_cast<std::size_t>(variant.PIC_FIRST) + i] =
        Picture(static_cast<int32_t>(i), sizes[i].width, sizes[i].height, random);
  }
  chunks[static_cast<std::size_t>(variant.TILE8_CHUNK)] = Tiles(variant.TILE8_TOTAL);
  for (int32_t i = variant.TILE8_CHUNK + 1; i < variant.GRCHUNK_TOTAL; ++i) {
    // Counted from the chunk after the tiles, so that palettes and texts alternate from there,
    // beginning with a palette of tint 1.
    const int32_t n = i - variant.TILE8_CHUNK - 1;
    chunks[static_cast<std::size_t>(i)] = n % 2 == 0 ? Palette(n + 1) : Text(random);
  }
  return chunks;
}

}  // namespace unpack::sample
