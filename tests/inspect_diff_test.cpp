// What changed, told by the tools: import's change summary, `diff` between
// two converted sets or exports (text, JSON and the marked images), and
// export refusing to write over an edited export. On every variant's full
// sample set: the round trip is equal, and an edit of one map plane, one
// picture and one sprite shows as exactly those items, with the counts made.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fileio/byte_order.hpp"
#include "inspect/formats/digest.hpp"
#include "inspect/formats/json_text.hpp"
#include "inspect/formats/palette.hpp"
#include "inspect/formats/png_io.hpp"
#include "inspect/formats/tmx.hpp"
#include "inspect/kinds/kind.hpp"
#include "tests/support/inspect_run.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/scratch_dir.hpp"
#include "tools/sampledata/sample_set.hpp"

namespace unpack::inspect {
namespace {

using test::Bytes;
using test::CommandRun;
using test::Convert;
using test::Inspect;
using test::ReadImage;
using test::ReadJson;
using test::ScratchDir;
namespace fs = std::filesystem;

// The digests as xxhsum -H1 prints them, for each path of the hash: fewer
// than 4 bytes, fewer than 32, whole stripes of 32 with 8-, 4- and 1-byte tails;
// the same given in parts of 1, 7 and 4096 bytes.
TEST(Digest, IsXxh64AsXxhsumPrintsIt) {
  std::string numbers;
  for (int i = 1; i <= 1000; ++i) numbers += std::to_string(i) + "\n";
  const struct {
    std::string bytes;
    const char* digest;
  } cases[] = {
      {"", "ef46db3751d8e999"},
      {"abc", "44bc2cf5ad770999"},
      {std::string(100, '\0'), "17bb1103c92c502f"},
      {numbers, "7d093e5ad940a99d"},
  };
  for (const auto& c : cases) {
    const Bytes bytes(c.bytes.begin(), c.bytes.end());
    EXPECT_EQ(DigestText(bytes), c.digest) << bytes.size() << " bytes";
    for (const std::size_t part : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
      Digester digest;
      for (std::size_t at = 0; at < bytes.size(); at += part)
        digest.Add(std::span(bytes).subspan(at, std::min(part, bytes.size() - at)));
      EXPECT_EQ(digest.Text(), c.digest) << bytes.size() << " bytes in parts of " << part;
    }
  }
}

// A difference counted once is told in the singular; a sound is named by its
// page, as its file (sounds/page-0641.raw) is.
TEST(Differences, CountOfOneIsSingularAndASoundIsNamedByItsPage) {
  const Bytes sprite_a(64 * 64, 0xFF);
  Bytes sprite_one = sprite_a, sprite_two = sprite_a;
  sprite_one[70] = 4;
  sprite_two[70] = sprite_two[71] = 4;
  const Bytes sound_a = {1, 2, 3, 4}, sound_one = {1, 2, 9, 4}, sound_short = {1};
  ItemMap map_a;
  map_a.width = map_a.height = 64;
  map_a.planes = {std::vector<uint16_t>(4096, 1), std::vector<uint16_t>(4096, 2)};
  ItemMap map_one = map_a;
  map_one.planes[1][7] = 3;
  const auto sprite = [](const Bytes& bytes) {
    Item item{ItemKind::kSprite, 120, 12, bytes};
    item.width = item.height = 64;
    item.columns = true;
    return item;
  };
  const auto sound = [](const Bytes& bytes) { return Item{ItemKind::kSound, 641, 3, bytes}; };
  const auto map = [](const ItemMap& m) {
    Item item{ItemKind::kMap, 5, 5};
    item.map = m;
    return item;
  };
  const struct {
    Item a, b;
    const char* text;
  } cases[] = {
      {sprite(sprite_a), sprite(sprite_one), "sprite 12: 1 pixel"},
      {sprite(sprite_a), sprite(sprite_two), "sprite 12: 2 pixels"},
      {sound(sound_a), sound(sound_one), "sound page 641: 1 byte"},
      {sound(sound_short), sound(sound_a), "sound page 641: 3 bytes (1 byte in A, 4 in B)"},
      {map(map_a), map(map_one), "map 5 plane 1: 1 cell"},
  };
  for (const auto& c : cases) {
    const std::vector<Difference> differences = CompareItems(&c.a, &c.b, "A", "B");
    ASSERT_EQ(differences.size(), 1u) << c.text;
    EXPECT_EQ(differences[0].Text(), c.text);
  }
}

// The lines of `text` before the first that starts with `stop`.
std::vector<std::string> LinesBefore(const std::string& text, const std::string& stop) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end - at);
    if (line.rfind(stop, 0) == 0 && !stop.empty()) break;
    lines.push_back(line);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

// The files of two folders whose bytes differ, or that only `edited` holds.
std::set<std::string> FilesThatDiffer(const fs::path& original, const fs::path& edited) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(edited)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = fs::relative(entry.path(), edited).string();
    if (!fs::exists(original / name) ||
        test::ReadFileBytes(original / name) != test::ReadFileBytes(entry.path()))
      names.insert(name);
  }
  return names;
}

