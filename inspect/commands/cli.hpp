// What every command of romfiles-inspect shares: option parsing with
// getopt_long, the error conventions, the choice of variant and palette.
//
// A command is a function `int Command(int argc, char** argv)` whose argv[0]
// is the command's name. It declares its own getopt_long table, lets
// ParseArguments walk it, and returns the exit status:
//   0  all is well;
//   1  the command ran and found a problem in the data;
//   2  trouble: bad arguments, a named file or folder that cannot be used, or
//      an output that cannot be written (a file, a folder, standard output),
//      with the system's reason.
// Every error goes to standard error as "romfiles-inspect: ...".
#pragma once

#include <getopt.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/variants.hpp"
#include "inspect/formats/palette.hpp"

namespace unpack::inspect::cli {

// Long options without a short form take values from here up.
inline constexpr int kLongOnly = 256;

// Every command's table holds {"help", no_argument, nullptr, 'h'} and
// {"version", no_argument, nullptr, kVersionOption}.
inline constexpr int kVersionOption = kLongOnly - 1;

struct Arguments {
  std::vector<std::string> operands;  // in order, after "--" too
  bool help = false, version = false;
  std::string error;  // the first usage error, or ""
};

// Walks argv with getopt_long over `short_options` and `long_options` (which
// must end with a zero entry and hold --help and --version). Each option of
// the command's own is handed to `take` with its value (nullptr if it has
// none); `take` gives an error text or "". Options and operands may be mixed;
// "--" ends the options; "--opt=value" and "--opt value" are the same.
Arguments ParseArguments(int argc, char** argv, const char* short_options,
                         const option* long_options,
                         const std::function<std::string(int, const char*)>& take);

// Prints "romfiles-inspect: MESSAGE", the usage lines of the command's help
// (up to its first empty line) and a pointer to the whole help to standard
// error; returns 2.
int UsageError(std::string_view command, const char* help_text, const std::string& message);
// Prints "romfiles-inspect: MESSAGE" to standard error; returns `status`.
int Fail(const std::string& message, int status = 2);
// "romfiles-inspect VERSION", the project's version, on standard output; returns 0.
int PrintVersion();
// Gives standard output, when it is no terminal, a buffer large enough for
// what a command prints, so that a write that fails does so in FinishOutput,
// which then knows the system's reason. Called before anything is printed.
void BufferOutput();
// Flushes standard output: `status`, or 2 after the line "romfiles-inspect:
// standard output: REASON" when any of it could not be written.
int FinishOutput(int status);

// The help or version asked for, or the usage error; nullopt when the command
// should run.
std::optional<int> HandleCommon(std::string_view command, const Arguments& arguments,
                                const char* help_text);

// The single optional folder operand, or `fallback`; sets an error for more.
std::string FolderOperand(Arguments* arguments, const std::string& fallback);

// nullptr when `name` is no variant.
const Variant* FindVariant(std::string_view name);

// The variant named, or the one whose converted files `dir` holds; nullptr
// after printing the reason.
const Variant* ChooseVariant(const std::string& dir, const std::optional<std::string>& name);

// True when `dir` is a folder; otherwise prints the system's reason.
bool RequireFolder(const std::string& dir);

// --palette FILE and --palette-bits 6|8.
struct PaletteOptions {
  std::optional<std::string> file;
  PaletteBits bits = PaletteBits::kGuess;
};
// Parses the value of --palette-bits; an error text or "".
std::string ParsePaletteBits(const char* value, PaletteOptions* options);
// The palette the options name (the default one without --palette); prints
// what was read, or the reason it could not be, and gives nullopt then.
std::optional<Palette> LoadPalette(const PaletteOptions& options);

}  // namespace unpack::inspect::cli
