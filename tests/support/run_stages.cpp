/*
 * Runs one group of converter stages, or all of them, in this process on a scratch directory. The
 * stages write their log and tables straight into the returned object through a Conversion built
 * on the directory's descriptor.
 */
#include "tests/support/run_stages.hpp"

#include "audio/audio.hpp"
#include "graphics/graphics.hpp"
#include "maps/maps.hpp"
#include "pages/pages.hpp"

namespace unpack::test {

StagesRun RunStages(const Variant& variant, const ScratchDir& dir, Stages stages) {
  StagesRun run;
  Log log(&run.log);
  Conversion c(variant, log, dir.fd());
  StageTables& t = run.tables;
  switch (stages) {
    case Stages::kAudio:
      process_audiohed(c);
      break;
    case Stages::kMaps:
      // The header stage comes first because both stages work on the same tables; the graphics
      // pair below follows the same order.
      process_maphead(c, t.maps);
      process_gamemaps(c, t.maps);
      break;
    case Stages::kGraphics:
      process_vgahead(c, t.graphics);
      process_vgagraph(c, t.graphics);
      break;
    case Stages::kPages:
      process_vswap(c, t.pages);
      break;
    case Stages::kAll:
      RunStages(c, t);
      break;
  }
  return run;
}

}  // namespace unpack::test
