#include "inspect/formats/png_io.hpp"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "fileio/byte_order.hpp"
#include "inspect/formats/file_bytes.hpp"

namespace unpack::inspect {
namespace {

// The most bytes libpng may allocate for one chunk it reads: the image data
// is read as it comes, so only a chunk held whole (PLTE, tRNS) needs any.
constexpr png_alloc_size_t kChunkMostBytes = 64 * 1024;

// libpng's error text, kept for the caller; an error ends the call by longjmp.
struct ErrorText {
  char message[200] = "";
};

void OnError(png_structp png, png_const_charp message) {
  auto* text = static_cast<ErrorText*>(png_get_error_ptr(png));
  std::snprintf(text->message, sizeof text->message, "%s", message);
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// libpng's output appended to a vector; nothing to flush.
void Append(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
void NoFlush(png_structp) {}

// A colour-mapped sheet is deflated at kSheetLevel without row filters:
// level 3 takes half the time of the default level 6, and every sheet stays
// within a few per cent of the RGBA sheets the default made
// (docs/PERFORMANCE.md has the figures).
constexpr int kSheetLevel = 3;

// Sets how the image data is filtered and deflated. An exported image of 64
// x 64 pixels or fewer is stored: an export holds thousands of them, and
// deflating each would take most of its time; their small window and hash
// keep zlib's state, allocated anew for every image, to a few kilobytes.
// Larger ones are deflated at level 1 with zlib's full window, faster and
// smaller than run-length matches in a small one. No row filters: they do not
// suit colour indices. A sheet, a picture to look at, is tagged sRGB; a
// colour-mapped one is unfiltered at kSheetLevel, without libpng's check of
// every index against the table (the render draws them from the table), an
// RGBA one keeps libpng's default filters and compression.
void SetPacking(png_structp png, png_infop info, int width, int height, int colour_type,
                PngStyle style) {
  if (style == PngStyle::kSheet) {
    png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_set_compression_buffer_size(png, 64 * 1024);
    if (colour_type == PNG_COLOR_TYPE_PALETTE) {
      png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
      png_set_compression_level(png, kSheetLevel);
      png_set_check_for_invalid_index(png, 0);  // drawn from the table: a tenth of the time
    }
    return;
  }
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  if (int64_t{width} * height > 64 * 64) {
    png_set_compression_level(png, 1);
    return;
  }
  png_set_compression_level(png, 0);
  png_set_compression_strategy(png, Z_RLE);
  png_set_compression_window_bits(png, 9);
  png_set_compression_mem_level(png, 6);
}

// One PNG of 8-bit samples appended to `out`; `row(y)` gives every row in
// turn. Gives "" or the reason.
std::string Encode(int width, int height, int colour_type, std::span<const png_color> plte,
                   std::span<const png_byte> trns, PngStyle style, const PngRows& row,
                   std::vector<uint8_t>* out) {
  ErrorText text;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &text, OnError, OnWarning);
  if (png == nullptr) return "cannot start libpng";
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return text.message[0] ? text.message : "libpng failed";
  }
  png_set_write_fn(png, out, Append, NoFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  if (!plte.empty()) png_set_PLTE(png, info, plte.data(), static_cast<int>(plte.size()));
  if (!trns.empty()) {
    png_set_tRNS(png, info, trns.data(), static_cast<int>(trns.size()), nullptr);
  }
  SetPacking(png, info, width, height, colour_type, style);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) png_write_row(png, row(y));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return "";
}

std::string EncodeImage(int width, int height, int colour_type, std::size_t bytes_per_pixel,
                        std::span<const uint8_t> pixels, std::span<const png_color> plte,
                        std::span<const png_byte> trns, PngStyle style, std::vector<uint8_t>* out) {
  out->clear();
  const std::size_t stride = static_cast<std::size_t>(width) * bytes_per_pixel;
  if (width <= 0 || height <= 0 || pixels.size() < stride * static_cast<std::size_t>(height)) {
    return "no image of " + std::to_string(width) + "x" + std::to_string(height) + " to write";
  }
  const PngRows rows = [&](int y) { return pixels.data() + static_cast<std::size_t>(y) * stride; };
  std::string error = Encode(width, height, colour_type, plte, trns, style, rows, out);
  if (!error.empty()) out->clear();
  return error;
}

// Deflate makes at most 1032 bytes of one (a run of 258 from a code of two
// bits); rows that need more than the file can give are no PNG of ours.
constexpr uint64_t kMostInflation = 1032;

// PNG bytes for libpng to read.
struct Source {
  std::span<const uint8_t> bytes;
  std::size_t at = 0;
};

void Take(png_structp png, png_bytep data, png_size_t length) {
  auto* source = static_cast<Source*>(png_get_io_ptr(png));
  if (source->bytes.size() - source->at < length) png_error(png, "Read Error");
  std::memcpy(data, source->bytes.data() + source->at, length);
  source->at += length;
}

// Why an image of the header's size is not read: "" or the reason.
std::string SizeFault(PngSize size, std::optional<PngSize> expected) {
  const auto [width, height] = size;
  if (expected && (width != expected->width || height != expected->height)) {
    return std::to_string(width) + "x" + std::to_string(height) + " pixels, expected " +
           std::to_string(expected->width) + "x" + std::to_string(expected->height);
  }
  if (!expected && uint64_t{width} * height > kPngMostPixels) {
    return std::to_string(width) + "x" + std::to_string(height) + " pixels, more than the " +
           std::to_string(kPngMostPixels) + " an image may have";
  }
  return "";
}

// Whether every critical chunk (IHDR, PLTE, IDAT, IEND and any other whose
// type begins with a capital) that lies whole in `bytes`, up to IEND, holds
// the CRC of its type and data. libpng reads chunks in this order and fails
// on the first that is not whole, so where they all match, its own check of
// critical chunks can be left out: it would find nothing, at the cost of a
// CRC update for every three bytes of the colour table, which it reads one
// entry at a time. Ancillary chunks (tRNS) it still checks, and drops when
// they fail.
bool CriticalCrcsMatch(std::span<const uint8_t> bytes) {
  constexpr uint32_t kMostLength = 0x7FFFFFFF;  // libpng refuses longer chunks
  constexpr uint32_t kEnd = 0x49454E44;         // "IEND"
  for (std::size_t at = 8; bytes.size() - at >= 12;) {
    const uint32_t length = LoadBe32(bytes, at);
    if (length > kMostLength || length > bytes.size() - at - 12) return true;
    const bool critical = (bytes[at + 4] & 0x20) == 0;
    if (critical && crc32(0, bytes.data() + at + 4, length + 4) != LoadBe32(bytes, at + 8 + length))
      return false;
    if (LoadBe32(bytes, at + 4) == kEnd) return true;
    at += 12 + std::size_t{length};
  }
  return true;
}

// The image of the bytes into `image`; gives "" or the reason. Its size is
// held to `rule` from the header, before the pixels are allocated. Without
// `check_critical_crcs` (CriticalCrcsMatch has checked them) libpng takes
// the critical chunks without computing their CRCs.
std::string Decode(Source* source, const PngSizeRule& rule, bool check_critical_crcs,
                   PngImage* image, std::vector<png_bytep>* rows) {
  ErrorText text;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &text, OnError, OnWarning);
  if (png == nullptr) return "cannot start libpng";
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return text.message[0] ? text.message : "libpng failed";
  }
  png_set_read_fn(png, source, Take);
  if (!check_critical_crcs) png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_DEFAULT);
  // Of the chunks before the image data only IHDR, PLTE and tRNS are used:
  // libpng skips the others (text, sPLT, eXIf...) unread, where it would
  // allocate whatever length they claim.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_set_chunk_malloc_max(png, kChunkMostBytes);
  png_read_info(png, info);
  const png_byte colour_type = png_get_color_type(png, info);
  const png_byte depth = png_get_bit_depth(png, info);
  image->width = png_get_image_width(png, info);
  image->height = png_get_image_height(png, info);
  std::string why = rule({image->width, image->height});
  // Rows that need more than the file can give are refused before they are
  // allocated (kMostInflation).
  const uint64_t row_bytes = png_get_rowbytes(png, info);
  if (why.empty() && row_bytes * image->height > kMostInflation * source->bytes.size() + 1024) {
    why = std::to_string(image->width) + "x" + std::to_string(image->height) +
          " pixels, more than the " + std::to_string(source->bytes.size()) +
          " bytes of the file can hold";
  }
  if (!why.empty()) {
    png_destroy_read_struct(&png, &info, nullptr);
    return why;
  }
  image->indexed = colour_type == PNG_COLOR_TYPE_PALETTE;
  if (image->indexed) {
    png_colorp plte = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &plte, &count);
    for (int i = 0; i < count; ++i)
      image->colours.push_back({plte[i].red, plte[i].green, plte[i].blue});
    image->alphas.assign(image->colours.size(), 255);
    png_bytep trns = nullptr;
    int trns_count = 0;
    if (png_get_tRNS(png, info, &trns, &trns_count, nullptr) != 0) {
      for (int i = 0; i < trns_count && i < count; ++i) image->alphas[i] = trns[i];
    }
    if (depth < 8) png_set_packing(png);
  } else {
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const std::size_t stride = png_get_rowbytes(png, info);
  image->pixels.resize(stride * image->height);
  rows->resize(image->height);
  for (std::size_t y = 0; y < rows->size(); ++y) (*rows)[y] = image->pixels.data() + y * stride;
  png_read_image(png, rows->data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return "";
}

}  // namespace

