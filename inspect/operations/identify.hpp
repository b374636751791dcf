// Identifies a set of input files (the seven files a conversion reads from
// "data/original/"): which are there, under which names, which variant they
// are, and whether the program of that variant fits them.
//
// Names are matched regardless of case, as such files often come in upper
// case; the programs open lower-case names only, so each other name gets the
// `mv` line that renames it. The variant is named by the extension and
// confirmed by two sizes: the graphics header holds 3 bytes for each of the
// variant's GRCHUNK_TOTAL + 1 entries (450, 471, 510 or 402 bytes), and the
// map header table 2 + 4 x 60 = 242 bytes. Bytes after the header's offsets
// are ignored, as the programs ignore them, and told in a note; a graphics
// header of exactly another variant's size names that variant. Files without
// a dictionary whose graphics header holds 4 x (GRCHUNK_TOTAL + 1) bytes or
// whose map table holds 240 are a converted set, told in one line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace unpack::inspect {

// The base names of the input files, in the order a conversion opens them.
inline constexpr std::string_view kInputBases[] = {"audiohed", "maphead",  "gamemaps", "vgahead",
                                                   "vgadict",  "vgagraph", "vswap"};

struct IdentifyReport {
  std::vector<std::string> lines;  // what to print, in order
  bool fits = false;  // every file present, in place, named as the program opens it, of its size
};

// `dir` as the user gave it; `defaulted` when it was not given, so that a
// missing "data/original/" with the files in the current folder is told as a
// flat folder.
IdentifyReport IdentifyInputSet(const std::string& dir, bool defaulted);

}  // namespace unpack::inspect
