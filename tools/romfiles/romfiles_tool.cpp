// romfiles-inspect: checks a converted set and renders it as contact sheets.
//
//   romfiles-inspect check [DIR] [--variant V]
//   romfiles-inspect render [DIR] --out OUTDIR [--variant V] [--palette FILE] [--all]
//   romfiles-inspect export [DIR] --out OUTDIR [--variant V] [--only KINDS] ...
//   romfiles-inspect import EXPORTDIR --variant V --out DIR
//
// Exit status: 0 when all is well; 1 when `check` finds a problem, `render`
// or `export` cannot write a file, `export` refuses a set with problems, or
// `import` finds a problem in the export; 2 for a usage error (bad arguments,
// no such folder, unknown or ambiguous variant, bad palette file).
#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/romfiles/palette.hpp"
#include "tools/romfiles/romfiles_check.hpp"
#include "tools/romfiles/romfiles_export.hpp"
#include "tools/romfiles/romfiles_import.hpp"
#include "tools/romfiles/romfiles_render.hpp"

namespace unpack::inspect {
namespace {

// UsageError prints this to stderr after its message, while Main prints it to stdout when help is
// asked for.
constexpr const char* kUsage =
    "usage: romfiles-inspect check [DIR] [--variant V]\n"
    "       romfiles-inspect render [DIR] --out OUTDIR [--variant V] [--palette FILE] [--all]\n"
    "       romfiles-inspect export [DIR] --out OUTDIR [--variant V] [--only KINDS] ...\n"
    "       romfiles-inspect import EXPORTDIR --variant V --out DIR\n"
    "       romfiles-inspect check --help | render --help | export --help | import --help\n";

// The variant names here are repeated in the other help texts and in ChooseVariant's message, and
// need extending together with variants::kAll.
constexpr const char* kCheckHelp =
    "usage: romfiles-inspect check [DIR] [--variant V]\n"
    "\n"
    "Checks the structure of the converted files in DIR (default romfiles/): every\n"
    "offset table inside its file and consistent with the sizes, the map file's\n"
    "magic and fixed layout, the graphics header against the data length, the page\n"
    "file's offsets. Only the files present are checked. Prints a summary (files and\n"
    "sizes, maps, graphics chunks and pictures, pages by kind) and then one line per\n"
    "problem, \"FILE: ITEM: WHAT\"; exits 1 if there is any.\n"
    "\n"
    "  --variant V   kra, krb, gpx or gpy; by default the extension of the files in DIR\n";

constexpr const char* kRenderHelp =
    "usage: romfiles-inspect render [DIR] --out OUTDIR [--variant V] [--palette FILE] [--all]\n"
    "\n"
    "Writes PNG contact sheets of the converted set in DIR (default romfiles/) to\n"
    "OUTDIR: pictures.png, tiles.png, textures.png, sprites.png (0xFF is\n"
    "transparent), map-plane0.png and map-plane1.png (one colour per word value).\n"
    "Each image is labelled with the number of its export name (chunk-NNN, tile-NN,\n"
    "page-NNNN, sprite-NNN, map-NN and the map's name). Items that lie outside\n"
    "their files are left out; problems are listed as by check.\n"
    "\n"
    "  --out OUTDIR     folder for the sheets, created if needed\n"
    "  --all            every image, over as many sheets as it takes (textures-1.png, ...)\n"
    "  --variant V      kra, krb, gpx or gpy; by default the extension of the files in DIR\n"
    "  --palette FILE   768 bytes of RGB (6-bit or 8-bit values) or a JASC-PAL file;\n"
    "                   by default the standard VGA palette\n";

// What the command line gave, before it is checked. ParseOptions fills it for check and render,
// ExportCommand for export; ImportCommand sets only `variant`, to reuse ChooseVariant.
struct Options {
  std::string dir = "romfiles/";
  // Unset means the option was not given: `out` is then an error for render and export, `variant`
  // is worked out from the files, and `palette` gives way to the default.
  std::optional<std::string> variant, out, palette;
  bool help = false;
  bool all = false;  // render: every image, over several sheets
};

// Returns the exit status so that a command can report and leave in one statement. Meant for
// mistakes in the arguments themselves, where the usage text helps.
int UsageError(const std::string& message) {
  std::fprintf(stderr, "romfiles-inspect: %s\n%s", message.c_str(), kUsage);
  return 2;
}

// Same status as UsageError without the usage text. ChooseVariant and DirectoryExists call it just
// for the message and signal failure through their own results.
int Error(const std::string& message) {
  std::fprintf(stderr, "romfiles-inspect: %s\n", message.c_str());
  return 2;
}

// Parses the arguments after the subcommand; gives an error text or "".
std::string ParseOptions(int argc, char** argv, bool render, Options* options) {
  // `argv` starts after the subcommand, so scanning begins at 0. Anything starting with a dash
  // counts as an option, so a folder named -x has to be given as ./-x. The form --out=DIR is not
  // recognised: a value is the next argument.
  bool have_dir = false;
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Captures i by reference, so taking a value also skips it in the loop. The next argument is
    // taken whatever it looks like: after --out, even --all becomes the folder name. A repeated
    // option keeps the last value.
    const auto value = [&](std::optional<std::string>* into) -> std::string {
      if (i + 1 >= argc) return std::string(arg) + " needs a value";
      *into = argv[++i];
      return "";
    };
    std::string error;
    if (arg == "--help" || arg == "-h") {
      options->help = true;
    } else if (arg == "--variant") {
      error = value(&options->variant);
    } else if (render && arg == "--out") {
      error = value(&options->out);
    } else if (render && arg == "--all") {
      options->all = true;
    } else if (render && arg == "--palette") {
      error = value(&options->palette);
    } else if (!arg.empty() && arg[0] == '-') {
      error = "unknown option " + std::string(arg);
    } else if (have_dir) {
      error = "more than one folder given";
    } else {
      options->dir = arg;
      have_dir = true;
    }
    if (!error.empty()) return error;
  }
  return "";
}

// The variant named, or the one whose files DIR holds; nullptr after printing the error.
const Variant* ChooseVariant(const Options& options) {
  // A named variant is looked up by name alone; whether the folder holds its files is not tested
  // here.
  if (options.variant) {
    for (const Variant* v : variants::kAll) {
      if (*options.variant == v->name) return v;
    }
    Error("unknown variant '" + *options.variant + "' (known: kra, krb, gpx, gpy)");
    return nullptr;
  }
  const std::vector<const Variant*> present = VariantsPresent(options.dir);
  // Detection settles the matter only when exactly one variant has files in the folder; none or
  // several is an error.
  if (present.size() == 1) return present[0];
  if (present.empty()) {
    Error("no converted files in " + options.dir + " (looked for audiohed, maphead, gamemaps, " +
          "vgahead, vgagraph, vswap with extension kra, krb, gpx or gpy)");
  } else {
    std::string names;
    for (const Variant* v : present) names += std::string(names.empty() ? "" : ", ") + v->name;
    Error(options.dir + " holds files of several variants (" + names +
          "); choose one with --variant");
  }
  return nullptr;
}

// Prints its own error, so callers just return 2. The error_code form keeps is_directory from
// throwing on a file system error, and a missing path and a plain file end in the same message.
bool DirectoryExists(const std::string& dir) {
  std::error_code error;
  if (std::filesystem::is_directory(dir, error)) return true;
  Error("no folder " + dir);
  return false;
}

// The name as printable text: other bytes become '?'.
std::string Printable(const std::string& name) {
  std::string text = name;
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '?';
  }
  return text;
}

