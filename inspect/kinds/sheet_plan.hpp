// The images a kind shows on render's contact sheets, before layout: which
// items are drawn, where their pixels lie in the converted files, their
// labels and scales. Each kind with images (graphics, pages, maps) plans its
// sheets through the table of kinds (kind.hpp); render lays them out, colours
// and writes them in the order of kSheetNames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace unpack::inspect {

// The sheets, in the order render writes them. Each name is "STEM.png"; with
// `all`, a sheet split over several files is "STEM-1.png", "STEM-2.png", ...
inline constexpr char kPicturesSheet[] = "pictures.png";
inline constexpr char kTilesSheet[] = "tiles.png";
inline constexpr char kTexturesSheet[] = "textures.png";
inline constexpr char kSpritesSheet[] = "sprites.png";
inline constexpr const char* kMapPlaneSheets[] = {"map-plane0.png", "map-plane1.png"};
inline constexpr const char* kSheetNames[] = {kPicturesSheet,     kTilesSheet,
                                              kTexturesSheet,     kSpritesSheet,
                                              kMapPlaneSheets[0], kMapPlaneSheets[1]};

// Bounds of a sheet without `all`, so that sizes a damaged set claims cannot
// make it huge: at most this many images of a kind, and no picture wider or
// taller than kMaxPictureSide. Pictures no larger than kSmallPictureSide
// each way are drawn at 2 x 2. 2000 is more than the pictures (147 at most)
// and sprites (437) any variant's tables hold, so those sheets are whole;
// textures, as many as a page file counts, are cut there. A picture side
// past 1024, more than three screens' width (320), is far more often a
// damaged size table's claim than a picture.
inline constexpr std::size_t kMaxSheetImages = 2000;
inline constexpr int kMaxPictureSide = 1024;
inline constexpr int kSmallPictureSide = 128;

// Where an image's pixels lie in the set.
enum class SheetLayout {
  kRows,          // `bytes` row after row, one palette index per pixel
  kColumns,       // a 64 x 64 bitmap column after column; missing bytes clear
  kColumnsClear,  // the same, and 0xFF clear too
  kWords,         // `words` row after row, one map word per pixel
};

// One image of a sheet; its pixels are read from the set as it is drawn.
struct SheetImage {
  int index = 0;      // the item: chunk, tile, page, sprite or map slot
  std::string label;  // the number of the item's export name, and a map's name
  int width = 0, height = 0, scale = 1;
  SheetLayout layout = SheetLayout::kRows;
  std::span<const uint8_t> bytes;  // into the converted files
  std::vector<uint16_t> words;
};

// The images of one sheet, in the order they are laid out (possibly none).
struct SheetImages {
  const char* name;  // of kSheetNames
  std::vector<SheetImage> images;
  bool map_words = false;  // the images are map words, not palette indices
};

// `number` with at least `digits` digits, as in the export's file names.
inline std::string PaddedNumber(int number, int digits) {
  std::string text = std::to_string(number);
  if (number >= 0 && static_cast<int>(text.size()) < digits)
    text.insert(0, static_cast<std::size_t>(digits) - text.size(), '0');
  return text;
}

}  // namespace unpack::inspect
