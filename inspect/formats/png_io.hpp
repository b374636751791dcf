// PNG files in and out, through libpng's classic API: the one writer and
// reader of every image the tool makes or takes.
//
// Exported images are colour-mapped (colour type 3, 8 bits a pixel) so that a
// pixel's byte is its palette index and survives an image editor that keeps
// the colour table; a map's tileset image is RGBA. They have no row filters
// (they do not suit colour indices); images larger than 64 x 64 are deflated
// at level 1, smaller ones stored as they are, as thousands of them are
// written per export. Contact sheets are tagged sRGB; one of at most 256
// colours is colour-mapped, unfiltered and deflated at level 3 (fast, and
// about as small as RGBA at the default level), one of more colours is RGBA with libpng's
// default filters and compression. An image is made in memory and written to
// its file at once.
//
// Read images come back as the file has them: for a colour-mapped file, its
// indices and its colour table (with the tRNS alphas); for any other colour
// type, 8-bit RGBA pixels (grey widened, 16-bit channels reduced).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "inspect/formats/palette.hpp"

namespace unpack::inspect {

// How an image is packed: kExported for the files of an export, kSheet for
// the contact sheets (see above).
enum class PngStyle { kExported, kSheet };

// The PNG file of `indices`, row after row, width x height bytes, in `out`.
// With `clear`, that index is fully transparent (a tRNS entry). Returns "" or
// the reason it failed (and `out` empty).
std::string EncodeIndexedPng(int width, int height, std::span<const uint8_t> indices,
                             const Palette& palette, std::optional<uint8_t> clear,
                             std::vector<uint8_t>* out);
// The same written to the file at `path`.
std::string WriteIndexedPng(const std::filesystem::path& path, int width, int height,
                            std::span<const uint8_t> indices, const Palette& palette,
                            std::optional<uint8_t> clear = std::nullopt);

// The PNG file of 8-bit RGBA pixels row after row (for the map tilesets) in
// `out`. Returns "" or the reason it failed (and `out` empty).
std::string EncodeRgbaPng(int width, int height, std::span<const uint8_t> rgba,
                          std::vector<uint8_t>* out);
// 8-bit RGBA pixels row after row written to the file at `path`.
std::string WriteRgbaPng(const std::filesystem::path& path, int width, int height,
                         std::span<const uint8_t> rgba, PngStyle style = PngStyle::kExported);

// Row y of an image, asked for in order from 0; the bytes stay valid until
// the next call.
using PngRows = std::function<const uint8_t*(int y)>;

// The PNG file of a colour-mapped contact sheet (rows of `width` indices into
// `colours`, 1 to 256 of them) in `out`, by libpng in one pass: entry i of
// `alphas` (no longer; missing ones opaque) is the alpha of colour i. Returns
// "" or the reason it failed (and `out` empty).
std::string EncodeIndexedSheetPng(int width, int height, std::span<const Rgb> colours,
                                  std::span<const uint8_t> alphas, const PngRows& rows,
                                  std::vector<uint8_t>* out);

// The PNG file of an RGBA contact sheet (rows of `width` RGBA pixels) in
// `out`, by libpng in one pass. Returns "" or the reason (and `out` empty).
std::string EncodeRgbaSheetPng(int width, int height, const PngRows& rows,
                               std::vector<uint8_t>* out);

struct PngImage {
  uint32_t width = 0, height = 0;
  bool indexed = false;
  std::vector<Rgb> colours;     // indexed: the colour table
  std::vector<uint8_t> alphas;  // indexed: tRNS alpha per entry (255 where the table has none)
  std::vector<uint8_t> pixels;  // indexed: one index a pixel; else RGBA, 4 bytes a pixel
};

struct PngSize {
  uint32_t width = 0, height = 0;
};

// Without an expected size, an image of more pixels than this is refused:
// 2^26, whose RGBA pixels take 256 MiB. Every image an export holds is read
// with the size its item gives, so this bounds only an image read on its own
// (a contact sheet, which render holds to 2^24 pixels, read back by a test),
// with room for four of the largest sheet.
inline constexpr uint64_t kPngMostPixels = uint64_t{1} << 26;

// The most bytes a PNG file of `size` may hold: its pixels as 16-bit RGBA,
// each row's filter byte, and 16 MiB of other chunks (text, profiles).
uint64_t PngMostBytes(PngSize size);

// The image of a PNG file's bytes; nullopt with the reason in `error` ("not a
// PNG file" or libpng's message). With `expected`, an image of another size is
// refused by its header, before any pixel is decoded or allocated ("10x10
// pixels, expected 320x200"); without, one of more than kPngMostPixels.
std::optional<PngImage> DecodePng(std::span<const uint8_t> bytes, std::string* error,
                                  std::optional<PngSize> expected = std::nullopt);
// Why an image of a size is not taken: "" when it is, else the reason.
using PngSizeRule = std::function<std::string(PngSize)>;
// The same with the size held to `rule`, from the header, before any pixel
// is decoded or allocated; the rule bounds the pixels.
std::optional<PngImage> DecodePng(std::span<const uint8_t> bytes, std::string* error,
                                  const PngSizeRule& rule);
// The rule of one size: "10x10 pixels, expected 320x200" for any other.
PngSizeRule ExactPngSize(PngSize expected);
// Reads a PNG file whole; nullopt with the reason in `error`: DecodePng's, or
// ReadWhole's for a file that cannot be read ("missing", "cannot open: ...").
std::optional<PngImage> ReadPng(const std::filesystem::path& path, std::string* error);

}  // namespace unpack::inspect