std::string EncodeIndexedPng(int width, int height, std::span<const uint8_t> indices,
                             const Palette& palette, std::optional<uint8_t> clear,
                             std::vector<uint8_t>* out) {
  std::array<png_color, 256> plte{};
  for (std::size_t i = 0; i < plte.size(); ++i)
    plte[i] = {palette[i].r, palette[i].g, palette[i].b};
  std::array<png_byte, 256> alphas{};
  std::size_t trns = 0;
  if (clear) {
    std::fill_n(alphas.begin(), *clear, png_byte{255});
    trns = std::size_t{*clear} + 1;
  }
  return EncodeImage(width, height, PNG_COLOR_TYPE_PALETTE, 1, indices, plte,
                     std::span(alphas).first(trns), PngStyle::kExported, out);
}

std::string WriteIndexedPng(const std::filesystem::path& path, int width, int height,
                            std::span<const uint8_t> indices, const Palette& palette,
                            std::optional<uint8_t> clear) {
  std::vector<uint8_t> png;
  const std::string error = EncodeIndexedPng(width, height, indices, palette, clear, &png);
  return error.empty() ? WriteWhole(path, png) : error;
}

std::string EncodeRgbaPng(int width, int height, std::span<const uint8_t> rgba,
                          std::vector<uint8_t>* out) {
  return EncodeImage(width, height, PNG_COLOR_TYPE_RGB_ALPHA, 4, rgba, {}, {}, PngStyle::kExported,
                     out);
}

