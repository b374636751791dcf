// One run of the conversion as every stage sees it: the variant it converts,
// the directory its relative paths start from, and its log. The tables through
// which the stages hand data to each other belong to the stages themselves
// (maps_tables.hpp, graphics_tables.hpp, pages_tables.hpp); each stage is handed
// its own.
#pragma once

#include <fcntl.h>

#include <functional>
#include <set>
#include <string>

#include "base/log.hpp"
#include "base/variants.hpp"

namespace unpack {

// The damage reports of a run (Report in stage_files.hpp): how many, and the
// inputs they name. The log's own messages (failed opens and writes, notes on
// the content) are not counted.
struct DamageTally {
  int reports = 0;
  std::set<std::string, std::less<>> files;  // looked up by views, without a copy
};

struct Conversion {
  Conversion(const Variant& v, Log& l, int root_dir = AT_FDCWD)
      : variant(v), log(l), root(root_dir) {}

  const Variant& variant;
  Log& log;
  int root;  // directory that "data/original/" and "romfiles/" lie in
  DamageTally damage;
  int missing_inputs = 0;  // inputs that could not be opened to read
};

}  // namespace unpack