// Prints the optional sections only if the summary has them, so a set with some files missing
// gives a shorter listing.
void PrintSummary(const std::string& dir, const Variant& v, const SetSummary& s) {
  std::printf("converted set in %s, variant %s\n", dir.c_str(), v.name);
  std::printf("files:\n");
  if (s.files.empty()) std::printf("  none of this variant\n");
  for (const FileSize& file : s.files) {
    std::printf("  %10llu  %s\n", static_cast<unsigned long long>(file.bytes), file.name.c_str());
  }
  if (s.audio_words) {
    std::printf("audio header: %llu words\n", static_cast<unsigned long long>(*s.audio_words));
  }
  if (s.has_maps) {
    std::printf("maps: %zu\n", s.maps.size());
    for (const MapInfo& map : s.maps) {
      std::printf("  map %2d  %dx%d  \"%s\"\n", map.slot, map.width, map.height,
                  Printable(map.name).c_str());
    }
  }
  if (s.graphics) {
    const GraphicsSummary& g = *s.graphics;
    std::printf("graphics: %d chunks, %zu pictures\n", g.chunk_count, g.pictures.size());
    for (const PictureInfo& p : g.pictures) {
      // The picture number is relative to PIC_FIRST: were that 3, chunk 10 would be picture 7.
      std::printf("  chunk %3d  picture %3d  %ux%u\n", p.chunk, p.chunk - v.PIC_FIRST, p.width,
                  p.height);
    }
    if (g.tiles_drawable) {
      std::printf("  chunk %3d  %d tiles of 8x8\n", v.TILE8_CHUNK, v.TILE8_TOTAL);
    }
    for (const std::string& note : g.notes) std::printf("  note: %s\n", note.c_str());
  }
  if (s.pages) {
    const PageSummary& p = *s.pages;
    std::printf("pages: %d (sprites from %d, sounds from %d)\n", p.page_count, p.sprite_start,
                p.sound_start);
    // Relies on PageKind's values 0 to 2 being the indices of `total` and `present`; a further
    // kind needs a higher bound.
    for (int kind = 0; kind < 3; ++kind) {
      std::printf("  %-8s %5d pages, %5d with data\n", PageKindName(static_cast<PageKind>(kind)),
                  p.total[kind], p.present[kind]);
    }
  }
}

