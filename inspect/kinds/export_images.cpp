/*
 * Writes the palette in the forms image editors read, and turns edited PNG images back into
 * palette indices. LoadImage fixes the size and hands over to LoadImageOfSize, which loads the
 * file, decodes it and passes it to ToIndices. There a ColourMatch gives each colour an index or a
 * negative code, and Pixels stores the indices and gathers the faults, so that one pass over the
 * image can report many problems. Any fault makes the load fail, and the index buffer may then be
 * only partly filled.
 */
#include "inspect/kinds/export_images.hpp"

#include <algorithm>
#include <cstdio>

#include "inspect/formats/png_io.hpp"
#include "inspect/formats/shown_text.hpp"

namespace unpack::inspect {
namespace {

// Must stay negative and differ from ColourMatch's kNone and kShared, since Pixels::Put tells the
// cases apart by value.
constexpr int kTransparentHere = -3;  // transparency where it cannot be
// How many places of pixels with an ambiguous colour are listed; the rest are only counted.
constexpr std::size_t kSharedShown = 3;

std::string ColourText(Rgb c) {
  char text[16];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
  return text;
}

std::string Plural(std::size_t n, const char* word) {
  return Num(static_cast<int64_t>(n)) + " " + word + (n == 1 ? "" : "s");
}

// The index of a colour with its alpha: 0xFF for a clear sprite pixel, else
// ColourMatch::Find's, or kTransparentHere for any other alpha.
int Resolve(const ColourMatch& match, Rgb c, uint8_t alpha, bool sprite) {
  // Comes before the opaque test, so a clear sprite pixel is 0xFF whatever colour the editor left
  // under it.
  if (alpha == 0 && sprite) return 0xFF;
  if (alpha != 255) return kTransparentHere;
  return match.Find(c);
}

// The pixels of one image to indices, and what could not be resolved.
class Pixels {
 public:
  // Keeps references to `match` and `*out`, which must outlive this object; `*out` must already
  // have room for every pixel, as Put does not grow it.
  Pixels(const ColourMatch& match, bool sprite, uint32_t width, std::vector<uint8_t>* out)
      : match_(match), sprite_(sprite), width_(width), out_(*out) {}

  // Pixel i of colour c, resolved to `code` (Resolve's).
  void Put(std::size_t i, Rgb c, uint8_t alpha, int code) {
    if (code >= 0) {
      out_[i] = static_cast<uint8_t>(code);
    } else if (code == kTransparentHere) {
      // Only the first such pixel is kept, as one is enough to refuse the image.
      if (transparent_.empty())
        transparent_ = std::string(alpha == 0 ? "a transparent pixel (only sprites have "
                                                "transparency)"
                                              : "a partly transparent pixel") +
                       At(i);
    } else if (code == ColourMatch::kNone && match_.nearest()) {
      PutNearest(i, c);
    } else if (code == ColourMatch::kNone) {
      // Red, green and blue packed into one number: (0x12, 0x34, 0x56) becomes 0x123456.
      Off& off = off_[c.r << 16 | c.g << 8 | c.b];  // not bytes: a colour's key
      // A new entry starts at 0 pixels, so the first pixel of a colour fills in the colour, the
      // count 1 and its place; later ones only raise the count.
      if (off.pixels++ == 0) off = {c, 1, i};
    } else {
      Shared(i);
    }
  }

  // What keeps the image from import, one line each; empty when nothing.
  std::vector<std::string> Faults() const {
    // Transparency hides the other faults: the result is this one line.
    if (!transparent_.empty()) return {transparent_};
    std::vector<Off> offs;
    for (const auto& entry : off_) offs.push_back(entry.second);
    // The most frequent colour comes first, ties going to the one met earlier. Two colours cannot
    // share a first pixel, so the order is fixed even though the hash map's is not.
    std::sort(offs.begin(), offs.end(), [](const Off& a, const Off& b) {
      return a.pixels != b.pixels ? a.pixels > b.pixels : a.first < b.first;
    });
    std::vector<std::string> lines;
    for (const Off& off : offs) {
      lines.push_back("the colour " + ColourText(off.colour) + " is not in the palette: " +
                      Plural(off.pixels, "pixel") + ", first" + At(off.first));
    }
    if (shared_ > 0) {
      std::string where;
      for (const std::size_t at : shared_at_)
        where += (where.empty() ? ", first at " : ", ") + Xy(at);
      lines.push_back(Plural(shared_, "pixel") + " of colours that several palette indices " +
                      "share, so their index cannot be told" + where +
                      (shared_ > shared_at_.size() ? " and more" : "") +
                      " (save the image indexed with the export's colour table, or edit a new "
                      "export)");
    }
    return lines;
  }

