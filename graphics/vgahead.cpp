// Format notes: the graphics header, "data/original/vgahead.EXT".
//
// GRCHUNK_TOTAL + 1 offsets of 3 bytes, unsigned little-endian: chunk i is
// stored from offset i up to offset i + 1 of the graphics data file, and the
// last offset is the end of the last chunk. No offset value is special. Bytes
// after the last offset are not read and not reported; missing ones read as 0.
//
// The header's size is the one place where the variant shows in the inputs
// (450, 471, 510 or 402 bytes), so a header of exactly another variant's size
// is reported with the program that converts it: such a set converts without
// fault but into garbage. A shorter header of any other size is reported as
// damage.
#include <algorithm>
#include <vector>

#include "base/stage_files.hpp"
#include "fileio/byte_order.hpp"
#include "graphics/graphics.hpp"

namespace unpack {
namespace {

// The variant whose header holds exactly `length` bytes, other than `own`; none.
const Variant* VariantOfHeader(int32_t length, const Variant& own) {
  for (const Variant* v : variants::kAll) {
    if (v->InputGraphicsHeaderBytes() == length && length != own.InputGraphicsHeaderBytes())
      return v;
  }
  return nullptr;
}

void ReportHeaderSize(Conversion& c, const InputFile& in, int32_t length) {
  const int32_t own = c.variant.InputGraphicsHeaderBytes();
  const char* missing = length < own ? " and takes the missing ones as 0" : "";
  if (const Variant* other = VariantOfHeader(length, c.variant)) {
    Report(c, in, "header",
           "holds %d bytes, the size of a %s graphics header; unpack-files-%s reads %d%s; convert "
           "these files with unpack-files-%s",
           length, other->name, c.variant.name, own, missing, other->name);
  } else if (length < own) {
    Report(c, in, "header",
           "holds %d bytes (%d offsets of 3 bytes); unpack-files-%s reads %d (%d bytes)%s; files "
           "of another variant? romfiles-inspect identify tells",
           length, length / 3, c.variant.name, own / 3, own, missing);
  }
}

}  // namespace

void process_vgahead(Conversion& c, GraphicsTables& g) {
  InputFile in = OpenStageInput(c, "data/original/vgahead.");
  if (!in.is_open()) return;

  const int32_t entries = c.variant.GRCHUNK_TOTAL + 1;
  // What was read is the truth, whatever the file's size said; one byte more
  // than the entries shows a longer file, whose size then tells whether it is
  // another variant's header.
  std::vector<uint8_t> header(3 * entries + 1);
  const auto got = static_cast<int32_t>(in.ReadBytes(header));
  const int32_t length = got > 3 * entries ? std::max(ReadLength(c, in), got) : got;
  header.pop_back();
  in.CloseRead();
  if (length != 3 * entries) ReportHeaderSize(c, in, length);

  g.grstarts.Reset(entries);
  for (int32_t i = 0; i < entries; ++i) {
    g.grstarts[i] = static_cast<int32_t>(LoadLe24(header, 3 * i));
  }
}

}  // namespace unpack
