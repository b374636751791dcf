/*
 * Copies an opened input to its output one word at a time, and stops early once the output has
 * failed.
 */
#include "audio/audio.hpp"

#include <cstdio>

#include "base/converted_layout.hpp"
#include "base/stage_files.hpp"

namespace unpack {

void process_audiohed(Conversion& c) {
  auto [in, out] = OpenInputThenOutput(c, "data/original/audiohed.", "romfiles/audiohed.");
  if (!in.is_open() || !out.is_open()) return;

  const int32_t length = ReadLength(c, in);
  in.ReadSeek(0, SEEK_SET);
  // The division truncates: 10 bytes give 2 words, and a length of 0 gives none.
  for (int32_t i = 0; i < length / kAudioWordBytes && !out.failed(); ++i) {
    out.WriteInt32(static_cast<uint32_t>(in.ReadInt32()));
  }
  in.CloseRead();
  (void)CloseStageOutput(c, out);
}

}  // namespace unpack
