// romfiles-inspect render: the front-end of the render operation (its help,
// options and printing).
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "inspect/commands/cli.hpp"
#include "inspect/commands/commands.hpp"
#include "inspect/operations/check.hpp"
#include "inspect/operations/render.hpp"

namespace unpack::inspect {
namespace {

// Draws the contact sheets of one set through RenderConvertedSet and reports what was written,
// left out and removed. Options are parsed and resolved by the same shared helpers as in export,
// with --all and --jobs added. A folder that InputSetProblem objects to ends the command before
// anything is drawn. Problems in the set do not stop the drawing: they are listed and lower the
// exit status at the end, where a sheet that failed counts for more.
constexpr const char* kRenderHelp =
    "usage: romfiles-inspect render [DIR] --out OUTDIR [--variant V] [--palette FILE]\n"
    "                               [--palette-bits 6|8] [--all] [--jobs N]\n"
    "\n"
    "Writes PNG contact sheets of the converted set in DIR (default romfiles/) to\n"
    "OUTDIR: pictures.png, tiles.png, textures.png, sprites.png (0xFF is\n"
    "transparent), map-plane0.png and map-plane1.png (one colour per word value).\n"
    "Each image is labelled with the number of its export name (chunk-NNN, tile-NN,\n"
    "page-NNNN, sprite-NNN, map-NN and the map's name). A sheet of an earlier run\n"
    "that this run does not write again is removed, as OUTDIR/.romfiles-sheets records\n"
    "them; no other file is touched. Items that lie outside their files are left out;\n"
    "problems are listed as by check, and make the exit status 1; a sheet that cannot\n"
    "be written, 2.\n"
    "\n"
    "  -o, --out OUTDIR     folder for the sheets, created if needed\n"
    "  --variant V          kra, krb, gpx or gpy; by default the extension of the files in DIR\n"
    "  --palette FILE       a JASC-PAL or GIMP (.gpl) palette, a 772-byte ACT file or\n"
    "                       768 bytes of raw RGB; by default the standard VGA palette\n"
    "  --palette-bits 6|8   raw RGB values are 6-bit (0-63) or 8-bit; without it the\n"
    "                       tool guesses (6-bit when every value is at most 63) and says so\n"
    "  --all                every image, over as many sheets as it takes (textures-1.png, ...)\n"
    "  --jobs N             threads that draw and encode the sheets; by default one\n"
    "                       per CPU the process may run on (the files are the same)\n";

}  // namespace

int RenderCommand(int argc, char** argv) {
  cli::SetToOutputArguments shared;
  bool all = false;
  // 0 means that --jobs was not given, which no given value can mean since the option takes 1 to
  // 1024.
  int jobs = 0;
  std::vector<cli::Option> options = cli::SetToOutputOptions(&shared);
  options.push_back({"all", 0, &all});
  options.push_back({"jobs", 0, [&jobs](const char* value) {
                       const std::optional<long> count = cli::PositiveNumber(value);
                       // The missing value is tested first, so `count` is read only when there is
                       // one; the bound keeps the cast to int exact.
                       if (!count || *count > 1024)
                         return std::string("--jobs needs a number, 1 to 1024");
                       jobs = static_cast<int>(*count);
                       return std::string();
                     }});
  cli::Arguments arguments = cli::ParseOptions(argc, argv, options);
  cli::SetToOutput set;
  if (const auto status = cli::OpenSetToOutput("render", kRenderHelp, arguments, shared, &set)) {
    return *status;
  }
  const std::string& dir = set.dir;
  const Variant* variant = set.variant;

  // Comes before the rendering, so that such a folder gets one line of explanation, no sheets and
  // status 1.
  if (const std::optional<Problem> input_set = InputSetProblem(dir, *variant)) {
    std::printf("%s\n", FormatProblem(*input_set).c_str());
    return 1;
  }
  const RenderResult result = RenderConvertedSet(dir, *variant, set.out, set.palette, all, jobs);
  // The list stays capped even with --all, which in this command is about images and not about
  // problem lines; the hint points to check for the rest.
  cli::PrintProblems(result.check.problems, false, "romfiles-inspect check --all lists them");
  for (const SheetFile& sheet : result.written) {
    std::printf("wrote %s (%dx%d, %zu images)\n", sheet.path.c_str(), sheet.width, sheet.height,
                sheet.cells.size());
    // The reason depends on `all`: without it images are dropped to keep the sheet within its
    // size, with it only those that fit on no sheet.
    if (sheet.left_out > 0) {
      std::printf("  %d more images left out: %s\n", sheet.left_out,
                  all ? "each is larger than a whole sheet"
                      : "the sheet would be too large (--all draws every image)");
    }
  }
  for (const std::filesystem::path& path : result.removed) {
    std::printf("removed %s, a sheet of an earlier run: this set has nothing to draw on it\n",
                path.c_str());
  }
  // Said only when there are no errors either, since a set whose sheets all failed to be written
  // is not an empty one.
  if (result.written.empty() && result.errors.empty()) {
    std::printf("no sheets: %s holds no pictures, tiles, textures, sprites or maps of %s\n",
                dir.c_str(), variant->name);
  }
  // Fail is called for its message alone; its return value is dropped so that every error gets
  // printed.
  for (const std::string& error : result.errors) cli::Fail(error);
  if (!result.check.ok()) {
    std::printf("render: %zu problem%s in the set\n", result.check.problems.size(),
                result.check.problems.size() == 1 ? "" : "s");
  }
  // Errors are tested before problems: a run with both a failed sheet and a faulty set gives 2,
  // not 1.
  if (!result.errors.empty()) return 2;
  return result.check.ok() ? 0 : 1;
}

}  // namespace unpack::inspect
