// Export of a converted set to standard files, and the layout of the export
// folder (see docs/FORMAT.md):
//
//   index.json               every exported file with its source and sizes,
//                            absent pages and empty map slots included, the
//                            converted set it came from and each file's digest
//   palette.pal              the palette the PNG files use (JASC-PAL), every
//                            index a colour of its own (DistinctColours)
//   palette.gpl, palette.png the same as a GIMP palette and a 16 x 16 image
//   audiohed.bin             the converted audio header as it is
//   chunks/chunk-NNN.bin     chunk 0 (the picture size table) and every chunk
//                            that is neither a picture nor the tile block
//   pictures/chunk-NNN.png   each picture at its size, row after row (bytes
//                            of the chunk after the picture: chunk-NNN-tail.bin);
//                            a picture that cannot be drawn as chunk-NNN.bin
//   tiles/tile-NN.png        the 8 x 8 tiles
//   textures/page-NNNN.png   64 x 64, pixel (x, y) = byte 64 x + y
//   sprites/sprite-NNN.png   likewise; index 0xFF transparent (tRNS)
//   sounds/page-NNNN.raw     each sound page's bytes (and .wav with a rate)
//   maps/map-NN.tmx          each present map as a Tiled map, with its
//                            tileset image maps/map-NN-words.png
//
// Each file is written whole or not at all (WriteWhole); the first that
// cannot be ends the export, which then leaves no index.json. The index
// lists every file written under "files", and an export into the folder of
// an earlier one removes the files of that list it does not write again,
// each only while it holds what the earlier export wrote (its digest).
//
// All PNG files are colour-mapped with the palette, so each pixel's byte is
// its index.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/variants.hpp"
#include "inspect/formats/json_text.hpp"
#include "inspect/formats/palette.hpp"
#include "inspect/kinds/export_index.hpp"
#include "inspect/set/check.hpp"

namespace unpack::inspect {

struct ExportOptions {
  std::filesystem::path dir = "romfiles/";  // the converted set
  const Variant* variant = nullptr;
  std::filesystem::path out;
  Palette palette = DefaultPalette();
  std::vector<ExportKind> kinds{std::begin(kExportKinds), std::end(kExportKinds)};
  std::optional<int> sound_rate;  // also write each sound as WAV at this rate
  bool force = false;  // export a set with problems, as far as it is whole, or over edits
  // Called after each kind with its name and the number of files written.
  std::function<void(std::string_view kind, int files)> progress;
};

struct ExportResult {
  std::vector<Problem> problems;      // the checker's, of the converted set
  std::vector<std::string> edited;    // EditedFiles(out), when not forced
  bool refused = false;               // problems or edits and no force: nothing written
  std::vector<std::string> left_out;  // items not exported as images, each with the reason
  std::vector<std::string> errors;    // the file that could not be written, with the reason
  int files = 0;                      // files written, index and palette included
  int removed = 0;                    // files of an earlier export not written again
  std::vector<std::string> kept;      // such files kept, each "PATH: why"
  bool ok() const { return !refused && errors.empty(); }
};

ExportResult ExportConvertedSet(const ExportOptions& options);

}  // namespace unpack::inspect