// The same image with a text chunk after its header: other bytes, the same pixels.
void AddTextChunk(const fs::path& png) {
  Bytes bytes = test::ReadFileBytes(png);
  const std::string text("Comment\0re-saved", 16);
  Bytes chunk(4 + 4 + text.size() + 4);
  StoreBe32(chunk, 0, static_cast<uint32_t>(text.size()));
  std::copy_n("tEXt", 4, chunk.begin() + 4);
  std::copy(text.begin(), text.end(), chunk.begin() + 8);
  StoreBe32(chunk, 8 + text.size(),
            static_cast<uint32_t>(crc32(0, chunk.data() + 4, static_cast<uInt>(4 + text.size()))));
  bytes.insert(bytes.begin() + 33, chunk.begin(), chunk.end());  // after the signature and IHDR
  test::WriteBytes(png, bytes);
}

// The edits of a test: `count` distinct places of an item changed.
struct Edit {
  std::string file;  // in the export
  std::string line;  // what import and diff say of it
  std::vector<std::size_t> places;
  std::string imported = line;  // what import says, when it says more: a sprite's pixels
                                // that were transparent before
};

std::vector<std::size_t> Places(std::size_t count, std::size_t size) {
  std::vector<std::size_t> places;
  for (std::size_t k = 0; k < count; ++k) places.push_back(k * (size / count));
  return places;
}

// Edits the first present map's plane 0, the first picture of at least 50
// pixels, sprite 12 and the first sound of the export in `dir`; the edits, in
// the order of the files.
std::vector<Edit> EditExport(const fs::path& dir) {
  const Json index = ReadJson(dir / "index.json");
  std::string error;
  const Palette palette = ReadPalette(dir / "palette.pal", &error).value_or(Palette{});
  EXPECT_EQ(error, "");
  std::vector<Edit> edits;
  for (const Json& map : index["maps"]) {
    if (!map.contains("file")) continue;
    const std::string file = map["file"];
    std::vector<std::string> problems;
    std::optional<TmxMap> tmx = ReadTmx(dir / file, &problems);
    EXPECT_TRUE(tmx) << ::testing::PrintToString(problems);
    if (!tmx) return {};
    const std::vector<std::size_t> places = Places(24, 4096);
    for (const std::size_t at : places) tmx->planes[0][at] ^= 1;
    EXPECT_EQ(WriteTmx(*tmx, dir / file, dir / map["tileset"].get<std::string>()), "");
    edits.push_back(
        {file, "map " + std::to_string(map["slot"].get<int>()) + " plane 0: 24 cells", places});
    break;
  }
  for (const Json& chunk : index["chunks"]) {
    if (chunk.value("kind", "") != "picture" || !chunk.contains("width") ||
        chunk["width"].get<int>() * chunk["height"].get<int>() < 50)
      continue;
    const std::string file = chunk["file"];
    PngImage image = ReadImage(dir / file);
    const std::vector<std::size_t> places = Places(50, image.pixels.size());
    for (const std::size_t at : places) image.pixels[at] ^= 1;
    EXPECT_EQ(WriteIndexedPng(dir / file, static_cast<int>(image.width),
                              static_cast<int>(image.height), image.pixels, palette),
              "");
    edits.push_back(
        {file, "chunk " + std::to_string(chunk["chunk"].get<int>()) + ": 50 pixels", places});
    break;
  }
  const std::string sprite = "sprites/sprite-012.png";
  PngImage image = ReadImage(dir / sprite);
  const std::vector<std::size_t> places = Places(37, 4096);
  std::size_t were_transparent = 0;
  for (const std::size_t at : places) {
    were_transparent += image.pixels[at] == 0xFF;
    image.pixels[at] ^= 1;
  }
  EXPECT_EQ(WriteIndexedPng(dir / sprite, 64, 64, image.pixels, palette, uint8_t{0xFF}), "");
  edits.push_back(
      {sprite, "sprite 12: 37 pixels", places,
       "sprite 12: 37 pixels" + (were_transparent == 0 ? std::string()
                                                       : ", " + std::to_string(were_transparent) +
                                                             " of them transparent before")});
  for (const Json& page : index["pages"]["list"]) {
    if (page["kind"] != "sound" || !page.contains("file")) continue;
    const std::string file = page["file"];
    Bytes bytes = test::ReadFileBytes(dir / file);
    const std::vector<std::size_t> bytes_changed = Places(12, bytes.size());
    for (const std::size_t at : bytes_changed) bytes[at] ^= 0x10;
    test::WriteBytes(dir / file, bytes);
    edits.push_back({file, "sound page " + std::to_string(page["page"].get<int>()) + ": 12 bytes",
                     bytes_changed});
    break;
  }
  return edits;
}

