/*
 * Holds what the pages of all kinds share: the table of kinds, the file names, colours and pixel
 * order, and the HTML of the navigation bar and the cards. SiteKindOf picks an item's page from
 * its kind and from whether it has an image; ItemFile picks its export file and number, from which
 * SiteStem and ExportName make names. ImageRows, PlaneRgba and PaletteHex turn held data into the
 * form that PNG files and page scripts take. The functions only return values; writing files is
 * left to their callers.
 */
#include "inspect/operations/site/kind_parts.hpp"

#include <cstdio>
#include <filesystem>
#include <utility>

#include "inspect/formats/palette.hpp"

namespace unpack::inspect {
namespace {

// Indexed by the value of SiteKind in KindInfo and NavBar, so the rows must stay in the enum's
// order, and a new kind needs its row at the same place and a larger kSiteKinds.
constexpr SiteKindInfo kKinds[kSiteKinds] = {{"pictures.html", "Pictures", "picture"},
                                             {"tiles.html", "Tiles", "tile"},
                                             {"textures.html", "Textures", "texture"},
                                             {"sprites.html", "Sprites", "sprite"},
                                             {"maps.html", "Maps", "map"},
                                             {"sounds.html", "Sounds", "sound"},
                                             {"chunks.html", "Other chunks", "chunk"}};

// Eight characters just hold "#", six digits and the closing null: 255, 0, 16 gives "#ff0010".
std::string Colour(uint8_t r, uint8_t g, uint8_t b) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", r, g, b);
  return text;
}

}  // namespace

const SiteKindInfo& KindInfo(SiteKind kind) {
  return kKinds[static_cast<int>(kind)];
}

// A texture, sprite or chunk without an image goes to the page of other chunks, as does the audio
// header, so that page's items are of several kinds.
SiteKind SiteKindOf(const Item& item) {
  switch (item.kind) {
    case ItemKind::kMap:
      return SiteKind::kMaps;
    case ItemKind::kTile:
      return SiteKind::kTiles;
    case ItemKind::kTexture:
      return item.image() ? SiteKind::kTextures : SiteKind::kChunks;
    case ItemKind::kSprite:
      return item.image() ? SiteKind::kSprites : SiteKind::kChunks;
    case ItemKind::kSound:
      return SiteKind::kSounds;
    case ItemKind::kChunk:
      return item.image() ? SiteKind::kPictures : SiteKind::kChunks;
    case ItemKind::kAudio:
      break;
  }
  return SiteKind::kChunks;
}

namespace {

// The export file that holds an item as export writes it, and the number in
// its name (the page's position for textures and sounds); a chunk's file is
// its chunks/ one, whose stem a picture's shares.
std::pair<ExportFile, int> ItemFile(const Item& item) {
  switch (item.kind) {
    case ItemKind::kMap:
      return {ExportFile::kMap, item.number};
    case ItemKind::kTile:
      return {ExportFile::kTile, item.number};
    case ItemKind::kSprite:
      return {ExportFile::kSprite, item.number};
    case ItemKind::kTexture:
      return {item.image() ? ExportFile::kTexture : ExportFile::kTextureBytes, item.position};
    case ItemKind::kSound:
      return {ExportFile::kSound, item.position};
    // SiteStem and ExportName answer for the audio header before they call this, so in practice
    // this way out serves chunks.
    case ItemKind::kAudio:
    case ItemKind::kChunk:
      break;
  }
  return {ExportFile::kChunk, item.number};
}

}  // namespace

// Taking the stem drops the export name's folder and extension, which lets all of a site's files
// lie in one folder. Unlike ExportName this does not look at `item.files`, so the name follows
// from kind, number or position, and image alone.
std::string SiteStem(const Item& item) {
  if (item.kind == ItemKind::kAudio) return "audiohed";
  const auto [file, number] = ItemFile(item);
  return std::filesystem::path(ExportName(file, number)).stem().string();
}

std::string ExportName(const Item& item, const Variant& v) {
  // A file the item was read from wins over the name that would be made for it.
  if (!item.files.empty()) return item.files.front();
  if (item.kind == ItemKind::kAudio) return "audiohed.bin";
  auto [file, number] = ItemFile(item);
  // ItemFile names the plain chunk file; a chunk the variant counts as a picture is renamed here,
  // according to whether its image could be had.
  if (item.kind == ItemKind::kChunk && v.IsPictureChunk(number))
    file = item.image() ? ExportFile::kPicture : ExportFile::kPictureBytes;
  return ExportName(file, number);
}

std::string MapWordColour(uint16_t word) {
  const Rgba c = MapValueColour(word);
  return Colour(c.r, c.g, c.b);
}

