// The web sites of romfiles-inspect browse and diff --html, opened in
// Debian's Chromium and Firefox, headless, each test in both, through
// tests/browser/drive.js (puppeteer-core, which the set-up test installs into
// the build folder): every kind of page
// loads with no script error, no refused resource and nothing asked for
// outside its folder; a map cell, a sound, the counts per kind and a name that
// holds HTML read back from the page as the set has them; diff --html of one
// edited sprite and one edited map cell shows those two. Also, without a
// browser, the writer's record of the site's files and the escaping.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fileio/byte_order.hpp"
#include "inspect/formats/json_text.hpp"
#include "inspect/formats/png_io.hpp"
#include "inspect/kinds/kind.hpp"
#include "inspect/operations/site/html.hpp"
#include "inspect/operations/site/site_files.hpp"
#include "tests/support/inspect_run.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/scratch_dir.hpp"
#include "tools/sampledata/sample_set.hpp"

namespace unpack::inspect {
namespace {

using test::Bytes;
using test::CommandRun;
using test::Inspect;
using test::ParsedJson;
using test::ScratchDir;
namespace fs = std::filesystem;

constexpr int kRate = 8000;  // not the default, so that a rate not passed on shows
// A folder name and a map name (all 16 bytes of it) that are HTML.
const std::string kHtmlFolder = "<img src=x onerror=alert(1)>";
const std::string kHtmlMapName = "<img src=x id=q>";

std::string Hex4(unsigned word) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04x", word);
  return text;
}

// The converted set of the tests, edited, and what the edits were.
struct Fixture {
  ScratchDir scratch;
  fs::path set;     // root/<html>/romfiles: map 0 named kHtmlMapName
  fs::path edited;  // the same with one sprite pixel and one map cell changed
  fs::path site, diff, shots;
  CommandRun browse, diffed;
  const Variant* v = &variants::kra;
  int cell_x = 10, cell_y = 12;  // the cell edited in plane 0 of map 0
  uint16_t cell_was = 0, cell_now = 0;
  uint16_t cell_plane1 = 0;
  int sprite_x = 20, sprite_y = 30;  // the pixel of sprite 12 edited
  uint8_t sprite_was = 0, sprite_now = 0;
};

Fixture* fixture = nullptr;

// Map 0's name, one cell of its plane 0 and one pixel of sprite 12, in the
// converted files of `dir`, as the views find them.
void Edit(const fs::path& dir, bool name, bool cells) {
  Fixture& f = *fixture;
  const CheckResult check = CheckConvertedSet(dir, *f.v);
  ASSERT_TRUE(check.ok()) << FormatProblem(check.problems.front());
  const MapInfo& map = check.summary.maps.front();
  ASSERT_EQ(map.slot, 0);
  const fs::path gamemaps = dir / ("gamemaps." + std::string(f.v->EXTENSION));
  Bytes maps = test::ReadFileBytes(gamemaps);
  const std::size_t cell =
      *map.plane_offset[0] + 2 * static_cast<std::size_t>(f.cell_y * 64 + f.cell_x);
  if (name) {
    const auto header = GamemapsView(maps).Header(map.header_offset);
    ASSERT_TRUE(header.ok());
    const std::size_t at = static_cast<std::size_t>(header->name().data() - maps.data());
    std::copy(kHtmlMapName.begin(), kHtmlMapName.end(), maps.begin() + static_cast<long>(at));
    f.cell_was = LoadBe16(maps, cell);
    f.cell_plane1 = LoadBe16(maps, *map.plane_offset[1] + (cell - *map.plane_offset[0]));
  }
  if (cells) {
    f.cell_now = static_cast<uint16_t>(f.cell_was + 1);
    StoreBe16(maps, cell, f.cell_now);
    const fs::path vswap = dir / ("vswap." + std::string(f.v->EXTENSION));
    Bytes pages = test::ReadFileBytes(vswap);
    const PageSummary& s = *check.summary.pages;
    const PageInfo& sprite = s.pages[static_cast<std::size_t>(s.sprite_start + 12)];
    ASSERT_EQ(sprite.kind, PageKind::kSprite);
    const std::size_t at = sprite.offset + static_cast<std::size_t>(f.sprite_x * 64 + f.sprite_y);
    f.sprite_was = pages[at];
    f.sprite_now = static_cast<uint8_t>(f.sprite_was ^ 1);
    pages[at] = f.sprite_now;
    test::WriteBytes(vswap, pages);
  }
  test::WriteBytes(gamemaps, maps);
}

// The tests that read the sites' files; Site below opens them in a browser.
class SiteFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fixture = new Fixture;
    Fixture& f = *fixture;
    const fs::path root = f.scratch.path() / kHtmlFolder;
    sample::WriteSampleSet(sample::MakeSampleSet(*f.v), *f.v, root);
    fs::create_directories(root / "romfiles");
    ASSERT_EQ(test::RunProgram(*f.v, root).exit_status, 0);
    f.set = root / "romfiles";
    Edit(f.set, true, false);
    f.edited = f.scratch.path() / "edited";
    fs::copy(f.set, f.edited);
    Edit(f.edited, false, true);
    f.site = f.scratch.path() / "site";
    f.diff = f.scratch.path() / "diff";
    f.shots = SCREENSHOT_DIR;
    f.browse = Inspect(f.scratch.path(), {"browse", f.set.string(), "--out", f.site.string(),
                                          "--sound-rate", std::to_string(kRate)});
    f.diffed = Inspect(f.scratch.path(),
                       {"diff", f.set.string(), f.edited.string(), "--html", f.diff.string()});
  }
  static void TearDownTestSuite() {
    delete fixture;
    fixture = nullptr;
  }
};

