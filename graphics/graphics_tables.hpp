// The graphics tables of one conversion. Stage 4 fills `grstarts`; stage 5
// fills the rest while it expands the chunks. A fresh GraphicsTables is the
// state at program start: no offsets, no dictionary, nothing cached.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/converted_layout.hpp"
#include "base/result_bytes.hpp"
#include "base/table.hpp"
#include "graphics/chunk_decoders.hpp"

namespace unpack {

struct GraphicsTables {
  // Bytes the graphics data input holds, and the expanded bytes of all chunks
  // cached so far, which never pass 8 times that size.
  int64_t grfile_length = 0;
  int64_t expanded_total = 0;

  // GRCHUNK_TOTAL + 1 chunk start offsets; empty until stage 4 loads them. The
  // last entry is the end of the last chunk.
  Table<int32_t> grstarts;
  HuffDictionary grhuffman{};
  // The decoding table of `grhuffman`, built before the first chunk that the
  // dictionary decodes and again only when the dictionary changes.
  HuffTable grhufftable;
  std::vector<uint8_t> reorder_area;  // scratch of the planar reorder, reused by every picture
  // The stored bytes of the chunk being expanded: made once, as large as the
  // largest chunk the file holds, and reused by every chunk. When the chunks
  // lie out of index order (HoldChunksOutOfOrder), it holds instead the file's
  // bytes from `stored_area_from` on, every chunk's bytes among them.
  std::vector<uint8_t> stored_area;
  int64_t stored_area_from = -1;  // -1: the area holds one chunk at a time
  Table<PicSize> pictable;        // PIC_TOTAL entries once stage 5 starts
  // GRCHUNK_TOTAL entries once stage 5 starts. An empty optional is a chunk not
  // cached yet; a cached chunk keeps its bytes to the end of the conversion.
  Table<std::optional<ResultBytes>> grsegs;
  Table<int32_t> csize;  // expanded length of each cached chunk
};

}  // namespace unpack
