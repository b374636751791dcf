// Contact sheets of a converted set: every picture, 8 x 8 tile, texture,
// sprite and map plane drawn as an image in a grid, each labelled above it
// with the number of its name in an export (export.hpp), written as PNG
// files: colour-mapped where a sheet shows at most 256 colours, else RGBA.
//
//   sheet            images                                   label        scale
//   pictures.png     each drawable picture at its own size    chunk-NNN    2 up to
//                                                                          128 x 128, else 1
//   tiles.png        the tiles of the tile block, 8 x 8       tile-NN      4
//   textures.png     texture pages, 64 x 64 column-major      page-NNNN    2
//   sprites.png      sprite bitmaps, 64 x 64 column-major,    sprite-NNN   2
//                    0xFF fully transparent (alpha 0)
//   map-plane0.png   plane 0 of each map, 64 x 64 words       map-NN and   2
//   map-plane1.png   plane 1 of each map                      the name
//
// Bytes are coloured through the palette; a map word gets MapValueColour.
// A sheet is bounded at 16 M pixels. By default one sheet per kind takes at
// most 2000 images and no picture wider or taller than 1024 pixels, so that
// sizes a damaged set claims cannot make it huge; with `all` every image is
// drawn, over as many sheets as it takes ("textures-1.png", ...), and only an
// image larger than a whole sheet is left out.
// Only the items the structural checker found inside their files are drawn,
// so a damaged set renders as far as it can.
// Each kind chooses the images of its sheets (kinds/sheet_plan.hpp); render
// lays them out, colours and writes them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "inspect/formats/palette.hpp"
#include "inspect/kinds/sheet_plan.hpp"
#include "inspect/set/check.hpp"

namespace unpack::inspect {

// Where an image lies on its sheet: pixel (px, py) of the image covers the
// scale x scale square at (x + px * scale, y + py * scale).
struct Cell {
  int index = 0;  // the item: chunk, tile, page, sprite or map slot
  int x = 0, y = 0;
  int width = 0, height = 0;  // of the image, in image pixels
  int scale = 1;
  std::string label;  // as drawn above the image
};

struct Sheet {
  std::string name;  // "sprites.png"
  int width = 0, height = 0;
  std::vector<Rgba> pixels;  // row after row
  std::vector<Cell> cells;
  int left_out = 0;  // images not drawn because the sheet would grow too large
};

// Draws the sheets of every kind of image the set holds (none for a kind it lacks).
std::vector<Sheet> DrawSheets(const ConvertedFiles& files, const SetSummary& summary,
                              const Variant& variant, const Palette& palette, bool all = false);

struct SheetFile {
  std::filesystem::path path;
  int width = 0, height = 0;
  std::vector<Cell> cells;
  int left_out = 0;
};

struct RenderResult {
  CheckResult check;
  std::vector<SheetFile> written;              // the sheets, in the order of the table above
  std::vector<std::filesystem::path> removed;  // sheets of an earlier run with nothing to draw now
  // The sheet that could not be written (the run stops there), or each one
  // of an earlier run that could not be removed.
  std::vector<std::string> errors;
};

// Checks the converted set in `dir` and writes its sheets to `out_dir`
// (created if needed), each whole or not at all (WriteWhole). The names of
// the sheets written are recorded in `out_dir`/.romfiles-sheets; a sheet of
// that record that this run does not write again is removed, so no sheet of
// an earlier run stays beside the new ones. No other file there is touched,
// whatever its name. Each sheet is drawn a line at a time as `jobs` threads
// (0: one per CPU the process may run on) deflate it, so that memory holds
// the set and the deflated parts of the sheets being written.
RenderResult RenderConvertedSet(const std::filesystem::path& dir, const Variant& variant,
                                const std::filesystem::path& out_dir, const Palette& palette,
                                bool all = false, int jobs = 0);

// The cores the process may run on (its CPU affinity), at least 1.
int JobsAvailable();

}  // namespace unpack::inspect