std::string WriteRgbaPng(const std::filesystem::path& path, int width, int height,
                         std::span<const uint8_t> rgba, PngStyle style) {
  std::vector<uint8_t> png;
  const std::string error =
      EncodeImage(width, height, PNG_COLOR_TYPE_RGB_ALPHA, 4, rgba, {}, {}, style, &png);
  return error.empty() ? WriteWhole(path, png) : error;
}

std::string EncodeIndexedSheetPng(int width, int height, std::span<const Rgb> colours,
                                  std::span<const uint8_t> alphas, const PngRows& rows,
                                  std::vector<uint8_t>* out) {
  out->clear();
  if (width <= 0 || height <= 0 || colours.empty() || colours.size() > 256 ||
      alphas.size() > colours.size()) {
    return "no sheet of " + std::to_string(width) + "x" + std::to_string(height) + " to write";
  }
  std::vector<png_color> plte;
  for (const Rgb& c : colours) plte.push_back({c.r, c.g, c.b});
  std::size_t trns = alphas.size();
  while (trns > 0 && alphas[trns - 1] == 255) --trns;
  std::string error = Encode(width, height, PNG_COLOR_TYPE_PALETTE, plte, alphas.first(trns),
                             PngStyle::kSheet, rows, out);
  if (!error.empty()) out->clear();
  return error;
}

std::string EncodeRgbaSheetPng(int width, int height, const PngRows& rows,
                               std::vector<uint8_t>* out) {
  out->clear();
  if (width <= 0 || height <= 0) {
    return "no sheet of " + std::to_string(width) + "x" + std::to_string(height) + " to write";
  }
  std::string error =
      Encode(width, height, PNG_COLOR_TYPE_RGB_ALPHA, {}, {}, PngStyle::kSheet, rows, out);
  if (!error.empty()) out->clear();
  return error;
}

PngSizeRule ExactPngSize(PngSize expected) {
  return [expected](PngSize size) { return SizeFault(size, expected); };
}

uint64_t PngMostBytes(PngSize size) {
  return 8 * uint64_t{size.width} * size.height + size.height + (uint64_t{16} << 20);
}

std::optional<PngImage> DecodePng(std::span<const uint8_t> bytes, std::string* error,
                                  std::optional<PngSize> expected) {
  return DecodePng(bytes, error, [&](PngSize size) { return SizeFault(size, expected); });
}

std::optional<PngImage> DecodePng(std::span<const uint8_t> bytes, std::string* error,
                                  const PngSizeRule& rule) {
  if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) {
    *error = "not a PNG file";
    return std::nullopt;
  }
  Source source{bytes};
  PngImage image;
  std::vector<png_bytep> rows;
  *error = Decode(&source, rule, !CriticalCrcsMatch(bytes), &image, &rows);
  if (!error->empty()) return std::nullopt;
  return image;
}

std::optional<PngImage> ReadPng(const std::filesystem::path& path, std::string* error) {
  std::vector<uint8_t> bytes;
  *error = ReadWhole(path, &bytes);
  if (!error->empty()) return std::nullopt;
  return DecodePng(bytes, error);
}

}  // namespace unpack::inspect