// The reports of drive.js on `steps` in `browser`, one a step.
std::vector<Json> DriveBrowser(const std::string& browser, const std::vector<Json>& steps) {
  const fs::path dir = fixture->scratch.path();
  const std::string steps_file = (dir / (browser + "-steps.json")).string();
  const std::string report_file = (dir / (browser + "-report.json")).string();
  std::ofstream(steps_file) << DumpJson(Json(steps), 1);
  fs::remove(report_file);
  const std::string command = "cd '" + dir.string() +
                              "' && NODE_PATH='" BROWSER_DRIVER "/node_modules' node '" DRIVE_JS
                              "' " +
                              browser + " '" + steps_file + "' '" + report_file + "' 2>&1";
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    EXPECT_EQ(pclose(pipe), 0) << output;
  }
  const Bytes report = fs::exists(report_file) ? test::ReadFileBytes(report_file) : Bytes{};
  EXPECT_FALSE(report.empty()) << "drive.js wrote no report: " << output;
  const Json json =
      report.empty() ? Json::array() : ParsedJson(std::string(report.begin(), report.end()));
  return {json.begin(), json.end()};
}

// Each test of Site runs in each browser: Chromium and Firefox.
class Site : public SiteFiles, public ::testing::WithParamInterface<std::string> {
 protected:
  std::vector<Json> Drive(const std::vector<Json>& steps) const {
    return DriveBrowser(GetParam(), steps);
  }
  // The folder of this browser's screenshots.
  fs::path Shots() const {
    const fs::path shots = fixture->shots / GetParam();
    fs::create_directories(shots);
    return shots;
  }
};

INSTANTIATE_TEST_SUITE_P(InBrowser, Site, ::testing::Values("chromium", "firefox"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return info.param;
                         });

Json Page(const fs::path& file, Json more = Json::object()) {
  more["page"] = file.string();
  return more;
}

// What a page did that it must not: script errors, refused or broken
// resources, anything asked for outside the file system (the browser's own
// controls draw from data: URLs), a dialog.
std::string Faults(const Json& report) {
  std::string faults;
  for (const char* key : {"errors", "refused", "dialogs"}) {
    for (const Json& line : report[key]) faults += std::string(key) + ": " + line.dump() + "\n";
  }
  for (const Json& url : report["outside"]) {
    if (url.get<std::string>().rfind("data:", 0) != 0) faults += "outside: " + url.dump() + "\n";
  }
  if (report["images"]["broken"] != 0) faults += "broken images: " + report["images"].dump();
  return faults;
}

