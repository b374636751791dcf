// romfiles-inspect diff A B: the items that differ between two converted
// sets or export folders (or one of each), in the order of the files; text
// or JSON, and with --images a PNG of each image that differs, its changed
// pixels marked. Exit status as cmp's: 0 equal, 1 different, 2 trouble.
#pragma once

namespace unpack::inspect {

extern const char* const kDiffHelp;
int DiffCommand(int argc, char** argv);

}  // namespace unpack::inspect