class Changes : public ::testing::TestWithParam<const Variant*> {};

TEST_P(Changes, ImportAndDiffTellExactlyTheEditedItems) {
  const Variant& v = *GetParam();
  ScratchDir scratch;
  const fs::path root = scratch.path();
  sample::WriteSampleSet(sample::MakeSampleSet(v), v, root / "set");
  Convert(v, root / "set");
  ASSERT_EQ(Inspect(root, {"export", "set/romfiles", "--out", "exp"}).status, 0);
  fs::copy(root / "exp", root / "edited", fs::copy_options::recursive);

  // The round trip: nothing changed, and the sets are equal.
  const CommandRun same = Inspect(root, {"import", "exp", "--variant", v.name, "--out", "round"});
  ASSERT_EQ(same.status, 0) << same.out;
  const std::vector<std::string> summary = LinesBefore(same.out, "wrote ");
  ASSERT_EQ(summary.size(), 1u) << same.out;
  ASSERT_EQ(summary[0].rfind("no item changed, ", 0), 0u) << summary[0];
  const int items = std::stoi(summary[0].substr(17));
  EXPECT_GT(items, 500);
  Convert(v, root / "round");
  for (const auto& [a, b] : {std::pair{"set/romfiles", "round/romfiles"},
                             std::pair{"exp", "set/romfiles"}, std::pair{"exp", "exp"}}) {
    const CommandRun run = Inspect(root, {"diff", a, b});
    EXPECT_EQ(run.status, 0) << a << " " << b << ": " << run.out << run.err;
    EXPECT_EQ(run.out, "no item differs\n");
  }

  // Four edits, and a texture saved again with the same pixels.
  const std::vector<Edit> edits = EditExport(root / "edited");
  ASSERT_EQ(edits.size(), 4u);
  AddTextChunk(root / "edited/textures/page-0000.png");
  std::vector<std::string> expected, told;
  for (const Edit& e : edits) {
    expected.push_back(e.line);
    told.push_back(e.imported);
  }
  const CommandRun changed =
      Inspect(root, {"import", "edited", "--variant", v.name, "--out", "modded"});
  ASSERT_EQ(changed.status, 0) << changed.out;
  told.push_back("4 items changed, " + std::to_string(items - 4) + " unchanged");
  EXPECT_EQ(LinesBefore(changed.out, "wrote "), told);

  // diff says the same of the converted sets and of the exports.
  Convert(v, root / "modded");
  std::vector<std::string> differ = expected;
  differ.push_back("4 items differ");
  for (const auto& [a, b] : {std::pair{"set/romfiles", "modded/romfiles"},
                             std::pair{"exp", "edited"}, std::pair{"set/romfiles", "edited"}}) {
    const CommandRun run = Inspect(root, {"diff", a, b});
    EXPECT_EQ(run.status, 1) << a << " " << b << ": " << run.err;
    EXPECT_EQ(LinesBefore(run.out, ""), differ) << a << " " << b;
  }

  // --json, and --images: a PNG for each image that differs, its changed
  // pixels magenta, as libpng reads it.
  const CommandRun json =
      Inspect(root, {"diff", "set/romfiles", "modded/romfiles", "--json", "--images", "marked"});
  EXPECT_EQ(json.status, 1) << json.err;
  std::string error;
  const std::optional<Json> parsed = ParseJson(json.out, &error);
  ASSERT_TRUE(parsed) << error;
  EXPECT_EQ((*parsed)["equal"], false);
  EXPECT_EQ((*parsed)["items_differing"], 4);
  ASSERT_EQ((*parsed)["differences"].size(), 4u);
  std::set<std::string> written;
  for (std::size_t i = 0; i < 4; ++i) {
    const Json& d = (*parsed)["differences"][i];
    SCOPED_TRACE(edits[i].line);
    EXPECT_EQ(d["count"], edits[i].places.size());
    EXPECT_EQ(d["item"].get<std::string>() +
                  (d.contains("part") ? " " + d["part"].get<std::string>() : ""),
              edits[i].line.substr(0, edits[i].line.find(':')));
    if (fs::path(edits[i].file).extension() != ".png") {
      EXPECT_FALSE(d.contains("image"));  // a map or a sound is no image
      continue;
    }
    const std::string path = d["image"];
    written.insert(fs::path(path).filename().string());
    const PngImage image = ReadImage(root / path);
    ASSERT_FALSE(image.indexed);
    std::vector<std::size_t> magenta;
    for (std::size_t p = 0; p < image.pixels.size() / 4; ++p) {
      const uint8_t* c = &image.pixels[4 * p];
      if (c[0] == 255 && c[1] == 0 && c[2] == 255 && c[3] == 255) magenta.push_back(p);
    }
    EXPECT_EQ(magenta, edits[i].places);  // the PNG's rows, as the edit's
    if (d["kind"] != "sprite") continue;
    // A sprite's clear pixels stay clear; every other pixel is opaque.
    const PngImage edited = ReadImage(root / "edited" / edits[i].file);
    ASSERT_EQ(edited.pixels.size(), image.pixels.size() / 4);
    std::size_t clear = 0;
    std::vector<std::size_t> wrong;  // the pixels of another alpha
    for (std::size_t p = 0; p < edited.pixels.size(); ++p) {
      const std::vector<std::size_t>& marks = edits[i].places;
      const bool is_clear =
          edited.pixels[p] == 0xFF && !std::binary_search(marks.begin(), marks.end(), p);
      clear += is_clear;
      if (image.pixels[4 * p + 3] != (is_clear ? 0 : 255)) wrong.push_back(p);
    }
    EXPECT_GT(clear, 0u);
    EXPECT_EQ(wrong.size(), 0u) << "the first at pixel " << (wrong.empty() ? 0 : wrong[0]);
  }
  std::set<std::string> in_folder;
  for (const auto& entry : fs::directory_iterator(root / "marked"))
    in_folder.insert(entry.path().filename().string());
  EXPECT_EQ(in_folder, written);
  EXPECT_EQ(written.size(), 2u);

  // Export over the edited export: refused, naming each edited file, unless forced.
  const std::set<std::string> edited_files = FilesThatDiffer(root / "exp", root / "edited");
  const CommandRun refused = Inspect(root, {"export", "set/romfiles", "--out", "edited"});
  EXPECT_EQ(refused.status, 1);
  std::vector<std::string> lines;
  for (const std::string& name : edited_files)
    lines.push_back("edited/" + name + ": file: edited since it was exported");
  std::vector<std::string> named = LinesBefore(refused.out, "export: ");
  std::sort(named.begin(), named.end());
  EXPECT_EQ(named, lines);
  EXPECT_NE(refused.out.find("; nothing exported (--force writes over them)\n"), std::string::npos);
  EXPECT_EQ(FilesThatDiffer(root / "exp", root / "edited"), edited_files);

  // Without the set it came from, an edit is told without a count, and the
  // summary says why.
  fs::rename(root / "set/romfiles", root / "set/moved");
  const CommandRun uncounted =
      Inspect(root, {"import", "edited", "--variant", v.name, "--out", "modded"});
  const std::string& map = edits[0].line;
  const std::vector<std::string> plain = {
      map.substr(0, map.find(" plane")) + ": changed",
      edits[1].line.substr(0, edits[1].line.find(':')) + ": changed",
      "page 0: changed",
      "sprite 12: changed",
      edits[3].line.substr(0, edits[3].line.find(':')) + ": changed",
      "changes not counted: the source set differs from the export's",
      "5 items changed, " + std::to_string(items - 5) + " unchanged"};
  EXPECT_EQ(LinesBefore(uncounted.out, "wrote "), plain);
  fs::rename(root / "set/moved", root / "set/romfiles");

  // Nor with a set that changed since the export, though of the same size:
  // the page file's items are told without a count, and page 0's first byte,
  // which no edit touched, is not told as an edit.
  const fs::path vswap = root / "set/romfiles" / (std::string("vswap.") + v.EXTENSION);
  const Bytes as_exported = test::ReadFileBytes(vswap);
  Bytes changed_set = as_exported;
  changed_set.at(LoadBe32(changed_set, 12)) ^= 1;
  test::WriteBytes(vswap, changed_set);
  const CommandRun stale =
      Inspect(root, {"import", "edited", "--variant", v.name, "--out", "stale"});
  std::vector<std::string> pages_uncounted = plain;  // the map and the picture counted
  pages_uncounted[0] = edits[0].line;
  pages_uncounted[1] = edits[1].line;
  EXPECT_EQ(LinesBefore(stale.out, "wrote "), pages_uncounted);
  test::WriteBytes(vswap, as_exported);

  const CommandRun forced = Inspect(root, {"export", "set/romfiles", "--out", "edited", "--force"});
  EXPECT_EQ(forced.status, 0) << forced.out;
  EXPECT_EQ(FilesThatDiffer(root / "exp", root / "edited"), std::set<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(EveryVariant, Changes,
                         ::testing::Values(&variants::kra, &variants::krb, &variants::gpx,
                                           &variants::gpy),
                         [](const auto& info) { return std::string(info.param->name); });

// Trouble is exit status 2, as cmp's: usage, a folder that is not there, a
// damaged set, sets of two variants. An export of an earlier version, without
// digests, still imports, and says its changes are not counted.
TEST(Diff, TroubleIsStatus2AndAnOldExportImports) {
  ScratchDir scratch;
  const fs::path root = scratch.path();
  for (const Variant* v : {&variants::kra, &variants::krb}) {
    sample::WriteSampleSet(sample::MakeSampleSet(*v), *v, root / v->name);
    Convert(*v, root / v->name);
  }
  fs::copy(root / "kra/romfiles", root / "damaged");
  Bytes vswap = test::ReadFileBytes(root / "damaged/vswap.kra");
  vswap.resize(vswap.size() - 2);
  test::WriteBytes(root / "damaged/vswap.kra", vswap);
  const struct {
    std::vector<std::string> args;
    std::string first_line;  // of standard error
  } cases[] = {
      {{"diff", "kra/romfiles"}, "romfiles-inspect: diff needs two folders, A and B"},
      {{"diff", "kra/romfiles", "nowhere"}, "romfiles-inspect: nowhere: No such file or directory"},
      {{"diff", "kra/romfiles", "krb/romfiles"},
       "romfiles-inspect: kra/romfiles is of variant kra, krb/romfiles of krb"},
      {{"diff", "kra/romfiles", "damaged"}, "damaged/vswap.kra: page "},
      {{"diff", "kra/romfiles", "kra/romfiles", "--images"},
       "romfiles-inspect: --images needs a value"},
  };
  for (const auto& c : cases) {
    const CommandRun run = Inspect(root, c.args);
    EXPECT_EQ(run.status, 2) << c.first_line;
    EXPECT_EQ(run.out, "") << c.first_line;
    EXPECT_EQ(run.err.substr(0, c.first_line.size()), c.first_line) << run.err;
  }
  const CommandRun help = Inspect(root, {"diff", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: romfiles-inspect diff A B", 0), 0u) << help.out;

  ASSERT_EQ(Inspect(root, {"export", "kra/romfiles", "--out", "old"}).status, 0);
  Json index = ReadJson(root / "old/index.json");
  index.erase("digests");
  index.erase("source");
  const std::string text = DumpJson(index, 2);
  test::WriteBytes(root / "old/index.json", Bytes(text.begin(), text.end()));
  const CommandRun imported =
      Inspect(root, {"import", "old", "--variant", "kra", "--out", "again"});
  EXPECT_EQ(imported.status, 0);
  EXPECT_EQ(LinesBefore(imported.out, "wrote "),
            std::vector<std::string>{"changes not counted: index.json records no digests (an "
                                     "export of an earlier version)"});
  EXPECT_EQ(Inspect(root, {"export", "kra/romfiles", "--out", "old"}).status, 0);
}

}  // namespace
}  // namespace unpack::inspect