// The driver sees in each browser every fault that the tests below look for
// (else "no fault" would be no proof): one small page for each, and a clean one.
TEST_P(Site, TheDriverSeesEachFaultOfAPage) {
  const fs::path dir = fixture->scratch.path() / ("faults-" + GetParam());
  fs::create_directories(dir);
  fs::copy_file(fixture->site / "sprite-012.png", dir / "sprite.png",
                fs::copy_options::overwrite_existing);
  const auto write = [&](const std::string& name, const std::string& text) {
    std::ofstream(dir / name) << text;
  };
  write("throws.js", "null.property;\n");
  write("alert.js", "alert('planted');\n");
  const std::string policy =
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "script-src 'self'; img-src 'self'\">";
  const struct {
    const char* page;
    std::string body;
    const char* fault;  // a part of what Faults() says, or "" for nothing at all
  } pages[] = {
      {"clean.html", policy + "<img src=\"sprite.png\"><p>nothing wrong</p>", ""},
      {"throws.html", "<script src=\"throws.js\"></script>", "errors: "},
      {"inline.html", policy + "<script>document.title = 'ran';</script>", "refused: "},
      {"missing.html", policy + "<img src=\"missing.png\">", "broken images: "},
      // (a port that browsers do not refuse before asking: they refuse 9, for one)
      {"outside.html", "<img src=\"http://127.0.0.1:39999/planted.png\">", "outside: "},
      {"alert.html", "<script src=\"alert.js\"></script>", "dialogs: "},
  };
  std::vector<Json> steps;
  for (const auto& p : pages) {
    write(p.page, "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">" + p.body +
                      "</head><body></body></html>\n");
    steps.push_back(Page(dir / p.page));
  }
  const std::vector<Json> reports = Drive(steps);
  ASSERT_EQ(reports.size(), std::size(pages));
  for (std::size_t i = 0; i < reports.size(); ++i) {
    const std::string faults = Faults(reports[i]);
    if (*pages[i].fault == '\0')
      EXPECT_EQ(faults, "") << pages[i].page;
    else
      EXPECT_NE(faults.find(pages[i].fault), std::string::npos) << pages[i].page << ": " << faults;
  }
}

TEST_P(Site, EveryKindOfPageLoadsCleanAndTheKeysStepThroughItems) {
  Fixture& f = *fixture;
  ASSERT_EQ(f.browse.status, 0) << f.browse.out << f.browse.err;
  ASSERT_EQ(f.diffed.status, 1) << f.diffed.out << f.diffed.err;
  // The pointer over the middle of the first picture, for the screenshot.
  const Json kHover = {{"hover", {{"selector", ".view img"}, {"fx", 0.5}, {"fy", 0.5}}}};
  const struct {
    std::string page, shot;
    Json more;
  } pages[] = {
      {"index.html", "index", Json::object()},
      {"pictures.html", "pictures", Json::object()},
      {"chunk-003.html", "picture-page", kHover},
      {"tiles.html", "tiles", Json::object()},
      {"tile-07.html", "tile-page", kHover},
      {"textures.html", "textures", Json::object()},
      {"page-0003.html", "texture-page", kHover},
      {"sprites.html",
       "sprites",
       {{"type", {{"selector", ".filter"}, {"text", "sprite-01"}}},
        {"query", {{"shown", ".items > .item:not([hidden])"}}}}},
      {"sprite-012.html", "sprite-page", kHover},
      {"sprite-012.html", "", {{"key", "n"}}},
      {"sprite-012.html", "", {{"key", "ArrowLeft"}}},
      {"maps.html", "maps", Json::object()},
      {"map-00.html", "map-page", {{"click", ".legend tr[data-word]"}, {"hover", kHover["hover"]}}},
      {"map-00.html", "", {{"key", "n"}}},
      {"sounds.html", "sounds", Json::object()},
      {"chunks.html", "chunks", Json::object()},
  };

  // An earlier run's screenshot does not stand in for this run's.
  const fs::path shots = Shots();
  const auto shot = [&](const std::string& name) {
    fs::remove(shots / (name + ".png"));
    return (shots / (name + ".png")).string();
  };
  std::vector<Json> steps;
  for (const auto& p : pages) {
    Json step = p.more;
    if (!p.shot.empty()) step["screenshot"] = shot(p.shot);
    steps.push_back(Page(f.site / p.page, step));
  }
  steps.push_back(Page(f.diff / "index.html", {{"screenshot", shot("diff")}}));
  const std::vector<Json> reports = Drive(steps);
  ASSERT_EQ(reports.size(), steps.size());
  for (const Json& report : reports) EXPECT_EQ(Faults(report), "") << report["page"];
  EXPECT_EQ(reports[7]["query"]["shown"]["count"], 10);  // sprite-010 to sprite-019
  EXPECT_EQ(reports[9]["after_key"], "sprite-013.html");
  EXPECT_EQ(reports[10]["after_key"], "sprite-011.html");
  EXPECT_EQ(reports[13]["after_key"], "map-01.html");
  for (const std::size_t hovered : {2, 4, 6, 8, 12})
    EXPECT_NE(reports[hovered]["info"].get<std::string>().find("x "), std::string::npos)
        << reports[hovered]["page"] << ": " << reports[hovered]["info"];
  for (const auto& p : pages) {
    if (!p.shot.empty()) {
      EXPECT_TRUE(fs::exists(shots / (p.shot + ".png"))) << p.shot;
    }
  }
  EXPECT_TRUE(fs::exists(shots / "diff.png"));
}

