#include "inspect/operations/diff.hpp"

#include <filesystem>
#include <set>
#include <tuple>

#include "inspect/formats/png_io.hpp"
#include "inspect/kinds/export_index.hpp"

namespace unpack::inspect {
namespace {

// The file name an export gives an image item (without its folder).
std::string ImageName(const Item& item) {
  const ExportFile file = item.kind == ItemKind::kTile      ? ExportFile::kTile
                          : item.kind == ItemKind::kTexture ? ExportFile::kTexture
                          : item.kind == ItemKind::kSprite  ? ExportFile::kSprite
                                                            : ExportFile::kPicture;
  return std::filesystem::path(ExportName(file, item.number)).filename().string();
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

}  // namespace

bool IsExportFolder(const std::string& dir) {
  std::error_code ignored;
  return std::filesystem::is_regular_file(dir + "/" + kIndexFile, ignored);
}

// A side with problems gives no items, so that a damaged file is never told
// as a change; with `partial` (the site), the items that read are kept.
void ReadConvertedSide(DiffSide* side, const Variant& variant, bool partial) {
  side->variant = &variant;
  CheckedSet set = ReadCheckedSet(side->dir, variant);
  side->files = std::move(set.files);
  side->problems = std::move(set.check.problems);
  side->summary = std::move(set.check.summary);
  if (!side->problems.empty() && !partial) return;
  side->items = ConvertedItems(side->files, *side->summary, variant);
  side->read = side->problems.empty();
}

void ReadExportSide(DiffSide* side, const Variant* asked, bool partial) {
  const ExportFolder folder{side->dir, &side->problems};
  side->index = ReadExportIndex(folder, asked, &side->variant);
  const std::optional<Palette> palette = side->index ? ReadExportPalette(folder) : std::nullopt;
  if (!palette) return;
  side->palette = *palette;
  const ColourMatch match(*palette);
  const Json& index = *side->index;
  // A fault of an original file is named by the index: diff writes none.
  const std::string index_path = folder.PathOf(kIndexFile);
  side->sources = ReadExportSources(
      {index, *side->variant, folder, match, [&](std::string_view) { return index_path; }});
  const ExportSources& s = side->sources;
  const bool whole = side->problems.empty() && s.maps && s.chunks && s.pages;
  if (!whole && !partial) return;
  // In part, a kind that did not read is left out.
  side->items = ExportItems(index, *side->variant, s);
  side->read = whole;
}

// The two sides are compared as items (kinds/item.cpp says what differs), not
// as files: an export and the set it was made from are equal, and a picture
// re-saved by an editor with the same indices is no difference. An image
// that differs pixel for pixel is drawn, B's pixels dimmed and the changed
// ones marked, into `images_dir`.
DiffResult CompareSides(const DiffSide& a, const DiffSide& b,
                        const std::optional<std::string>& images_dir) {
  DiffResult result;
  result.differences = CompareItemLists(a.items, b.items, "A", "B");
  const std::vector<Difference>& differences = result.differences;
  result.images.resize(differences.size());
  if (images_dir) {
    std::error_code error;
    std::filesystem::create_directories(*images_dir, error);
    if (error) {
      result.error = *images_dir + ": cannot create the folder: " + error.message();
      return result;
    }
    for (std::size_t i = 0; i < differences.size(); ++i) {
      const Difference& d = differences[i];
      if (d.changed.empty()) continue;
      result.images[i] = (std::filesystem::path(*images_dir) / ImageName(*d.b)).string();
      const std::string why =
          WriteRgbaPng(result.images[i], d.b->width, d.b->height, MarkedImage(d, b.palette));
      if (!why.empty()) {
        result.error = "cannot write " + result.images[i] + ": " + why;
        return result;
      }
    }
  }
  // An item may differ in several parts (a map's two planes): counted once.
  std::set<std::tuple<int, int, int>> items;
  for (const Difference& d : differences) items.insert((d.a != nullptr ? d.a : d.b)->Key());
  result.items_differing = items.size();
  return result;
}

}  // namespace unpack::inspect
