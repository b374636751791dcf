/*
 * Turns a PNG of an export back into palette indices. LoadImage takes the bytes from the folder,
 * decodes them, checks the size and calls ToIndices; the first step that fails is reported and
 * ends the load. ToIndices asks ColourMatch for the index of each colour, once per table entry for
 * an indexed image and once per pixel otherwise. In a sprite, index 0xFF stands for a transparent
 * pixel, so no opaque colour is given it.
 */
#include "tools/inspect/kinds/images.hpp"

#include <cstdio>

#include "tools/inspect/formats/png_io.hpp"

namespace unpack::inspect {
namespace {

std::string Num(int64_t value) {
  return std::to_string(value);
}

std::string ColourText(Rgb c) {
  char text[16];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
  return text;
}

// Why an entry of an image's colour table has no palette index.
std::string BadEntry(Rgb colour, uint8_t alpha, bool sprite) {
  // Alpha comes first, since an entry that is not opaque was skipped before its colour was looked
  // up.
  if (alpha != 255)
    return sprite ? "a partly transparent colour"
                  : "a transparent colour (only sprites have transparency)";
  return "the colour " + ColourText(colour) + ", which is not in the palette";
}

// The palette index of every pixel, row after row; "" or the reason. The
// pixels of an indexed image whose colour table is the palette are taken over.
std::string ToIndices(PngImage& image, const ColourMatch& match, bool sprite,
                      std::vector<uint8_t>* out) {
  const std::size_t pixels = std::size_t{image.width} * image.height;
  const auto at = [&](std::size_t i) {
    // In an image 10 wide, pixel 23 is at (3,2).
    return " at (" + Num(static_cast<int64_t>(i % image.width)) + "," +
           Num(static_cast<int64_t>(i / image.width)) + ")";
  };
  if (image.indexed) {
    // Each entry of the colour table to a palette index, or -1 (why: BadEntry).
    std::vector<int> map(image.colours.size(), -1);
    // An entry without an index is no error yet: it stays -1, and only a pixel that uses it fails
    // the image.
    for (std::size_t k = 0; k < image.colours.size(); ++k) {
      const Rgb c = image.colours[k];
      const uint8_t alpha = image.alphas[k];
      // The order matters. Transparency is settled before colour, and an entry whose colour the
      // palette has at the same index keeps that index. With one colour at 3 and 9, entry 9 stays
      // 9, where Find would give 3.
      if (alpha == 0 && sprite)
        map[k] = 0xFF;
      else if (alpha != 255)
        continue;
      else if (k < 256 && match.palette()[k] == c && !(sprite && k == 0xFF))
        map[k] = static_cast<int>(k);
      else
        map[k] = match.Find(c, sprite);
    }
    bool same = map.size() == 256;  // every byte an entry that maps to itself
    for (std::size_t k = 0; same && k < map.size(); ++k) same = map[k] == static_cast<int>(k);
    // The move skips the loop below, so the pixel count must be right; with 256 entries no byte
    // can be past the table.
    if (same && image.pixels.size() == pixels) {
      *out = std::move(image.pixels);
      return "";
    }
    out->resize(pixels);
    for (std::size_t i = 0; i < pixels; ++i) {
      const uint8_t k = image.pixels[i];
      if (k >= map.size()) return "colour table entry " + Num(k) + at(i) + " is past the table";
      if (map[k] < 0) return BadEntry(image.colours[k], image.alphas[k], sprite) + at(i);
      (*out)[i] = static_cast<uint8_t>(map[k]);
    }
    return "";
  }
  out->resize(pixels);
  for (std::size_t i = 0; i < pixels; ++i) {
    // Four bytes a pixel: red, green, blue and alpha.
    const uint8_t* p = &image.pixels[4 * i];
    const Rgb c{p[0], p[1], p[2]};
    if (p[3] == 0 && sprite) {
      (*out)[i] = 0xFF;
      continue;
    }
    if (p[3] != 255)
      return std::string(sprite ? "a partly transparent pixel"
                                : "a transparent pixel (only sprites have transparency)") +
             at(i);
    // A pixel carries no index of its own, so a colour the palette has twice gets its lowest one.
    const int index = match.Find(c, sprite);
    if (index < 0) return "the colour " + ColourText(c) + at(i) + " is not in the palette";
    (*out)[i] = static_cast<uint8_t>(index);
  }
  return "";
}

}  // namespace

// Both loops run downwards so that the lowest index of a repeated colour is stored last and stays.
// The second starts at 254 to leave 0xFF out for sprites.
ColourMatch::ColourMatch(const Palette& palette) : palette_(palette) {
  for (int i = 255; i >= 0; --i) first_[Key(palette[static_cast<std::size_t>(i)])] = i;
  for (int i = 254; i >= 0; --i) first_below_ff_[Key(palette[static_cast<std::size_t>(i)])] = i;
}

int ColourMatch::Find(Rgb c, bool sprite) const {
  const auto& table = sprite ? first_below_ff_ : first_;
  const auto found = table.find(Key(c));
  return found == table.end() ? -1 : found->second;
}

bool LoadImage(const ExportFolder& folder, const ColourMatch& match, const std::string& name,
               const std::string& item, uint32_t width, uint32_t height, bool sprite,
               std::vector<uint8_t>* indices) {
  Bytes bytes;
  if (!folder.Load(name, item, &bytes)) return false;
  std::string error;
  std::optional<PngImage> image = DecodePng(bytes, &error);
  if (!image) {
    folder.Report(folder.PathOf(name), item, error);
    return false;
  }
  if (image->width != width || image->height != height) {
    folder.Report(folder.PathOf(name), item,
                  Num(image->width) + "x" + Num(image->height) + " pixels, expected " + Num(width) +
                      "x" + Num(height));
    return false;
  }
  // ToIndices may move the pixels out of `image`, which is not read again after this.
  error = ToIndices(*image, match, sprite, indices);
  if (error.empty()) return true;
  folder.Report(folder.PathOf(name), item, error);
  return false;
}

}  // namespace unpack::inspect