TEST_P(Site, JumpGoesToTheItemOfTheNumber) {
  Fixture& f = *fixture;
  std::vector<Problem> problems;
  const ConvertedFiles files = ReadConvertedFiles(f.set, *f.v, &problems);
  std::vector<int> sound_pages;
  for (const Item& item : ConvertedItems(files, CheckConvertedFiles(files, *f.v).summary, *f.v))
    if (item.kind == ItemKind::kSound) sound_pages.push_back(item.position);
  ASSERT_GT(sound_pages.size(), 3u);
  const std::string page = std::to_string(sound_pages[3]);
  const std::vector<Json> reports =
      Drive({Page(f.site / "sprites.html",
                  {{"type", {{"selector", ".jump"}, {"text", "42"}}}, {"key", "Enter"}}),
             Page(f.site / "sounds.html", {{"type", {{"selector", ".jump"}, {"text", page}}},
                                           {"key", "Enter"},
                                           {"query", {{"focused", ".item:focus"}}}})});
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0]["after_key"], "sprite-042.html");
  // A sound, named by its page, has no page of its own: its card is focused.
  EXPECT_EQ(reports[1]["query"]["focused"]["count"], 1);
  EXPECT_NE(reports[1]["query"]["focused"]["text"].get<std::string>().find("sound page " + page +
                                                                           "sounds/"),
            std::string::npos)
      << reports[1]["query"]["focused"]["text"];
}

TEST_P(Site, HoveringAMapCellShowsBothPlanesWords) {
  Fixture& f = *fixture;
  const double fx = (f.cell_x + 0.5) / 64, fy = (f.cell_y + 0.5) / 64;
  const std::string expected = "x " + std::to_string(f.cell_x) + ", y " + std::to_string(f.cell_y) +
                               ": plane 0 word " + std::to_string(f.cell_was) + " (" +
                               Hex4(f.cell_was) + "), plane 1 word " +
                               std::to_string(f.cell_plane1) + " (" + Hex4(f.cell_plane1) + ")";
  std::vector<Json> steps;
  for (const char* view : {"0", "1", "2"})  // each plane, and both over each other
    steps.push_back(Page(f.site / "map-00.html",
                         {{"hover",
                           {{"selector", std::string(".view[data-view=\"") + view + "\"] img"},
                            {"fx", fx},
                            {"fy", fy}}}}));
  // Zoomed in, the same cell is under the same fraction of the picture.
  steps.push_back(
      Page(f.site / "map-00.html", {{"click", ".zoom-in"},
                                    {"hover", {{"selector", ".view img"}, {"fx", fx}, {"fy", fy}}},
                                    {"query", {{"image", ".view img"}}}}));
  const std::vector<Json> reports = Drive(steps);
  ASSERT_EQ(reports.size(), 4u);
  for (const Json& report : reports) EXPECT_EQ(report["info"], expected);
  EXPECT_EQ(reports[3]["query"]["image"]["width"], 64 * 7);  // from 6x to 7x
}

