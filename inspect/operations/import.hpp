// Import: rebuilds the seven original data files of the variant an export
// folder's index.json names from the folder (export.hpp), edited or not,
// with the project's encoders: graphics Huffman-coded with a dictionary
// built for the data, maps RLEW and near/far compressed, sprites compiled to
// column shapes, the rest copied.
//
// Every item is read and checked first; with any problem nothing is written.
// A file in the output folder that no import wrote (a hidden record there,
// ".romfiles-import", holds the digest of each file an import wrote) is not
// replaced: the import is refused, naming it, unless `force` keeps it as
// NAME.orig.
// Each output is written under a temporary name in the output folder and all
// are renamed into place once every one is whole and synced to the disk,
// each old file kept aside until every new one is in place and put back if
// one cannot be (a folder in the way of a file stops the import before
// anything is written). A SIGINT or SIGTERM removes the temporaries; those
// of an import that was killed otherwise are removed when the next starts.
//
// Images are read through palette.pal (kinds/export_images.hpp): an indexed PNG
// with the export's own colour table gives its bytes as they are; any other
// PNG is matched colour by colour, each colour to the one index that has it.
// A colour the palette lacks, or one that several indices share (an export
// of a palette with repeats), is refused with its pixel count; with
// `nearest` a colour the palette lacks takes the nearest palette colour.
#pragma once

#include <filesystem>
#include <vector>

#include "base/variants.hpp"
#include "inspect/kinds/export_folder.hpp"
#include "inspect/set/check.hpp"

namespace unpack::inspect {

struct ImportOptions {
  std::filesystem::path export_dir;
  const Variant* variant = nullptr;  // nullptr: the one index.json names; else it must name this
  std::filesystem::path out;         // the files go to out/data/original/
  bool nearest = false;              // colours not in the palette to the nearest one
  // Replace files in out/data/original/ that no import wrote, keeping each as
  // NAME.orig (never over a file of that name); without it they are refused.
  bool force = false;
};

// What an import changes against the export as it was written. An item
// whose files keep the digests of index.json is unchanged; any other is
// compared with the item in the converted set the export was made from
// (index.json's "source", a folder relative to the export's; each of its
// files read only for a kind with a changed item, and only while it keeps the
// size the export's items imply and the size and digest recorded):
// "sprite 12: 37 pixels", or "sprite 12: changed" when its file of that set
// cannot be had, which the summary then says. An item re-saved with the same
// content is unchanged.
struct ChangeSummary {
  bool counted = false;            // the index records digests (an older export does not)
  std::vector<std::string> lines;  // the differences, in the order of the files
  int changed = 0, unchanged = 0;  // items
  bool source_differs = false;     // a changed item's file of that set could not be had
  // A sprite most of whose transparent pixels the save made one opaque colour.
  std::vector<Problem> notes;
};

// The files beneath the export folder that import does not read: those that
// index.json does not list.
struct UnreadFiles {
  std::vector<std::string> names;  // relative to the export folder, sorted
  bool more = false;               // the folder holds too many entries to look at all
};

struct ImportResult {
  const Variant* variant = nullptr;            // the export's, once its index is read
  std::vector<Problem> problems;               // "PATH: ITEM: what", one per problem
  ChangeSummary changes;                       // with no problem
  std::vector<std::filesystem::path> written;  // in conversion order; all or none
  // With force: the files no import wrote that were replaced, as kept (NAME.orig).
  std::vector<std::filesystem::path> kept_originals;
  bool write_failed = false;     // the export was whole, its files could not be written
  UnreadFiles unread;            // with no problem in the export
  std::vector<Problem> notes;    // on what was read, changing nothing (a sound read from its WAV)
  std::vector<Problem> moved;    // with nearest: per image, the pixels and colours moved
  std::size_t moved_pixels = 0;  // and their total
  bool ok() const { return problems.empty(); }
};

ImportResult ImportExport(const ImportOptions& options);

}  // namespace unpack::inspect
