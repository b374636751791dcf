// romfiles-inspect diff A B: the front-end of the diff operation (its help,
// options and printing): the differences as text or one JSON object, with
// the exit status of cmp: 0 equal, 1 different, 2 trouble.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "inspect/commands/cli.hpp"
#include "inspect/commands/commands.hpp"
#include "inspect/formats/json_text.hpp"
#include "inspect/operations/diff.hpp"
#include "inspect/operations/site/diff_site.hpp"

namespace unpack::inspect {
namespace {

// Loads two folders, compares them item by item, and reports the differences on standard output,
// with optional images and a web page. DiffCommand reads side A and then side B through Load,
// which chooses the reader by the kind of folder and explains on standard error why a side cannot
// be used. Both sides must be of one variant before CompareSides runs. Its single DiffResult then
// feeds the web page, the JSON or the text, and the exit status. Trouble at any stage gives 2
// before the differences are printed.
constexpr const char* kDiffHelp =
    "usage: romfiles-inspect diff A B [--variant V] [--json] [--images DIR] [--html DIR]\n"
    "\n"
    "Compares two converted sets, two export folders, or one of each (a folder\n"
    "with an index.json is an export), item by item, and prints one line per\n"
    "difference in the order of the files: maps by cells per plane, pictures,\n"
    "tiles, textures and sprites by pixels, sounds and other chunks by bytes, for\n"
    "example \"sprite 12: 36 pixels\" or \"map 3 plane 0: 24 cells\", then how many\n"
    "items differ. A set with problems (see check) or an export that does not\n"
    "import is trouble. Exits 0 when every item is the same, 1 when some differ,\n"
    "2 on trouble, as cmp does.\n"
    "\n"
    "  --variant V    the variant of a converted set, when its folder holds several\n"
    "  --json         the differences as one JSON object\n"
    "  --images DIR   also write a PNG per image that differs (named as in an\n"
    "                 export: chunk-NNN, tile-NN, page-NNNN, sprite-NNN): B's image\n"
    "                 dimmed to a third, transparent stays transparent, and every\n"
    "                 changed pixel bright magenta (#ff00ff)\n"
    "  --html DIR     also write a web page of the differences, DIR/index.html: the\n"
    "                 lines above, and each image and map plane that differs as A, B\n"
    "                 and B with the changes marked, side by side (pointing at a pixel\n"
    "                 or cell shows it in A and in B); the files of an earlier page\n"
    "                 there are replaced as DIR/.romfiles-site lists them\n";

// Problem lines shown before a side is given up as trouble.
constexpr std::size_t kShownProblems = 10;

// Reports the problems of a side that cannot be compared.
void Trouble(const DiffSide& side) {
  // Goes to standard error, so that standard output holds nothing but differences. A side with 14
  // problems shows 10 lines and then one line naming the folder and the full number, 14.
  const std::vector<Problem>& problems = side.problems;
  for (std::size_t i = 0; i < problems.size() && i < kShownProblems; ++i)
    std::fprintf(stderr, "%s\n", FormatProblem(problems[i]).c_str());
  // The closing hint depends on the kind of folder, because the two kinds have their problems
  // listed by different commands.
  cli::Fail(side.dir + ": " + std::to_string(problems.size()) + " problem" +
            (problems.size() == 1 ? "" : "s") +
            (side.exported ? " in the export (import lists them)"
                           : " in the set (romfiles-inspect check lists them)"));
}

// The side in `dir`, read; nullptr after saying why it cannot be compared.
std::unique_ptr<DiffSide> Load(const std::string& dir, const std::optional<std::string>& variant) {
  if (!cli::RequireFolder(dir)) return nullptr;
  // The kind of folder is settled once, when the side is made; the reader below and the hint in
  // Trouble both go by that mark.
  auto side = std::make_unique<DiffSide>(dir, IsExportFolder(dir));
  if (side->exported) {
    // An export is read without ChooseVariant. A null variant here means that none was named,
    // since DiffCommand has refused unknown names before calling Load.
    ReadExportSide(side.get(), variant ? cli::FindVariant(*variant) : nullptr);
  } else {
    const Variant* chosen = cli::ChooseVariant(dir, variant);
    // ChooseVariant has already printed the reason, so Trouble is not called for a side that was
    // never read.
    if (chosen == nullptr) return nullptr;
    ReadConvertedSide(side.get(), *chosen);
  }
  // The readers report through the side itself: `read` tells whether it can be compared, and
  // otherwise `problems` holds the reasons that Trouble prints.
  if (side->read) return side;
  Trouble(*side);
  return nullptr;
}

const char* KindName(ItemKind kind) {
  // Indexed by the enumerator's value, so the names must stand in the order of ItemKind, and a new
  // kind needs its name at the same place. The index is not checked against the length of the
  // table.
  static constexpr const char* kNames[] = {"audio",   "map",    "chunk", "tile",
                                           "texture", "sprite", "sound"};
  return kNames[static_cast<int>(kind)];
}

Json DifferenceJson(const Difference& d, const std::string& image) {
  // Either item may be missing, but not both: with no item from A, the one from B supplies the
  // label, kind and number.
  const Item& item = d.a != nullptr ? *d.a : *d.b;
  Json json = {{"item", item.Label()}, {"kind", KindName(item.kind)}, {"number", item.number}};
  // Keys without content are left out instead of written empty, so a reader of the JSON must
  // expect "part", "count", "unit", "note" and "image" to be absent.
  if (!d.part.empty()) json["part"] = d.part;
  // Tests whether there is a count, not whether it is above zero; the unit is written only
  // together with it.
  if (d.count) json.update({{"count", *d.count}, {"unit", d.unit}});
  if (!d.note.empty()) json["note"] = JsonString(d.note);
  if (!image.empty()) json["image"] = JsonString(image);
  return json;
}

void PrintJson(const DiffSide& a, const DiffSide& b, const DiffResult& result) {
  Json list = Json::array();
  // The two lists run in step: images[i] belongs to differences[i], so `images` needs an entry for
  // each difference, empty where there is no image.
  for (std::size_t i = 0; i < result.differences.size(); ++i)
    list.push_back(DifferenceJson(result.differences[i], result.images[i]));
  // One "variant" serves for both sides, as DiffCommand goes on only when they agree. "equal" uses
  // the same test as the exit status, an empty list of differences.
  const Json json = {{"a", JsonString(a.dir)},
                     {"b", JsonString(b.dir)},
                     {"variant", a.variant->name},
                     {"equal", result.differences.empty()},
                     {"items_differing", result.items_differing},
                     {"differences", std::move(list)}};
  std::fputs(DumpJson(json, -1).c_str(), stdout);
}

// "no item differs", "1 item differs", "2 items differ".
std::string ItemsDiffering(std::size_t items) {
  // Shared by the last line of the text output and the web page, so that both word the number
  // alike.
  if (items == 0) return "no item differs";
  return std::to_string(items) + (items == 1 ? " item differs" : " items differ");
}

// The closing line is printed even when there are no differences, so equal sides still give one
// line, "no item differs".
void PrintText(const DiffResult& result) {
  for (const Difference& d : result.differences) std::printf("%s\n", d.Text().c_str());
  std::printf("%s\n", ItemsDiffering(result.items_differing).c_str());
}

}  // namespace

// The order matters: arguments first, then the variant's name, then the two sides, the comparison,
// the web page and last the printing. Each step relies on what the earlier ones have refused.
int DiffCommand(int argc, char** argv) {
  std::optional<std::string> variant, images, html;
  bool json = false;
  const cli::Option options[] = {
      {"variant", 0, &variant}, {"json", 0, &json}, {"images", 0, &images}, {"html", 0, &html}};
  cli::Arguments arguments = cli::ParseOptions(argc, argv, options);
  // The number of folders is judged only when the command would really run. Otherwise "diff
  // --help" without folders would become a usage error, and an earlier error would be overwritten.
  const bool runs = arguments.error.empty() && !arguments.help && !arguments.version;
  if (runs && arguments.operands.size() != 2) arguments.error = "diff needs two folders, A and B";
  if (const auto status = cli::HandleCommon("diff", arguments, kDiffHelp)) return *status;
  // Checked before either folder is read, and needed for exports in particular: Load would pass an
  // unknown name on as a null pointer, the same as no name at all.
  if (variant && cli::FindVariant(*variant) == nullptr)
    return cli::Fail("unknown variant '" + *variant + "' (known: kra, krb, gpx, gpy)");
  // A is read completely before B is touched, so when both folders are unusable only A's trouble
  // is reported.
  const std::unique_ptr<DiffSide> a = Load(arguments.operands[0], variant);
  if (a == nullptr) return 2;
  const std::unique_ptr<DiffSide> b = Load(arguments.operands[1], variant);
  if (b == nullptr) return 2;
  // Each side may have found its variant by itself when none was named, so agreement has to be
  // checked here.
  if (a->variant != b->variant)
    return cli::Fail(a->dir + " is of variant " + a->variant->name + ", " + b->dir + " of " +
                     b->variant->name);
  const DiffResult result = CompareSides(*a, *b, images);
  // Fail's default status makes this 2, which keeps a comparison that failed apart from one that
  // found differences.
  if (!result.error.empty()) return cli::Fail(result.error);
  // Written before anything is printed to standard output: if the page fails, each error is
  // reported and the command ends with 2, without the list of differences.
  if (html) {
    const SiteResult site =
        WriteDiffSite({a->dir, &a->palette}, {b->dir, &b->palette}, result.differences,
                      ItemsDiffering(result.items_differing), *html);
    for (const std::string& error : site.errors) cli::Fail(error);
    if (!site.errors.empty()) return 2;
  }
  if (json)
    PrintJson(*a, *b, result);
  else
    PrintText(result);
  // Follows the list of differences and not the item count. The value 1 is left to real
  // differences, as the failures above return 2.
  return result.differences.empty() ? 0 : 1;
}

}  // namespace unpack::inspect