TEST_P(Site, EachKindHoldsAsManyItemsAsCheckFinds) {
  Fixture& f = *fixture;
  const CommandRun check = Inspect(f.scratch.path(), {"check", "--json", f.set.string()});
  ASSERT_EQ(check.status, 0) << check.err;
  const Json json = ParsedJson(check.out);
  int pictures = 0, inside = 0;
  for (const Json& p : json["graphics"]["pictures"])
    pictures += p["width"].get<int>() * p["height"].get<int>() > 0;
  for (const Json& c : json["graphics"]["chunks"]) inside += c["inside"].get<bool>();
  const std::map<std::string, int> expected = {
      {"pictures", pictures},
      {"tiles", json["graphics"]["tiles_whole"].get<bool>() ? f.v->TILE8_TOTAL : 0},
      {"textures", json["pages"]["texture"]["with_data"].get<int>()},
      {"sprites", json["pages"]["sprite"]["with_data"].get<int>()},
      {"maps", static_cast<int>(json["maps"].size())},
      {"sounds", json["pages"]["sound"]["with_data"].get<int>()},
      // the chunks that are neither a drawn picture nor the tile block, and the audio header
      {"chunks", inside - pictures - 1 + 1},
  };
  std::vector<Json> steps;
  Json counts = Json::object();
  for (const auto& [kind, count] : expected) {
    steps.push_back(Page(f.site / (kind + ".html"), {{"query", {{"items", ".items > .item"}}}}));
    counts[kind] = "tr[data-kind=\"" + kind + "\"] td + td";
  }
  steps.push_back(Page(f.site / "index.html", {{"query", counts}}));
  const std::vector<Json> reports = Drive(steps);
  ASSERT_EQ(reports.size(), expected.size() + 1);
  std::size_t i = 0;
  for (const auto& [kind, count] : expected) {
    EXPECT_GT(count, 0) << kind;
    EXPECT_EQ(reports[i++]["query"]["items"]["count"], count) << kind;
    EXPECT_EQ(reports.back()["query"][kind]["text"], std::to_string(count)) << kind;
  }
}

TEST_P(Site, SoundsPlayForTheirLengthAtTheRate) {
  Fixture& f = *fixture;
  std::vector<Problem> problems;
  const ConvertedFiles files = ReadConvertedFiles(f.set, *f.v, &problems);
  const CheckResult check = CheckConvertedFiles(files, *f.v);
  std::map<std::string, double> expected;
  for (const Item& item : ConvertedItems(files, check.summary, *f.v)) {
    if (item.kind != ItemKind::kSound) continue;
    char name[32];
    std::snprintf(name, sizeof name, "page-%04d.wav", item.position);
    expected[name] = static_cast<double>(item.bytes.size()) / kRate;
  }
  ASSERT_FALSE(expected.empty());
  const std::vector<Json> reports = Drive({Page(f.site / "sounds.html", {{"audio", true}})});
  ASSERT_EQ(reports.size(), 1u);
  std::map<std::string, double> played;
  for (const Json& audio : reports[0]["audio"]) {
    EXPECT_EQ(audio["error"], 0) << audio["src"];
    played[audio["src"]] = audio["duration"].is_number() ? audio["duration"].get<double>() : -1;
  }
  ASSERT_EQ(played.size(), expected.size());
  for (const auto& [name, seconds] : expected) EXPECT_NEAR(played[name], seconds, 1e-3) << name;
}

