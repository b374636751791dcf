// The colours of an export: every index, and sprite transparency, has a
// colour of its own, so an image re-saved by a real editor (libpng's writer,
// ImageMagick's convert) as RGB, RGBA, indexed with a rewritten colour table
// or RGB with a tRNS key imports with exactly the edited pixels changed; a
// colour that still names several indices (an export of a palette with
// repeats) or none is refused with its pixel count, and --nearest moves the
// latter; the palette files (.pal, .gpl, .png) agree, and ImageMagick's
// -remap with palette.png brings RGB art back into the palette.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "inspect/formats/json_text.hpp"
#include "inspect/formats/palette.hpp"
#include "inspect/formats/png_io.hpp"
#include "inspect/operations/export.hpp"
#include "inspect/operations/import.hpp"
#include "tests/support/inspect_run.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/scratch_dir.hpp"
#include "tools/sampledata/sample_set.hpp"

namespace unpack::inspect {
namespace {

using test::CommandRun;
using test::Convert;
using test::Inspect;
using test::ReadImage;
using test::ScratchDir;
namespace fs = std::filesystem;

using Tree = std::map<std::string, Bytes>;  // path under the folder -> bytes

Tree ReadTree(const fs::path& dir) {
  Tree tree;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file())
      tree[fs::relative(entry.path(), dir).string()] = test::ReadFileBytes(entry.path());
  }
  return tree;
}

std::vector<std::string> Lines(const std::vector<Problem>& problems) {
  std::vector<std::string> lines;
  for (const Problem& p : problems) lines.push_back(FormatProblem(p));
  return lines;
}

void Export(const Variant& v, const fs::path& romfiles, const fs::path& out) {
  ExportOptions options;
  options.dir = romfiles;
  options.variant = &v;
  options.out = out;
  const ExportResult result = ExportConvertedSet(options);
  ASSERT_TRUE(result.ok()) << ::testing::PrintToString(result.errors);
}

Palette PaletteOf(const fs::path& export_dir) {
  std::string error;
  const std::optional<Palette> palette = ReadPalette(export_dir / "palette.pal", &error);
  EXPECT_TRUE(palette) << error;
  return palette.value_or(Palette{});
}

// RGB (3 channels) or RGBA (4) pixels written by libpng's own writer.
void WriteLibpng(const fs::path& path, const PngImage& image, int channels) {
  png_image out{};
  out.version = PNG_IMAGE_VERSION;
  out.width = image.width;
  out.height = image.height;
  out.format = channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  ASSERT_NE(png_image_write_to_file(&out, path.c_str(), 0, image.pixels.data(), 0, nullptr), 0)
      << out.message;
}

// The pixels of `indices` as RGBA (channels 4) or RGB in the export's
// colours; 0xFF of a sprite clear in RGBA and in its colour in RGB.
PngImage Colours(const std::vector<uint8_t>& indices, uint32_t width, const Palette& palette,
                 bool sprite, int channels) {
  PngImage image;
  image.width = width;
  image.height = static_cast<uint32_t>(indices.size() / width);
  for (const uint8_t i : indices) {
    const Rgb c = palette[i];
    image.pixels.insert(image.pixels.end(), {c.r, c.g, c.b});
    if (channels == 4) image.pixels.push_back(sprite && i == 0xFF ? 0 : 255);
  }
  return image;
}

std::string Hex(Rgb c) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
  return text;
}

// A colour of no index whose nearest is index 40's (#ff0000 in the standard palette).
Rgb Near40(const Palette& palette) {
  return {static_cast<uint8_t>(palette[40].r - 9), palette[40].g, palette[40].b};
}

void Magick(const fs::path& dir, const std::vector<std::string>& args) {
  const test::CommandRun run = test::RunCommand(dir, "convert", args);
  ASSERT_EQ(run.status, 0) << run.err;
}

// Whether the PNG file is RGB with a tRNS colour key.
bool RgbWithKey(const Bytes& png) {
  const std::string text(png.begin(), png.end());
  return png.size() > 25 && png[25] == 2 && text.find("tRNS") != std::string::npos;
}

// An index.json without its "source" and "digests".
Json IndexWithoutDigests(const Bytes& bytes) {
  std::string error;
  std::optional<Json> index = ParseJson(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), &error);
  EXPECT_TRUE(index) << error;
  if (!index) return Json();
  index->erase("source");
  index->erase("digests");
  return *index;
}

