// Audio header conversion. The audio header is a file of 32-bit words; the
// converted header holds the same words big-endian. The words are not
// interpreted, and 1 to 3 bytes after the last whole word are dropped.
#pragma once

#include "base/conversion.hpp"

namespace unpack {

// Stage 1: "data/original/audiohed.EXT" to "romfiles/audiohed.EXT".
void process_audiohed(Conversion& c);

}  // namespace unpack
