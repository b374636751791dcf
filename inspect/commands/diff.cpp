#include "inspect/commands/diff.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include "inspect/commands/cli.hpp"
#include "inspect/formats/json_text.hpp"
#include "inspect/formats/png_io.hpp"
#include "inspect/kinds/export_index.hpp"
#include "inspect/kinds/items.hpp"

namespace unpack::inspect {

const char* const kDiffHelp =
    "usage: romfiles-inspect diff A B [--variant V] [--json] [--images DIR]\n"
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
    "                 changed pixel bright magenta (#ff00ff)\n";

namespace {

using cli::kLongOnly;
using cli::kVersionOption;

// Problem lines shown before a side is given up as trouble.
constexpr std::size_t kShownProblems = 10;

struct Side {
  std::string dir;
  bool exported = false;
  const Variant* variant = nullptr;
  Palette palette = DefaultPalette();
  // What the items point into.
  ConvertedFiles files{};
  Bytes audio{};
  std::optional<MapSources> maps{};
  std::optional<GraphicsSources> chunks{};
  std::optional<PageSources> pages{};
  std::vector<Item> items{};
};

// Reports the problems of a side that cannot be compared; false.
bool Trouble(const Side& side, const std::vector<Problem>& problems) {
  for (std::size_t i = 0; i < problems.size() && i < kShownProblems; ++i)
    std::fprintf(stderr, "%s\n", FormatProblem(problems[i]).c_str());
  cli::Fail(side.dir + ": " + std::to_string(problems.size()) + " problem" +
            (problems.size() == 1 ? "" : "s") +
            (side.exported ? " in the export (import lists them)"
                           : " in the set (romfiles-inspect check lists them)"));
  return false;
}

bool LoadConverted(Side& side, const std::optional<std::string>& variant) {
  side.variant = cli::ChooseVariant(side.dir, variant);
  if (side.variant == nullptr) return false;
  std::vector<Problem> problems;
  side.files = ReadConvertedFiles(side.dir, *side.variant, &problems);
  const ConvertedFiles& files = side.files;
  std::string folder = side.dir;
  if (folder.back() != '/') folder += '/';
  CheckResult check = CheckConvertedFiles(files, *side.variant, folder);
  problems.insert(problems.end(), check.problems.begin(), check.problems.end());
  if (!problems.empty()) return Trouble(side, problems);
  side.items = ConvertedItems(files, check.summary, *side.variant);
  return true;
}

bool LoadExport(Side& side, const std::optional<std::string>& variant) {
  std::vector<Problem> problems;
  const ExportFolder folder{side.dir, &problems};
  const std::optional<Json> index =
      ReadExportIndex(folder, variant ? cli::FindVariant(*variant) : nullptr, &side.variant);
  const std::optional<Palette> palette = index ? ReadExportPalette(folder) : std::nullopt;
  if (!palette) return Trouble(side, problems);
  side.palette = *palette;
  const ColourMatch match(*palette);
  ImportAudio(*index, folder, &side.audio);
  side.maps = ReadMaps(*index, folder);
  side.chunks = ReadGraphics(*index, *side.variant, folder, match);
  side.pages = ReadPages(*index, folder, match, folder.PathOf(kIndexFile));
  if (!problems.empty() || !side.maps || !side.chunks || !side.pages)
    return Trouble(side, problems);
  side.items =
      ExportItems(*index, *side.variant, &side.audio, &*side.maps, &*side.chunks, &*side.pages);
  return true;
}

bool Load(Side& side, const std::optional<std::string>& variant) {
  if (!cli::RequireFolder(side.dir)) return false;
  std::error_code ignored;
  side.exported = std::filesystem::is_regular_file(side.dir + "/index.json", ignored);
  return side.exported ? LoadExport(side, variant) : LoadConverted(side, variant);
}

// The export's name of an image item's file.
std::string ImageName(const Item& item) {
  switch (item.kind) {
    case ItemKind::kTile:
      return Numbered("tile", item.number, 2, "png");
    case ItemKind::kTexture:
      return Numbered("page", item.number, 4, "png");
    case ItemKind::kSprite:
      return Numbered("sprite", item.number, 3, "png");
    default:
      return Numbered("chunk", item.number, 3, "png");
  }
}

// B's image dimmed, its transparent pixels clear and the changed ones magenta.
std::vector<uint8_t> MarkedImage(const Difference& d, const Palette& palette) {
  const Item& b = *d.b;
  std::vector<uint8_t> rgba;
  rgba.reserve(std::size_t(b.width) * b.height * 4);
  for (int y = 0; y < b.height; ++y) {
    for (int x = 0; x < b.width; ++x) {
      const std::size_t at =
          b.columns ? std::size_t(x) * b.height + y : std::size_t(y) * b.width + x;
      const uint8_t index = b.bytes[at];
      const Rgb c = palette[index];
      if (d.changed[at])
        rgba.insert(rgba.end(), {255, 0, 255, 255});
      else if (b.kind == ItemKind::kSprite && index == kSpriteClear)
        rgba.insert(rgba.end(), {0, 0, 0, 0});
      else
        rgba.insert(rgba.end(), {static_cast<uint8_t>(c.r / 3), static_cast<uint8_t>(c.g / 3),
                                 static_cast<uint8_t>(c.b / 3), 255});
    }
  }
  return rgba;
}

const char* KindName(ItemKind kind) {
  static constexpr const char* kNames[] = {"audio",   "map",    "chunk", "tile",
                                           "texture", "sprite", "sound"};
  return kNames[static_cast<int>(kind)];
}

Json DifferenceJson(const Difference& d, const std::string& image) {
  const Item& item = d.a != nullptr ? *d.a : *d.b;
  Json json = {{"item", item.Label()}, {"kind", KindName(item.kind)}, {"number", item.number}};
  if (!d.part.empty()) json["part"] = d.part;
  if (d.count) json.update({{"count", *d.count}, {"unit", d.unit}});
  if (!d.note.empty()) json["note"] = JsonString(d.note);
  if (!image.empty()) json["image"] = JsonString(image);
  return json;
}

struct DiffOptions {
  std::optional<std::string> variant, images;
  bool json = false;
};

int Run(Side& a, Side& b, const DiffOptions& o) {
  if (a.variant != b.variant)
    return cli::Fail(a.dir + " is of variant " + a.variant->name + ", " + b.dir + " of " +
                     b.variant->name);
  const std::vector<Difference> differences = CompareItemLists(a.items, b.items, "A", "B");
  std::vector<std::string> images(differences.size());
  if (o.images) {
    std::error_code error;
    std::filesystem::create_directories(*o.images, error);
    if (error) return cli::Fail(*o.images + ": cannot create the folder: " + error.message());
    for (std::size_t i = 0; i < differences.size(); ++i) {
      const Difference& d = differences[i];
      if (d.changed.empty()) continue;
      images[i] = (std::filesystem::path(*o.images) / ImageName(*d.b)).string();
      const std::string why =
          WriteRgbaPng(images[i], d.b->width, d.b->height, MarkedImage(d, b.palette));
      if (!why.empty()) return cli::Fail("cannot write " + images[i] + ": " + why);
    }
  }
  std::set<std::tuple<int, int, int>> items;
  for (const Difference& d : differences) items.insert((d.a != nullptr ? d.a : d.b)->Key());
  if (o.json) {
    Json list = Json::array();
    for (std::size_t i = 0; i < differences.size(); ++i)
      list.push_back(DifferenceJson(differences[i], images[i]));
    const Json json = {{"a", JsonString(a.dir)},          {"b", JsonString(b.dir)},
                       {"variant", a.variant->name},      {"equal", differences.empty()},
                       {"items_differing", items.size()}, {"differences", std::move(list)}};
    std::fputs(DumpJson(json, -1).c_str(), stdout);
  } else {
    for (const Difference& d : differences) std::printf("%s\n", d.Text().c_str());
    if (items.empty())
      std::printf("no item differs\n");
    else
      std::printf("%zu item%s differ%s\n", items.size(), items.size() == 1 ? "" : "s",
                  items.size() == 1 ? "s" : "");
  }
  return differences.empty() ? 0 : 1;
}

}  // namespace

int DiffCommand(int argc, char** argv) {
  enum { kVariant = kLongOnly, kJson, kImages };
  static const option kOptions[] = {
      {"variant", required_argument, nullptr, kVariant}, {"json", no_argument, nullptr, kJson},
      {"images", required_argument, nullptr, kImages},   {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, kVersionOption}, {nullptr, 0, nullptr, 0}};
  DiffOptions o;
  cli::Arguments arguments =
      cli::ParseArguments(argc, argv, "h", kOptions, [&](int code, const char* value) {
        if (code == kVariant) o.variant = value;
        if (code == kJson) o.json = true;
        if (code == kImages) o.images = value;
        return std::string();
      });
  const bool runs = arguments.error.empty() && !arguments.help && !arguments.version;
  if (runs && arguments.operands.size() != 2) arguments.error = "diff needs two folders, A and B";
  if (const auto status = cli::HandleCommon("diff", arguments, kDiffHelp)) return *status;
  if (o.variant && cli::FindVariant(*o.variant) == nullptr)
    return cli::Fail("unknown variant '" + *o.variant + "' (known: kra, krb, gpx, gpy)");
  Side a{arguments.operands[0]}, b{arguments.operands[1]};
  if (!Load(a, o.variant) || !Load(b, o.variant)) return 2;
  return Run(a, b, o);
}

}  // namespace unpack::inspect
