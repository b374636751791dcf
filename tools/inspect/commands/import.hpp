// Import: rebuilds the seven original data files of the variant an export
// folder's index.json names from the folder (export.hpp), edited or not,
// with the project's encoders: graphics Huffman-coded with a dictionary
// built for the data, maps RLEW and near/far compressed, sprites compiled to
// column shapes, the rest copied.
//
// Every item is read and checked first; with any problem nothing is written.
// Each output is written under a temporary name in the output folder and all
// are renamed into place once every one is whole and synced to the disk.
//
// Images are read through palette.pal: a colour-mapped PNG whose colour table
// agrees with the palette gives its indices as they are; any other PNG (or a
// colour table in another order) is matched colour by colour, exactly, the
// lowest palette index taking a colour the palette holds twice. In sprites a
// fully transparent pixel is 0xFF.
#pragma once

#include <filesystem>
#include <vector>

#include "base/variants.hpp"
#include "tools/inspect/set/check.hpp"

namespace unpack::inspect {

struct ImportOptions {
  std::filesystem::path export_dir;
  const Variant* variant = nullptr;  // nullptr: the one index.json names; else it must name this
  std::filesystem::path out;         // the files go to out/data/original/
};

struct ImportResult {
  std::vector<Problem> problems;               // "PATH: ITEM: what", one per problem
  std::vector<std::filesystem::path> written;  // in conversion order
  bool ok() const { return problems.empty(); }
};

ImportResult ImportExport(const ImportOptions& options);

}  // namespace unpack::inspect
