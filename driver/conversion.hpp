// One run of the conversion: the variant it converts, the directory its
// relative paths start from, its log, and the program-wide tables through which
// the stages hand data to each other. A fresh Conversion is a clean start: every
// table holds its initial value.
#pragma once

#include <fcntl.h>

#include "driver/log.hpp"
#include "driver/variants.hpp"
#include "maps/map_tables.hpp"
#include "graphics/tables.hpp"
#include "pages/page_tables.hpp"

namespace unpack {

struct Conversion {
  Conversion(const Variant& v, Log& l, int root_dir = AT_FDCWD)
      : variant(v), log(l), root(root_dir) {}

  const Variant& variant;
  Log& log;
  int root;  // directory that "data/original/" and "romfiles/" lie in
  MapTables maps;
  GraphicsTables graphics;
  PageTables pages;
};

}  // namespace unpack
