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

// Every input the program reads, by the path scheme.
inline constexpr const char* kInputPrefixes[] = {
    "data/original/audiohed.", "data/original/maphead.", "data/original/gamemaps.",
    "data/original/vgahead.",  "data/original/vgadict.", "data/original/vgagraph.",
    "data/original/vswap."};

// `prefix` is the path before EXTENSION, such as "data/original/vgadict.".
// An input that does not open is counted in Conversion::missing_inputs.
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
// filelength" as a line and gives 0. An input of 2^31 bytes or more gives
// 2147483647: offsets and lengths are signed 32-bit values, and reach no
// further. OpenStageInput reports such an input once, with the item "file".
int32_t ReadLength(Conversion& c, const InputFile& in);

// Whether the input holds more bytes than a 32-bit offset reaches, so that
// what lies past ReadLength is not the end of the file.
bool BeyondOffsets(const InputFile& in);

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
