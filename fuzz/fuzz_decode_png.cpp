// The image loader of romfiles-inspect (inspect/formats/png_io): the
// decoding of every PNG file an import reads, which a user edits or makes.
//
// Input: the PNG file's bytes. Each chunk's CRC is made right before the
// bytes are decoded, so that a change to a chunk reaches the decoder rather
// than stopping at its checksum. The file is decoded as import decodes it,
// with the size its item expects: the header's own when it is one an export
// may hold (at most 1024 x 1024: a picture, a texture, a sprite, a tile),
// else a texture's 64 x 64, which the file then does not match.
//
// Properties: decoding neither crashes nor reads outside the bytes, and its
// memory follows the file: at most kDecodeMemory's K x the file size + C bytes
// at any time (memory_bound.hpp), K the most pixel bytes one byte of PNG data
// can give (deflate's 1032:1, times the 4 bytes of RGBA a grey byte becomes),
// C a 2048 x 2048 RGBA image with its rows. An image of a size other than the
// expected one is refused. An image decodes to width x height pixels (one
// index each, or four RGBA bytes), with one alpha for each entry of its
// colour table, at most 256 of them; a file that does not decode gives one
// line of reason. A colour-mapped image, encoded again by the writer of every
// exported image, decodes to the same indices and colours. With
// FUZZ_EXPECT_IMAGES=1 (the seed replay's), every input must decode.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <zlib.h>

#include "fileio/byte_order.hpp"
#include "fuzz/harness.hpp"
#include "fuzz/memory_bound.hpp"
#include "inspect/formats/png_io.hpp"

namespace {

using unpack::inspect::PngImage;
using unpack::inspect::PngSize;

constexpr unpack::fuzz::MemoryLimit kDecodeMemory{1032 * 4, std::size_t{16} << 20};

// The bytes with the CRC of every whole chunk after the signature made right.
std::vector<uint8_t> WithCrcs(std::span<const uint8_t> bytes) {
  std::vector<uint8_t> out(bytes.begin(), bytes.end());
  for (std::size_t at = 8; at + 12 <= out.size();) {
    const std::size_t length = unpack::LoadBe32(out, at);
    if (length > out.size() - at - 12) break;
    const uLong crc = crc32(0, out.data() + at + 4, static_cast<uInt>(length + 4));
    unpack::StoreBe32(out, at + 8 + length, static_cast<uint32_t>(crc));
    at += 12 + length;
  }
  return out;
}

// The size import expects of the image (see above).
PngSize Expected(std::span<const uint8_t> bytes) {
  constexpr uint32_t kLargest = 1024;
  if (bytes.size() < 24) return {64, 64};
  const PngSize header{unpack::LoadBe32(bytes, 16), unpack::LoadBe32(bytes, 20)};
  if (header.width > kLargest || header.height > kLargest) return {64, 64};
  return header;
}

std::optional<PngImage> Decode(std::span<const uint8_t> bytes, PngSize expected,
                               std::string* error) {
  unpack::fuzz::ArmMemoryBound(kDecodeMemory, bytes.size());
  std::optional<PngImage> image = unpack::inspect::DecodePng(bytes, error, expected);
  const std::size_t peak = unpack::fuzz::DisarmMemoryBound();
  static const bool show = std::getenv("FUZZ_SHOW_MEMORY") != nullptr;
  if (show) std::fprintf(stderr, "png: peak %zu bytes for %zu input bytes\n", peak, bytes.size());
  return image;
}

// Encodes a colour-mapped image again, with its table padded to 256 colours,
// and decodes that.
void CheckRoundTrip(const PngImage& image) {
  if (image.width == 0 || image.height == 0 || uint64_t{image.width} * image.height > 1 << 16)
    return;
  unpack::inspect::Palette palette{};
  for (std::size_t i = 0; i < image.colours.size(); ++i) palette[i] = image.colours[i];
  std::vector<uint8_t> png;
  const std::string written = unpack::inspect::EncodeIndexedPng(
      static_cast<int>(image.width), static_cast<int>(image.height), image.pixels, palette,
      std::nullopt, &png);
  FUZZ_CHECK(written.empty());
  std::string error;
  const std::optional<PngImage> again =
      unpack::inspect::DecodePng(png, &error, PngSize{image.width, image.height});
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(again->indexed && again->width == image.width && again->height == image.height);
  FUZZ_CHECK(again->pixels == image.pixels);
  FUZZ_CHECK(again->colours.size() == 256);
  for (std::size_t i = 0; i < 256; ++i) FUZZ_CHECK(again->colours[i] == palette[i]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string error;
  const std::vector<uint8_t> bytes = WithCrcs(std::span(data, size));
  const PngSize expected = Expected(bytes);
  const std::optional<PngImage> image = Decode(bytes, expected, &error);
  static const bool expect_images = std::getenv("FUZZ_EXPECT_IMAGES") != nullptr;
  FUZZ_CHECK(image || !expect_images);
  if (!image) {
    FUZZ_CHECK(!error.empty() && error.find('\n') == std::string::npos);
    return 0;
  }
  FUZZ_CHECK(error.empty());
  FUZZ_CHECK(image->width == expected.width && image->height == expected.height);
  const std::size_t pixels = std::size_t{image->width} * image->height;
  FUZZ_CHECK(image->pixels.size() == (image->indexed ? pixels : 4 * pixels));
  if (!image->indexed) {
    FUZZ_CHECK(image->colours.empty() && image->alphas.empty());
    return 0;
  }
  FUZZ_CHECK(image->colours.size() <= 256 && image->alphas.size() == image->colours.size());
  CheckRoundTrip(*image);
  return 0;
}
