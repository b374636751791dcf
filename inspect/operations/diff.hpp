// Diff: the items that differ between two sides, each a converted set or an
// export folder (a folder with an index.json), in the order of the files.
//
// A side is read whole and as import or check would read it: a converted
// set with any problem the reader or the checker finds, or an export that
// would not import, cannot be compared, and comes back with its problems.
// The items of both sides are compared by kinds/item.hpp: maps by cells per
// plane, images by pixels, the rest by bytes. Each image that differs can be
// written as a PNG of B's image dimmed to a third, transparent kept
// transparent and every changed pixel bright magenta, named as in an export.
//
// Read in part (for browse), a side keeps its problems and the items that
// could still be read: those of a converted set that lie in their files,
// those of an export's kinds that read whole.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/variants.hpp"
#include "inspect/formats/json_text.hpp"
#include "inspect/formats/palette.hpp"
#include "inspect/kinds/kind.hpp"

namespace unpack::inspect {

// One side, and what its items point into: it stays where it was read.
struct DiffSide {
  std::string dir;
  bool exported = false;
  const Variant* variant = nullptr;
  Palette palette = DefaultPalette();
  bool read = false;                    // whole: it can be compared
  std::vector<Problem> problems;        // why not
  std::optional<SetSummary> summary{};  // a converted set: what the checker found
  std::optional<Json> index{};          // an export: its index.json
  ConvertedFiles files{};
  ExportSources sources{};  // an export: what its kinds read
  std::vector<Item> items{};

  DiffSide(std::string folder, bool is_export) : dir(std::move(folder)), exported(is_export) {}
  DiffSide(const DiffSide&) = delete;
  DiffSide& operator=(const DiffSide&) = delete;
};

// True when `dir` holds an export: it has an index.json.
bool IsExportFolder(const std::string& dir);

// Reads the converted set in side->dir, of `variant`; with `partial`, in part.
void ReadConvertedSide(DiffSide* side, const Variant& variant, bool partial = false);
// Reads the export in side->dir, of the variant asked for (if any); with
// `partial`, in part.
void ReadExportSide(DiffSide* side, const Variant* asked, bool partial = false);

struct DiffResult {
  std::vector<Difference> differences;  // in the order of the files
  std::vector<std::string> images;      // by difference: the marked image written, or ""
  std::size_t items_differing = 0;
  std::string error;  // the folder or image that could not be written; then nothing else
};

// Compares two sides of one variant that were read without problems; with
// `images_dir`, writes the marked image of each image that differs there.
DiffResult CompareSides(const DiffSide& a, const DiffSide& b,
                        const std::optional<std::string>& images_dir);

}  // namespace unpack::inspect
