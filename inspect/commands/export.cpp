// romfiles-inspect export: the front-end of the export operation (its help,
// options and printing).
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "inspect/commands/cli.hpp"
#include "inspect/commands/commands.hpp"
#include "inspect/operations/export.hpp"

namespace unpack::inspect {
namespace {

// Fills an ExportOptions from the command line, hands it to ExportConvertedSet and turns the
// result into printed lines and an exit status. The options shared with render land in `shared`,
// and OpenSetToOutput resolves them into the folder, variant, output folder and palette, or gives
// the status to leave with. The command's own options write straight into the ExportOptions while
// they are parsed. The result is then read in a fixed order: a refusal first, then errors, then
// the summary of a finished export.
constexpr const char* kExportHelp =
    "usage: romfiles-inspect export [DIR] --out OUTDIR [--variant V] [--palette FILE]\n"
    "                               [--palette-bits 6|8] [--only KINDS] [--sound-rate HZ]\n"
    "                               [--force]\n"
    "\n"
    "Writes every item of the converted set in DIR (default romfiles/) to OUTDIR as a\n"
    "standard file: pictures, tiles, textures and sprites as colour-mapped PNG (the\n"
    "pixel values are the palette indices; sprites have 0xFF transparent), maps as\n"
    "Tiled maps (TMX), sounds as raw bytes, everything else as raw .bin files, with\n"
    "index.json listing every file and its source, and the palette as palette.pal,\n"
    "palette.gpl (GIMP) and palette.png (for ImageMagick's -remap), every index a\n"
    "colour of its own (repeats differ in the low bits). A set that check\n"
    "finds problems in is exported only with --force. Each file is written whole; the\n"
    "first that cannot be stops the export (exit status 2, no index.json). The files\n"
    "of an earlier export into OUTDIR that this one does not write again, as its\n"
    "index.json lists them, are removed. FORMAT.md and MODDING.md, in\n"
    "share/doc/unpack-files/ where the tool is installed, say more.\n"
    "\n"
    "  --out OUTDIR     folder for the export, created if needed\n"
    "  --variant V      kra, krb, gpx or gpy; by default the extension of the files in DIR\n"
    "  --palette FILE   the palette of the PNG files (formats as for render); by\n"
    "                   default the standard VGA palette\n"
    "  --palette-bits 6|8  how the values of a raw 768-byte palette are taken\n"
    "  --only KINDS     comma-separated: audio, maps, chunks, pictures, tiles, textures,\n"
    "                   sprites, sounds (import needs them all)\n"
    "  --sound-rate HZ  also write each sound as 8-bit unsigned mono WAV at HZ\n"
    "  --force          export a set with problems, as far as it lies in its files, and\n"
    "                   write over an export in OUTDIR whose files were edited (without\n"
    "                   it, such an export is kept and its edited files are named)\n";

// The kinds of a comma-separated --only list; an error text or "".
std::string ParseKinds(const char* value, std::vector<ExportKind>* kinds) {
  // Starts afresh, so a second --only replaces the first list instead of adding to it.
  kinds->clear();
  std::string_view list = value;
  while (true) {
    // Without a comma, find gives npos and substr takes the rest. For "maps,sounds" the first name
    // is "maps", 5 characters are dropped, and "sounds" then fills the whole list, which ends the
    // loop.
    const std::string_view name = list.substr(0, list.find(','));
    const std::optional<ExportKind> kind = ExportKindNamed(name);
    if (!kind) return "--only: unknown kind '" + std::string(name) + "'";
    kinds->push_back(*kind);
    // Equal sizes mean that no comma was left. Otherwise a comma follows the name, so dropping
    // size + 1 characters stays within the list; after a trailing comma the empty rest is looked
    // up as a name too.
    if (name.size() == list.size()) return "";
    list.remove_prefix(name.size() + 1);
  }
}

}  // namespace

int ExportCommand(int argc, char** argv) {
  cli::SetToOutputArguments shared;
  ExportOptions exporting;
  // The shared options are built on the address of `shared`, and those added below refer to
  // `exporting`, so both must live until parsing is done.
  std::vector<cli::Option> options = cli::SetToOutputOptions(&shared);
  options.push_back(
      {"only", 0, [&exporting](const char* value) { return ParseKinds(value, &exporting.kinds); }});
  options.push_back({"sound-rate", 0, [&exporting](const char* value) {
                       const std::optional<long> rate = cli::PositiveNumber(value);
                       // The upper bound also makes the cast to int below lossless.
                       if (!rate || *rate > 1000000)
                         return std::string("--sound-rate needs a rate in Hz, 1 to 1000000");
                       exporting.sound_rate = static_cast<int>(*rate);
                       return std::string();
                     }});
  options.push_back({"force", 0, &exporting.force});
  cli::Arguments arguments = cli::ParseOptions(argc, argv, options);
  cli::SetToOutput set;
  if (const auto status = cli::OpenSetToOutput("export", kExportHelp, arguments, shared, &set)) {
    return *status;
  }
  const std::string& dir = set.dir;
  // Copied only here because OpenSetToOutput is what fills `set`.
  exporting.dir = set.dir;
  exporting.variant = set.variant;
  exporting.out = set.out;
  exporting.palette = set.palette;
  // Progress lines are for someone watching: with standard error redirected, the callback stays
  // unset.
  if (isatty(STDERR_FILENO)) {
    exporting.progress = [](std::string_view kind, int files) {
      std::fprintf(stderr, "export: %.*s: %d files\n", static_cast<int>(kind.size()), kind.data(),
                   files);
    };
  }
  const ExportResult result = ExportConvertedSet(exporting);
  cli::PrintProblems(result.problems, false, "romfiles-inspect check --all lists them");
  // A refusal that names no edited files is about problems in the set itself; the other kind is
  // handled next. Both leave with 1.
  if (result.refused && result.edited.empty()) {
    std::printf("export: %zu problem%s in %s; nothing exported (--force exports it anyway)\n",
                result.problems.size(), result.problems.size() == 1 ? "" : "s", dir.c_str());
    return 1;
  }
  if (result.refused) {
    // The edited files are put into Problem form so that PrintProblems can list them as it lists
    // the set's problems.
    std::vector<Problem> edited;
    for (const std::string& name : result.edited)
      edited.push_back({(exporting.out / name).string(), "file", "edited since it was exported"});
    cli::PrintProblems(edited, false, "all edited since they were exported");
    std::printf("export: %zu edited file%s in %s; nothing exported (--force writes over %s)\n",
                edited.size(), edited.size() == 1 ? "" : "s", exporting.out.c_str(),
                edited.size() == 1 ? "it" : "them");
    return 1;
  }
  for (const std::string& item : result.left_out) std::printf("not drawn: %s\n", item.c_str());
  // Just the first error is told, along with how many files had been written before the export
  // stopped.
  if (!result.errors.empty()) {
    return cli::Fail(result.errors.front() +
                     (result.files == 0 ? "; nothing exported"
                                        : "; the export stopped (" + std::to_string(result.files) +
                                              " files written, no index.json)"));
  }
  for (const std::string& kept : result.kept) std::printf("kept %s\n", kept.c_str());
  std::printf("exported %d files to %s", result.files, exporting.out.c_str());
  if (result.removed > 0)
    std::printf("; removed %d files of the earlier export there", result.removed);
  std::printf("\n");
  return 0;
}

}  // namespace unpack::inspect
