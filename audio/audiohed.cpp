#include "audio/audio.hpp"

#include <cstdio>

#include "base/stage_files.hpp"

namespace unpack {

void process_audiohed(Conversion& c) {
  const Path in_path = BuildPath("data/original/audiohed.", c.variant);
  const Path out_path = BuildPath("romfiles/audiohed.", c.variant);

  InputFile in;
  OutputFile out;
  if (!OpenInputThenOutput(c, in_path, in, out_path, out)) return;

  const int32_t length = ReadLength(c, in);
  in.ReadSeek(0, SEEK_SET);
  for (int32_t i = 0; i < length / 4 && !out.failed(); ++i) {
    out.WriteInt32(static_cast<uint32_t>(in.ReadInt32()));
  }
  in.CloseRead();
  (void)CloseStageOutput(c, out, out_path);
}

}  // namespace unpack
