#include "base/stage_files.hpp"
#include "pages/pages.hpp"

namespace unpack {

void process_vswap(Conversion& c, PageTables& t) {
  const Path in_path = BuildPath("data/original/vswap.", c.variant);
  const Path out_path = BuildPath("romfiles/vswap.", c.variant);

  InputFile in;
  OutputFile out;
  if (!OpenInputThenOutput(c, in_path, in, out_path, out)) return;

  LoadPageTable(c, t, in, in_path.c_str());
  DrawSprites(c, t, in_path.c_str());
  WritePageFile(c, t, out);

  in.CloseRead();
  (void)CloseStageOutput(c, out, out_path);
}

}  // namespace unpack