// Every file of `after` as in `before`; images compared by their indices
// (both exports have the same colours), with `edits` applied to `before`.
using Edits = std::map<std::string, std::map<std::size_t, uint8_t>>;  // image -> pixel -> index
void ExpectOnlyEdits(const Tree& before, const fs::path& before_dir, const fs::path& after_dir,
                     const Edits& edits) {
  const Tree after = ReadTree(after_dir);
  ASSERT_EQ(after.size(), before.size());
  for (const auto& [name, bytes] : before) {
    ASSERT_TRUE(after.count(name)) << name;
    if (name == "index.json") {  // but for where each export came from and its files' digests
      EXPECT_EQ(IndexWithoutDigests(after.at(name)), IndexWithoutDigests(bytes));
      continue;
    }
    if (name.size() < 4 || name.substr(name.size() - 4) != ".png" || name == "palette.png") {
      EXPECT_TRUE(after.at(name) == bytes) << name << " differs";
      continue;
    }
    std::vector<uint8_t> want = ReadImage(before_dir / name).pixels;
    const std::vector<uint8_t> got = ReadImage(after_dir / name).pixels;
    if (const auto edit = edits.find(name); edit != edits.end()) {
      for (const auto& [at, index] : edit->second) want.at(at) = index;
    }
    ASSERT_EQ(got.size(), want.size()) << name;
    std::size_t differ = 0, first = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
      if (got[i] != want[i] && differ++ == 0) first = i;
    }
    EXPECT_EQ(differ, 0u) << name << ": " << differ << " pixels differ, first pixel " << first
                          << ": " << int{got[first]} << " for " << int{want[first]};
  }
}

// ---- one converted and exported set ----

class ExportColours : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new ScratchDir;
    sample::WriteSampleSet(sample::MakeSampleSet(variants::kra), variants::kra,
                           dir_->path() / "set");
    Convert(variants::kra, dir_->path() / "set");
    Export(variants::kra, dir_->path() / "set" / "romfiles", Original());
    tree_ = new Tree(ReadTree(Original()));
  }
  static void TearDownTestSuite() {
    delete tree_;
    delete dir_;
  }
  static fs::path Original() { return dir_->path() / "export"; }
  // A copy of the export, and beside it the set it was made from (a link),
  // where the index's source, relative to the export folder, finds it.
  fs::path CopyOfExport() {
    const fs::path copy = scratch_.path() / "export";
    fs::copy(Original(), copy, fs::copy_options::recursive);
    if (!fs::exists(fs::symlink_status(scratch_.path() / "set")))
      fs::create_directory_symlink(dir_->path() / "set", scratch_.path() / "set");
    return copy;
  }
  // Imports `exported`, converts and exports the result again; the problems.
  std::vector<std::string> RoundTrip(const fs::path& exported, bool nearest = false,
                                     ImportResult* result = nullptr) {
    ImportResult imported = ImportExport({exported, &variants::kra, scratch_.path(), nearest});
    if (imported.ok()) {
      Convert(variants::kra, scratch_.path());
      Export(variants::kra, scratch_.path() / "romfiles", scratch_.path() / "again");
    }
    if (result != nullptr) *result = imported;
    return Lines(imported.problems);
  }

  ScratchDir scratch_;
  static ScratchDir* dir_;
  static Tree* tree_;
};
ScratchDir* ExportColours::dir_ = nullptr;
Tree* ExportColours::tree_ = nullptr;

// A rectangle of index 40, drawn in its exact colour on a picture, a texture,
// a sprite and a tile, each saved by a real writer in the way of the case:
// only the rectangle's pixels change. The images hold pixels of the indices
// whose colour the standard palette repeats (16, 31, 248-255), which an
// editor's save would move to the first index if the colours were the same.
struct Save {
  const char* name;
  enum { kLibpngRgb, kLibpngRgba, kMagickPng8, kMagickPng24 } how;
};