  std::size_t moved_pixels() const { return moved_pixels_; }
  // "N pixels of M colours moved to the nearest palette colour", or "".
  std::string Moved() const {
    if (moved_pixels_ == 0) return "";
    return Plural(moved_pixels_, "pixel") + " of " + Plural(moved_.size(), "colour") +
           " moved to the nearest palette colour";
  }

 private:
  struct Off {
    Rgb colour;
    std::size_t pixels = 0, first = 0;
  };

  // Pixel 130 of an image 64 wide is (2,2): 130 % 64 = 2 and 130 / 64 = 2.
  std::string Xy(std::size_t i) const {
    return "(" + Num(static_cast<int64_t>(i % width_)) + "," +
           Num(static_cast<int64_t>(i / width_)) + ")";
  }
  std::string At(std::size_t i) const { return " at " + Xy(i); }

  void PutNearest(std::size_t i, Rgb c) {
    const uint32_t key = c.r << 16 | c.g << 8 | c.b;  // not bytes: a colour's key
    auto found = moved_.find(key);
    // The search over the palette runs once for each distinct colour; its answer, a negative one
    // included, is kept for the other pixels.
    if (found == moved_.end()) found = moved_.emplace(key, match_.Nearest(c, sprite_)).first;
    // The nearest colour stands at several indices, so the pixel becomes a fault and is not
    // counted as moved.
    if (found->second < 0) return Shared(i);
    out_[i] = static_cast<uint8_t>(found->second);
    ++moved_pixels_;
  }

  void Shared(std::size_t i) {
    // Counts every pixel but keeps only the first kSharedShown places, from which Faults decides
    // whether to add "and more".
    if (shared_++ < kSharedShown) shared_at_.push_back(i);
  }

