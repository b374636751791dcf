// Format notes: the graphics header, "data/original/vgahead.EXT".
//
// GRCHUNK_TOTAL + 1 offsets of 3 bytes, unsigned little-endian: chunk i is
// stored from offset i up to offset i + 1 of the graphics data file, and the
// last offset is the end of the last chunk. No offset value is special. Bytes
// after the last offset are not read; missing ones read as 0.
//
// The header's size is the one place where the variant shows in the inputs
// (450, 471, 510 or 402 bytes), so a header of any other size is reported: a
// set of another variant converts without fault but into garbage.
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
  if (length != 3 * entries) {
    Report(
        c, in, "header",
        "holds %d bytes (%d offsets of 3 bytes); unpack-files-%s reads %d (%d bytes)%s; files of "
        "another variant? romfiles-inspect identify tells",
        length, length / 3, c.variant.name, entries, 3 * entries,
        length < 3 * entries ? " and takes the missing ones as 0" : " and ignores the rest");
  }

  g.grstarts.Reset(entries);
  for (int32_t i = 0; i < entries; ++i) {
    g.grstarts[i] = static_cast<int32_t>(LoadLe24(header, 3 * i));
  }
}

}  // namespace unpack
