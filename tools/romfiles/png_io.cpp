/*
 * Writes and reads PNG files with libpng and turns its errors into text for the caller. Both
 * writers choose a colour type and tables, then share WriteFile, which checks the size, builds row
 * pointers and has Write encode to an open stream. ReadPng tests the signature before Read
 * decodes. Write and Read each set the target that OnError jumps to, so encoding and decoding
 * calls belong after the setjmp, and objects with destructors belong in the callers.
 */
#include "tools/romfiles/png_io.hpp"

#include <png.h>
#include <zlib.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

namespace unpack::inspect {
namespace {

// libpng's error text, kept for the caller; an error ends the call by longjmp.
struct ErrorText {
  char message[200] = "";
};

// The message is copied before the jump, since libpng may have built it in a stack buffer that the
// jump abandons. Text beyond 199 characters is cut. libpng requires an error handler not to
// return.
void OnError(png_structp png, png_const_charp message) {
  auto* text = static_cast<ErrorText*>(png_get_error_ptr(png));
  std::snprintf(text->message, sizeof text->message, "%s", message);
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Call it directly after the failing call, before another library call can change errno.
std::string SystemError(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

// One PNG of 8-bit samples; `rows` points at every row. Gives "" or the reason.
std::string Write(std::FILE* file, int width, int height, int colour_type,
                  const std::vector<png_color>* plte, const std::vector<png_byte>* trns,
                  png_bytepp rows) {
  ErrorText text;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &text, OnError, OnWarning);
  if (png == nullptr) return "cannot start libpng";
  png_infop info = png_create_info_struct(png);
  // setjmp gives 0 at first; after an error OnError's jump lands here with 1 and the structs are
  // freed. A failed info allocation takes the same exit with an empty message, hence the fallback
  // text.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return text.message[0] ? text.message : "libpng failed";
  }
  png_init_io(png, file);
  // Images of 64 x 64 pixels or fewer are stored: an export holds thousands
  // of them, and deflating each would take most of its time.
  png_set_compression_level(png, int64_t{width} * height > 64 * 64 ? 1 : 0);
  png_set_compression_strategy(png, Z_RLE);
  // Run-length matches reach back one byte: a small window and hash keep
  // zlib's state to a few kilobytes, allocated anew for every file.
  png_set_compression_window_bits(png, 9);
  png_set_compression_mem_level(png, 6);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  if (plte != nullptr) png_set_PLTE(png, info, plte->data(), static_cast<int>(plte->size()));
  if (trns != nullptr && !trns->empty()) {
    png_set_tRNS(png, info, trns->data(), static_cast<int>(trns->size()), nullptr);
  }
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return "";
}

// `bytes_per_pixel` has to match `colour_type`: a 64 x 64 image needs 4096 bytes as indices and
// 16384 as RGBA. Surplus pixel data is ignored.
std::string WriteFile(const std::filesystem::path& path, int width, int height, int colour_type,
                      std::size_t bytes_per_pixel, std::span<const uint8_t> pixels,
                      const std::vector<png_color>* plte, const std::vector<png_byte>* trns) {
  const std::size_t stride = static_cast<std::size_t>(width) * bytes_per_pixel;
  // Checked before the file is opened, so a bad size does not truncate an existing file. A
  // negative width makes a huge stride, but the sign test comes first and ends the condition.
  if (width <= 0 || height <= 0 || pixels.size() < stride * static_cast<std::size_t>(height)) {
    return "no image of " + std::to_string(width) + "x" + std::to_string(height) + " to write";
  }
  std::vector<png_bytep> rows(static_cast<std::size_t>(height));
  for (std::size_t y = 0; y < rows.size(); ++y) {
    rows[y] = const_cast<png_bytep>(pixels.data() + y * stride);
  }
  // One buffer for a whole small image: a single write, and no size query.
  std::vector<char> buffer(std::size_t{1} << 16);  // outlives the stream
  File file(std::fopen(path.c_str(), "wb"));
  if (!file) return SystemError("cannot create the file");
  std::setvbuf(file.get(), buffer.data(), _IOFBF, buffer.size());
  std::string error = Write(file.get(), width, height, colour_type, plte, trns, rows.data());
  // Buffered bytes may leave the process only here, so a full disk can show up now rather than in
  // Write.
  if (error.empty() && std::fflush(file.get()) != 0) error = SystemError("write failed");
  // release() stops FileCloser from closing the stream again. The close runs even after an error,
  // and the first error is kept.
  if (std::fclose(file.release()) != 0 && error.empty()) error = SystemError("write failed");
  return error;
}

// Reads the image of an open file into `image`; gives "" or the reason.
std::string Read(std::FILE* file, PngImage* image, std::vector<png_bytep>* rows) {
  ErrorText text;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &text, OnError, OnWarning);
  if (png == nullptr) return "cannot start libpng";
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return text.message[0] ? text.message : "libpng failed";
  }
  png_init_io(png, file);
  png_read_info(png, info);
  const png_byte colour_type = png_get_color_type(png, info);
  const png_byte depth = png_get_bit_depth(png, info);
  image->width = png_get_image_width(png, info);
  image->height = png_get_image_height(png, info);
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
    // tRNS may list fewer entries than the palette: with 3 alphas for 16 colours, entries 3 to 15
    // keep 255.
    if (png_get_tRNS(png, info, &trns, &trns_count, nullptr) != 0) {
      for (int i = 0; i < trns_count && i < count; ++i) image->alphas[i] = trns[i];
    }
    // Unpacks 1, 2 and 4-bit indices to one byte each without scaling their values.
    if (depth < 8) png_set_packing(png);
  } else {
    // Together these bring grey and true-colour layouts to RGBA: expand also turns a tRNS colour
    // into alpha, and add_alpha fills in 255 where the image has none.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  }
  png_set_interlace_handling(png);
  // Updates the row size for the transforms, so it must precede png_get_rowbytes: a row of 10
  // four-bit indices grows from 5 bytes to 10.
  png_read_update_info(png, info);
  const std::size_t stride = png_get_rowbytes(png, info);
  image->pixels.resize(stride * image->height);
  rows->resize(image->height);
  for (std::size_t y = 0; y < rows->size(); ++y) (*rows)[y] = image->pixels.data() + y * stride;
  png_read_image(png, rows->data());
  // Reads on to the end chunk, so a file cut off after its pixels is still reported.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return "";
}

}  // namespace

