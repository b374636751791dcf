/*
 * Runs the page file stage in a fixed order: both files opened, page table loaded, sprites drawn,
 * converted pages written.
 */
#include "base/stage_files.hpp"
#include "pages/pages.hpp"

namespace unpack {

void process_vswap(Conversion& c, PageTables& t) {
  auto [in, out] = OpenInputThenOutput(c, "data/original/vswap.", "romfiles/vswap.");
  if (!in.is_open() || !out.is_open()) return;

  LoadPageTable(c, t, in);
  DrawSprites(c, t, in);
  WritePageFile(c, t, out);

  in.CloseRead();
  (void)CloseStageOutput(c, out);
}

}  // namespace unpack
