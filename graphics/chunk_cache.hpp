// The graphics chunk cache: the Huffman dictionary, and each chunk read and
// expanded at most once, by index, from the offsets that stage 4 loaded.
#pragma once

#include <cstdint>
#include <span>

#include "base/conversion.hpp"
#include "fileio/byte_stream.hpp"
#include "graphics/graphics_tables.hpp"

namespace unpack {

// Loads the 256 nodes of "data/original/vgadict.EXT" into `grhuffman`. Returns
// false (after printing the open failure) when the file cannot be opened.
bool CAL_LoadGrDictionary(Conversion& c, GraphicsTables& g);

// When the chunk offsets go down somewhere (damaged input), the chunks may
// overlap and lie in any order: then the bytes from the lowest chunk start to
// the highest chunk end that the file holds (no more than the file, nor than
// the 16 MiB that 24-bit offsets reach) are read once, in one call, into
// `stored_area`, and CA_CacheGrChunk takes every chunk from there. Chunks in
// index order, back to back, are each read when cached: the file in order.
void HoldChunksOutOfOrder(GraphicsTables& g, InputFile& grhandle);

// Reads chunk `index` from the graphics data input `grhandle` and expands it
// into `grsegs`, logging "Chunk N expanded OFFSET from STORED to EXPANDED".
// Does nothing when the input is not open or the chunk is cached already.
void CA_CacheGrChunk(Conversion& c, GraphicsTables& g, InputFile& grhandle, int32_t index);

// Expands the stored bytes of chunk `index` (length prefix included) of the
// graphics data input `in` into `grsegs` and `csize`, then completes the
// chunk's log line. Problems are reported as "<input path>: chunk N: <what>"
// after that line.
void CAL_ExpandGrChunk(Conversion& c, GraphicsTables& g, const InputFile& in, int32_t index,
                       std::span<const uint8_t> data);

}  // namespace unpack
