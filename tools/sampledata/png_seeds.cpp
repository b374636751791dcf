/*
 * Builds complete PNG files in memory, with the same bytes on each call, since nothing here is
 * random. Png writes the signature and chunks in the order the format asks for; Rows supplies the
 * scanlines, Stored wraps them in a zlib stream without compressing them, and Chunk adds length
 * and CRC. PNG's numbers are big-endian and go through Be32, while deflate's block lengths are
 * little-endian and go through le16.
 */
#include "tools/sampledata/png_seeds.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "fileio/byte_order.hpp"
#include "tools/sampledata/byte_builder.hpp"

namespace unpack::sample {
namespace {

// The table is filled once, on the first call. The register starts as all ones and is inverted at
// the end, as PNG's CRC requires.
uint32_t Crc32(std::span<const uint8_t> bytes) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  uint32_t crc = 0xFFFFFFFFu;
  for (const uint8_t b : bytes) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

// Reducing both sums at each byte keeps them below 65521, so each fits its 16 bits when they are
// packed. Empty data gives 1.
uint32_t Adler32(std::span<const uint8_t> bytes) {
  uint32_t a = 1, b = 0;
  for (const uint8_t byte : bytes) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  return b << 16 | a;  // not bytes: the two 16-bit sums of the checksum
}

void Be32(ByteBuilder& out, uint32_t value) {
  std::array<uint8_t, 4> bytes{};
  StoreBe32(bytes, 0, value);
  out.bytes(bytes);
}

void Chunk(ByteBuilder& out, std::string_view type, std::span<const uint8_t> data) {
  ByteBuilder body;
  // The CRC covers the type and the data but not the length, so those two are gathered first.
  // Exactly four bytes of the type are read.
  body.bytes(std::span(reinterpret_cast<const uint8_t*>(type.data()), 4)).bytes(data);
  Be32(out, static_cast<uint32_t>(data.size()));
  out.bytes(body.data());
  Be32(out, Crc32(body.data()));
}

// A zlib stream of stored deflate blocks.
std::vector<uint8_t> Stored(std::span<const uint8_t> data) {
  ByteBuilder z;
  z.u8(0x78).u8(0x01);
  std::size_t at = 0;
  // A stored block holds at most 65535 bytes: 70000 bytes become blocks of 65535 and 4465. Testing
  // at the end gives empty data its one final block too.
  do {
    const std::size_t length = std::min<std::size_t>(data.size() - at, 65535);
    const bool last = at + length == data.size();
    // Bit 0 marks the final block and zero type bits mean stored; the length is followed by its
    // complement, 5 by 0xFFFA.
    z.u8(last ? 1 : 0)
        .le16(static_cast<uint32_t>(length))
        .le16(static_cast<uint32_t>(0xFFFF ^ length));
    z.bytes(data.subspan(at, length));
    at += length;
  } while (at < data.size());
  Be32(z, Adler32(data));
  return z.take();
}

struct Layout {
  uint32_t width, height;
  uint8_t depth, colour_type;
  bool interlaced = false;
};

int Channels(uint8_t colour_type) {
  switch (colour_type) {
    case 0:
    case 3:
      return 1;
    case 2:
      return 3;
    case 4:
      return 2;
    default:
      return 4;
  }
}

// The filtered rows of an image (of each Adam7 pass when interlaced): each
// row's filter type in turn 0 to 4 when `filters`, else 0, and bytes of a
// pattern; for colour-mapped images the pattern's indices stay below
// `colours`.
std::vector<uint8_t> Rows(const Layout& layout, bool filters, uint32_t colours) {
  struct Pass {
    uint32_t x0, y0, dx, dy;
  };
  static constexpr Pass kWhole[] = {{0, 0, 1, 1}};
  static constexpr Pass kAdam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                    {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  const std::span<const Pass> passes = layout.interlaced ? std::span<const Pass>(kAdam7) : kWhole;
  const uint32_t bits = static_cast<uint32_t>(Channels(layout.colour_type)) * layout.depth;
  std::vector<uint8_t> rows;
  uint32_t row = 0;
  for (const Pass& p : passes) {
    // An empty pass has no rows and so no filter bytes; skipping it also keeps the unsigned
    // subtractions below from wrapping.
    if (layout.width <= p.x0 || layout.height <= p.y0) continue;
    // Rounded up: at width 13, a pass from x 4 in steps of 8 has (13 - 4 + 7) / 8 = 2 columns, 4
    // and 12.
    const uint32_t w = (layout.width - p.x0 + p.dx - 1) / p.dx;
    const uint32_t h = (layout.height - p.y0 + p.dy - 1) / p.dy;
    for (uint32_t y = 0; y < h; ++y, ++row) {
      rows.push_back(static_cast<uint8_t>(filters ? row % 5 : 0));
      // Rows end on a whole byte: 21 pixels of 4 bits are 84 bits, stored in 11 bytes.
      const uint32_t bytes = (w * bits + 7) / 8;
      for (uint32_t x = 0; x < bytes; ++x) {
        const uint32_t value = (x * 7 + row * 13) % 256;
        rows.push_back(static_cast<uint8_t>(
            layout.colour_type == 3 && layout.depth == 8 ? value % colours : value));
      }
    }
  }
  return rows;
}

std::vector<uint8_t> Png(const Layout& layout, uint32_t colours, uint32_t alphas, bool filters) {
  ByteBuilder out;
  static constexpr uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  out.bytes(kSignature);
  ByteBuilder header;
  Be32(header, layout.width);
  Be32(header, layout.height);
  header.u8(layout.depth).u8(layout.colour_type).u8(0).u8(0).u8(layout.interlaced ? 1 : 0);
  Chunk(out, "IHDR", header.data());
  // PLTE has to precede tRNS, and both IDAT. An 8-bit colour-mapped image needs colours above 0,
  // as Rows takes a remainder by it.
  if (colours > 0) {
    ByteBuilder plte;
    for (uint32_t i = 0; i < colours; ++i) plte.u8(i).u8(255 - i).u8(i * 5 % 256);
    Chunk(out, "PLTE", plte.data());
  }
  if (alphas > 0) {
    // Opaque but the last, which is clear: an exported sprite's table.
    std::vector<uint8_t> trns(alphas, 255);
    trns.back() = 0;
    Chunk(out, "tRNS", trns);
  }
  Chunk(out, "IDAT", Stored(Rows(layout, filters, colours)));
  Chunk(out, "IEND", {});
  return out.take();
}

}  // namespace

std::vector<std::pair<std::string, std::vector<uint8_t>>> MakePngSeeds() {
  return {
      {"sprite", Png({64, 64, 8, 3}, 256, 256, false)},
      {"texture", Png({64, 64, 8, 3}, 256, 0, false)},
      {"picture", Png({80, 64, 8, 3}, 256, 0, false)},
      {"indexed-4-bit", Png({21, 5, 4, 3}, 16, 3, true)},
      {"tileset-rgba", Png({16, 16, 8, 6}, 0, 0, true)},
      {"grey-1-bit-adam7", Png({13, 11, 1, 0, true}, 0, 0, true)},
      {"grey-alpha", Png({9, 4, 8, 4}, 0, 0, true)},
      {"rgb-16-bit-adam7", Png({9, 7, 16, 2, true}, 0, 0, true)},
  };
}

}  // namespace unpack::sample