TEST_P(Site, NamesHoldingHtmlStayText) {
  Fixture& f = *fixture;
  const std::vector<Json> reports = Drive({
      Page(f.site / "index.html", {{"query", {{"images", "main img"}, {"folder", "h1 .name"}}}}),
      Page(f.site / "map-00.html", {{"query", {{"planted", "#q"}, {"name", "h1 q"}}}}),
      Page(f.site / "maps.html", {{"type", {{"selector", ".filter"}, {"text", "id=q"}}},
                                  {"query",
                                   {{"planted", "#q"},
                                    {"card", "#map-00 .meta"},
                                    {"shown", ".items > .item:not([hidden])"}}}}),
      Page(f.diff / "index.html",
           {{"query", {{"images", "h1 img, .meta img"}, {"sides", ".meta"}}}}),
  });
  ASSERT_EQ(reports.size(), 4u);
  for (const Json& report : reports) EXPECT_EQ(Faults(report), "") << report["page"];
  EXPECT_EQ(reports[0]["query"]["images"]["count"], 0);
  EXPECT_NE(reports[0]["query"]["folder"]["text"].get<std::string>().find(kHtmlFolder),
            std::string::npos);
  EXPECT_EQ(reports[1]["query"]["planted"]["count"], 0);
  EXPECT_EQ(reports[1]["query"]["name"]["text"], kHtmlMapName);
  EXPECT_EQ(reports[2]["query"]["planted"]["count"], 0);
  EXPECT_NE(reports[2]["query"]["card"]["text"].get<std::string>().find(kHtmlMapName),
            std::string::npos);
  EXPECT_EQ(reports[2]["query"]["shown"]["count"], 1);  // the filter matches the name
  EXPECT_EQ(reports[3]["query"]["images"]["count"], 0);
  EXPECT_NE(reports[3]["query"]["sides"]["text"].get<std::string>().find(kHtmlFolder),
            std::string::npos);
}

TEST_P(Site, DiffHtmlShowsExactlyTheEditedSpriteAndMapCell) {
  Fixture& f = *fixture;
  ASSERT_EQ(f.diffed.status, 1) << f.diffed.err;
  EXPECT_EQ(f.diffed.out, "map 0 plane 0: 1 cell\nsprite 12: 1 pixel\n2 items differ\n");
  const auto at = [](int x, int y, int side) {
    return Json{{"fx", (x + 0.5) / side}, {"fy", (y + 0.5) / side}};
  };
  Json cell = at(f.cell_x, f.cell_y, 64), pixel = at(f.sprite_x, f.sprite_y, 64);
  cell["selector"] = "#difference-1 .view:nth-child(3) img";
  pixel["selector"] = "#difference-2 .view:nth-child(2) img";
  const std::vector<Json> reports =
      Drive({Page(f.diff / "index.html", {{"hover", cell},
                                          {"query",
                                           {{"differences", ".difference"},
                                            {"first", "#difference-1 h2"},
                                            {"second", "#difference-2 h2"},
                                            {"summary", ".summary"},
                                            {"pictures", ".difference img"}}}}),
             Page(f.diff / "index.html", {{"hover", pixel}})});
  ASSERT_EQ(reports.size(), 2u);
  const Json& q = reports[0]["query"];
  EXPECT_EQ(q["differences"]["count"], 2);
  EXPECT_EQ(q["first"]["text"], "map 0 plane 0: 1 cell");
  EXPECT_EQ(q["second"]["text"], "sprite 12: 1 pixel");
  EXPECT_EQ(q["summary"]["text"], "2 items differ");
  EXPECT_EQ(q["pictures"]["count"], 6);  // A, B and the changes of each
  EXPECT_NE(reports[0]["info"].get<std::string>().find(
                "plane 0 word " + std::to_string(f.cell_was) + " (" + Hex4(f.cell_was) +
                ") \u2192 " + std::to_string(f.cell_now) + " (" + Hex4(f.cell_now) + ")"),
            std::string::npos)
      << reports[0]["info"];
  EXPECT_NE(reports[1]["info"].get<std::string>().find("x " + std::to_string(f.sprite_x) + ", y " +
                                                       std::to_string(f.sprite_y) + ": index " +
                                                       std::to_string(f.sprite_was)),
            std::string::npos)
      << reports[1]["info"];
  EXPECT_NE(reports[1]["info"].get<std::string>().find("\u2192 " + std::to_string(f.sprite_now)),
            std::string::npos)
      << reports[1]["info"];
}