// Problems go to stdout with the summary; stderr carries the tool's own errors.
void PrintProblems(const std::vector<Problem>& problems) {
  for (const Problem& problem : problems) std::printf("%s\n", FormatProblem(problem).c_str());
}

// Returns 2 if the check could not start, 1 if it found problems and 0 if not. The folder is
// tested first, as ChooseVariant may have to look into it.
int Check(const Options& options) {
  if (!DirectoryExists(options.dir)) return 2;
  const Variant* variant = ChooseVariant(options);
  if (variant == nullptr) return 2;
  const CheckResult result = CheckConvertedSet(options.dir, *variant);
  PrintSummary(options.dir, *variant, result.summary);
  PrintProblems(result.problems);
  if (result.ok()) {
    std::printf("check: no problems\n");
    return 0;
  }
  std::printf("check: %zu problem%s\n", result.problems.size(),
              result.problems.size() == 1 ? "" : "s");
  return 1;
}

// A missing option, a missing folder and a bad palette file all end the command before
// RenderConvertedSet touches the output folder.
int Render(const Options& options) {
  if (!options.out) return UsageError("render needs --out OUTDIR");
  if (!DirectoryExists(options.dir)) return 2;
  const Variant* variant = ChooseVariant(options);
  if (variant == nullptr) return 2;
  Palette palette = DefaultPalette();
  if (options.palette) {
    std::string error;
    const std::optional<Palette> read = ReadPalette(*options.palette, &error);
    if (!read) return Error("bad palette file " + *options.palette + ": " + error);
    palette = *read;
  }
  const RenderResult result =
      RenderConvertedSet(options.dir, *variant, *options.out, palette, options.all);
  // Problems in the set are listed but leave the exit status alone; only `errors` turns it to 1.
  PrintProblems(result.check.problems);
  for (const SheetFile& sheet : result.written) {
    std::printf("wrote %s (%dx%d, %zu images)\n", sheet.path.c_str(), sheet.width, sheet.height,
                sheet.cells.size());
    if (sheet.left_out > 0) {
      std::printf("  %d more images left out: %s\n", sheet.left_out,
                  options.all ? "each is larger than a whole sheet"
                              : "the sheet would be too large (--all draws every image)");
    }
  }
  // An empty result without errors still exits with 0, so this line explains why no sheet
  // appeared.
  if (result.written.empty() && result.errors.empty()) {
    std::printf("no sheets: %s holds no pictures, tiles, textures, sprites or maps of %s\n",
                options.dir.c_str(), variant->name);
  }
  for (const std::string& error : result.errors) {
    std::fprintf(stderr, "romfiles-inspect: cannot write %s\n", error.c_str());
  }
  return result.errors.empty() ? 0 : 1;
}

