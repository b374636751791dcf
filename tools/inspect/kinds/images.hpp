// The images of an export as import reads them: each pixel to its palette
// index, through palette.pal.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "tools/inspect/kinds/export_folder.hpp"

namespace unpack::inspect {

// The palette lookup of one import: exact colours to their lowest index.
class ColourMatch {
 public:
  explicit ColourMatch(const Palette& palette);
  // The index of an exact colour, or -1; sprites never take 0xFF for a colour.
  int Find(Rgb c, bool sprite) const;
  const Palette& palette() const { return palette_; }

 private:
  static uint32_t Key(Rgb c) { return uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b; }
  Palette palette_;
  std::unordered_map<uint32_t, int> first_, first_below_ff_;
};

// The pixels of the exported image `name`, which must be width x height, as
// palette indices row after row; false after reporting why not. In sprites a
// fully transparent pixel is 0xFF.
bool LoadImage(const ExportFolder& folder, const ColourMatch& match, const std::string& name,
               const std::string& item, uint32_t width, uint32_t height, bool sprite,
               std::vector<uint8_t>* indices);

}  // namespace unpack::inspect
