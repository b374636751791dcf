// Opening and closing a stage's files by the shared rule: a failed open prints
// "Couldn't open %s to read\n" or "Couldn't open %s to write\n" with the path,
// and an output that could not be written whole prints "Couldn't write %s\n"
// once when it is closed; and the size of an input, whose failure is printed.
#pragma once

#include "base/conversion.hpp"
#include "base/paths.hpp"
#include "fileio/byte_stream.hpp"

namespace unpack {

InputFile OpenStageInput(Conversion& c, const Path& path);
OutputFile OpenStageOutput(Conversion& c, const Path& path);

// Opens a stage's input, then its output, by the shared rule. Returns false,
// with nothing left open, when either fails.
bool OpenInputThenOutput(Conversion& c, const Path& in_path, InputFile& in, const Path& out_path,
                         OutputFile& out);

// Closes the output and reports a failed write. Returns true when every byte
// reached the file.
bool CloseStageOutput(Conversion& c, OutputFile& out, const Path& path);

// The size of an open input; when it cannot be had, prints "error getting
// filelength" as a line and gives 0.
int32_t ReadLength(Conversion& c, const InputFile& in);

}  // namespace unpack