// The kinds listed must be names ExportKindNamed knows; the limits of --sound-rate are enforced in
// ExportCommand.
constexpr const char* kExportHelp =
    "usage: romfiles-inspect export [DIR] --out OUTDIR [--variant V] [--palette FILE]\n"
    "                               [--only KINDS] [--sound-rate HZ] [--force]\n"
    "\n"
    "Writes every item of the converted set in DIR (default romfiles/) to OUTDIR as a\n"
    "standard file: pictures, tiles, textures and sprites as colour-mapped PNG (the\n"
    "pixel values are the palette indices; sprites have 0xFF transparent), maps as\n"
    "Tiled maps (TMX), sounds as raw bytes, everything else as raw .bin files, with\n"
    "palette.pal and index.json listing every file and its source. A set that check\n"
    "finds problems in is exported only with --force. See docs/FORMAT.md.\n"
    "\n"
    "  --out OUTDIR     folder for the export, created if needed\n"
    "  --variant V      kra, krb, gpx or gpy; by default the extension of the files in DIR\n"
    "  --palette FILE   the palette of the PNG files; by default the standard VGA palette\n"
    "  --only KINDS     comma-separated: audio, maps, chunks, pictures, tiles, textures,\n"
    "                   sprites, sounds (import needs them all)\n"
    "  --sound-rate HZ  also write each sound as 8-bit unsigned mono WAV at HZ\n"
    "  --force          export a set with problems, as far as it lies in its files\n";

// Here --variant has no default, unlike in the other commands: ImportCommand refuses to run
// without it.
constexpr const char* kImportHelp =
    "usage: romfiles-inspect import EXPORTDIR --variant V --out DIR\n"
    "\n"
    "Writes the seven original data files DIR/data/original/*.V from an export folder,\n"
    "edited or not: graphics Huffman-coded with a dictionary built for the data, maps\n"
    "RLEW and near/far compressed, sprites compiled to column shapes, the rest copied.\n"
    "Every item is checked first; on any problem one line names the file and nothing\n"
    "is written. Each file is written under a temporary name and renamed into place.\n"
    "\n"
    "  --variant V   kra, krb, gpx or gpy: the variant the files are for\n"
    "  --out DIR     the files go to DIR/data/original/, created if needed\n";

// The usage error for the option getopt_long just refused, `arg` as given.
std::string OptionError(const option* options, const char* arg) {
  // getopt_long puts the `val` of a known long option into optopt when its value is missing or not
  // wanted, so a match here tells misuse from an unknown name: --out at the end gives "--out needs
  // a value", --force=1 gives "--force takes no value".
  const std::string_view text = arg;
  // The "--" test matters for short options: -o sets optopt to 'o', the `val` of --out, yet is
  // unknown. The entry with a null name ends the table.
  for (const option* o = options; o->name != nullptr && text.rfind("--", 0) == 0; ++o) {
    if (o->val != optopt) continue;
    return "--" + std::string(o->name) +
           (o->has_arg == required_argument ? " needs a value" : " takes no value");
  }
  return "unknown option " + std::string(text);
}

// Parses a whole positive decimal number.
std::optional<long> PositiveNumber(const char* text) {
  char* end = nullptr;
  // strtol sets errno on overflow but never clears it, so an old value has to go first.
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  // end == text means no digits at all, and a remaining character means trailing text, so 44100Hz
  // is refused. Leading spaces and a plus sign pass, as strtol accepts them.
  if (errno != 0 || end == text || *end != '\0' || value <= 0) return std::nullopt;
  return value;
}

