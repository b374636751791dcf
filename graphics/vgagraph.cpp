// Format notes: the converted graphics files.
//
// "romfiles/vgagraph.EXT" holds chunks 0 .. GRCHUNK_TOTAL - 1 expanded, in
// index order, back to back, with no prefix, separator or alignment. Chunk
// bytes are copied as they are, so the picture size table of chunk 0 keeps its
// little-endian values. "romfiles/vgahead.EXT" holds GRCHUNK_TOTAL + 1
// unsigned 32-bit big-endian offsets into it: entry i is where chunk i starts,
// the last entry the total length.
#include <optional>
#include <vector>

#include "base/converted_layout.hpp"
#include "base/stage_files.hpp"
#include "graphics/chunk_cache.hpp"
#include "graphics/graphics.hpp"

namespace unpack {
namespace {

// The expanded picture size table gives `pictable`; entries that do not lie
// whole in it stay 0 x 0 (pictures that are then left as decoded).
void LoadPictable(Conversion& c, GraphicsTables& g, const InputFile& grhandle) {
  const ResultBytes& table = g.grsegs[0].value();
  for (int32_t i = 0; i < g.pictable.count(); ++i) {
    g.pictable[i] = PictureSizeAt(table, static_cast<std::size_t>(i)).value_or(PicSize{});
  }
  if (table.size() < kPictureSizeBytes * g.pictable.size()) {
    Report(c, grhandle, "chunk 0", "picture size table holds %zu bytes, too few for %zu pictures",
           table.size(), g.pictable.size());
  }
}

// Every chunk not cached yet, with the tables sized for the variant and the
// expansion budget taken from the size of the data input.
void EmptyCache(Conversion& c, GraphicsTables& g, const InputFile& grhandle) {
  g.grsegs.Reset(c.variant.GRCHUNK_TOTAL);
  g.csize.Reset(c.variant.GRCHUNK_TOTAL);
  g.pictable.Reset(c.variant.PIC_TOTAL);
  g.grfile_length = ReadLength(c, grhandle);
  g.expanded_total = 0;
}

void WriteConverted(const GraphicsTables& g, OutputFile& head, OutputFile& data) {
  int64_t total = 0;
  for (int32_t i = 0; i <= g.grsegs.count() && !(head.failed() && data.failed()); ++i) {
    head.WriteInt32(static_cast<uint32_t>(total));
    if (i == g.grsegs.count()) break;
    data.WriteHeld(*g.grsegs[i]);  // held to the end of the program
    total += g.csize[i];
  }
}

}  // namespace

void process_vgagraph(Conversion& c, GraphicsTables& g) {
  if (!CAL_LoadGrDictionary(c, g)) return;
  if (g.grstarts.empty()) {
    c.log.printf("Graphics header not loaded; graphics not converted\n");
    return;
  }

  OutputFile head = OpenStageOutput(c, "romfiles/vgahead.");
  if (!head.is_open()) return;
  InputFile grhandle = OpenStageInput(c, "data/original/vgagraph.");
  OutputFile data;
  if (grhandle.is_open()) data = OpenStageOutput(c, "romfiles/vgagraph.");
  if (!data.is_open()) {
    (void)CloseStageOutput(c, head);  // left empty; the input closes on return
    return;
  }

  EmptyCache(c, g, grhandle);
  HoldChunksOutOfOrder(g, grhandle);
  CA_CacheGrChunk(c, g, grhandle, 0);
  LoadPictable(c, g, grhandle);
  for (int32_t i = 0; i < c.variant.GRCHUNK_TOTAL; ++i) CA_CacheGrChunk(c, g, grhandle, i);
  g.stored_area = {};  // the scratch areas go with the stage
  g.stored_area_from = -1;
  g.reorder_area = {};

  WriteConverted(g, head, data);
  (void)CloseStageOutput(c, head);
  grhandle.CloseRead();
  (void)CloseStageOutput(c, data);
}

}  // namespace unpack
