// The images of an export: the palette files the export writes beside them,
// and each pixel of an image to its palette index as import reads it.
//
// An export gives every index a colour of its own (DistinctColours), so a
// colour names one index whatever the editor saved: an indexed image whose
// colour table is the export's keeps its bytes as they are; any other (RGB,
// RGBA, a rewritten or reordered table) is matched colour by colour. In
// sprites index 0xFF is transparency: a fully transparent pixel, or one of
// the colour of index 0xFF (an editor that keys or drops alpha), is 0xFF.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "inspect/formats/png_io.hpp"
#include "inspect/kinds/export_folder.hpp"

namespace unpack::inspect {

// palette.pal (JASC-PAL), palette.gpl (GIMP) and palette.png (16 x 16, pixel
// i of index i, colour-mapped with the palette, for ImageMagick's -remap);
// gives their names for index.json ({"jasc", "gimp", "png"}).
Json WritePaletteFiles(ExportWriter& writer, const Palette& palette);

// The palette lookup of one import.
class ColourMatch {
 public:
  // With `nearest`, a colour no index has takes the nearest one's index
  // (squared distance of the 8-bit RGB values, ties to the lowest index).
  explicit ColourMatch(const Palette& palette, bool nearest = false);

  static constexpr int kNone = -1, kShared = -2;
  // The index of an exact colour: kNone when no index has it, kShared when
  // several do (a palette that repeats colours).
  int Find(Rgb c) const;
  // The index of the colour nearest to `c`, never 0xFF in sprites; kShared
  // when several indices have that colour.
  int Nearest(Rgb c, bool sprite) const;
  const Palette& palette() const { return palette_; }
  bool nearest() const { return nearest_; }
  // What --nearest moved: one line per image, "PATH: ITEM: N pixels of M
  // colours moved to the nearest palette colour".
  std::vector<Problem>& moved() const { return moved_; }
  std::size_t& moved_pixels() const { return moved_pixels_; }  // their total

 private:
  static uint32_t Key(Rgb c) { return uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b; }
  Palette palette_;
  bool nearest_;
  std::unordered_map<uint32_t, int> index_;
  mutable std::vector<Problem> moved_;
  mutable std::size_t moved_pixels_ = 0;
};

// The pixels of the exported image `name`, which must be width x height, as
// palette indices row after row; false after reporting why not: one line per
// colour the palette lacks (with its pixel count and first pixel), one for
// the pixels whose colour several indices share (their count and the first
// few).
bool LoadImage(const ExportFolder& folder, const ColourMatch& match, const std::string& name,
               const std::string& item, uint32_t width, uint32_t height, bool sprite,
               std::vector<uint8_t>* indices);

// The sizes an image may have: `takes` gives "" for one it takes, else why
// not; `most_bytes` bounds its file (PngMostBytes of the largest it takes).
struct ImageSizeRule {
  uint64_t most_bytes;
  PngSizeRule takes;
};

// LoadImage for an image of any size the rule takes, its size in `size`.
bool LoadImageOfSize(const ExportFolder& folder, const ColourMatch& match, const std::string& name,
                     const std::string& item, const ImageSizeRule& rule, bool sprite, PngSize* size,
                     std::vector<uint8_t>* indices);

}  // namespace unpack::inspect