// romfiles-inspect export [DIR] --out OUTDIR [--variant V] [--palette FILE]
//                         [--only KINDS] [--sound-rate HZ] [--force]
int ExportCommand(int argc, char** argv) {
  // With a null flag pointer getopt_long returns the last field, which the switch matches. The
  // letters are not short options: only -h is, through the "h" passed below. OptionError reads the
  // same table.
  static const option kOptions[] = {{"out", required_argument, nullptr, 'o'},
                                    {"variant", required_argument, nullptr, 'v'},
                                    {"palette", required_argument, nullptr, 'p'},
                                    {"only", required_argument, nullptr, 'k'},
                                    {"sound-rate", required_argument, nullptr, 'r'},
                                    {"force", no_argument, nullptr, 'f'},
                                    {"help", no_argument, nullptr, 'h'},
                                    {nullptr, 0, nullptr, 0}};
  Options options;
  ExportOptions exporting;
  // Makes getopt_long start afresh. It skips argv[0] as the program name; Main passes argv so that
  // this is the subcommand.
  optind = 0;
  // Silences getopt's own messages, as OptionError words them.
  opterr = 0;
  // GNU getopt_long moves plain arguments behind the options, so the folder may stand before or
  // after them and is found from optind on.
  for (int c; (c = getopt_long(argc, argv, "h", kOptions, nullptr)) != -1;) {
    switch (c) {
      case 'o':
        options.out = optarg;
        break;
      case 'v':
        options.variant = optarg;
        break;
      case 'p':
        options.palette = optarg;
        break;
      case 'f':
        exporting.force = true;
        break;
      case 'h':
        std::printf("%s", kExportHelp);
        return 0;
      case 'k': {
        // The list replaces the default kinds, and any earlier --only.
        exporting.kinds.clear();
        std::string_view list = optarg;
        while (true) {
          // Without a comma find gives npos and substr the whole rest. For "maps,tiles" the first
          // name is maps, 5 characters go with its comma, and then tiles equals the whole rest and
          // ends the loop.
          const std::string_view name = list.substr(0, list.find(','));
          const std::optional<ExportKind> kind = ExportKindNamed(name);
          if (!kind) return UsageError("--only: unknown kind '" + std::string(name) + "'");
          exporting.kinds.push_back(*kind);
          if (name.size() == list.size()) break;
          list.remove_prefix(name.size() + 1);
        }
        break;
      }
      case 'r': {
        const std::optional<long> rate = PositiveNumber(optarg);
        if (!rate || *rate > 1000000)
          return UsageError("--sound-rate needs a rate in Hz, 1 to 1000000");
        // The upper bound checked above keeps the cast to int in range.
        exporting.sound_rate = static_cast<int>(*rate);
        break;
      }
      default:
        return UsageError(OptionError(kOptions, argv[optind - 1]));
    }
  }
  // Arguments from optind on are folders: none keeps the default, one replaces it, more are
  // refused.
  if (optind + 1 < argc) return UsageError("more than one folder given");
  if (optind < argc) options.dir = argv[optind];
  if (!options.out) return UsageError("export needs --out OUTDIR");
  if (!DirectoryExists(options.dir)) return 2;
  const Variant* variant = ChooseVariant(options);
  if (variant == nullptr) return 2;
  if (options.palette) {
    std::string error;
    const std::optional<Palette> read = ReadPalette(*options.palette, &error);
    if (!read) return Error("bad palette file " + *options.palette + ": " + error);
    exporting.palette = *read;
  }
  exporting.dir = options.dir;
  exporting.variant = variant;
  exporting.out = *options.out;
  // Progress shows only on a terminal, so redirected stderr stays free of it.
  if (isatty(STDERR_FILENO)) {
    exporting.progress = [](std::string_view kind, int files) {
      // A string_view need not end in a null byte, so its length goes along as the precision.
      std::fprintf(stderr, "export: %.*s: %d files\n", static_cast<int>(kind.size()), kind.data(),
                   files);
    };
  }
  const ExportResult result = ExportConvertedSet(exporting);
  PrintProblems(result.problems);
  if (result.refused) {
    std::printf("export: %zu problem%s in %s; nothing exported (--force exports it anyway)\n",
                result.problems.size(), result.problems.size() == 1 ? "" : "s",
                options.dir.c_str());
    return 1;
  }
  for (const std::string& item : result.left_out) std::printf("not drawn: %s\n", item.c_str());
  for (const std::string& error : result.errors)
    std::fprintf(stderr, "romfiles-inspect: cannot write %s\n", error.c_str());
  std::printf("exported %d files to %s\n", result.files, exporting.out.c_str());
  return result.ok() ? 0 : 1;
}