  const ColourMatch& match_;
  bool sprite_;
  uint32_t width_;
  std::vector<uint8_t>& out_;
  std::string transparent_;
  std::unordered_map<uint32_t, Off> off_;
  std::size_t shared_ = 0;
  std::vector<std::size_t> shared_at_;
  std::unordered_map<uint32_t, int> moved_;  // colour -> the nearest index
  std::size_t moved_pixels_ = 0;
};

// Whether every entry of an indexed image's table is the export's own: the
// palette's colour, opaque, but entry 0xFF clear in sprites.
bool ExportsTable(const PngImage& image, const Palette& palette, bool sprite) {
  // A table shorter than the palette still counts as the export's own if the entries it has agree.
  if (image.colours.size() > palette.size()) return false;
  for (std::size_t k = 0; k < image.colours.size(); ++k) {
    // In a sprite, entry 0xFF must be fully transparent, yet its colour is still compared with the
    // palette's.
    const uint8_t alpha = sprite && k == 0xFF ? 0 : 255;
    if (image.colours[k] != palette[k] || image.alphas[k] != alpha) return false;
  }
  return true;
}

// The palette index of every pixel, row after row, into `out`; the lines
// of what could not be resolved, and with --nearest what moved.
std::vector<std::string> ToIndices(PngImage& image, const ColourMatch& match, bool sprite,
                                   std::vector<uint8_t>* out, std::string* moved,
                                   std::size_t* moved_pixels) {
  // Widened before multiplying, so that the product is not cut to 32 bits.
  const std::size_t pixels = std::size_t{image.width} * image.height;
  // With all 256 entries in place any byte is a valid index, so the pixels are taken over without
  // a look at each. Colours that occur twice in the palette keep their exact index this way.
  if (image.indexed && image.colours.size() == 256 &&
      ExportsTable(image, match.palette(), sprite) && image.pixels.size() == pixels) {
    *out = std::move(image.pixels);  // the export's table: each byte is its index
    return {};
  }
  out->resize(pixels);
  Pixels resolved(match, sprite, image.width, out);
  if (image.indexed) {
    // Each table entry is resolved once and the pixels then look up the result. For the export's
    // own table in a shorter form the entry number is the index, so repeated colours cause no
    // fault here either.
    std::vector<int> map(image.colours.size());
    const bool own = ExportsTable(image, match.palette(), sprite);
    for (std::size_t k = 0; k < map.size(); ++k)
      map[k] =
          own ? static_cast<int>(k) : Resolve(match, image.colours[k], image.alphas[k], sprite);
    for (std::size_t i = 0; i < pixels; ++i) {
      const uint8_t k = image.pixels[i];
      // A table may have fewer than 256 entries, so a pixel can point past it. This ends the
      // conversion at once, and faults gathered so far are dropped.
      if (k >= map.size()) {
        return {"colour table entry " + Num(k) + " at (" +
                Num(static_cast<int64_t>(i % image.width)) + "," +
                Num(static_cast<int64_t>(i / image.width)) + ") is past the table"};
      }
      resolved.Put(i, image.colours[k], image.alphas[k], map[k]);
    }
  } else {
    for (std::size_t i = 0; i < pixels; ++i) {
      // An image without a table has four bytes a pixel: red, green, blue, alpha.
      const uint8_t* p = &image.pixels[4 * i];
      const Rgb c{p[0], p[1], p[2]};
      resolved.Put(i, c, p[3], Resolve(match, c, p[3], sprite));
    }
  }
  *moved = resolved.Moved();
  *moved_pixels = resolved.moved_pixels();
  return resolved.Faults();
}

}  // namespace

Json WritePaletteFiles(ExportWriter& writer, const Palette& palette) {
  writer.Text(kPaletteFile, JascPaletteText(palette));
  writer.Text("palette.gpl", GimpPaletteText(palette, "romfiles export"));
  std::array<uint8_t, 256> indices;
  // Index i is pixel i of a 16 x 16 picture: 37 stands in column 5 of row 2. Together the pixels
  // show the whole palette in order.
  for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint8_t>(i);
  writer.Png("palette.png", 16, 16, indices, palette);
  return {{"jasc", kPaletteFile}, {"gimp", "palette.gpl"}, {"png", "palette.png"}};
}

ColourMatch::ColourMatch(const Palette& palette, bool nearest)
    : palette_(palette), nearest_(nearest) {
  for (std::size_t i = 0; i < palette.size(); ++i) {
    const auto [at, added] = index_.emplace(Key(palette[i]), static_cast<int>(i));
    // A colour at indices 3 and 9 maps to kShared instead of either, since the colour alone cannot
    // tell which was meant.
    if (!added) at->second = kShared;
  }
}

int ColourMatch::Find(Rgb c) const {
  const auto found = index_.find(Key(c));
  return found == index_.end() ? kNone : found->second;
}

// Smallest sum of squared differences: for (10,0,0), the entry (12,0,0) at 4 beats (0,0,0) at 100.
// The sum is at most 3 * 255 * 255 = 195075, well within an int.
int ColourMatch::Nearest(Rgb c, bool sprite) const {
  int best = -1, best_distance = 0;
  // Sprites leave out 255, their clear index, so that an opaque pixel is not moved to it.
  for (int i = 0; i < (sprite ? 255 : 256); ++i) {
    const Rgb p = palette_[static_cast<std::size_t>(i)];
    const int dr = p.r - c.r, dg = p.g - c.g, db = p.b - c.b;
    const int distance = dr * dr + dg * dg + db * db;
    // Strictly less, so the lowest index wins a tie.
    if (best < 0 || distance < best_distance) best = i, best_distance = distance;
  }
  // Find looks at the whole palette, so a best colour that occurs twice gives kShared and the
  // caller reports it.
  return Find(palette_[static_cast<std::size_t>(best)]) == kShared ? kShared : best;
}

bool LoadImage(const ExportFolder& folder, const ColourMatch& match, const std::string& name,
               const std::string& item, uint32_t width, uint32_t height, bool sprite,
               std::vector<uint8_t>* indices) {
  const PngSize expected{width, height};
  PngSize size;
  return LoadImageOfSize(folder, match, name, item,
                         {PngMostBytes(expected), ExactPngSize(expected)}, sprite, &size, indices);
}

bool LoadImageOfSize(const ExportFolder& folder, const ColourMatch& match, const std::string& name,
                     const std::string& item, const ImageSizeRule& rule, bool sprite, PngSize* size,
                     std::vector<uint8_t>* indices) {
  Bytes bytes;
  // The size limit applies before decoding, and Load has reported the reason if it fails.
  if (!folder.Load(name, item, &bytes, {rule.most_bytes, "bytes a PNG of its size may have"}))
    return false;
  std::string error;
  std::optional<PngImage> image = DecodePng(bytes, &error, rule.takes);
  if (!image) {
    folder.Report(folder.PathOf(name), item, error);
    return false;
  }
  *size = {image->width, image->height};
  std::string moved;
  std::size_t moved_pixels = 0;
  const std::vector<std::string> faults =
      ToIndices(*image, match, sprite, indices, &moved, &moved_pixels);
  for (const std::string& fault : faults) folder.Report(folder.PathOf(name), item, fault);
  // Moved pixels are noted only for an image that is accepted; for a refused one the totals in
  // `match` stay as they were.
  if (faults.empty() && !moved.empty()) {
    match.moved().push_back({folder.PathOf(name), item, moved});
    match.moved_pixels() += moved_pixels;
  }
  return faults.empty();
}

}  // namespace unpack::inspect