TEST_F(ExportColours, AnEditorsSaveChangesOnlyTheEditedPixels) {
  struct Image {
    std::string file;
    bool sprite;
    uint32_t x0, y0, x1, y1;  // the rectangle, inclusive
  };
  const Image images[] = {{"pictures/chunk-003.png", false, 10, 20, 29, 24},
                          {"textures/page-0002.png", false, 2, 3, 9, 7},
                          {"sprites/sprite-012.png", true, 30, 40, 35, 47},
                          {"tiles/tile-05.png", false, 1, 1, 3, 2}};
  const Save saves[] = {{"libpng RGB", Save::kLibpngRgb},
                        {"libpng RGBA", Save::kLibpngRgba},
                        {"ImageMagick PNG8, its own colour table", Save::kMagickPng8},
                        {"ImageMagick PNG24, a tRNS key in sprites", Save::kMagickPng24}};
  const Palette palette = PaletteOf(Original());
  const std::set<uint8_t> repeats = {16, 31, 248, 249, 250, 251, 252, 253, 254};
  for (const Save& save : saves) {
    SCOPED_TRACE(save.name);
    const fs::path exported = CopyOfExport();
    // The tile block holds no repeated index: the tile gets some, kept indexed.
    PngImage tile = ReadImage(exported / "tiles/tile-05.png");
    std::copy_n(repeats.begin(), 8, tile.pixels.begin() + 56);  // the last row
    ASSERT_EQ(WriteIndexedPng(exported / "tiles/tile-05.png", 8, 8, tile.pixels, palette), "");
    Edits edits;
    for (std::size_t i = 56; i < 64; ++i) edits["tiles/tile-05.png"][i] = tile.pixels[i];
    for (const Image& image : images) {
      const fs::path path = exported / image.file;
      PngImage png = ReadImage(path);
      ASSERT_TRUE(std::any_of(png.pixels.begin(), png.pixels.end(), [&](uint8_t i) {
        return repeats.count(i) || (!image.sprite && i == 255);
      })) << image.file;
      for (uint32_t y = image.y0; y <= image.y1; ++y) {
        for (uint32_t x = image.x0; x <= image.x1; ++x) {
          const std::size_t at = std::size_t{y} * png.width + x;
          png.pixels[at] = 40;
          edits[image.file][at] = 40;
        }
      }
      if (save.how == Save::kLibpngRgb || save.how == Save::kLibpngRgba) {
        const int channels = save.how == Save::kLibpngRgb ? 3 : 4;
        WriteLibpng(path, Colours(png.pixels, png.width, palette, image.sprite, channels),
                    channels);
        continue;
      }
      if (save.how == Save::kMagickPng24) {
        // Drawn first: ImageMagick's -draw blackens the clear pixels around
        // what it draws, and PNG24 makes them opaque black.
        ASSERT_EQ(WriteIndexedPng(path, static_cast<int>(png.width), static_cast<int>(png.height),
                                  png.pixels, palette,
                                  image.sprite ? std::optional<uint8_t>(0xFF) : std::nullopt),
                  "");
        Magick(exported, {path.string(), "PNG24:" + path.string()});
        EXPECT_TRUE(!image.sprite || RgbWithKey(test::ReadFileBytes(path))) << image.file;
        continue;
      }
      const std::string rectangle = "rectangle " + std::to_string(image.x0) + "," +
                                    std::to_string(image.y0) + " " + std::to_string(image.x1) +
                                    "," + std::to_string(image.y1);
      Magick(exported, {path.string(), "+antialias", "-fill", Hex(palette[40]), "-draw", rectangle,
                        "PNG8:" + path.string()});
      const PngImage saved = ReadImage(path);
      EXPECT_TRUE(saved.indexed);
      EXPECT_NE(saved.colours, std::vector<Rgb>(palette.begin(), palette.end())) << image.file;
    }
    EXPECT_EQ(RoundTrip(exported), std::vector<std::string>{});
    ExpectOnlyEdits(*tree_, Original(), scratch_.path() / "again", edits);
    fs::remove_all(exported);
    fs::remove_all(scratch_.path() / "again");
  }
}

