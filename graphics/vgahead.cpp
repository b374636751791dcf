// Format notes: the graphics header, "data/original/vgahead.EXT".
//
// GRCHUNK_TOTAL + 1 offsets of 3 bytes, unsigned little-endian: chunk i is
// stored from offset i up to offset i + 1 of the graphics data file, and the
// last offset is the end of the last chunk. No offset value is special. Bytes
// after the last offset are not read; missing ones read as 0.
#include <vector>

#include "base/stage_files.hpp"
#include "fileio/byte_order.hpp"
#include "graphics/graphics.hpp"

namespace unpack {

void process_vgahead(Conversion& c, GraphicsTables& g) {
  InputFile in = OpenStageInput(c, "data/original/vgahead.");
  if (!in.is_open()) return;

  const int32_t entries = c.variant.GRCHUNK_TOTAL + 1;
  std::vector<uint8_t> header(3 * entries);
  const int32_t length = ReadLength(c, in);
  in.ReadBytes(header);
  in.CloseRead();
  if (length < 3 * entries) {
    Report(c, in, "header", "holds %d bytes, too few for %d offsets of 3 bytes; the rest are 0",
           length, entries);
  }

  g.grstarts.Reset(entries);
  for (int32_t i = 0; i < entries; ++i) {
    g.grstarts[i] = static_cast<int32_t>(LoadLe24(header, 3 * i));
  }
}

}  // namespace unpack
