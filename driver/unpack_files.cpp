#include "driver/unpack_files.hpp"

#include <cstdio>

#include "audio/audio.hpp"
#include "base/stage_files.hpp"
#include "graphics/graphics.hpp"
#include "maps/maps.hpp"
#include "pages/pages.hpp"

namespace unpack {

void RunStages(Conversion& c, StageTables& tables) {
  process_audiohed(c);                   // stage 1
  process_maphead(c, tables.maps);       // stage 2
  process_gamemaps(c, tables.maps);      // stage 3
  process_vgahead(c, tables.graphics);   // stage 4
  process_vgagraph(c, tables.graphics);  // stage 5
  process_vswap(c, tables.pages);        // stage 6
  ReportDamageSummary(c);
}

int unpack_files(const Variant& variant) {
  Log log(stdout);
  Conversion conversion(variant, log);
  StageTables tables;
  RunStages(conversion, tables);
  std::fflush(stdout);
  return 0;
}

}  // namespace unpack
