// Pictures, tiles, textures and sprites: a PNG of the image, colour-mapped
// with the palette (a sprite's 0xFF transparent, shown over a
// checkerboard), and a page that shows it at an integer zoom, saying for the
// pixel under the pointer its x, y, palette index and colour.
#include <algorithm>

#include "inspect/operations/site/kind_parts.hpp"

namespace unpack::inspect {
namespace {

// The most pixels whose indices a page holds for its script, two hex digits
// each (8 MB of page): a larger picture (64000 pixels is a whole screen) is
// shown, but the pointer tells only where it is.
constexpr std::size_t kMostToldPixels = std::size_t{1} << 22;

// The zoom that shows an image about 512 pixels across, 1 to 16.
int DefaultZoom(int width, int height) {
  return std::clamp(512 / std::max({width, height, 1}), 1, 16);
}

// The thumbnail's zoom on its kind's page: about 128 pixels, 1 to 4.
int ThumbZoom(int width, int height) {
  return std::clamp(128 / std::max({width, height, 1}), 1, 4);
}

}  // namespace

std::string ImageCard(const Item& item, const SiteContext& context, const Neighbours& around) {
  const std::string stem = SiteStem(item);
  const std::string png = stem + ".png";
  const bool sprite = item.kind == ItemKind::kSprite;
  const std::vector<uint8_t> rows = ImageRows(item);
  context.writer.IndexedPng(png, item.width, item.height, rows, context.palette,
                            sprite ? std::optional<uint8_t>(kSpriteClear) : std::nullopt);

  const std::string label = item.Label();
  const std::string export_name = ExportName(item, context.variant);
  const std::string size = std::to_string(item.width) + " &times; " + std::to_string(item.height);
  std::string place;
  if (item.kind == ItemKind::kSprite || item.kind == ItemKind::kTexture)
    place = " &middot; page " + std::to_string(item.position);
  if (item.kind == ItemKind::kTile) place = " &middot; chunk " + std::to_string(item.position);
  if (item.bytes.size() > rows.size())
    place +=
        " &middot; " + std::to_string(item.bytes.size() - rows.size()) + " bytes after the pixels";

  const SiteKind kind = SiteKindOf(item);
  PageParts page;
  page.title = Html(label);
  page.nav = NavBar(kind, &around);
  page.body = "<h1><span class=\"label\">" + Html(label) + "</span> <span class=\"name\">" +
              ShownHtml(export_name) + "</span></h1>\n<p class=\"meta\">" + size + " pixels" +
              place +
              "</p>\n<div class=\"zoom\">Zoom <button type=\"button\" class=\"zoom-out\" "
              "title=\"zoom out (-)\">&minus;</button> <output class=\"zoom-level\"></output> "
              "<button type=\"button\" class=\"zoom-in\" title=\"zoom in (+)\">+</button></div>\n"
              "<div class=\"views\"><figure class=\"view\" data-view=\"0\"><img class=\"pixels" +
              std::string(sprite ? " checker" : "") + "\" src=\"" + png + "\" width=\"" +
              std::to_string(item.width) + "\" height=\"" + std::to_string(item.height) +
              "\" alt=\"" + Html(label) +
              "\"></figure></div>\n<p class=\"info\" aria-live=\"polite\">Point at a pixel to "
              "see it.</p>\n";
  Json view = {{"type", "image"}, {"w", item.width}, {"h", item.height}};
  if (rows.size() <= kMostToldPixels) view["pixels"] = Hex(rows);
  if (sprite) view["clear"] = kSpriteClear;
  page.data = {{"views", Json::array({std::move(view)})},
               {"palette", PaletteHex(context.palette)},
               {"zoom", DefaultZoom(item.width, item.height)}};
  context.writer.Text(stem + ".html", Page(page));

  const int zoom = ThumbZoom(item.width, item.height);
  CardParts card;
  card.anchor = stem;
  card.href = stem + ".html";
  card.label = label;
  card.export_name = export_name;
  card.meta = size;
  card.image = png;
  card.width = item.width * zoom;
  card.height = item.height * zoom;
  card.checker = sprite;
  card.number = item.number;
  return Card(card);
}

}  // namespace unpack::inspect
