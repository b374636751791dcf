/*
 * Turns a command's argv into filled option fields and operands, and resolves the folder, variant
 * and palette they name. Usage errors are not printed where they are found: ParseOptions,
 * FolderOperand and OpenSetToOutput record the first one in Arguments::error, and HandleCommon
 * later turns it into a message and an exit status, so these calls must come before it. The later
 * helpers, such as RequireFolder, ChooseVariant and LoadPalette, print their own reason and return
 * an empty result, on which the caller ends. Parsing uses getopt's global variables, so two parses
 * must not overlap.
 */
#include "inspect/commands/cli.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "inspect/set/check.hpp"

#ifndef ROMFILES_INSPECT_VERSION
#error "build with -DROMFILES_INSPECT_VERSION=\"x.y\" (the project's version)"
#endif

namespace unpack::inspect::cli {

namespace {

// Long options without a letter take codes from here up, by their place in
// the command's table; --version takes the one below.
constexpr int kLongOnly = 256;
// That is 255, above the ASCII letters and the ':' and '?' that getopt_long returns for errors, so
// the codes cannot be confused.
constexpr int kVersionCode = kLongOnly - 1;

// True when `word` is "--NAME=VALUE" for a long option NAME that takes no value.
bool TakesNoValue(const std::vector<option>& long_options, const char* word) {
  // getopt_long answers '?' both for an unknown option and for a flag given a value; looking the
  // name up again in the table tells the two apart. For "--json=1" the name is "json", found as a
  // flag, so the answer is true.
  const std::string_view text = word;
  const std::size_t equals = text.find('=');
  if (text.rfind("--", 0) != 0 || equals == std::string_view::npos) return false;
  const std::string_view name = text.substr(2, equals - 2);
  for (const option& o : long_options) {
    // The table's closing entry has a null name, which must not be compared as text.
    if (o.name != nullptr && name == o.name) return o.has_arg == no_argument;
  }
  return false;
}

// Used both to build the getopt table and to find the option again from the code returned, so the
// two uses must pass the same place. In check's table "partial" at place 1 gets 257, while "quiet"
// is found by its letter 'q'.
int CodeOf(const Option& o, std::size_t place) {
  return o.letter != 0 ? o.letter : kLongOnly + static_cast<int>(place);
}

// Gives the option's value to its field; an error text or "".
std::string Take(const Option& o, const char* value) {
  // A flag takes no value, so `value` is not read in this branch.
  if (bool* const* flag = std::get_if<bool*>(&o.field)) {
    **flag = true;
    return "";
  }
  // An option given twice keeps its last text, as the field is simply overwritten.
  if (auto* const* text = std::get_if<std::optional<std::string>*>(&o.field)) {
    **text = value;
    return "";
  }
  return std::get<ValueParser>(o.field)(value);
}

}  // namespace

Arguments ParseOptions(int argc, char** argv, std::span<const Option> options) {
  // The getopt_long tables: ':' first, so that a missing value is told apart
  // from an unknown option and getopt itself prints nothing.
  std::string letters = ":";
  std::vector<option> long_options;
  for (std::size_t i = 0; i < options.size(); ++i) {
    const Option& o = options[i];
    const bool flag = std::holds_alternative<bool*>(o.field);
    // A colon after a letter tells getopt that it takes a value: check's table gives ":q", and one
    // with 'o' for a text gives ":o:", before "h" is added.
    if (o.letter != 0) letters += std::string(1, o.letter) + (flag ? "" : ":");
    // The null third member makes getopt_long return the code itself instead of storing it
    // somewhere.
    long_options.push_back({o.name, flag ? no_argument : required_argument, nullptr, CodeOf(o, i)});
  }
  letters += "h";
  long_options.push_back({"help", no_argument, nullptr, 'h'});
  long_options.push_back({"version", no_argument, nullptr, kVersionCode});
  // getopt_long finds the end of the table by this all-zero entry.
  long_options.push_back({nullptr, 0, nullptr, 0});

  Arguments arguments;
  opterr = 0;
  optind = 0;  // a fresh scan of this argv
  // Also called with the empty text Take returns on success, which leaves an empty error empty.
  const auto note = [&](std::string error) {
    if (arguments.error.empty()) arguments.error = std::move(error);
  };
  // The option as the user wrote it: the long form in argv, or the letter.
  const auto written = [&]() -> std::string {
    // optind already points past the word just read, so the option is one before it.
    // "--variant=kra" is cut to "--variant"; for a letter the name comes from optopt, where getopt
    // leaves the offending character.
    const char* word = argv[optind - 1];
    if (std::strncmp(word, "--", 2) == 0)
      return std::string(word).substr(0, std::strcspn(word, "="));
    return std::string("-") + static_cast<char>(optopt);
  };
  // The scan goes on after an error, so that help, version and the operands are still gathered;
  // only the first error text survives.
  for (int code;
       (code = getopt_long(argc, argv, letters.c_str(), long_options.data(), nullptr)) != -1;) {
    if (code == '?') {
      note(TakesNoValue(long_options, argv[optind - 1]) ? written() + " takes no value"
                                                        : "unknown option " + written());
    } else if (code == ':') {
      note(written() + " needs a value");
    } else if (code == 'h') {
      arguments.help = true;
    } else if (code == kVersionCode) {
      arguments.version = true;
    } else {
      for (std::size_t i = 0; i < options.size(); ++i) {
        if (CodeOf(options[i], i) == code) note(Take(options[i], optarg));
      }
    }
  }
  // getopt_long moves operands behind the options as it scans, so by now they stand together from
  // optind on, in their original order.
  for (int i = optind; i < argc; ++i) arguments.operands.emplace_back(argv[i]);
  return arguments;
}

int UsageError(std::string_view command, const char* help_text, const std::string& message) {
  const std::string_view help = help_text;
  // The 1 added keeps the line break that ends the usage lines. If the help had no empty line,
  // npos + 1 would wrap to 0 and no usage would be printed.
  const std::string_view usage = help.substr(0, help.find("\n\n") + 1);
  const std::string help_command = command.empty() ? "" : std::string(command) + " ";
  std::fprintf(stderr, "romfiles-inspect: %s\n%.*sTry 'romfiles-inspect %s--help'.\n",
               message.c_str(), static_cast<int>(usage.size()), usage.data(), help_command.c_str());
  return 2;
}

int Fail(const std::string& message, int status) {
  std::fprintf(stderr, "romfiles-inspect: %s\n", message.c_str());
  return status;
}

int PrintVersion() {
  std::printf("romfiles-inspect %s\n", ROMFILES_INSPECT_VERSION);
  return 0;
}

void BufferOutput() {
  // Static because stdout goes on using the buffer after this function has returned.
  static char buffer[1 << 20];  // with no buffer of its own, the C library picks its size
  if (!isatty(STDOUT_FILENO)) std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
}

int FinishOutput(int status) {
  // Cleared so that a value found below comes from this flush and not from an earlier, unrelated
  // call.
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  // Both tests are needed: a flush with nothing left to write can succeed although an earlier
  // write failed, and only the stream's error mark still tells of that.
  if (flushed && !std::ferror(stdout)) return status;
  // Output beyond the buffer failed earlier, its reason since lost.
  if (errno == 0) return Fail("standard output: a write failed");
  return Fail(std::string("standard output: ") + std::strerror(errno));
}

std::optional<int> HandleCommon(std::string_view command, const Arguments& arguments,
                                const char* help_text) {
  // An error wins over --help, and --help over --version. A caller that wants help to work with
  // incomplete arguments must therefore not record an error for them.
  if (!arguments.error.empty()) return UsageError(command, help_text, arguments.error);
  if (arguments.help) {
    std::printf("%s", help_text);
    return 0;
  }
  if (arguments.version) return PrintVersion();
  return std::nullopt;
}

std::string FolderOperand(Arguments* arguments, const std::string& fallback) {
  if (arguments->operands.size() > 1 && arguments->error.empty()) {
    arguments->error = "more than one folder given (" + arguments->operands[0] + ", " +
                       arguments->operands[1] + ")";
  }
  // With several operands the first is still returned, but the error set above ends the command in
  // HandleCommon.
  return arguments->operands.empty() ? fallback : arguments->operands[0];
}

const Variant* FindVariant(std::string_view name) {
  for (const Variant* v : variants::kAll) {
    if (name == v->name) return v;
  }
  return nullptr;
}

const Variant* ChooseVariant(const std::string& dir, const std::optional<std::string>& name) {
  // A variant that is named is taken without looking into the folder; only without a name do the
  // files present decide.
  if (name) {
    if (const Variant* v = FindVariant(*name)) return v;
    Fail("unknown variant '" + *name + "' (known: kra, krb, gpx, gpy)");
    return nullptr;
  }
  const std::vector<const Variant*> present = VariantsPresent(dir);
  if (present.size() == 1) return present[0];
  if (present.empty()) {
    Fail("no converted files in " + dir + " (looked for audiohed, maphead, gamemaps, " +
         "vgahead, vgagraph, vswap with extension kra, krb, gpx or gpy)");
  } else {
    std::string names;
    // Joins the names with commas: two variants present read as "kra, gpx".
    for (const Variant* v : present) names += std::string(names.empty() ? "" : ", ") + v->name;
    Fail(dir + " holds files of several variants (" + names + "); choose one with --variant");
  }
  return nullptr;
}

bool RequireFolder(const std::string& dir) {
  struct stat status {};
  // stat follows symbolic links, so a link to a folder is accepted.
  if (stat(dir.c_str(), &status) != 0) {
    Fail(dir + ": " + std::strerror(errno));
    return false;
  }
  if (!S_ISDIR(status.st_mode)) {
    // stat succeeded here and left no reason in errno, so the text for ENOTDIR is asked for by
    // name.
    Fail(dir + ": " + std::strerror(ENOTDIR) + " (give the folder that holds the files)");
    return false;
  }
  return true;
}

std::string ParsePaletteBits(const char* value, PaletteOptions* options) {
  // Only the exact texts match, so "06" is refused; on an error the options keep their earlier
  // bits.
  const std::string_view text = value;
  if (text == "6") {
    options->bits = PaletteBits::kSix;
  } else if (text == "8") {
    options->bits = PaletteBits::kEight;
  } else {
    return "--palette-bits takes 6 or 8, not '" + std::string(text) + "'";
  }
  return "";
}

std::optional<Palette> LoadPalette(const PaletteOptions& options) {
  if (!options.file) {
    // Checked here and not in ParsePaletteBits, because --palette may follow --palette-bits on the
    // command line. kGuess doubles as the mark that no bits were given.
    if (options.bits != PaletteBits::kGuess) {
      Fail("--palette-bits needs --palette FILE");
      return std::nullopt;
    }
    return DefaultPalette();
  }
  std::string error, note;
  std::optional<Palette> palette = ReadPalette(*options.file, &error, options.bits, &note);
  if (!palette) {
    Fail("palette " + *options.file + ": " + error);
  } else {
    std::printf("palette %s: %s\n", options.file->c_str(), note.c_str());
  }
  return palette;
}

void PrintProblems(const std::vector<Problem>& problems, bool all, const char* more_hint,
                   std::size_t cap) {
  // `all` overrides the cap. A cap of 0 with problems present prints only the line with their
  // number.
  const std::size_t shown = all ? problems.size() : std::min(problems.size(), cap);
  for (std::size_t i = 0; i < shown; ++i) {
    std::printf("%s\n", FormatProblem(problems[i]).c_str());
  }
  if (shown < problems.size()) std::printf("… %zu more (%s)\n", problems.size() - shown, more_hint);
}

std::optional<long> PositiveNumber(const char* text) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  // Each test catches a different input: errno a number too large for long, end == text one
  // without digits such as "", *end a tail as in "12x", and the last one 0 or "-3". Leading spaces
  // and a plus sign pass, as strtol skips them.
  if (errno != 0 || end == text || *end != '\0' || value <= 0) return std::nullopt;
  return value;
}