// An export whose palette repeats colours (as exports made before every index
// had a colour of its own): indexed with its table it imports as it is; saved
// as RGB or with a rewritten table, the pixels of the shared colours are
// refused with their count and first places.
TEST_F(ExportColours, ColoursSharedByIndicesAreRefusedWithTheirCount) {
  const Palette standard = DefaultPalette();
  const fs::path exported = CopyOfExport();
  for (const auto& [name, bytes] : *tree_) {
    if (name.size() < 4 || name.substr(name.size() - 4) != ".png" || name == "palette.png" ||
        name.find("-words.png") != std::string::npos)
      continue;
    const PngImage png = ReadImage(Original() / name);
    const bool sprite = name.rfind("sprites/", 0) == 0;
    ASSERT_EQ(
        WriteIndexedPng(exported / name, static_cast<int>(png.width), static_cast<int>(png.height),
                        png.pixels, standard, sprite ? std::optional<uint8_t>(0xFF) : std::nullopt),
        "");
  }
  test::WriteBytes(exported / "palette.pal", [&] {
    const std::string text = JascPaletteText(standard);
    return Bytes(text.begin(), text.end());
  }());
  EXPECT_EQ(RoundTrip(exported), std::vector<std::string>{});
  ExpectOnlyEdits(*tree_, Original(), scratch_.path() / "again", {});

  const std::vector<uint8_t> texture = ReadImage(Original() / "textures/page-0002.png").pixels;
  std::size_t shared = 0;
  std::string first;
  for (std::size_t i = 0; i < texture.size(); ++i) {
    if (std::count(standard.begin(), standard.end(), standard[texture[i]]) < 2) continue;
    if (shared++ < 3)
      first += (first.empty() ? ", first at (" : ", (") + std::to_string(i % 64) + "," +
               std::to_string(i / 64) + ")";
  }
  ASSERT_GT(shared, 3u);
  const std::string line = "/textures/page-0002.png: page 2: " + std::to_string(shared) +
                           " pixels of colours that several palette indices share, so their "
                           "index cannot be told" +
                           first +
                           " and more (save the image indexed with the export's colour table, or "
                           "edit a new export)";
  for (const bool magick : {false, true}) {
    SCOPED_TRACE(magick ? "ImageMagick PNG8" : "libpng RGB");
    const fs::path path = exported / "textures/page-0002.png";
    if (magick)
      Magick(exported, {path.string(), "PNG8:" + path.string()});
    else
      WriteLibpng(path, Colours(texture, 64, standard, false, 3), 3);
    EXPECT_EQ(RoundTrip(exported), std::vector<std::string>{exported.string() + line});
  }
}

// Colours near palette entries: a few pixels of each, refused with every
// colour and its count (most pixels first); with --nearest each takes the
// nearest entry's index and the import says what it moved.
TEST_F(ExportColours, OffPaletteColoursAreListedAndNearestMovesThem) {
  const Palette palette = PaletteOf(Original());
  const fs::path exported = CopyOfExport();
  std::vector<uint8_t> texture = ReadImage(Original() / "textures/page-0002.png").pixels;
  PngImage rgb = Colours(texture, 64, palette, false, 3);
  const Rgb near40 = Near40(palette);
  const Rgb near100{static_cast<uint8_t>(palette[100].r + 7), palette[100].g, palette[100].b};
  Edits edits;
  const auto paint = [&](std::size_t at, Rgb c, uint8_t index) {
    rgb.pixels[3 * at] = c.r;
    rgb.pixels[3 * at + 1] = c.g;
    rgb.pixels[3 * at + 2] = c.b;
    edits["textures/page-0002.png"][at] = index;
  };
  paint(64 * 5 + 1, near100, 100);
  for (const std::size_t at : {64 * 9 + 7, 64 * 2 + 3, 64 * 60 + 60}) paint(at, near40, 40);
  paint(64 * 6 + 1, near100, 100);
  WriteLibpng(exported / "textures/page-0002.png", rgb, 3);
  const std::string file = (exported / "textures/page-0002.png").string();
  EXPECT_EQ(RoundTrip(exported),
            (std::vector<std::string>{file + ": page 2: the colour " + Hex(near40) +
                                          " is not in the palette: 3 pixels, first at (3,2)",
                                      file + ": page 2: the colour " + Hex(near100) +
                                          " is not in the palette: 2 pixels, first at (1,5)"}));
  ImportResult result;
  EXPECT_EQ(RoundTrip(exported, true, &result), std::vector<std::string>{});
  EXPECT_EQ(Lines(result.moved),
            std::vector<std::string>{file + ": page 2: 5 pixels of 2 colours moved to the "
                                            "nearest palette colour"});
  EXPECT_EQ(result.moved_pixels, 5u);
  ExpectOnlyEdits(*tree_, Original(), scratch_.path() / "again", edits);
}

