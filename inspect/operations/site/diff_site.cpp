/*
 * Builds one page, index.html, with a section for a difference and, where both sides have pixels
 * or full map planes to compare, three figures: A, B, and B with the changes marked. WriteDiffSite
 * goes through the differences in order; ImageFigures or PlaneFigures write the PNG files through
 * the shared SiteWriter and return captions, file names and JSON views. Figures turns these into
 * HTML and appends the views to one array for the whole page. A figure's data-view number is its
 * view's index in that array, so numbering and appending must keep the same order.
 */
#include "inspect/operations/site/diff_site.hpp"

namespace unpack::inspect {
namespace {

// `caption` and `png` go into the HTML as they are, so they must hold nothing that needs escaping.
// `view` must have integer "w" and "h", which become the img element's size.
struct Figure {
  std::string caption, png;
  bool checker = false;
  Json view;
};

// `first_view` is the length of `views` before the call, so figure i gets the index that push_back
// then gives its view: with 3 views present, the next three figures are 3, 4 and 5.
std::string Figures(const std::vector<Figure>& figures, std::size_t first_view, Json& views) {
  std::string html = "<div class=\"views\">";
  for (std::size_t i = 0; i < figures.size(); ++i) {
    const Figure& f = figures[i];
    html += "<figure class=\"view\" data-view=\"" + std::to_string(first_view + i) +
            "\"><figcaption>" + f.caption +
            "</figcaption><div class=\"stack\"><img class=\"pixels" +
            (f.checker ? " checker" : "") + "\" src=\"" + f.png + "\" width=\"" +
            std::to_string(f.view["w"].get<int>()) + "\" height=\"" +
            std::to_string(f.view["h"].get<int>()) + "\" alt=\"" + f.caption + "\"></div></figure>";
    views.push_back(f.view);
  }
  return html +
         "</div>\n<p class=\"info\" aria-live=\"polite\">Point at a pixel or cell to see "
         "it in A and in B.</p>\n";
}

// An image that differs: A, B, and B marked, with B's rows of changed pixels.
std::vector<Figure> ImageFigures(const Difference& d, const DiffSiteSide& a, const DiffSiteSide& b,
                                 const std::string& stem, SiteWriter& writer) {
  const Item &x = *d.a, &y = *d.b;
  const bool sprite = y.kind == ItemKind::kSprite;
  // Only a sprite has a transparent index; in any other image the same value is an ordinary
  // colour.
  const std::optional<uint8_t> clear = sprite ? std::optional<uint8_t>(kSpriteClear) : std::nullopt;
  const std::vector<uint8_t> before = ImageRows(x), after = ImageRows(y);
  writer.IndexedPng(stem + "-a.png", x.width, x.height, before, *a.palette, clear);
  writer.IndexedPng(stem + "-b.png", y.width, y.height, after, *b.palette, clear);
  std::vector<uint8_t> marked;
  marked.reserve(after.size() * 4);
  const std::size_t w = static_cast<std::size_t>(y.width), h = static_cast<std::size_t>(y.height);
  for (std::size_t row = 0; row < h; ++row) {
    for (std::size_t col = 0; col < w; ++col) {
      const uint8_t index = after[row * w + col];
      const Rgb c = (*b.palette)[index];
      // `changed` is in B's own byte order, while `after` is in rows. In a 64 x 64 image held by
      // columns, the pixel at column 2, row 5 is changed[133] but after[322]. This test comes
      // before the transparent one, so that a changed pixel that is clear in B still shows
      // magenta.
      if (d.changed[y.columns ? col * h + row : row * w + col])
        marked.insert(marked.end(), {255, 0, 255, 255});
      else if (sprite && index == kSpriteClear)
        marked.insert(marked.end(), {0, 0, 0, 0});
      else
        marked.insert(marked.end(), {static_cast<uint8_t>(c.r / 3), static_cast<uint8_t>(c.g / 3),
                                     static_cast<uint8_t>(c.b / 3), 255});
    }
  }
  writer.RgbaPng(stem + "-marked.png", y.width, y.height, marked);
  Json view = {{"type", "image"}, {"w", y.width}, {"h", y.height}, {"pixels", Hex(before)}};
  if (sprite) view["clear"] = kSpriteClear;
  // Copied after "clear" is set, so that B's view has it too. The marked figure shares this view:
  // its data are B's indices and A's, not the dimmed or magenta colours of its PNG.
  Json view_b = view;
  view_b["pixels"] = Hex(after);
  view_b["before"] = Hex(before);
  return {{"A", stem + "-a.png", sprite, view},
          {"B", stem + "-b.png", sprite, view_b},
          {"changed pixels", stem + "-marked.png", sprite, view_b}};
}

// A map plane that differs: the plane in A, in B, and B's with the changed cells marked.
std::vector<Figure> PlaneFigures(const Difference& d, std::size_t plane, const std::string& stem,
                                 SiteWriter& writer) {
  // Both items and their maps are used unchecked here; WholePlanes has to hold first.
  const ItemMap &x = *d.a->map, &y = *d.b->map;
  const std::vector<uint16_t>&was = x.planes[plane], &now = y.planes[plane];
  std::vector<uint8_t> changed(now.size());
  // The length test comes first, so a cell past A's end counts as changed and is not read from
  // `was`.
  for (std::size_t i = 0; i < now.size(); ++i) changed[i] = i >= was.size() || was[i] != now[i];
  writer.RgbaPng(stem + "-a.png", kMapPlaneSide, kMapPlaneSide, PlaneRgba(was));
  writer.RgbaPng(stem + "-b.png", kMapPlaneSide, kMapPlaneSide, PlaneRgba(now));
  writer.RgbaPng(stem + "-marked.png", kMapPlaneSide, kMapPlaneSide, PlaneRgba(now, &changed));
  // The view holds both planes' words although one plane is drawn.
  const Json view = {{"type", "map"},
                     {"w", kMapPlaneSide},
                     {"h", kMapPlaneSide},
                     {"words", Json::array({x.planes[0], x.planes[1]})}};
  Json view_b = view;
  view_b["words"] = Json::array({y.planes[0], y.planes[1]});
  view_b["before"] = Json::array({x.planes[0], x.planes[1]});
  const std::string p = std::to_string(plane);
  return {{"A plane " + p, stem + "-a.png", false, view},
          {"B plane " + p, stem + "-b.png", false, view_b},
          {"changed cells", stem + "-marked.png", false, view_b}};
}

// A plane is drawn one pixel a word into a picture of fixed size, so any other word count rules
// the figures out. Both planes are checked, since the views carry both. The pointers are tested
// before the maps they lead to.
bool WholePlanes(const Difference& d) {
  if (d.a == nullptr || d.b == nullptr || !d.a->map || !d.b->map) return false;
  for (int p = 0; p < 2; ++p) {
    if (d.a->map->planes[p].size() != kMapPlaneWords ||
        d.b->map->planes[p].size() != kMapPlaneWords)
      return false;
  }
  // Another part of a map that differs gets its line of text and no figures.
  return d.part == "plane 0" || d.part == "plane 1";
}

}  // namespace

SiteResult WriteDiffSite(const DiffSiteSide& a, const DiffSiteSide& b,
                         const std::vector<Difference>& differences, const std::string& summary,
                         const std::filesystem::path& out) {
  SiteWriter writer(out);
  if (!writer.Begin()) return {.errors = writer.errors()};
  WriteSiteAssets(writer);
  std::string body = "<h1>Differences</h1>\n<p class=\"meta\">A <span class=\"name\">" +
                     ShownHtml(a.dir) + "</span>, B <span class=\"name\">" + ShownHtml(b.dir) +
                     "</span></p>\n<p class=\"summary\">" + Html(summary) + "</p>\n";
  Json views = Json::array();
  // Stops at the first difference after a write has failed; Finish is still called and gives the
  // result. The number in `stem` counts from 1 and serves as both the section's id and the start
  // of its PNG names.
  for (std::size_t i = 0; i < differences.size() && !writer.failed(); ++i) {
    const Difference& d = differences[i];
    const std::string stem = "difference-" + std::to_string(i + 1);
    body += "<section class=\"difference\" id=\"" + stem + "\"><h2>" + Html(d.Text()) + "</h2>\n";
    std::vector<Figure> figures;
    if (!d.changed.empty() && d.a != nullptr && d.b != nullptr)
      figures = ImageFigures(d, a, b, stem, writer);
    else if (WholePlanes(d))
      figures = PlaneFigures(d, d.part == "plane 0" ? 0 : 1, stem, writer);
    if (!figures.empty()) body += Figures(figures, views.size(), views);
    body += "</section>\n";
  }
  PageParts page;
  // Page puts the title in as it is, so the folder names are escaped here.
  page.title = "Differences: " + ShownHtml(a.dir) + " and " + ShownHtml(b.dir);
  page.nav = "<a href=\"index.html\">Differences</a>";
  page.body = std::move(body);
  page.data = {{"views", std::move(views)}, {"palette", PaletteHex(*b.palette)}, {"zoom", 4}};
  writer.Text("index.html", Page(page));
  return writer.Finish();
}

}  // namespace unpack::inspect