// The table keeps pointers into `arguments`, also inside the parser of --palette-bits, so that
// object must outlive the table and must not move before parsing is done.
std::vector<Option> SetToOutputOptions(SetToOutputArguments* arguments) {
  return {{"out", 'o', &arguments->out},
          {"variant", 0, &arguments->variant},
          {"palette", 0, &arguments->palette.file},
          {"palette-bits", 0, [arguments](const char* value) {
             return ParsePaletteBits(value, &arguments->palette);
           }}};
}

std::optional<int> OpenSetToOutput(const char* command, const char* help, Arguments& arguments,
                                   const SetToOutputArguments& options, SetToOutput* set) {
  set->dir = FolderOperand(&arguments, "romfiles/");
  // Not reported when help or version is asked for, since HandleCommon puts errors first and would
  // then refuse a plain --help.
  if (!options.out && arguments.error.empty() && !arguments.help && !arguments.version) {
    arguments.error = std::string(command) + " needs --out OUTDIR";
  }
  if (const auto status = HandleCommon(command, arguments, help)) return status;
  if (!RequireFolder(set->dir)) return 2;
  set->variant = ChooseVariant(set->dir, options.variant);
  if (set->variant == nullptr) return 2;
  // Read into a local first, so set->palette changes only on success. A caller given a status
  // should ignore the set, whose folder and variant may be filled already.
  const std::optional<Palette> palette = LoadPalette(options.palette);
  if (!palette) return 2;
  set->palette = *palette;
  // The text is present here: without --out, HandleCommon has already returned for an error, help
  // or version.
  set->out = *options.out;
  if (set->dir.back() != '/') set->dir += '/';
  return std::nullopt;
}

}  // namespace unpack::inspect::cli