std::size_t CountLines(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The command caps the list as check does, names --nearest, and --nearest
// imports and says what it moved.
TEST_F(ExportColours, ImportCommandCapsTheColoursAndMovesThemWithNearest) {
  const Palette palette = PaletteOf(Original());
  const fs::path exported = CopyOfExport();
  PngImage rgb =
      Colours(ReadImage(Original() / "textures/page-0002.png").pixels, 64, palette, false, 3);
  for (std::size_t i = 0; i < 150; ++i) {  // 150 colours of no index
    rgb.pixels[3 * i] = 3;
    rgb.pixels[3 * i + 1] = static_cast<uint8_t>(100 + i);
    rgb.pixels[3 * i + 2] = 201;
  }
  WriteLibpng(exported / "textures/page-0002.png", rgb, 3);
  const fs::path root = scratch_.path();
  const CommandRun capped = Inspect(root, {"import", "export", "--variant", "kra", "--out", "a"});
  EXPECT_EQ(capped.status, 1);
  EXPECT_EQ(CountLines(capped.out, "is not in the palette: 1 pixel, first at ("), 100u);
  EXPECT_NE(capped.out.find("\n… 50 more (--all lists them)\nimport: 150 problems; nothing "
                            "written (--nearest moves colours not in the palette to the nearest "
                            "one)\n"),
            std::string::npos)
      << capped.out;
  const CommandRun all =
      Inspect(root, {"import", "export", "--variant", "kra", "--out", "a", "--all"});
  EXPECT_EQ(CountLines(all.out, "is not in the palette: 1 pixel, first at ("), 150u);
  const CommandRun nearest =
      Inspect(root, {"import", "export", "--variant", "kra", "--out", "a", "--nearest"});
  EXPECT_EQ(nearest.status, 0) << nearest.out << nearest.err;
  EXPECT_NE(nearest.out.find("export/textures/page-0002.png: page 2: 150 pixels of 150 colours "
                             "moved to the nearest palette colour\nimport: 150 pixels in 1 image "
                             "moved to the nearest palette colour\npage 2: 150 pixels\n"
                             "1 item changed, 1101 unchanged\nwrote a/data/original/"),
            std::string::npos)
      << nearest.out;
}

// ImageMagick's -remap with the export's palette.png, the recipe of the
// modding guide, brings art drawn in colours of no index back: a texture and
// a sprite, whose transparency stays.
TEST_F(ExportColours, RemapWithThePalettePngBringsRgbArtBack) {
  const Palette palette = PaletteOf(Original());
  const fs::path exported = CopyOfExport();
  const Rgb near40 = Near40(palette);
  Edits edits;
  for (const char* file : {"textures/page-0002.png", "sprites/sprite-012.png"}) {
    const fs::path path = exported / file;
    PngImage rgba = Colours(ReadImage(path).pixels, 64, palette, file[0] == 's', 4);
    for (std::size_t y = 40; y <= 47; ++y) {
      for (std::size_t x = 30; x <= 35; ++x) {
        const std::size_t at = 64 * y + x;
        std::copy_n(std::array<uint8_t, 4>{near40.r, near40.g, near40.b, 255}.begin(), 4,
                    rgba.pixels.begin() + static_cast<std::ptrdiff_t>(4 * at));
        edits[file][at] = 40;
      }
    }
    WriteLibpng(path, rgba, 4);
    Magick(exported, {path.string(), "-dither", "None", "-remap",
                      (exported / "palette.png").string(), "PNG8:" + path.string()});
  }
  EXPECT_EQ(RoundTrip(exported), std::vector<std::string>{});
  ExpectOnlyEdits(*tree_, Original(), scratch_.path() / "again", edits);
}

// The palette files agree: the GIMP palette read back by our reader and the
// palette image's colour table are palette.pal, whose colours are all
// different; index.json names them.
TEST_F(ExportColours, PaletteFilesAgree) {
  const Palette palette = PaletteOf(Original());
  std::string error;
  EXPECT_EQ(ReadPalette(Original() / "palette.gpl", &error), palette) << error;
  const PngImage png = ReadImage(Original() / "palette.png");
  EXPECT_TRUE(png.indexed);
  EXPECT_EQ(png.width, 16u);
  EXPECT_EQ(png.height, 16u);
  EXPECT_EQ(png.colours, std::vector<Rgb>(palette.begin(), palette.end()));
  for (std::size_t i = 0; i < png.pixels.size(); ++i) ASSERT_EQ(png.pixels[i], i);
  EXPECT_EQ(palette, DistinctColours(DefaultPalette()));
  const Bytes index = tree_->at("index.json");
  const std::optional<Json> json = ParseJson(
      std::string_view(reinterpret_cast<const char*>(index.data()), index.size()), &error);
  ASSERT_TRUE(json) << error;
  EXPECT_EQ(json->at("palette_files"),
            Json({{"jasc", "palette.pal"}, {"gimp", "palette.gpl"}, {"png", "palette.png"}}));
}

// Every colour different; the first index of a colour keeps it, the repeats
// differ from it in the low two bits of a channel while such colours are
// free (63 of them), then further; a 6-bit palette reads back the same.
TEST(DistinctColours, EveryIndexItsOwnColourAndRepeatsInTheLowBits) {
  struct Case {
    const char* name;
    Palette palette;
    int low_bit_repeats;  // the repeats that find a free low-bit neighbour
  };
  Palette black{}, seventy{};
  for (std::size_t i = 0; i < 256; ++i)
    seventy[i] = i < 70 ? Rgb{100, 100, 100} : Rgb{static_cast<uint8_t>(i), 0, 200};
  std::vector<Case> cases = {
      {"standard", DefaultPalette(), 10}, {"all black", black, 63}, {"70 greys", seventy, 63}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Palette out = DistinctColours(c.palette);
    std::set<std::tuple<int, int, int>> seen;
    int low_bits = 0;
    for (std::size_t i = 0; i < 256; ++i) {
      seen.insert({out[i].r, out[i].g, out[i].b});
      const Rgb in = c.palette[i];
      const bool first = std::find(c.palette.begin(), c.palette.end(), in) == c.palette.begin() + i;
      if (first) {
        EXPECT_EQ(out[i], in) << i;
      } else {
        low_bits += (out[i].r >> 2) == (in.r >> 2) && (out[i].g >> 2) == (in.g >> 2) &&
                    (out[i].b >> 2) == (in.b >> 2);
      }
    }
    EXPECT_EQ(seen.size(), 256u);
    EXPECT_EQ(low_bits, c.low_bit_repeats);
  }
}

// On every variant's full sample set: the palette files agree, and with every
// image re-saved as RGBA by libpng with one pixel of a colour of no index,
// --nearest imports them all, moving that pixel alone.
class EveryVariant : public ::testing::TestWithParam<const Variant*> {};

TEST_P(EveryVariant, NearestAndThePaletteFiles) {
  const Variant& v = *GetParam();
  ScratchDir dir;
  sample::WriteSampleSet(sample::MakeSampleSet(v), v, dir.path() / "set");
  Convert(v, dir.path() / "set");
  Export(v, dir.path() / "set" / "romfiles", dir.path() / "export");
  const Tree before = ReadTree(dir.path() / "export");
  fs::copy(dir.path() / "export", dir.path() / "edited", fs::copy_options::recursive);
  const Palette palette = PaletteOf(dir.path() / "export");
  std::string error;
  EXPECT_EQ(ReadPalette(dir.path() / "export" / "palette.gpl", &error), palette) << error;
  const Rgb near40 = Near40(palette);
  Edits edits;
  for (const auto& [name, bytes] : before) {
    if (name.size() < 4 || name.substr(name.size() - 4) != ".png" || name == "palette.png" ||
        name.find("-words.png") != std::string::npos)
      continue;
    const PngImage png = ReadImage(dir.path() / "export" / name);
    PngImage rgba = Colours(png.pixels, png.width, palette, name.rfind("sprites/", 0) == 0, 4);
    rgba.pixels[0] = near40.r, rgba.pixels[1] = near40.g, rgba.pixels[2] = near40.b;
    rgba.pixels[3] = 255;
    WriteLibpng(dir.path() / "edited" / name, rgba, 4);
    edits[name][0] = 40;
  }
  const ImportResult result = ImportExport({dir.path() / "edited", &v, dir.path() / "out", true});
  ASSERT_TRUE(result.ok()) << ::testing::PrintToString(Lines(result.problems));
  EXPECT_EQ(result.moved.size(), edits.size());
  EXPECT_EQ(result.moved_pixels, edits.size());
  Convert(v, dir.path() / "out");
  Export(v, dir.path() / "out" / "romfiles", dir.path() / "again");
  ExpectOnlyEdits(before, dir.path() / "export", dir.path() / "again", edits);
}

INSTANTIATE_TEST_SUITE_P(FullSampleSets, EveryVariant,
                         ::testing::Values(&variants::kra, &variants::krb, &variants::gpx,
                                           &variants::gpy),
                         [](const auto& info) { return std::string(info.param->name); });

}  // namespace
}  // namespace unpack::inspect