// romfiles-inspect import EXPORTDIR --variant V --out DIR
int ImportCommand(int argc, char** argv) {
  // Both options with a value must be given, as the checks after the loop show, and the export
  // folder has no default either.
  static const option kOptions[] = {{"out", required_argument, nullptr, 'o'},
                                    {"variant", required_argument, nullptr, 'v'},
                                    {"help", no_argument, nullptr, 'h'},
                                    {nullptr, 0, nullptr, 0}};
  std::optional<std::string> out, variant_name;
  optind = 0;
  opterr = 0;
  for (int c; (c = getopt_long(argc, argv, "h", kOptions, nullptr)) != -1;) {
    switch (c) {
      case 'o':
        out = optarg;
        break;
      case 'v':
        variant_name = optarg;
        break;
      case 'h':
        std::printf("%s", kImportHelp);
        return 0;
      default:
        return UsageError(OptionError(kOptions, argv[optind - 1]));
    }
  }
  if (optind + 1 != argc) return UsageError("import needs one EXPORTDIR");
  if (!variant_name) return UsageError("import needs --variant V");
  if (!out) return UsageError("import needs --out DIR");
  if (!DirectoryExists(argv[optind])) return 2;
  Options options;
  // With a variant set ChooseVariant never looks at options.dir, which still holds the default
  // folder and not the export.
  options.variant = variant_name;
  const Variant* variant = ChooseVariant(options);
  if (variant == nullptr) return 2;
  const ImportResult result = ImportExport({argv[optind], variant, *out});
  PrintProblems(result.problems);
  if (!result.ok()) {
    std::printf("import: %zu problem%s; nothing written\n", result.problems.size(),
                result.problems.size() == 1 ? "" : "s");
    return 1;
  }
  for (const auto& path : result.written) std::printf("wrote %s\n", path.c_str());
  return 0;
}

int Main(int argc, char** argv) {
  if (argc < 2) return UsageError("no subcommand given");
  const std::string_view command = argv[1];
  if (command == "--help" || command == "-h" || command == "help") {
    std::printf("%s", kUsage);
    return 0;
  }
  // The two getopt commands keep the subcommand as argv[0], which getopt skips; ParseOptions below
  // gets only what follows it.
  if (command == "export") return ExportCommand(argc - 1, argv + 1);
  if (command == "import") return ImportCommand(argc - 1, argv + 1);
  const bool render = command == "render";
  if (!render && command != "check") {
    return UsageError("unknown subcommand '" + std::string(command) + "'");
  }
  Options options;
  const std::string error = ParseOptions(argc - 2, argv + 2, render, &options);
  // Tested before the error, so "check --help --bad" shows the help, while "check --bad --help"
  // stops at the mistake, as ParseOptions returns before it sees --help.
  if (options.help) {
    std::printf("%s", render ? kRenderHelp : kCheckHelp);
    return 0;
  }
  if (!error.empty()) return UsageError(error);
  return render ? Render(options) : Check(options);
}

}  // namespace
}  // namespace unpack::inspect

int main(int argc, char** argv) {
  return unpack::inspect::Main(argc, argv);
}
