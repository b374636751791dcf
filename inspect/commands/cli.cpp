#include "inspect/commands/cli.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "inspect/set/check.hpp"

#ifndef ROMFILES_INSPECT_VERSION
#error "build with -DROMFILES_INSPECT_VERSION=\"x.y\" (the project's version)"
#endif

namespace unpack::inspect::cli {

namespace {

// True when `word` is "--NAME=VALUE" for a long option NAME that takes no value.
bool TakesNoValue(const option* long_options, const char* word) {
  const std::string_view text = word;
  const std::size_t equals = text.find('=');
  if (text.rfind("--", 0) != 0 || equals == std::string_view::npos) return false;
  const std::string_view name = text.substr(2, equals - 2);
  for (const option* o = long_options; o->name != nullptr; ++o) {
    if (name == o->name) return o->has_arg == no_argument;
  }
  return false;
}

}  // namespace

Arguments ParseArguments(int argc, char** argv, const char* short_options,
                         const option* long_options,
                         const std::function<std::string(int, const char*)>& take) {
  Arguments arguments;
  // ':' first: a missing value is told apart from an unknown option; getopt
  // itself prints nothing.
  const std::string optstring = std::string(":") + short_options;
  opterr = 0;
  optind = 0;  // a fresh scan of this argv
  const auto note = [&](std::string error) {
    if (arguments.error.empty()) arguments.error = std::move(error);
  };
  // The option as the user wrote it: the long form in argv, or the letter.
  const auto written = [&]() -> std::string {
    const char* word = argv[optind - 1];
    if (std::strncmp(word, "--", 2) == 0)
      return std::string(word).substr(0, std::strcspn(word, "="));
    return std::string("-") + static_cast<char>(optopt);
  };
  for (int code;
       (code = getopt_long(argc, argv, optstring.c_str(), long_options, nullptr)) != -1;) {
    if (code == '?') {
      note(TakesNoValue(long_options, argv[optind - 1]) ? written() + " takes no value"
                                                        : "unknown option " + written());
    } else if (code == ':') {
      note(written() + " needs a value");
    } else if (code == 'h') {
      arguments.help = true;
    } else if (code == kVersionOption) {
      arguments.version = true;
    } else {
      note(take(code, optarg));
    }
  }
  for (int i = optind; i < argc; ++i) arguments.operands.emplace_back(argv[i]);
  return arguments;
}

int UsageError(std::string_view command, const char* help_text, const std::string& message) {
  const std::string_view help = help_text;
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
  static char buffer[1 << 20];  // with no buffer of its own, the C library picks its size
  if (!isatty(STDOUT_FILENO)) std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
}

int FinishOutput(int status) {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  if (flushed && !std::ferror(stdout)) return status;
  // Output beyond the buffer failed earlier, its reason since lost.
  if (errno == 0) return Fail("standard output: a write failed");
  return Fail(std::string("standard output: ") + std::strerror(errno));
}

std::optional<int> HandleCommon(std::string_view command, const Arguments& arguments,
                                const char* help_text) {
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
  return arguments->operands.empty() ? fallback : arguments->operands[0];
}

const Variant* FindVariant(std::string_view name) {
  for (const Variant* v : variants::kAll) {
    if (name == v->name) return v;
  }
  return nullptr;
}

const Variant* ChooseVariant(const std::string& dir, const std::optional<std::string>& name) {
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
    for (const Variant* v : present) names += std::string(names.empty() ? "" : ", ") + v->name;
    Fail(dir + " holds files of several variants (" + names + "); choose one with --variant");
  }
  return nullptr;
}

bool RequireFolder(const std::string& dir) {
  struct stat status {};
  if (stat(dir.c_str(), &status) != 0) {
    Fail(dir + ": " + std::strerror(errno));
    return false;
  }
  if (!S_ISDIR(status.st_mode)) {
    Fail(dir + ": " + std::strerror(ENOTDIR) + " (give the folder that holds the files)");
    return false;
  }
  return true;
}

std::string ParsePaletteBits(const char* value, PaletteOptions* options) {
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

}  // namespace unpack::inspect::cli
