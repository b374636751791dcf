// The steps of the page file stage, in the order process_vswap runs them.
#pragma once

#include "driver/conversion.hpp"
#include "fileio/byte_stream.hpp"

namespace unpack {

// Reads the header and the page tables, brings damaged values into range and
// loads every present page. `input` is the input's path, for reports.
void LoadPageTable(Conversion& c, InputFile& in, const char* input);

// Draws every present sprite page into spritegfx, reading each from `in`.
void DrawSprites(Conversion& c, InputFile& in, const char* input);

// Writes the header, the offset table and the data of every page.
void WritePageFile(Conversion& c, OutputFile& out);

}  // namespace unpack