TEST_P(Site, TheIndexListsWhatCheckFindsLinkedToTheItems) {
  Fixture& f = *fixture;
  // Map 0's plane 0 given half its length (a problem, and the map no item);
  // picture 0 one row taller than its chunk (a note, the chunk no picture).
  // (one folder a browser: both may run in one process)
  const fs::path damaged = f.scratch.path() / ("damaged-" + GetParam());
  fs::copy(f.set, damaged);
  const CheckResult before = CheckConvertedSet(damaged, *f.v);
  const std::string ext = f.v->EXTENSION;
  Bytes maps = test::ReadFileBytes(damaged / ("gamemaps." + ext));
  StoreBe32(maps, before.summary.maps.front().header_offset + 12, 4096);
  test::WriteBytes(damaged / ("gamemaps." + ext), maps);
  Bytes graphics = test::ReadFileBytes(damaged / ("vgagraph." + ext));
  const Bytes header = test::ReadFileBytes(damaged / ("vgahead." + ext));
  const std::size_t sizes = *GraphicsView(header, graphics).Entry(0);
  StoreLe16(graphics, sizes + 2, static_cast<uint16_t>(LoadLe16(graphics, sizes + 2) + 1));
  test::WriteBytes(damaged / ("vgagraph." + ext), graphics);
  const CheckResult after = CheckConvertedSet(damaged, *f.v);
  ASSERT_EQ(after.problems.size(), 1u);
  ASSERT_EQ(after.summary.graphics->notes.size(), 1u);
  const std::string chunk = "chunk " + std::to_string(f.v->PIC_FIRST);

  const fs::path site = f.scratch.path() / ("damaged-site-" + GetParam());
  const CommandRun browse =
      Inspect(f.scratch.path(), {"browse", damaged.string(), "--out", site.string()});
  EXPECT_EQ(browse.status, 1) << browse.err;
  const std::string anchor = "chunks.html#chunk-00" + std::to_string(f.v->PIC_FIRST);
  const std::vector<Json> reports =
      Drive({Page(site / "index.html", {{"query",
                                         {{"verdict", ".bad"},
                                          {"lines", ".problems li"},
                                          {"problem", ".problems li"},
                                          {"linked", ".problems a[href=\"" + anchor + "\"]"},
                                          {"map", ".problems a[href^=\"map-00\"]"}}}}),
             Page(site / anchor, {{"query", {{"target", ".item:target"}}}})});
  ASSERT_EQ(reports.size(), 2u);
  const Json& q = reports[0]["query"];
  EXPECT_EQ(q["verdict"]["text"], "Check finds 1 problem:");
  EXPECT_EQ(q["lines"]["count"], 2);  // the problem and the note
  EXPECT_EQ(q["problem"]["text"], FormatProblem(after.problems.front()));
  EXPECT_EQ(q["map"]["count"], 0);  // map 0 is not shown: there is no page to link to
  EXPECT_EQ(q["linked"]["count"], 1);
  EXPECT_EQ(q["linked"]["text"], after.summary.graphics->notes.front());
  // An undrawable picture is another chunk, under its export name.
  EXPECT_NE(reports[1]["query"]["target"]["text"].get<std::string>().find(
                chunk + "pictures/chunk-00" + std::to_string(f.v->PIC_FIRST) + ".bin"),
            std::string::npos)
      << reports[1]["query"]["target"]["text"];
}

// How many items each kind's page of the site in `site` lists.
std::map<std::string, int> ItemsPerKind(const fs::path& site) {
  std::map<std::string, int> counts;
  for (const char* kind :
       {"pictures", "tiles", "textures", "sprites", "maps", "sounds", "chunks"}) {
    const Bytes page = test::ReadFileBytes(site / (std::string(kind) + ".html"));
    const std::string text(page.begin(), page.end());
    for (std::size_t at = text.find("<li class=\"item\""); at != std::string::npos;
         at = text.find("<li class=\"item\"", at + 1))
      ++counts[kind];
  }
  return counts;
}