std::string PaletteColour(const Palette& palette, uint8_t index) {
  const Rgb c = palette[index];
  return Colour(c.r, c.g, c.b);
}

std::vector<uint8_t> ImageRows(const Item& item) {
  const std::size_t w = static_cast<std::size_t>(item.width);
  const std::size_t h = static_cast<std::size_t>(item.height);
  // `bytes` may run on after the pixels, so just the first w * h are taken; it must hold at least
  // that many.
  if (!item.columns) return {item.bytes.begin(), item.bytes.begin() + static_cast<long>(w * h)};
  std::vector<uint8_t> rows(w * h);
  for (std::size_t x = 0; x < w; ++x) {
    // Turns columns into rows: with w 3 and h 2, byte 3 is x 1, y 1 and goes to place 4.
    for (std::size_t y = 0; y < h; ++y) rows[y * w + x] = item.bytes[x * h + y];
  }
  return rows;
}

// Each colour takes six digits, red first, so index i starts at digit 6 * i: index 2 at digit 12.
std::string PaletteHex(const Palette& palette) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 256; ++i) {
    const Rgb c = palette[static_cast<uint8_t>(i)];
    bytes.insert(bytes.end(), {c.r, c.g, c.b});
  }
  return Hex(bytes);
}

// `marked`, when given, needs an entry for each word, as it is read at the same index. Alpha is
// written as 255 throughout, and dimming rounds down: 200 becomes 66.
std::vector<uint8_t> PlaneRgba(const std::vector<uint16_t>& words,
                               const std::vector<uint8_t>* marked) {
  std::vector<uint8_t> rgba;
  rgba.reserve(words.size() * 4);
  for (std::size_t i = 0; i < words.size(); ++i) {
    const Rgba c = MapValueColour(words[i]);
    if (marked == nullptr)
      rgba.insert(rgba.end(), {c.r, c.g, c.b, 255});
    else if ((*marked)[i])
      rgba.insert(rgba.end(), {255, 0, 255, 255});
    else
      rgba.insert(rgba.end(), {static_cast<uint8_t>(c.r / 3), static_cast<uint8_t>(c.g / 3),
                               static_cast<uint8_t>(c.b / 3), 255});
  }
  return rgba;
}

std::string NavBar(SiteKind current, const Neighbours* neighbours) {
  std::string nav = "<a href=\"index.html\">Index</a>";
  for (int k = 0; k < kSiteKinds; ++k) {
    const SiteKindInfo& info = kKinds[k];
    nav += std::string(" <a href=\"") + info.page + "\"" +
           (static_cast<int>(current) == k ? " class=\"here\"" : "") + ">" + info.title + "</a>";
  }
  if (neighbours != nullptr) {
    nav += " <span class=\"step\">";
    // At either end a plain span takes the link's place, so the bar keeps both steps.
    nav += neighbours->previous.empty()
               ? "<span>&larr; previous</span>"
               : "<a rel=\"prev\" href=\"" + neighbours->previous + "\">&larr; previous</a>";
    nav += neighbours->next.empty()
               ? " <span>next &rarr;</span>"
               : " <a rel=\"next\" href=\"" + neighbours->next + "\">next &rarr;</a>";
    nav += "</span>";
  }
  return nav;
}

// Label, export name and search text are escaped here, so callers pass them plain. Anchor, href,
// image, meta and extra go in as they are: meta, for one, comes with character references such as
// the times sign.
std::string Card(const CardParts& card) {
  const std::string name = Html(card.label + " " + card.export_name + " " + card.search);
  std::string html = "<li class=\"item\" id=\"" + card.anchor + "\" data-number=\"" +
                     std::to_string(card.number) + "\" data-name=\"" + name + "\"";
  if (!card.href.empty()) html += " data-href=\"" + card.href + "\"";
  html += ">";
  // Without a page of its own the item gets empty `open` and `close`, so the same lines below
  // write it unlinked.
  const std::string open = card.href.empty() ? "" : "<a href=\"" + card.href + "\">";
  const std::string close = card.href.empty() ? "" : "</a>";
  if (!card.image.empty())
    html += open + "<img class=\"thumb" + std::string(card.checker ? " checker" : "") +
            "\" loading=\"lazy\" src=\"" + card.image + "\" width=\"" + std::to_string(card.width) +
            "\" height=\"" + std::to_string(card.height) + "\" alt=\"\">" + close;
  html += "<div class=\"label\">" + open + Html(card.label) + close + "</div>";
  html += "<div class=\"name\">" + ShownHtml(card.export_name) + "</div>";
  if (!card.meta.empty()) html += "<div class=\"meta\">" + card.meta + "</div>";
  html += card.extra + "</li>\n";
  return html;
}

}  // namespace unpack::inspect
