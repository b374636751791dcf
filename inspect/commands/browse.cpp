// romfiles-inspect browse [DIR] --out SITE: the front-end of the site writer
// (operations/site/browse.hpp): the web site of a converted set or an export
// folder, to open offline in a browser.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "inspect/commands/cli.hpp"
#include "inspect/commands/commands.hpp"
#include "inspect/kinds/export_index.hpp"
#include "inspect/operations/diff.hpp"
#include "inspect/operations/site/browse.hpp"

namespace unpack::inspect {
namespace {

// HandleCommon gets this text from BrowseCommand. The default folder, the variant names and the
// 7000 Hz are spelled out here by hand, so a change to the folder operand, the known variants or
// kDefaultSoundRate has to be made here too.
constexpr const char* kBrowseHelp =
    "usage: romfiles-inspect browse [DIR] --out SITE [--variant V] [--palette FILE]\n"
    "                               [--palette-bits 6|8] [--sound-rate HZ]\n"
    "\n"
    "Writes a web site of the converted set or export folder in DIR (default\n"
    "romfiles/; a folder with an index.json is an export) to SITE: open\n"
    "SITE/index.html in a browser, offline. The index gives the variant, the files\n"
    "and their sizes, the items of each kind and the problems check finds, linked to\n"
    "their items; a page per kind lists every item by its number and export name,\n"
    "with a filter by name and a jump by number; each picture, tile, texture,\n"
    "sprite and map has a page of its own, zoomed, that says what the pixel or cell\n"
    "under the pointer holds (a map's two words, and a legend of the words each\n"
    "plane uses that marks their cells), and sounds play in the page. Each file is\n"
    "written whole; the files of an earlier site in SITE that this one does not\n"
    "write again are removed, as SITE/.romfiles-site lists them, and no other file.\n"
    "Exits 1 when the set has problems (the site lists them), 2 when a file cannot\n"
    "be written.\n"
    "\n"
    "  -o, --out SITE      folder for the site, created if needed\n"
    "  --variant V         kra, krb, gpx or gpy; by default the extension of the files\n"
    "  --palette FILE      the palette of a converted set's images (formats as for\n"
    "                      render; an export has its own)\n"
    "  --palette-bits 6|8  how the values of a raw 768-byte palette are taken\n"
    "  --sound-rate HZ     the rate the sounds are played at (default 7000; the files\n"
    "                      hold none)\n";

// The set's files and their sizes: a converted set's as the checker found
// them, an export's source set as its index records it.
std::vector<FileSize> FilesOf(const DiffSide& side) {
  if (side.summary) return side.summary->files;
  std::vector<FileSize> files;
  const Json* source =
      Member(Member(side.index ? &*side.index : nullptr, kSourceMember), source_entry::kFiles);
  // Anything but an object gives an empty list, because the loop below walks name and entry pairs.
  if (source == nullptr || !source->is_object()) return files;
  for (const auto& [name, entry] : source->items()) {
    const std::optional<int64_t> bytes = IntOf(Member(&entry, source_entry::kBytes));
    // A file without a usable size is still listed, with 0 bytes. The sign is tested before the
    // cast, as -1 would become 18446744073709551615.
    files.push_back({name, bytes && *bytes >= 0 ? static_cast<uint64_t>(*bytes) : 0});
  }
  return files;
}

}  // namespace

// Fills one DiffSide, through the export reader or the converted set reader, and hands it to the
// site writer. Problems in the set do not stop the site from being written; they only turn the
// final status from 0 into 1.
int BrowseCommand(int argc, char** argv) {
  std::optional<std::string> out, variant;
  cli::PaletteOptions palette;
  int rate = kDefaultSoundRate;
  // The entries point at or capture the locals above, so those must be declared first and outlive
  // ParseOptions.
  const cli::Option options[] = {
      {"out", 'o', &out},
      {"variant", 0, &variant},
      {"palette", 0, &palette.file},
      {"palette-bits", 0,
       [&palette](const char* value) { return cli::ParsePaletteBits(value, &palette); }},
      {"sound-rate", 0, [&rate](const char* value) {
         const std::optional<long> hz = cli::PositiveNumber(value);
         // The range is tested while the value is still a long, so the cast to int below cannot
         // lose anything: 999 is refused, 1000 and 192000 are taken. An empty string means the
         // value was accepted.
         if (!hz || *hz < 1000 || *hz > 192000)
           return std::string("--sound-rate needs a number of Hz, 1000 to 192000");
         rate = static_cast<int>(*hz);
         return std::string();
       }}};
  cli::Arguments arguments = cli::ParseOptions(argc, argv, options);
  const std::string dir = cli::FolderOperand(&arguments, "romfiles/");
  // Set only when nothing else has decided the outcome: an earlier parse error keeps its own text,
  // and --help works without --out. It has to come before HandleCommon, which gets the arguments
  // next.
  if (!out && arguments.error.empty() && !arguments.help && !arguments.version)
    arguments.error = "browse needs --out SITE";
  if (const auto status = cli::HandleCommon("browse", arguments, kBrowseHelp)) return *status;
  // Tested for both kinds of folder, so a null variant passed to ReadExportSide below means that
  // none was named.
  if (variant && cli::FindVariant(*variant) == nullptr)
    return cli::Fail("unknown variant '" + *variant + "' (known: kra, krb, gpx, gpy)");
  if (!cli::RequireFolder(dir)) return 2;
  DiffSide side(dir, IsExportFolder(dir));
  if (side.exported) {
    ReadExportSide(&side, variant ? cli::FindVariant(*variant) : nullptr, true);
  } else {
    const Variant* chosen = cli::ChooseVariant(dir, variant);
    if (chosen == nullptr) return 2;
    // Loaded only for a converted set; with an export the palette options are parsed but no file
    // is loaded for them.
    const std::optional<Palette> loaded = cli::LoadPalette(palette);
    if (!loaded) return 2;
    side.palette = *loaded;
    ReadConvertedSide(&side, *chosen, true);
  }
  // Printed before the variant test, so that what the reader found is shown even when the command
  // then gives up.
  cli::PrintProblems(side.problems, false, "romfiles-inspect check --all lists them");
  if (side.variant == nullptr) return cli::Fail(dir + ": not an export that can be read");
  // The set holds addresses inside `side`, which must therefore stay in place until WriteSetSite
  // returns.
  SiteSet set{side.dir,    side.exported,  side.variant, &side.palette,
              &side.items, &side.problems, FilesOf(side)};
  if (side.summary && side.summary->graphics) set.notes = side.summary->graphics->notes;
  const SiteResult result = WriteSetSite(set, *out, rate);
  // Every error is printed before the command ends with 2, which takes precedence over the 1 for
  // problems in the set.
  for (const std::string& error : result.errors) cli::Fail(error);
  if (!result.errors.empty()) return 2;
  std::printf("wrote %s: %d files, %llu bytes",
              (std::filesystem::path(*out) / "index.html").c_str(), result.files,
              static_cast<unsigned long long>(result.bytes));
  if (result.removed > 0) std::printf(", %d of an earlier site removed", result.removed);
  std::printf("\n");
  return side.problems.empty() ? 0 : 1;
}

}  // namespace unpack::inspect
