// Graphics conversion. The graphics data file is a set of separately
// Huffman-compressed chunks: a picture size table, pictures stored as four
// interleaved planes, a block of 8 x 8 tiles, and other data (fonts, texts,
// palettes). A header file lists where each chunk starts and a dictionary file
// holds the Huffman tree that every chunk shares. The converted graphics data
// holds every chunk expanded, back to back, pictures and tiles in plain
// row-major pixels; the converted header holds the big-endian offset of each.
//
//   chunk_decoders.hpp   the Huffman decoder and the planar-to-linear reorder
//   graphics_tables.hpp  the graphics tables that stage 4 hands to stage 5
//   chunk_cache.hpp      loading the dictionary, expanding chunks by index
#pragma once

#include "base/conversion.hpp"
#include "graphics/graphics_tables.hpp"

namespace unpack {

// Stage 4: loads the chunk start offsets from "data/original/vgahead.EXT".
// Writes no file.
void process_vgahead(Conversion& c, GraphicsTables& g);

// Stage 5: loads the dictionary, expands every chunk of
// "data/original/vgagraph.EXT" and writes "romfiles/vgahead.EXT" and
// "romfiles/vgagraph.EXT".
void process_vgagraph(Conversion& c, GraphicsTables& g);

}  // namespace unpack
