#include "driver/stage_files.hpp"
#include "pages/page_stage.hpp"
#include "pages/pages.hpp"

namespace unpack {

void process_vswap(Conversion& c) {
  const Path in_path = BuildPath("data/original/vswap.", c.variant);
  const Path out_path = BuildPath("romfiles/vswap.", c.variant);

  InputFile in = OpenStageInput(c, in_path);
  if (!in.is_open()) return;
  OutputFile out = OpenStageOutput(c, out_path);
  if (!out.is_open()) {
    in.CloseRead();
    return;
  }

  LoadPageTable(c, in, in_path.c_str());
  DrawSprites(c, in_path.c_str());
  WritePageFile(c, out);

  in.CloseRead();
  (void)CloseStageOutput(c, out, out_path);
}

}  // namespace unpack
