// What every command of romfiles-inspect shares: option parsing with
// getopt_long, the error conventions, the choice of variant and palette.
//
// A command is a function `int Command(int argc, char** argv)` whose argv[0]
// is the command's name (commands.hpp lists them). It declares its options
// in a table (name, letter, field), lets ParseOptions walk argv over it, and
// returns the exit status:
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
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/variants.hpp"
#include "inspect/formats/palette.hpp"
#include "inspect/set/check.hpp"

namespace unpack::inspect::cli {

struct Arguments {
  std::vector<std::string> operands;  // in order, after "--" too
  bool help = false, version = false;
  std::string error;  // the first usage error, or ""
};

// Takes an option's value: sets its field, or gives an error text ("" for none).
using ValueParser = std::function<std::string(const char* value)>;

// One option of a command: its long name, its letter (0 for none) and its
// field: a flag set when it is given (the option takes no value), a text
// kept as given, or a parser of its value.
struct Option {
  const char* name;
  char letter;
  std::variant<bool*, std::optional<std::string>*, ValueParser> field;
};

// Walks argv with getopt_long over `options`, to which --help (-h) and
// --version are added, and fills their fields in the order given. Options
// and operands may be mixed; "--" ends the options; "--opt=value" and "--opt
// value" are the same. The first usage error is kept.
Arguments ParseOptions(int argc, char** argv, std::span<const Option> options);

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

// Problem lines shown without --all.
inline constexpr std::size_t kProblemCap = 100;

// Prints the problem lines, the first `cap` of them unless `all`, and then
// how many more there are, with `more_hint`.
void PrintProblems(const std::vector<Problem>& problems, bool all, const char* more_hint,
                   std::size_t cap = kProblemCap);

// Parses a whole positive decimal number.
std::optional<long> PositiveNumber(const char* text);

// [DIR] --out OUTDIR [--variant V] [--palette FILE] [--palette-bits 6|8], the
// arguments of the commands that read a converted set and write files drawn
// in a palette (render, export).
struct SetToOutputArguments {
  std::optional<std::string> out, variant;
  PaletteOptions palette;
};
// The options above, for a command's table.
std::vector<Option> SetToOutputOptions(SetToOutputArguments* arguments);

// What those arguments name, opened.
struct SetToOutput {
  std::string dir;  // ends in '/'
  const Variant* variant = nullptr;
  std::string out;
  Palette palette;
};
// The set and output the arguments name, or the exit status when the command
// ends here (help, version, a usage error, a folder, variant or palette that
// cannot be used).
std::optional<int> OpenSetToOutput(const char* command, const char* help, Arguments& arguments,
                                   const SetToOutputArguments& options, SetToOutput* set);

}  // namespace unpack::inspect::cli
