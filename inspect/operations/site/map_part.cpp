// Maps: a picture of each plane, one pixel a cell in render's colours, and
// one of both planes over each other (each cell 4 x 4 pixels of plane 0's
// colour, with a 2 x 2 dot of plane 1's where its word is not 0). The page
// says for the cell under the pointer its x, y and both planes' words, in
// decimal and hex, and lists the words each plane uses with their counts;
// choosing one marks its cells.
#include <algorithm>
#include <map>

#include "inspect/formats/palette.hpp"
#include "inspect/formats/shown_text.hpp"
#include "inspect/operations/site/kind_parts.hpp"

namespace unpack::inspect {
namespace {

// Four pixels a cell leave a border one pixel wide around the 2 x 2 dot. BothRgba's test for
// offsets 1 and 2 is written for this value, so the two must change together.
constexpr int kBothScale = 4;

// Both planes are indexed by cell, so each must hold kMapPlaneSide squared words. At 64 cells a
// side the picture is 256 x 256 pixels.
std::vector<uint8_t> BothRgba(const ItemMap& map) {
  const int side = kMapPlaneSide * kBothScale;
  std::vector<uint8_t> rgba(static_cast<std::size_t>(side) * side * 4);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      // Integer division finds the cell: with 64 cells a side, pixel x 9, y 6 lies in column 2,
      // row 1, which is word 66. Its offsets in the cell are 1 and 2, so it belongs to the dot.
      const std::size_t cell = static_cast<std::size_t>(y / kBothScale) * kMapPlaneSide +
                               static_cast<std::size_t>(x / kBothScale);
      // Where plane 1's word is 0, `dot` stays false and plane 0's colour fills the whole cell.
      const bool dot = x % kBothScale >= 1 && x % kBothScale <= 2 && y % kBothScale >= 1 &&
                       y % kBothScale <= 2 && map.planes[1][cell] != 0;
      const Rgba c = MapValueColour(map.planes[dot ? 1 : 0][cell]);
      const std::size_t at = (static_cast<std::size_t>(y) * side + x) * 4;
      rgba[at] = c.r, rgba[at + 1] = c.g, rgba[at + 2] = c.b, rgba[at + 3] = 255;
    }
  }
  return rgba;
}

// Fills the digits from the right, the lowest four bits at text[5] and the highest at text[2], so
// leading zeros stay: 418 gives "0x01a2".
std::string Hex4(uint16_t word) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text = "0x0000";
  for (int i = 0; i < 4; ++i) text[5 - i] = kDigits[word >> (4 * i) & 15];
  return text;
}

// The words a plane uses, with their counts and colours; a row's click marks its cells.
std::string Legend(const std::vector<uint16_t>& words, int plane) {
  // The ordered map lists the words in ascending order, and its size, shown in the caption, is the
  // number of different words, not of cells.
  std::map<uint16_t, int> counts;
  for (const uint16_t word : words) ++counts[word];
  std::string html = "<table class=\"legend\" data-plane=\"" + std::to_string(plane) +
                     "\"><caption>Plane " + std::to_string(plane) + ": " +
                     std::to_string(counts.size()) +
                     " words</caption>\n<tr><th>word</th><th>hex</th><th>cells</th></tr>\n";
  for (const auto& [word, count] : counts) {
    // The tabindex lets the keyboard reach the row. The swatch's colour is a data attribute,
    // because the page's Content-Security-Policy blocks inline styles.
    html += "<tr tabindex=\"0\" data-word=\"" + std::to_string(word) +
            "\"><td><span class=\"swatch\" data-colour=\"" + MapWordColour(word) + "\"></span>" +
            std::to_string(word) + "</td><td>" + Hex4(word) + "</td><td>" + std::to_string(count) +
            "</td></tr>\n";
  }
  return html + "</table>\n";
}

// `index` must be the view's place in the page's "views" array. The size is given in cells, not in
// the file's pixels, so the picture of both planes, four times as wide, is laid out as large as
// the other two. Caption and file name are not escaped here.
std::string View(int index, const std::string& caption, const std::string& png) {
  return "<figure class=\"view\" data-view=\"" + std::to_string(index) + "\"><figcaption>" +
         caption + "</figcaption><div class=\"stack\"><img class=\"pixels\" src=\"" + png +
         "\" width=\"64\" height=\"64\" alt=\"" + caption +
         "\"><canvas class=\"marks\"></canvas></div></figure>";
}