std::string WriteIndexedPng(const std::filesystem::path& path, int width, int height,
                            std::span<const uint8_t> indices, const Palette& palette,
                            std::optional<uint8_t> clear) {
  std::vector<png_color> plte;
  for (const Rgb& c : palette) plte.push_back({c.r, c.g, c.b});
  std::vector<png_byte> trns;
  if (clear) {
    // tRNS counts from entry 0 and leaves later ones opaque, so the table stops at the clear
    // index: for index 2 it is 255, 255, 0.
    trns.assign(std::size_t{*clear} + 1, 255);
    trns[*clear] = 0;
  }
  return WriteFile(path, width, height, PNG_COLOR_TYPE_PALETTE, 1, indices, &plte, &trns);
}

std::string WriteRgbaPng(const std::filesystem::path& path, int width, int height,
                         std::span<const uint8_t> rgba) {
  return WriteFile(path, width, height, PNG_COLOR_TYPE_RGB_ALPHA, 4, rgba, nullptr, nullptr);
}

std::optional<PngImage> ReadPng(const std::filesystem::path& path, std::string* error) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    *error = SystemError("cannot open");
    return std::nullopt;
  }
  png_byte signature[8] = {};
  if (std::fread(signature, 1, 8, file.get()) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
    *error = "not a PNG file";
    return std::nullopt;
  }
  // Read needs the signature still ahead, as it does not tell libpng that 8 bytes were consumed.
  std::rewind(file.get());
  PngImage image;
  std::vector<png_bytep> rows;
  *error = Read(file.get(), &image, &rows);
  if (!error->empty()) return std::nullopt;
  return image;
}

}  // namespace unpack::inspect
