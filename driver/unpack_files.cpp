#include "driver/unpack_files.hpp"

#include <cstdio>

#include "audio/audiohed.hpp"
#include "maps/maps.hpp"
#include "graphics/graphics.hpp"
#include "pages/pages.hpp"

namespace unpack {

void RunStages(Conversion& c) {
  process_audiohed(c);  // stage 1
  process_maphead(c);   // stage 2
  process_gamemaps(c);  // stage 3
  process_vgahead(c);   // stage 4
  process_vgagraph(c);  // stage 5
  process_vswap(c);     // stage 6
}

int unpack_files(const Variant& variant) {
  Log log(stdout);
  Conversion conversion(variant, log);
  RunStages(conversion);
  std::fflush(stdout);
  return 0;
}

}  // namespace unpack