// Ends at the first zero byte; a field without one is taken whole, and one that starts with zero
// gives an empty name.
std::string MapName(const ItemMap& map) {
  const auto end = std::find(map.name.begin(), map.name.end(), uint8_t{0});
  return {map.name.begin(), end};
}

}  // namespace

// The item must have its map, which is used unchecked. The pictures are written first, then the
// page that shows them, and the card is returned for the kind's page.
std::string MapCard(const Item& item, const SiteContext& context, const Neighbours& around) {
  const ItemMap& map = *item.map;
  const std::string stem = SiteStem(item);
  for (int p = 0; p < 2; ++p)
    context.writer.RgbaPng(stem + "-plane" + std::to_string(p) + ".png", kMapPlaneSide,
                           kMapPlaneSide, PlaneRgba(map.planes[static_cast<std::size_t>(p)]));
  context.writer.RgbaPng(stem + "-both.png", kMapPlaneSide * kBothScale, kMapPlaneSide * kBothScale,
                         BothRgba(map));

  const std::string label = item.Label();
  // Still the raw bytes from the file, so each use below goes through ShownHtml or ShownText.
  const std::string name = MapName(map);
  const std::string export_name = ExportName(item, context.variant);
  // The map's own width and height, which may differ from the 64 x 64 cells the views show.
  const std::string size = std::to_string(map.width) + " &times; " + std::to_string(map.height);
  PageParts page;
  page.title = Html(label) + " " + ShownHtml(name);
  page.nav = NavBar(SiteKind::kMaps, &around);
  page.body =
      "<h1><span class=\"label\">" + Html(label) + "</span> <q class=\"map-name\">" +
      ShownHtml(name) + "</q> <span class=\"name\">" + ShownHtml(export_name) +
      "</span></h1>\n<p class=\"meta\">" + size +
      " cells (the planes hold 64 &times; 64 words)</p>\n<div class=\"zoom\">Zoom <button "
      "type=\"button\" class=\"zoom-out\" title=\"zoom out (-)\">&minus;</button> <output "
      "class=\"zoom-level\"></output> <button type=\"button\" class=\"zoom-in\" title=\"zoom "
      "in (+)\">+</button></div>\n<div class=\"views\">" +
      View(0, "plane 0", stem + "-plane0.png") + View(1, "plane 1", stem + "-plane1.png") +
      View(2, "both planes", stem + "-both.png") +
      "</div>\n<p class=\"info\" aria-live=\"polite\">Point at a cell to see its words; choose "
      "a word in a legend to mark its cells.</p>\n<div class=\"legends\">" +
      Legend(map.planes[0], 0) + Legend(map.planes[1], 1) + "</div>\n";
  // In the order of the View calls above, 0 to 2. All three measure 64 x 64 because positions
  // count cells, in the larger picture too. The words are stored once beside the views, as all
  // three show the same map.
  Json views = Json::array();
  for (int v = 0; v < 3; ++v) views.push_back({{"type", "map"}, {"w", 64}, {"h", 64}});
  page.data = {{"views", std::move(views)},
               {"words", Json::array({map.planes[0], map.planes[1]})},
               {"zoom", 6}};
  context.writer.Text(stem + ".html", Page(page));

  CardParts card;
  card.anchor = stem;
  card.href = stem + ".html";
  card.label = label;
  card.export_name = export_name;
  card.meta = size + " &middot; &ldquo;" + ShownHtml(name) + "&rdquo;";
  card.image = stem + "-both.png";
  // Half the size of the 256 pixel picture, so two pixels for each cell.
  card.width = card.height = 128;
  card.number = item.number;
  // Shown text but not yet escaped: Card escapes it, and with ShownHtml here an & in a name would
  // be escaped twice and the filter would not match it.
  card.search = ShownText(name);
  return Card(card);
}

}  // namespace unpack::inspect
