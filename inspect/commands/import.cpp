// romfiles-inspect import: the front-end of the import operation (its help,
// options and printing).
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "inspect/commands/cli.hpp"
#include "inspect/commands/commands.hpp"
#include "inspect/formats/shown_text.hpp"
#include "inspect/operations/convert.hpp"
#include "inspect/operations/import.hpp"

namespace unpack::inspect {
namespace {

// Checks the command line, runs ImportExport on the export folder and reports its result, then
// with --convert runs the converter on the files just written. A failed import prints its problems
// and leaves before any of the success reports. After a good one come the moved colours, the
// change summary, the notes, the unread files and the files written, in that order.
// ConvertImported is last because it works on what the import put in place, and its status then
// becomes the command's.
constexpr const char* kImportHelp =
    "usage: romfiles-inspect import EXPORTDIR --out DIR [--variant V]\n"
    "                               [--nearest] [--force] [--convert] [--all]\n"
    "\n"
    "Writes the seven original data files DIR/data/original/*.V from an export folder,\n"
    "edited or not, V the variant its index.json names: graphics Huffman-coded with a\n"
    "dictionary built for the data, maps RLEW and near/far compressed, sprites\n"
    "compiled to column shapes, the rest copied.\n"
    "Every item is checked first; on any problem one line names the file and nothing\n"
    "is written. The files are written under temporary names and put in place\n"
    "together: if one cannot be, the old ones are put back (exit status 2).\n"
    "A file in DIR/data/original/ that no import wrote (the originals, most often)\n"
    "is not replaced: the import is refused, naming it (DIR/data/original/\n"
    ".romfiles-import records what each import wrote).\n"
    "An indexed PNG with the export's colour table keeps its pixel values; any other\n"
    "PNG is read colour by colour, each colour to the one index that has it; a colour\n"
    "of no index is listed with its pixel count.\n"
    "Then a line per difference of each edited item, counted against the converted\n"
    "set the export was made from (\"sprite 12: 36 pixels\"; \"changed\" when that set\n"
    "is no longer as it was), and \"N items changed, M unchanged\".\n"
    "\n"
    "  --out DIR     the files go to DIR/data/original/, created if needed\n"
    "  --variant V   kra, krb, gpx or gpy: refuse an export of another variant\n"
    "  --nearest     move each colour of no index to the nearest palette colour (least\n"
    "                squared RGB distance), and say how many pixels moved\n"
    "  --convert     then run unpack-files-V (the one beside romfiles-inspect, else on\n"
    "                the PATH) in DIR, its log to DIR/conversion.log, making\n"
    "                DIR/romfiles/ when missing, and check DIR/romfiles/\n"
    "  --force       replace the files no import wrote, keeping each as NAME.orig\n"
    "                (refused where a NAME.orig is there already)\n"
    "  --all         print every problem line (by default the first 100) and name\n"
    "                every file not read (by default the first 20)\n";

// Import's lines of what --nearest moved, capped as problems are, and their total.
void PrintMoved(const std::vector<Problem>& moved, std::size_t pixels, bool all) {
  // Without --nearest, or when every colour had an index, there is nothing to say and no total of
  // zero is printed.
  if (moved.empty()) return;
  cli::PrintProblems(moved, all, "--all lists them");
  // Each entry of `moved` stands for one image, so its size is the image count, while the pixels
  // are totalled by the import.
  std::printf("import: %zu pixel%s in %zu image%s moved to the nearest palette colour\n", pixels,
              pixels == 1 ? "" : "s", moved.size(), moved.size() == 1 ? "" : "s");
}

// The notes on the files import did not read: the first 20, unless `all`,
// then how many more. A Tiled JSON map beside its TMX gets the advice to save
// it as TMX.
void PrintUnread(const UnreadFiles& unread, const std::string& export_dir, bool all) {
  // Enough to see what the files are, few enough that a folder of the
  // user's own files does not bury the summary.
  constexpr std::size_t kMostNamed = 20;
  // With 25 unread files and no --all, 20 are named here and the line after the loop tells of 5
  // more.
  const std::size_t shown = all ? unread.names.size() : std::min(unread.names.size(), kMostNamed);
  for (std::size_t i = 0; i < shown; ++i) {
    const std::string& name = unread.names[i];
    std::string why = "not read: index.json does not list it";
    if (name.ends_with(".tmj")) {
      // Swaps the four characters of the extension: "a.tmj" becomes "a.tmx".
      const std::string tmx = name.substr(0, name.size() - 4) + ".tmx";
      std::error_code error;
      // The error_code overload does not throw: a path that cannot be examined counts as absent,
      // and the user gets the general advice.
      why += std::filesystem::exists(std::filesystem::path(export_dir) / tmx, error)
                 ? "; import reads the map beside it, " + ShownText(tmx) +
                       ": save your edit in Tiled as TMX under that name"
                 : std::string("; import reads maps as TMX only: save it in Tiled as TMX");
    }
    const std::string path = (std::filesystem::path(export_dir) / name).string();
    // The path goes through ShownText because file names come from the user's folder;
    // kShownPathBytes is passed as its limit for a path.
    std::printf("note: %s: %s\n", ShownText(path, kShownPathBytes).c_str(), why.c_str());
  }
  if (shown < unread.names.size()) {
    std::printf("note: %zu more files not read (--all lists them)\n", unread.names.size() - shown);
  }
  // Separate from the count above, which knows just the names collected: here the look through the
  // folder itself ended early.
  if (unread.more) std::printf("note: the export folder holds more entries than were looked at\n");
}

// --convert: the converter run in `dir` on what import wrote, and the
// verdict of check on its result.
int ConvertImported(const std::string& dir, const Variant& v, bool all) {
  std::fflush(stdout);  // before the converter's standard error
  const ConversionRun run = ConvertAndCheck(dir, v);
  const std::string program = std::string("unpack-files-") + v.name;
  // An empty program path means that no converter was found. The import has succeeded by then, so
  // the message says that the files are written and can be converted by hand.
  if (run.program.empty()) {
    return cli::Fail("import: no " + program +
                         " beside romfiles-inspect or on the PATH; the files are written, convert "
                         "them in " +
                         dir + " with it",
                     2);
  }
  // A converter was found but did not run to a result, so there is no check to report.
  if (!run.ran()) return cli::Fail("import: " + run.program + ": " + run.error, 2);
  std::printf("converted in %s by %s, its log in %s\n", dir.c_str(), run.program.c_str(),
              run.log.c_str());
  cli::PrintProblems(run.check.problems, all, "romfiles-inspect check --all lists them");
  // Here the exit status follows the converted set: 0 when check finds nothing, 1 when it finds
  // problems, while the failures above give 2.
  if (run.check.ok()) {
    std::printf("check: no problems\n");
    return 0;
  }
  std::printf("check: %zu problem%s\n", run.check.problems.size(),
              run.check.problems.size() == 1 ? "" : "s");
  return 1;
}

}  // namespace

int ImportCommand(int argc, char** argv) {
  std::optional<std::string> out, variant_name;
  bool nearest = false, all = false, force = false, convert = false;
  // Each option stores through a pointer to a local above. `out` and `variant_name` are optionals,
  // so an option that was not given can be told from one with a value.
  const cli::Option options[] = {{"out", 'o', &out},       {"variant", 0, &variant_name},
                                 {"nearest", 0, &nearest}, {"force", 0, &force},
                                 {"convert", 0, &convert}, {"all", 0, &all}};
  cli::Arguments arguments = cli::ParseOptions(argc, argv, options);
  // Taken before the tests below add errors of their own, so that --help or --version works
  // without an operand, and an error from parsing is not overwritten.
  const bool runs = arguments.error.empty() && !arguments.help && !arguments.version;
  if (runs && arguments.operands.size() != 1) arguments.error = "import needs one EXPORTDIR";
  // The second test of the error keeps the first complaint when both the folder and --out are
  // missing.
  if (runs && !out && arguments.error.empty()) arguments.error = "import needs --out DIR";
  // Errors set above are reported here. Past this line there is exactly one operand and `out` has
  // a value, which the uses of front() and *out below rely on.
  if (const auto status = cli::HandleCommon("import", arguments, kImportHelp)) return *status;
  const std::string export_dir = arguments.operands.front();
  if (!cli::RequireFolder(export_dir)) return 2;
  const Variant* variant = nullptr;
  // Without --variant the pointer stays null and the import goes by the variant that index.json
  // names. A null from ChooseVariant ends the command.
  if (variant_name && (variant = cli::ChooseVariant(export_dir, variant_name)) == nullptr) return 2;
  const ImportResult result = ImportExport({export_dir, variant, *out, nearest, force});
  cli::PrintProblems(result.problems, all, "--all lists them");
  if (!result.ok()) {
    // The hint about --nearest depends on this wording in the problem text: if the message is
    // reworded where it is made, the hint no longer appears.
    const bool off_palette = std::any_of(
        result.problems.begin(), result.problems.end(),
        [](const Problem& p) { return p.what.find("is not in the palette") != std::string::npos; });
    // A failed import can still have replaced some files. They are named first, and the summary
    // line below refers back to them as "the files above".
    for (const auto& path : result.written) std::printf("wrote %s\n", path.c_str());
    std::printf(
        "import: %zu problem%s; %s%s\n", result.problems.size(),
        result.problems.size() == 1 ? "" : "s",
        result.written.empty() ? "nothing written" : "only the files above replaced the old ones",
        off_palette && !nearest ? " (--nearest moves colours not in the palette to the nearest one)"
                                : "");
    // Files that could not be written give 2; problems in the export's own data give 1.
    return result.write_failed ? 2 : 1;
  }
  PrintMoved(result.moved, result.moved_pixels, all);
  const ChangeSummary& changes = result.changes;
  for (const std::string& line : changes.lines) std::printf("%s\n", line.c_str());
  // Stands apart from the chain below, so a count line can still follow it.
  if (changes.source_differs)
    std::printf("changes not counted: the source set differs from the export's\n");
  if (!changes.counted)
    std::printf(
        "changes not counted: index.json records no digests (an export of an earlier "
        "version)\n");
  else if (changes.changed == 0)
    std::printf("no item changed, %d unchanged\n", changes.unchanged);
  else
    std::printf("%d item%s changed, %d unchanged\n", changes.changed,
                changes.changed == 1 ? "" : "s", changes.unchanged);
  for (const Problem& note : changes.notes) std::printf("note: %s\n", FormatProblem(note).c_str());
  for (const Problem& note : result.notes) std::printf("note: %s\n", FormatProblem(note).c_str());
  PrintUnread(result.unread, export_dir, all);
  for (const auto& path : result.written) std::printf("wrote %s\n", path.c_str());
  // These are the files that --force moved aside instead of losing, under the names they have now.
  for (const auto& path : result.kept_originals) {
    std::printf("kept the file no import wrote as %s\n", path.c_str());
  }
  // The variant is taken from the result, not from the option, since --variant may not have been
  // given.
  return convert ? ConvertImported(*out, *result.variant, all) : 0;
}

}  // namespace unpack::inspect