TEST_F(SiteFiles, AnExportShowsTheItemsOfTheSetItWasMadeFrom) {
  Fixture& f = *fixture;
  const fs::path exported = f.scratch.path() / "exported";
  const fs::path site = f.scratch.path() / "export-site";
  ASSERT_EQ(
      Inspect(f.scratch.path(), {"export", f.set.string(), "--out", exported.string()}).status, 0);
  const CommandRun browse =
      Inspect(f.scratch.path(), {"browse", exported.string(), "--out", site.string()});
  ASSERT_EQ(browse.status, 0) << browse.out << browse.err;
  EXPECT_EQ(ItemsPerKind(site), ItemsPerKind(f.site));
  // Its images are the set's, index for index (the export's palette makes
  // each colour distinct), and its maps in the same colours.
  for (const char* image : {"sprite-012.png", "chunk-003.png", "tile-07.png"}) {
    std::string error;
    const std::optional<PngImage> a = ReadPng(site / image, &error),
                                  b = ReadPng(f.site / image, &error);
    ASSERT_TRUE(a && b) << image << ": " << error;
    EXPECT_TRUE(a->indexed && b->indexed) << image;
    EXPECT_EQ(a->pixels, b->pixels) << image;
  }
  EXPECT_EQ(test::ReadFileBytes(site / "map-00-both.png"),
            test::ReadFileBytes(f.site / "map-00-both.png"));
}

// Without a browser: the record of a site's files and what a later site
// removes, and the page's escaping.
TEST_F(SiteFiles, ALaterSiteRemovesOnlyTheFilesItsRecordListsAndReplacesLinks) {
  Fixture& f = *fixture;
  const fs::path out = f.scratch.path() / "again";
  ASSERT_EQ(Inspect(f.scratch.path(), {"browse", f.set.string(), "--out", out.string()}).status, 0);
  const fs::path outside = f.scratch.path() / "outside.png";
  test::WriteBytes(outside, Bytes{'k', 'e', 'e', 'p'});
  fs::remove(out / "sprite-012.png");
  fs::create_symlink(outside, out / "sprite-012.png");
  test::WriteBytes(out / "notes.html", Bytes{'m', 'i', 'n', 'e'});
  test::WriteBytes(out / "sprite-999.png", Bytes{'o', 'l', 'd'});  // not in the record
  ASSERT_EQ(Inspect(f.scratch.path(), {"browse", f.set.string(), "--out", out.string()}).status, 0);
  EXPECT_EQ(test::ReadFileBytes(outside), (Bytes{'k', 'e', 'e', 'p'}));
  EXPECT_FALSE(fs::is_symlink(out / "sprite-012.png"));
  // A diff's page in the same folder: the browse site's files go, others stay.
  ASSERT_EQ(
      Inspect(f.scratch.path(), {"diff", f.set.string(), f.edited.string(), "--html", out.string()})
          .status,
      1);
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(out)) names.insert(entry.path().filename());
  const std::set<std::string> expected = {".romfiles-site",
                                          "difference-1-a.png",
                                          "difference-1-b.png",
                                          "difference-1-marked.png",
                                          "difference-2-a.png",
                                          "difference-2-b.png",
                                          "difference-2-marked.png",
                                          "index.html",
                                          "notes.html",
                                          "site.css",
                                          "site.js",
                                          "sprite-999.png"};
  EXPECT_EQ(names, expected);
}

TEST(SiteText, EscapesWhatCouldBeMarkupAndKeepsItsOwnNames) {
  EXPECT_EQ(Html("<a href=\"x\" title='y'>&amp;</a>"),
            "&lt;a href=&quot;x&quot; title=&#39;y&#39;&gt;&amp;amp;&lt;/a&gt;");
  EXPECT_EQ(ShownHtml("a\x1b[2J<b>"), "a\\x1b[2J&lt;b&gt;");
  const std::string data = ScriptData(Json{{"name", "</script><script>alert(1)</script>"}});
  EXPECT_EQ(data.find('<'), std::string::npos) << data;
  EXPECT_EQ(ParsedJson(data)["name"], "</script><script>alert(1)</script>");
  const struct {
    const char* name;
    bool ours;
  } names[] = {{"index.html", true},      {"map-03-plane0.png", true},
               {"page-0300.wav", true},   {"../index.html", false},
               {"a/b.png", false},        {"notes.txt", false},
               {".romfiles-site", false}, {"Index.html", false},
               {"x.png.html", false},     {"", false}};
  for (const auto& n : names) EXPECT_EQ(IsSiteFileName(n.name), n.ours) << n.name;
}

}  // namespace
}  // namespace unpack::inspect
