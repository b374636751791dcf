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

  const auto entries = static_cast<std::size_t>(c.variant.GRCHUNK_TOTAL) + 1;
  std::vector<uint8_t> header(3 * entries);
  const int32_t length = ReadLength(c, in);
  in.ReadBytes(header);
  in.CloseRead();
  if (static_cast<std::size_t>(length) < header.size()) {
    Report(c, in, "header", "holds %d bytes, too few for %zu offsets of 3 bytes; the rest are 0",
           length, entries);
  }

  std::vector<int32_t>& grstarts = g.grstarts;
  grstarts.assign(entries, 0);
  for (std::size_t i = 0; i < entries; ++i) {
    grstarts[i] = static_cast<int32_t>(LoadLe24(header, 3 * i));
  }
}

}  // namespace unpack
