// What every stage does with its files, by the shared rule: opening them by
// the path scheme (a failed open prints "Couldn't open %s to read\n" or
// "Couldn't open %s to write\n" with the path), closing an output (one that
// could not be written whole prints "Couldn't write %s\n"), the size of an
// input, and the one way to report damaged input.
#pragma once

#include <string_view>

#include "base/conversion.hpp"
#include "base/paths.hpp"
#include "fileio/byte_stream.hpp"

namespace unpack {

// `prefix` is the path before EXTENSION, such as "data/original/vgadict.".
InputFile OpenStageInput(Conversion& c, const char* prefix);
OutputFile OpenStageOutput(Conversion& c, const char* prefix);

// A stage's input and output, opened input first. When either fails to open,
// neither is left open.
struct StageFiles {
  InputFile in;
  OutputFile out;
  bool is_open() const { return in.is_open() && out.is_open(); }
};
StageFiles OpenInputThenOutput(Conversion& c, const char* in_prefix, const char* out_prefix);

// Closes the output and reports a failed write. Returns true when every byte
// reached the file.
bool CloseStageOutput(Conversion& c, OutputFile& out);

// The size of an open input; when it cannot be had, prints "error getting
// filelength" as a line and gives 0.
int32_t ReadLength(Conversion& c, const InputFile& in);

// Reports a problem with the input `file` as one line "PATH: ITEM: what", the
// format filled in as printf would. A report made while a line of the log is
// open follows that line (see Log::whole_line).
void Report(Conversion& c, const InputFile& file, std::string_view item, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// At the end of a conversion that reported damage, one line that counts the
// reports and the files they name: "12 problems in 3 files; see the lines
// above that name a file". Nothing when there was no report.
void ReportDamageSummary(Conversion& c);

}  // namespace unpack
