// Export and import: the round trip (convert, export, import, convert again)
// byte for byte on every variant's full and big sample sets; random edits of
// exported items showing, and only they, after the round trip; every kind of
// bad input refused with its line and nothing written; the exported maps as
// Tiled's own renderer draws them; and the two commands of romfiles-inspect.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "fileio/byte_order.hpp"
#include "inspect/formats/json_text.hpp"
#include "inspect/formats/png_io.hpp"
#include "inspect/formats/tmx.hpp"
#include "inspect/formats/wav.hpp"
#include "inspect/operations/export.hpp"
#include "inspect/operations/import.hpp"
#include "inspect/operations/render.hpp"
#include "tests/support/inspect_run.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/scratch_dir.hpp"
#include "tools/sampledata/sample_set.hpp"

namespace unpack::inspect {
namespace {

using test::ReadText;
using test::ReplaceText;
using test::ScratchDir;
using test::WriteText;
namespace fs = std::filesystem;

using Files = std::map<std::string, Bytes>;  // file name -> bytes

// Reads one folder level into memory, keyed by bare file name, so two folders can be compared as
// whole values with ==. Subfolders are not entered and do not appear in the result, and a folder
// that does not exist throws from directory_iterator instead of giving an empty map.
Files ReadFolder(const fs::path& dir) {
  Files files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.is_regular_file())
      files[entry.path().filename().string()] = test::ReadFileBytes(entry.path());
  }
  return files;
}

// Converts root/data/original/ into root/romfiles/ with the real program.
Files Convert(const Variant& v, const fs::path& root) {
  // The qualified name matters: an unqualified Convert here would find this function itself and
  // recurse. test::Convert does the work on disk, and the result is then read back from
  // root/romfiles.
  test::Convert(v, root);
  return ReadFolder(root / "romfiles");
}

// Calls the library's export directly, without the command line. Options not set here keep their
// defaults. The variant is passed by pointer, so v has to outlive the call, which the variants::
// globals do.
ExportResult Export(const Variant& v, const fs::path& romfiles, const fs::path& out) {
  ExportOptions options;
  options.dir = romfiles;
  options.variant = &v;
  options.out = out;
  return ExportConvertedSet(options);
}

// Turns problems into the text a user would see, so the tests compare whole lines, file name and
// wording included, and a failed comparison prints readable strings.
std::vector<std::string> Lines(const std::vector<Problem>& problems) {
  std::vector<std::string> lines;
  for (const Problem& p : problems) lines.push_back(FormatProblem(p));
  return lines;
}

// Imports `exported` into root/data/original/ and converts it.
Files ImportAndConvert(const Variant& v, const fs::path& exported, const fs::path& root) {
  // Problems are reported with EXPECT, because gtest's ASSERT macros return without a value and
  // cannot be used in a function that returns Files. After a failed import the code therefore goes
  // on to convert whatever is in root.
  const ImportResult result = ImportExport({exported, &v, root});
  EXPECT_TRUE(result.ok()) << ::testing::PrintToString(Lines(result.problems));
  // An original set is seven files, while the converter makes six out of them, so the counts here
  // and in the round trip test differ on purpose.
  EXPECT_EQ(result.written.size(), 7u);
  return Convert(v, root);
}

// ---- the round trip ----

struct RoundTripCase {
  const Variant* variant;
  sample::SampleSize size;
};

// gtest finds this overload by argument-dependent lookup, so it has to stay in the namespace of
// RoundTripCase. Without it a failing case would be shown as the raw bytes of the struct, a
// pointer among them.
void PrintTo(const RoundTripCase& c, std::ostream* out) {
  *out << c.variant->name << (c.size == sample::SampleSize::kBig ? " big" : " full");
}

class RoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// The first conversion is the reference. It is exported, the export is imported into a fresh
// folder, and that folder is converted in turn. Comparing the two conversions, rather than the
// original files, leaves import free to pack the originals differently as long as the converter
// yields the same bytes.
TEST_P(RoundTrip, SecondConversionIsByteIdentical) {
  const Variant& v = *GetParam().variant;
  ScratchDir dir;
  sample::WriteSampleSet(sample::MakeSampleSet(v, 1, GetParam().size), v, dir.path() / "first");
  const Files first = Convert(v, dir.path() / "first");
  // Stops before the export if the converter did not make its full output. With too few files in
  // first, the comparison at the end would pass over what is absent.
  ASSERT_EQ(first.size(), 6u);
  const ExportResult exported = Export(v, dir.path() / "first" / "romfiles", dir.path() / "export");
  ASSERT_TRUE(exported.ok()) << ::testing::PrintToString(exported.errors);
  // The list must match exactly: the 0x0 picture is the one item that could not be drawn, and it
  // is still exported as a .bin file. That is why the second conversion can be identical although
  // a picture has no PNG.
  EXPECT_EQ(exported.left_out,
            std::vector<std::string>{
                "chunk 4: 0x0 picture has no pixels; exported as pictures/chunk-004.bin"});
  const Files second = ImportAndConvert(v, dir.path() / "export", dir.path() / "second");
  // With equal sizes, finding every name of first in second means the two folders hold the same
  // names. A name that is absent makes at() throw, which gtest reports as a failure.
  ASSERT_EQ(second.size(), first.size());
  for (const auto& [name, bytes] : first)
    EXPECT_TRUE(second.at(name) == bytes) << name << " differs";
}

INSTANTIATE_TEST_SUITE_P(EveryVariant, RoundTrip,
                         ::testing::Values(RoundTripCase{&variants::kra, sample::SampleSize::kFull},
                                           RoundTripCase{&variants::krb, sample::SampleSize::kFull},
                                           RoundTripCase{&variants::gpx, sample::SampleSize::kFull},
                                           RoundTripCase{&variants::gpy, sample::SampleSize::kFull},
                                           RoundTripCase{&variants::kra, sample::SampleSize::kBig},
                                           RoundTripCase{&variants::krb, sample::SampleSize::kBig},
                                           RoundTripCase{&variants::gpx, sample::SampleSize::kBig},
                                           RoundTripCase{&variants::gpy, sample::SampleSize::kBig}),
                         [](const auto& info) {
                           // gtest builds the test name from this string, so it may hold only
                           // letters, digits and underscores and has to differ between cases. The
                           // variant's name plus the size gives names such as kraBig and kraFull.
                           return std::string(info.param.variant->name) +
                                  (info.param.size == sample::SampleSize::kBig ? "Big" : "Full");
                         });

// ---- one converted and exported set, shared by the tests below ----

class Exported : public ::testing::Test {
 protected:
  // Runs once for the whole suite, since making, converting and exporting a set is too much work
  // to repeat for each test. The three steps depend on one another in this order. Everything made
  // here is shared, so tests must treat the folder and *converted_ as read-only and edit copies in
  // scratch_.
  static void SetUpTestSuite() {
    dir_ = new ScratchDir;
    sample::WriteSampleSet(sample::MakeSampleSet(variants::kra), variants::kra,
                           dir_->path() / "set");
    converted_ = new Files(Convert(variants::kra, dir_->path() / "set"));
    ASSERT_TRUE(
        Export(variants::kra, dir_->path() / "set" / "romfiles", dir_->path() / "export").ok());
  }
  // The suite owns both objects through plain pointers, so they are deleted here. SetUpTestSuite
  // assigns new ones if gtest runs the suite again, as with --gtest_repeat.
  static void TearDownTestSuite() {
    delete converted_;
    delete dir_;
  }
  static const Variant& v() { return variants::kra; }
  static fs::path Romfiles() { return dir_->path() / "set" / "romfiles"; }
  // A fresh copy of the export to edit.
  fs::path CopyOfExport() {
    // The copy has a fixed name below scratch_, and fs::copy without an overwrite option throws on
    // files that exist. A test that calls this more than once must remove the earlier copy first,
    // as the loops below do with fs::remove_all.
    const fs::path copy = scratch_.path() / "export";
    fs::copy(dir_->path() / "export", copy, fs::copy_options::recursive);
    return copy;
  }
  // Examines the shared converted set afresh at each call and returns the result by value. Tests
  // take offsets, page kinds and map slots from its summary. A test that keeps a reference into
  // the summary must first hold the CheckResult in a variable of its own.
  static CheckResult Check() { return CheckConvertedSet(Romfiles(), v()); }

  // gtest makes a new fixture object for each test, so scratch_ is private to one test, while the
  // static dir_ and converted_ last for the whole suite.
  ScratchDir scratch_;
  static ScratchDir* dir_;
  static Files* converted_;
};
ScratchDir* Exported::dir_ = nullptr;
Files* Exported::converted_ = nullptr;

// Gives the palette indices of an exported PNG, row after row. A failed read records a test
// failure and gives an empty vector. An image that is not colour-mapped also records a failure,
// but its pixels are returned as they were read.
std::vector<uint8_t> Indices(const fs::path& png) {
  std::string error;
  const std::optional<PngImage> image = ReadPng(png, &error);
  EXPECT_TRUE(image && image->indexed) << png << ": " << error;
  return image ? image->pixels : std::vector<uint8_t>{};
}

// The images as libpng reads them: colour-mapped with the palette, pictures
// row after row, textures and sprites upright (PNG pixel (x, y) is byte
// 64 x + y of the page), only sprites with a transparent index, 0xFF.
TEST_F(Exported, ImagesAreColourMappedAndUpright) {
  const CheckResult check = Check();
  const Palette palette = DistinctColours(DefaultPalette());  // the colours of the export
  const auto read = [](const fs::path& path) {
    std::string error;
    // A lambda that returns an image cannot use ASSERT, so a failed read is recorded and an empty
    // image returned. The checks further down then fail on its sizes, or throw from at(), instead
    // of reading past an empty vector.
    std::optional<PngImage> image = ReadPng(path, &error);
    EXPECT_TRUE(image) << path << ": " << error;
    return image.value_or(PngImage{});
  };
  const PngImage picture = read(dir_->path() / "export/pictures/chunk-003.png");
  const auto chunk =
      GraphicsView(converted_->at("vgahead.kra"), converted_->at("vgagraph.kra")).Chunk(3);
  ASSERT_TRUE(chunk.ok());
  EXPECT_TRUE(picture.indexed);
  EXPECT_EQ(picture.colours, std::vector<Rgb>(palette.begin(), palette.end()));
  EXPECT_EQ(picture.alphas, std::vector<uint8_t>(256, 255));
  ASSERT_EQ(picture.pixels.size(), std::size_t{picture.width} * picture.height);
  // The chunk may be longer than the picture, so only the first width x height bytes are compared.
  // This check also keeps the three-iterator std::equal below from running past the end of the
  // chunk.
  ASSERT_LE(picture.pixels.size(), chunk->size());
  EXPECT_TRUE(std::equal(picture.pixels.begin(), picture.pixels.end(), chunk->begin()));

  const PageFileView pages(converted_->at("vswap.kra"));
  const PageSummary& s = *check.summary.pages;
  const auto texture = pages.Bytes(s.pages[0].offset, SPRITE_BITMAP_BYTES);
  // sprite_start is the page number of the first sprite, so sprite-000.png belongs to that page
  // and not to page 0. Page 0 is the texture read above.
  const auto sprite =
      pages.Bytes(s.pages[static_cast<std::size_t>(s.sprite_start)].offset, SPRITE_BITMAP_BYTES);
  ASSERT_TRUE(texture.ok() && sprite.ok());
  const PngImage texture_png = read(dir_->path() / "export/textures/page-0000.png");
  const PngImage sprite_png = read(dir_->path() / "export/sprites/sprite-000.png");
  std::vector<uint8_t> sprite_alphas(256, 255);
  sprite_alphas[0xFF] = 0;
  EXPECT_EQ(texture_png.alphas, std::vector<uint8_t>(256, 255));
  EXPECT_EQ(sprite_png.alphas, sprite_alphas);
  int transparent = 0;
  // Pages are stored column by column and PNGs row by row, so the two indices swap the roles of x
  // and y. For x = 2 and y = 3 the PNG pixel is 3 * 64 + 2 = 194 and the page byte is 64 * 2 + 3 =
  // 131. Comparing all 4096 positions catches an image that is turned or mirrored.
  for (std::size_t x = 0; x < 64; ++x) {
    for (std::size_t y = 0; y < 64; ++y) {
      ASSERT_EQ(texture_png.pixels.at(y * 64 + x), (*texture)[64 * x + y]) << x << "," << y;
      ASSERT_EQ(sprite_png.pixels.at(y * 64 + x), (*sprite)[64 * x + y]) << x << "," << y;
      transparent += sprite_png.pixels[y * 64 + x] == 0xFF;
    }
  }
  // The first sprite has to hold both clear and opaque pixels out of its 64 x 64 = 4096. Otherwise
  // the comparison above would say little about transparency.
  EXPECT_GT(transparent, 0);
  EXPECT_LT(transparent, 4096);
}

// Edits exported items at random (picture pixels, map words, sprite pixels
// made transparent or opaque) and applies the same edits to the converted
// bytes: after import and conversion the set must be exactly those bytes.
TEST_F(Exported, RandomEditsShowAndNothingElseChanges) {
  const CheckResult check = Check();
  const GraphicsSummary& g = *check.summary.graphics;
  const PageSummary& pages = *check.summary.pages;
  const Palette palette = DistinctColours(DefaultPalette());
  // The fixed seed gives the same edits on every run, so a failure can be repeated. The order of
  // the calls to random() is part of this: a new call in the middle changes all the edits after
  // it.
  std::mt19937_64 random(7);
  // Gives a number from 0 to n - 1, so n must not be zero. The slight bias of the remainder does
  // not matter for choosing test positions.
  const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const fs::path exported = CopyOfExport();
    // The expected bytes start as the unedited conversion and take each edit directly, without
    // import or export code. Each edit reads its file back from the edited export, so several
    // edits of one item add up on both sides.
    Files expected = *converted_;
    for (int edit = 0; edit < 4; ++edit) {
      // A pixel of a picture.
      const PictureInfo* picture = nullptr;
      // Draws again until a picture with a PNG comes up. Pictures without pixels, such as the 0x0
      // one at chunk 4, are exported as .bin files and have no pixel to edit.
      while (picture == nullptr || !picture->drawable)
        picture = &g.pictures[pick(g.pictures.size())];
      // The exported names pad the chunk number to at least three digits: the first zero is added
      // below 100 and the second below 10, so 7 gives chunk-007.png, 42 gives chunk-042.png and
      // 135 gives chunk-135.png.
      const fs::path png =
          exported / "pictures" /
          ("chunk-" + std::string(picture->chunk < 100 ? "0" : "") +
           std::string(picture->chunk < 10 ? "0" : "") + std::to_string(picture->chunk) + ".png");
      std::vector<uint8_t> pixels = Indices(png);
      const std::size_t at = pick(pixels.size());
      // Takes the low eight bits of the random number, so any palette index can come up, the old
      // one included. In that case nothing changes on either side and the comparison still holds.
      pixels[at] = static_cast<uint8_t>(random());
      ASSERT_EQ(WriteIndexedPng(png, picture->width, picture->height, pixels, palette), "");
      // A converted picture is stored row after row with one byte per pixel, the same order as the
      // PNG. The position in the pixel vector is therefore also the distance from the start of the
      // chunk.
      expected["vgagraph.kra"][g.chunks[static_cast<std::size_t>(picture->chunk)].offset + at] =
          pixels[at];

      // A word of a map plane.
      const MapInfo& info = check.summary.maps[pick(check.summary.maps.size())];
      char name[32];
      std::snprintf(name, sizeof name, "map-%02d", info.slot);
      std::vector<std::string> problems;
      std::optional<TmxMap> map =
          ReadTmx(exported / "maps" / (std::string(name) + ".tmx"), &problems);
      ASSERT_TRUE(map) << ::testing::PrintToString(problems);
      // Both planes of a map can be edited. A cell is one of 64 x 64 = 4096, counted row by row,
      // and the word may be any 16-bit value, including one the map did not hold before.
      const int plane = static_cast<int>(pick(2));
      const std::size_t cell = pick(4096);
      const auto word = static_cast<uint16_t>(random());
      map->planes[static_cast<std::size_t>(plane)][cell] = word;
      // The map and its picture of words are written together, since a new word needs a tile of
      // its own. Changing only the cell's number in the old text could not bring in a word that
      // the tileset lacks.
      ASSERT_EQ(WriteTmx(*map, exported / "maps" / (std::string(name) + ".tmx"),
                         exported / "maps" / (std::string(name) + "-words.png")),
                "");
      Bytes& gamemaps = expected["gamemaps.kra"];
      // Map words lie in the converted file as big-endian 16-bit values, two bytes per cell. Cell
      // 100 of a plane is therefore stored 200 bytes after the start of that plane.
      StoreBe16(gamemaps, *info.plane_offset[plane] + 2 * cell, word);

      // A sprite pixel: clear made opaque, or opaque made clear.
      const PageInfo* sprite = nullptr;
      // Draws until it meets a sprite page that has bytes in the file. Pages of other kinds are
      // passed over, and so is a page with offset 0, since the edit below is also made at
      // sprite->offset in the expected vswap.kra.
      while (sprite == nullptr || sprite->kind != PageKind::kSprite || sprite->offset == 0)
        sprite = &pages.pages[pick(pages.pages.size())];
      // The file is numbered by the sprite's place among the sprites, kind_index, and not by its
      // page number. The name buffer is reused here, so the map's name is gone from this point on.
      std::snprintf(name, sizeof name, "sprite-%03d.png", sprite->kind_index);
      pixels = Indices(exported / "sprites" / name);
      const std::size_t x = pick(64), y = pick(64);
      uint8_t& pixel = pixels[y * 64 + x];
      // random() % 255 gives 0 to 254 and so never the transparent index 0xFF. Each such edit
      // turns a clear pixel opaque or an opaque one clear, and the pixel is sure to change.
      pixel = pixel == 0xFF ? static_cast<uint8_t>(random() % 255) : uint8_t{0xFF};
      ASSERT_EQ(
          WriteIndexedPng(exported / "sprites" / name, 64, 64, pixels, palette, uint8_t{0xFF}), "");
      // The PNG was edited at y * 64 + x, while the page is stored by columns, so the same pixel
      // is byte 64 * x + y there.
      expected["vswap.kra"][sprite->offset + 64 * x + y] = pixel;
    }
    // Each round imports into a folder of its own, so the import does not meet files that an
    // earlier round left behind.
    const Files after =
        ImportAndConvert(v(), exported, scratch_.path() / ("round" + std::to_string(round)));
    for (const auto& [file, bytes] : expected) {
      const Bytes& got = after.at(file);
      // Sizes are compared first, because std::mismatch is given only the start of the second
      // range and would read past the end of a shorter file. The first differing offset is
      // printed, as the files are too large to show whole.
      ASSERT_EQ(got.size(), bytes.size()) << file;
      const auto differ = std::mismatch(bytes.begin(), bytes.end(), got.begin());
      EXPECT_TRUE(differ.first == bytes.end())
          << file << " differs at " << (differ.first - bytes.begin());
    }
    fs::remove_all(exported);
  }
}

// A PNG that is not colour-mapped is taken colour by colour when every colour
// is in the palette, and a transparent pixel of a sprite becomes 0xFF.
TEST_F(Exported, RgbaImagesMatchThePaletteExactly) {
  const fs::path exported = CopyOfExport();
  const Palette palette = DefaultPalette();
  std::vector<uint8_t> sprite = Indices(exported / "sprites" / "sprite-000.png");
  // The PNG is row by row, so entry 1 is the pixel (1,0). In the page, stored by columns, that
  // pixel is byte 64 * 1 + 0, which is why the expected bytes below change at offsets 0 and 64.
  sprite[0] = 0xFF;  // (0,0) clear
  sprite[1] = 40;    // (1,0) opaque colour 40
  std::vector<uint8_t> rgba;
  for (const uint8_t index : sprite) {
    const Rgb c = palette[index];
    // Clear pixels keep the colour of palette entry 0xFF and differ from opaque ones by their
    // alpha of 0. The file carries no palette, so import has to find each index again from colour
    // and alpha alone.
    rgba.insert(rgba.end(), {c.r, c.g, c.b, static_cast<uint8_t>(index == 0xFF ? 0 : 255)});
  }
  ASSERT_EQ(WriteRgbaPng(exported / "sprites" / "sprite-000.png", 64, 64, rgba), "");
  const Files after = ImportAndConvert(v(), exported, scratch_.path() / "set");
  const CheckResult check = Check();
  const PageInfo& page =
      check.summary.pages->pages[static_cast<std::size_t>(check.summary.pages->sprite_start)];
  Bytes expected = converted_->at("vswap.kra");
  expected[page.offset] = 0xFF;
  expected[page.offset + 64] = 40;
  EXPECT_TRUE(after.at("vswap.kra") == expected);
}

// ---- bad input: one line naming the file, and nothing written ----

// A map of zeros with the word 7 at cell (5,2) of plane 0, in slot 0's files.
void WriteSmallMap(const fs::path& exported) {
  // Two different words give a tileset of just two tiles, ID 0 for word 0 and ID 1 for word 7,
  // which the CSV names as 1 and 2. The cases below rely on these numbers when they edit the text.
  // Cell (5,2) is entry 2 * 64 + 5 = 133 of the plane.
  TmxMap map;
  map.name = {'E', 'd', 'i', 't'};
  map.planes[0].assign(4096, 0);
  map.planes[1].assign(4096, 0);
  map.planes[0][2 * 64 + 5] = 7;
  ASSERT_EQ(WriteTmx(map, exported / "maps/map-00.tmx", exported / "maps/map-00-words.png"), "");
}

// One way to break an export and the single line import must answer with. The tag EXP or OUT is
// replaced only at the very start of the line, so it cannot be used further along.
struct BadInput {
  std::string name;
  std::function<void(const fs::path& exported)> damage;
  std::string line;  // with EXP for the export folder, OUT for the output folder
};

TEST_F(Exported, EveryBadInputIsOneLineAndNothingIsWritten) {
  const Palette palette = DefaultPalette();
  // The line of the export's index that holds `text` first.
  const auto index_line = [&](const std::string& text) {
    const std::string index = ReadText(dir_->path() / "export/index.json");
    return 1 + std::count(index.begin(),
                          index.begin() + static_cast<std::ptrdiff_t>(index.find(text)), '\n');
  };
  const std::vector<BadInput> cases = {
      {"picture of the wrong size",
       [&](const fs::path& e) {
         ASSERT_EQ(WriteIndexedPng(e / "pictures/chunk-003.png", 10, 10, Bytes(100, 1), palette),
                   "");
       },
       "EXP/pictures/chunk-003.png: chunk 3: new size 10x10: the width is not a multiple of 4, "
       "so the converter would leave the picture in planar order"},
      {"colour not in the palette",
       [&](const fs::path& e) {
         // Starts with all bytes 255 and sets the three colour bytes to 0, which leaves the alpha
         // at 255: an opaque black tile.
         Bytes rgba(64 * 64 * 4, 255);
         for (std::size_t i = 0; i < rgba.size(); i += 4)
           rgba[i] = 0, rgba[i + 1] = 0, rgba[i + 2] = 0;
         // One pixel gets the colour #010203. Its index is 3 * 64 + 2 = 194, which is column 2 of
         // row 3, as the expected line says. That line counts one pixel only, so the black of all
         // the others must be found in the palette.
         rgba[4 * (3 * 64 + 2)] = 1, rgba[4 * (3 * 64 + 2) + 1] = 2, rgba[4 * (3 * 64 + 2) + 2] = 3;
         ASSERT_EQ(WriteRgbaPng(e / "textures/page-0000.png", 64, 64, rgba), "");
       },
       "EXP/textures/page-0000.png: page 0: the colour #010203 is not in the palette: 1 pixel, "
       "first at (2,3)"},
      {"transparency outside a sprite",
       [&](const fs::path& e) {
         ASSERT_EQ(WriteIndexedPng(e / "tiles/tile-04.png", 8, 8, Bytes(64, 0xFF), palette,
                                   uint8_t{0xFF}),
                   "");
       },
       "EXP/tiles/tile-04.png: tile 4: a transparent pixel (only sprites have transparency) at "
       "(0,0)"},
      {"map word out of range",
       [&](const fs::path& e) {
         WriteSmallMap(e);
         // Damages the value of the tile for word 7, not a cell. The problem still names a cell,
         // because the bad tile shows up when cell (5,2) uses it. 70000 is more than the 65535
         // that fits in a 16-bit word.
         ReplaceText(e / "maps/map-00.tmx", "name=\"value\" type=\"int\" value=\"7\"",
                     "name=\"value\" type=\"int\" value=\"70000\"");
       },
       "EXP/maps/map-00.tmx: map 0: plane0: cell (5,2): tile ID 1 of tileset \"words\" has the "
       "value 70000, out of range 0 to 65535"},
      {"map cell of no tile",
       [&](const fs::path& e) {
         WriteSmallMap(e);
         // The tileset's first tile has the number 1 in the CSV, so 9 stands for tile ID 8, far
         // past the two tiles of the small map.
         ReplaceText(e / "maps/map-00.tmx", "<data encoding=\"csv\">\n1,",
                     "<data encoding=\"csv\">\n9,");
       },
       "EXP/maps/map-00.tmx: map 0: plane0: cell (0,0): tile ID 8 of tileset \"words\" is past "
       "its tiles (IDs 0 to 1)"},
      {"map cell one past its tileset",
       [&](const fs::path& e) {
         WriteSmallMap(e);
         // The closest number that is wrong: 3 stands for tile ID 2, while the small map's tiles
         // are 0 and 1. It catches a bound that is off by one.
         ReplaceText(e / "maps/map-00.tmx", "<data encoding=\"csv\">\n1,",
                     "<data encoding=\"csv\">\n3,");
       },
       "EXP/maps/map-00.tmx: map 0: plane0: cell (0,0): tile ID 2 of tileset \"words\" is past "
       "its tiles (IDs 0 to 1)"},
      {"map width beyond 16 bits",
       [&](const fs::path& e) {
         WriteSmallMap(e);
         ReplaceText(e / "maps/map-00.tmx", "name=\"width\" type=\"int\" value=\"64\"",
                     "name=\"width\" type=\"int\" value=\"40000\"");
       },
       "EXP/maps/map-00.tmx: map 0: map property \"width\" is 40000, not a 16-bit value (-32768 to "
       "32767)"},
      {"missing sprite", [](const fs::path& e) { fs::remove(e / "sprites/sprite-005.png"); },
       "EXP/sprites/sprite-005.png: sprite 5: missing"},
      {"missing chunk", [](const fs::path& e) { fs::remove(e / "chunks/chunk-001.bin"); },
       "EXP/chunks/chunk-001.bin: chunk 1: missing"},
      {"missing map", [](const fs::path& e) { fs::remove(e / "maps/map-03.tmx"); },
       "EXP/maps/map-03.tmx: map 3: missing"},
      {"graphics past 3-byte offsets",
       [](const fs::path& e) {
         // Random bytes cannot be packed smaller, so 17 MiB of them stay above the 16777215 bytes
         // that three bytes can address. The seed is fixed because the expected line gives the
         // exact coded size. The line names the output file, since the limit concerns the whole
         // file and no single exported item.
         std::mt19937_64 random(3);
         Bytes noise(17 << 20);
         for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
         test::WriteBytes(e / "chunks/chunk-001.bin", noise);
       },
       "OUT/data/original/vgagraph.kra: header: the coded graphics data comes to 18424115 bytes "
       "from chunk 1 on, past the 16777215 that the graphics header's 3-byte offsets reach"},
      {"tile block of the wrong size",
       [](const fs::path& e) {
         // Points the tile block at one file in place of its list of files. The old list stays
         // under another key, so the index is still valid JSON. The 100 bytes written then fall
         // short of 35 tiles of 64 bytes.
         ReplaceText(e / "index.json", "\"files\":", "\"file\": \"chunks/tiles.bin\", \"was\":");
         test::WriteBytes(e / "chunks/tiles.bin", Bytes(100, 1));
       },
       "EXP/chunks/tiles.bin: chunk 135: tile block of 100 bytes, expected 35 x 64 = 2240"},
      {"more pages than a page file counts",
       [](const fs::path& e) {
         const std::string text = ReadText(e / "index.json");
         // Replaces whatever number follows the first "count" up to its comma, so the case does
         // not depend on how many pages the sample set has. 32768 is one more than the limit.
         const std::size_t at = text.find("\"count\": ");
         const std::size_t end = text.find(',', at);
         WriteText(e / "index.json", text.substr(0, at) + "\"count\": 32768" + text.substr(end));
       },
       "OUT/data/original/vswap.kra: header: 32768 pages, more than the 32767 a page file can "
       "count"},
      {"page longer than a 16-bit length",
       [](const fs::path& e) { test::WriteBytes(e / "sounds/page-0700.raw", Bytes(32768, 0x80)); },
       "EXP/sounds/page-0700.raw: page 700: length 32768, more than the 32767 a page's 16-bit "
       "length holds"},
      {"sound not in whole words",
       [](const fs::path& e) { test::WriteBytes(e / "sounds/page-0700.raw", Bytes(4097, 0x80)); },
       "EXP/sounds/page-0700.raw: page 700: length 4097 is not a multiple of 4"},
      {"not a PNG", [](const fs::path& e) { WriteText(e / "sprites/sprite-002.png", "hello"); },
       "EXP/sprites/sprite-002.png: sprite 2: not a PNG file"},
      {"PNG cut short",
       [](const fs::path& e) { fs::resize_file(e / "sprites/sprite-002.png", 1000); },
       "EXP/sprites/sprite-002.png: sprite 2: Read Error"},
      {"folder in place of a PNG",
       [](const fs::path& e) {
         // The file has to go first, as a folder cannot be made under a name that is taken. The
         // name then exists, so the problem is about its type and not about a missing file.
         fs::remove(e / "textures/page-0003.png");
         fs::create_directory(e / "textures/page-0003.png");
       },
       "EXP/textures/page-0003.png: page 3: not a regular file"},
      {"file name out of the export folder",
       [](const fs::path& e) {
         ReplaceText(e / "index.json", "\"file\": \"audiohed.bin\"",
                     "\"file\": \"../audiohed.bin\"");
       },
       "EXP/index.json: audio header: the file name ../audiohed.bin leads out of the export "
       "folder"},
      {"index that is not JSON",
       [](const fs::path& e) {
         // Takes the quotes away from the value, so the parser stops at the letter k. The expected
         // text shows how far it had read.
         ReplaceText(e / "index.json", "\"variant\": \"kra\"", "\"variant\": kra");
       },
       "EXP/index.json: index: line 4: syntax error while parsing value - invalid literal; last "
       "read: '\"variant\": k'"},
      {"index with a number past 64 bits",
       [](const fs::path& e) {
         // The number is replaced within its own line. The line number that index_line finds in
         // the undamaged index therefore still fits the damaged one.
         const std::string text = ReadText(e / "index.json");
         const std::size_t at = text.find("\"count\": ");
         const std::size_t end = text.find(',', at);
         WriteText(e / "index.json", text.substr(0, at) + "\"count\": 1e999" + text.substr(end));
       },
       "EXP/index.json: index: line " + std::to_string(index_line("\"count\": ")) +
           ": number overflow parsing '1e999'"},
      {"index of another variant",
       [](const fs::path& e) {
         ReplaceText(e / "index.json", "\"variant\": \"kra\"", "\"variant\": \"gpy\"");
       },
       "EXP/index.json: index: an export of variant gpy, not kra"},
  };
  // Several cases name page 700 outright. If the sample set changes so that this page is no longer
  // a sound, this stops the test with the reason, before those cases fail in confusing ways.
  ASSERT_TRUE(fs::exists(dir_->path() / "export/sounds/page-0700.raw"))
      << "the sample set's sound pages moved";
  for (const BadInput& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path exported = CopyOfExport();
    c.damage(exported);
    const fs::path out = scratch_.path() / "out";
    fs::create_directories(out / "data/original");
    // A file no import wrote stands in the target. The import command refuses to replace such a
    // file, yet the only line expected here is the one about the bad input. Its three bytes also
    // show whether anything was written over them.
    test::WriteBytes(out / "data/original/vswap.kra", Bytes{'o', 'l', 'd'});
    const ImportResult result = ImportExport({exported, &v(), out});
    std::string line = c.line;
    for (const auto& [tag, path] :
         {std::pair{std::string("EXP"), exported.string()}, {std::string("OUT"), out.string()}}) {
      if (line.compare(0, 3, tag) == 0) line = path + line.substr(3);
    }
    // The whole list is compared, so a second problem that follows from the first, such as another
    // complaint about the same file, fails the test too.
    EXPECT_EQ(Lines(result.problems), std::vector<std::string>{line});
    EXPECT_TRUE(result.written.empty());
    // Nothing written: the old file as it was and no temporary file left.
    EXPECT_EQ(ReadFolder(out / "data/original"), (Files{{"vswap.kra", Bytes{'o', 'l', 'd'}}}));
    // Both folders are removed, since the next CopyOfExport would meet files of the same name and
    // the next case needs a target that holds nothing but the old file.
    fs::remove_all(exported);
    fs::remove_all(out);
  }
}

// The CSV of layer `name` in a map written by WriteTmx, as tile numbers.
std::vector<uint32_t> LayerGids(const std::string& tmx, const std::string& name) {
  const std::size_t layer = tmx.find("name=\"" + name + "\"");
  // The tag is 21 characters long and the 22nd is the line break that WriteTmx puts after it. The
  // search starts from the layer's name, so that the data of the right layer is found.
  const std::size_t start = tmx.find("<data encoding=\"csv\">", layer) + 22;
  const std::size_t end = tmx.find("</data>", start);
  std::vector<uint32_t> gids;
  std::string_view csv(tmx.data() + start, end - start);
  while (!csv.empty()) {
    // Without a further comma, find gives npos and substr takes the rest, which is the last cell,
    // and the loop ends on the next line. Line breaks between the rows need no care, as std::stoul
    // skips leading white space.
    gids.push_back(static_cast<uint32_t>(std::stoul(std::string(csv.substr(0, csv.find(','))))));
    if (csv.find(',') == std::string_view::npos) break;
    csv.remove_prefix(csv.find(',') + 1);
  }
  return gids;
}

std::string Base64(const Bytes& bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t have = std::min<std::size_t>(3, bytes.size() - i);
    uint8_t group[3] = {};  // the last one padded with zero bytes
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(i), have, group);
    const uint32_t n = LoadBe24(group);
    // A group of have bytes yields have + 1 digits, and the rest are '='. The single byte 0x4D
    // gives n = 0x4D0000, whose top six-bit groups are 19 and 16, so the result is "TQ==". Two
    // bytes give three digits and one '='.
    for (std::size_t k = 0; k < 4; ++k) out += k <= have ? kDigits[n >> (18 - 6 * k) & 63] : '=';
  }
  return out;
}

// Images are read from memory: an image cut anywhere short is refused, with a
// reason, and never read past its bytes; whole, it reads back as written.
TEST(PngBytes, EveryCutIsRefusedAndTheWholeImageReadsBack) {
  Bytes indices(8 * 8);
  // Gives varied pixel values, wrapping at 256: entry 52 is 260 and becomes 4. The next line makes
  // sure that the transparent index 0xFF is among them.
  for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint8_t>(i * 5);
  indices[9] = 0xFF;
  Bytes png;
  ASSERT_EQ(EncodeIndexedPng(8, 8, indices, DefaultPalette(), uint8_t{0xFF}, &png), "");
  std::string error;
  const std::optional<PngImage> whole = DecodePng(png, &error);
  ASSERT_TRUE(whole) << error;
  EXPECT_EQ(whole->width, 8u);
  EXPECT_EQ(whole->height, 8u);
  EXPECT_TRUE(whole->indexed);
  EXPECT_EQ(whole->pixels, indices);
  ASSERT_EQ(whole->alphas.size(), 256u);
  EXPECT_EQ(whole->alphas[0xFF], 0);
  EXPECT_EQ(whole->alphas[0xFE], 255);
  // Tries every length from 0 to one byte less than the whole, so the cuts fall inside the
  // signature, inside each chunk and between chunks.
  for (std::size_t cut = 0; cut < png.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(png.size()));
    // A copy of its own, so that a read past the cut is a read past the buffer.
    const Bytes part(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_FALSE(DecodePng(part, &error));
    EXPECT_NE(error, "");
    // A PNG starts with a signature of eight bytes. With fewer than that the data cannot be told
    // to be a PNG at all, so here the exact message is required. Longer cuts may fail with
    // different reasons.
    if (cut < 8) {
      EXPECT_EQ(error, "not a PNG file");
    }
  }
}

// A chunk whose bytes do not match its CRC: a critical one refuses the image
// in libpng's words, naming the chunk; a damaged transparency table is
// dropped and the image read without it; of two damaged chunks the first
// is named.
TEST(PngBytes, ACrcThatDoesNotMatchItsChunk) {
  Bytes indices(8 * 8, 3);
  Bytes png;
  ASSERT_EQ(EncodeIndexedPng(8, 8, indices, DefaultPalette(), uint8_t{0xFF}, &png), "");
  std::map<std::string, std::size_t> chunk_at;  // type to the offset of its length
  // After the eight-byte signature, each chunk is a four-byte length, a four-byte type, the data
  // and a four-byte CRC, which makes 12 bytes beside the data. IHDR at offset 8 holds 13 bytes, so
  // the next chunk starts at 8 + 12 + 13 = 33.
  for (std::size_t at = 8; at + 12 <= png.size(); at += 12 + LoadBe32(png, at))
    chunk_at[std::string(png.begin() + static_cast<std::ptrdiff_t>(at + 4),
                         png.begin() + static_cast<std::ptrdiff_t>(at + 8))] = at;
  // Exactly IHDR, PLTE, tRNS, IDAT and IEND, which are the names used below. An image this small
  // fits in one IDAT; were there several, the map would keep only the last.
  ASSERT_EQ(chunk_at.size(), 5u);
  // Flips the lowest bit of the chunk's CRC.
  const auto damaged = [&](Bytes bytes, const std::string& type) {
    const std::size_t at = chunk_at.at(type);
    // The CRC follows the data, at + 8 + length, and is big-endian, so + 3 is its lowest byte. The
    // data and the lengths stay as they are, so chunk_at remains right when a second chunk is
    // damaged afterwards.
    bytes[at + 8 + LoadBe32(bytes, at) + 3] ^= 1;
    return bytes;
  };
  struct Case {
    std::vector<std::string> damaged;
    std::string error;  // "" for read
  };
  // tRNS is an optional chunk in the PNG format, so a bad CRC there only loses the transparency,
  // and a damaged IDAT after it is the error that gets named. The other four are critical and end
  // the reading. In the pairs, the chunk that comes first in the file is the one reported.
  const Case cases[] = {
      {{"IHDR"}, "IHDR: CRC error"},
      {{"PLTE"}, "PLTE: CRC error"},
      {{"IDAT"}, "IDAT: CRC error"},
      {{"IEND"}, "IEND: CRC error"},
      {{"tRNS"}, ""},
      {{"IDAT", "IEND"}, "IDAT: CRC error"},
      {{"tRNS", "IDAT"}, "IDAT: CRC error"},
      {{"PLTE", "IDAT"}, "PLTE: CRC error"},
  };
  for (const Case& c : cases) {
    Bytes bytes = png;
    for (const std::string& type : c.damaged) bytes = damaged(bytes, type);
    std::string error;
    const std::optional<PngImage> image = DecodePng(bytes, &error);
    EXPECT_EQ(error, c.error) << c.damaged[0];
    if (c.error.empty()) {
      ASSERT_TRUE(image);
      EXPECT_EQ(image->pixels, indices);
      // Index 0xFF was written as transparent. With its table dropped, every entry reads as
      // opaque, while the pixels themselves are unchanged.
      EXPECT_EQ(image->alphas, std::vector<uint8_t>(256, 255));
    } else {
      EXPECT_FALSE(image);
    }
  }
}

// `raw` compressed as the editor does: "zlib", "gzip" or "zstd".
Bytes Compress(const Bytes& raw, const std::string& method) {
  Bytes out;
  if (method == "zstd") {
    // ZSTD_compressBound gives the largest size the result can have, so one call is enough. The
    // buffer is cut to the real size afterwards, since bytes left over would count as garbage
    // after the frame.
    out.resize(ZSTD_compressBound(raw.size()));
    const std::size_t size = ZSTD_compress(out.data(), out.size(), raw.data(), raw.size(), 3);
    EXPECT_FALSE(ZSTD_isError(size));
    out.resize(size);
    return out;
  }
  z_stream z{};
  // The window argument also selects the wrapper: 15 is a zlib stream with the largest window, and
  // adding 16 to it, 31, asks zlib for a gzip header and trailer.
  EXPECT_EQ(deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, method == "gzip" ? 31 : 15, 8,
                         Z_DEFAULT_STRATEGY),
            Z_OK);
  // The buffer holds the worst case, so a single deflate call with Z_FINISH can write everything
  // and has to return Z_STREAM_END. The cast on the next line is needed because zlib declares
  // next_in without const unless told otherwise; deflate does not change the input.
  out.resize(deflateBound(&z, static_cast<uLong>(raw.size())) + 32);
  z.next_in = const_cast<Bytef*>(raw.data());
  z.avail_in = static_cast<uInt>(raw.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Layer data: `gids` as 32-bit little-endian tile numbers.
Bytes LittleEndian(const std::vector<uint32_t>& gids) {
  // Four bytes per cell with the lowest first, which is how TMX stores binary layer data: tile
  // number 300 becomes 2C 01 00 00. A full layer of 4096 cells takes 16384 bytes.
  Bytes le(4 * gids.size());
  for (std::size_t i = 0; i < gids.size(); ++i) StoreLe32(le, 4 * i, gids[i]);
  return le;
}
Bytes Compress(const std::vector<uint32_t>& gids, const std::string& method) {
  return Compress(LittleEndian(gids), method);
}

// A <data> element of Base64 layer data, compressed by `method` ("" for none).
std::string Base64Data(const Bytes& bytes, const std::string& method) {
  // The compression attribute is left out altogether when method is empty. The line break and
  // blanks around the Base64 text are there on purpose: the reader has to skip them.
  return "<data encoding=\"base64\"" +
         (method.empty() ? std::string() : " compression=\"" + method + "\"") + ">\n   " +
         Base64(bytes) + "\n  </data>";
}

// Every <data> of `tmx` (a map written by WriteTmx) in another format.
std::string WithLayers(std::string tmx,
                       const std::function<std::string(const std::vector<uint32_t>&)>& data) {
  for (const char* layer : {"plane0", "plane1"}) {
    // The numbers are taken out of the text before their element is replaced. The positions are
    // looked up again for each layer, because replacing plane0 moves everything after it.
    // LayerGids reads CSV only, so a text can go through this function once and not again.
    const std::vector<uint32_t> gids = LayerGids(tmx, layer);
    const std::size_t start = tmx.find("<data", tmx.find(std::string("name=\"") + layer + "\""));
    const std::size_t end = tmx.find("</data>", start) + 7;
    tmx.replace(start, end - start, data(gids));
  }
  return tmx;
}

// A map that is awkward to store, written once to disk, with its text kept for the tests to alter.
// Each test makes its own fixture, so edits do not carry over.
struct TmxFixture {
  ScratchDir dir;
  TmxMap map;
  std::string tmx;  // as WriteTmx wrote it

  TmxFixture() {
    // A negative width, and a name with a zero byte and a byte above 0x7F, show whether the reader
    // keeps signed 16-bit values and raw name bytes through a text format.
    map.width = -1;
    map.name = {'A', 0, 0xCD, 'z'};
    map.planes[0].resize(4096);
    map.planes[1].resize(4096);
    for (std::size_t i = 0; i < 4096; ++i) {
      // 7 and 300 share no factor, so plane 0 uses all the words 0 to 299 and needs many tiles.
      // Plane 1 uses just 0xA700 to 0xA702, values too large for one byte.
      map.planes[0][i] = static_cast<uint16_t>(i * 7 % 300);
      map.planes[1][i] = static_cast<uint16_t>(0xA700 + i % 3);
    }
    EXPECT_EQ(WriteTmx(map, dir.path() / "m.tmx", dir.path() / "m.png"), "");
    tmx = ReadText(dir.path() / "m.tmx");
  }
  // Overwrites the map on disk but leaves the member tmx alone, so each read can start from the
  // original text. The problems are not cleared here; a test that reads more than once with the
  // same vector does that itself.
  std::optional<TmxMap> Read(const std::string& text, std::vector<std::string>* problems) {
    WriteText(dir.path() / "m.tmx", text);
    return ReadTmx(dir.path() / "m.tmx", problems);
  }
};

// The layer formats the editor saves in besides CSV: Base64, uncompressed or
// compressed with zlib, gzip or zstd, and <tile gid> elements; a cell's flip
// flags are ignored.
TEST(TmxReader, TakesEveryLayerFormatTheEditorSaves) {
  TmxFixture f;
  // Works on its own copy of the numbers. The top bit of a tile number is a flip flag in TMX, so
  // the reader must mask it off before it looks the tile up; taken as part of the number, it would
  // lie past every tileset.
  const auto flipped = [](std::vector<uint32_t> gids) {
    gids[5] |= 0x80000000u;  // flipped horizontally
    return gids;
  };
  const std::vector<
      std::pair<std::string, std::function<std::string(const std::vector<uint32_t>&)>>>
      formats = {
          {"base64", [&](const auto& gids) { return Base64Data(LittleEndian(flipped(gids)), ""); }},
          {"zlib",
           [&](const auto& gids) { return Base64Data(Compress(flipped(gids), "zlib"), "zlib"); }},
          {"gzip",
           [&](const auto& gids) { return Base64Data(Compress(flipped(gids), "gzip"), "gzip"); }},
          {"zstd",
           [&](const auto& gids) { return Base64Data(Compress(flipped(gids), "zstd"), "zstd"); }},
          {"gzip of two members, as cat a.gz b.gz gives",
           [&](const auto& gids) {
             const Bytes le = LittleEndian(flipped(gids));
             // The layer is 16384 bytes, so half is 8195, three bytes into cell 2048. A reader
             // that took each gzip member as whole cells, or stopped after the first, would get
             // this layer wrong.
             const auto half = static_cast<std::ptrdiff_t>(le.size() / 2 + 3);  // inside a cell
             Bytes two = Compress(Bytes(le.begin(), le.begin() + half), "gzip");
             const Bytes second = Compress(Bytes(le.begin() + half, le.end()), "gzip");
             two.insert(two.end(), second.begin(), second.end());
             return Base64Data(two, "gzip");
           }},
          {"tile elements",
           [](const std::vector<uint32_t>& gids) {
             std::string elements;
             for (const uint32_t gid : gids)
               elements += "<tile gid=\"" + std::to_string(gid) + "\"/>";
             return "<data>" + elements + "</data>";
           }},
      };
  for (const auto& [format, data] : formats) {
    SCOPED_TRACE(format);
    std::vector<std::string> problems;
    const std::optional<TmxMap> read = f.Read(WithLayers(f.tmx, data), &problems);
    ASSERT_TRUE(read) << ::testing::PrintToString(problems);
    // Both layers were rewritten in the format under test, so both are compared. Width and name
    // come from outside the layers and show that the rest of the map is read as before.
    EXPECT_EQ(read->planes, f.map.planes);
    EXPECT_EQ(read->width, -1);
    EXPECT_EQ(read->name, f.map.name);
  }
}

// A CSV cell is a whole number of 0 to 2^32 - 1, of up to 12 digits after
// an optional sign, with blanks (space, tab, CR, LF) around it; the text
// may end in a comma and blanks. Anything else names the cell.
TEST(TmxReader, CsvCellsInEveryFormTheyMayTake) {
  TmxFixture f;
  const std::vector<std::string> forms = {"%", " %", "% ", "\t%\r\n", "+%", "000%", "\n%"};
  // Cell `odd` in the form `odd_form` (% the cell's number, %12 the number in
  // 12 digits), the others in turn in `forms`, the text ended by `end`.
  const auto csv = [&](std::size_t odd, std::string odd_form, std::string end) {
    // odd, odd_form and end are captured by value because they are parameters of csv and are gone
    // when the returned lambda runs. The rest is captured by reference, which is enough for forms,
    // as it lives as long as the test.
    return [&, odd, odd_form, end](const std::vector<uint32_t>& gids) {
      std::string text;
      for (std::size_t i = 0; i < gids.size(); ++i) {
        std::string cell = i == odd ? odd_form : forms[i % forms.size()];
        const std::string number = std::to_string(gids[i]);
        // Pads with zeros so that zeros and number together are 12 characters long, the longest
        // form accepted. Forms without a %, such as "x" or the empty one, stay as they are and
        // take no number at all.
        if (cell == "%12") cell = std::string(12 - number.size(), '0') + "%";
        if (cell.find('%') != std::string::npos) cell.replace(cell.find('%'), 1, number);
        text += cell + (i + 1 < gids.size() ? "," : end);
      }
      return "<data encoding=\"csv\">" + text + "</data>";
    };
  };
  std::vector<std::string> problems;
  // The ways the text may end after the last number. A comma at the end must not count as the
  // start of a 4097th, empty cell.
  for (const char* end : {"", ",", ", \n", "\n"}) {
    const std::optional<TmxMap> read = f.Read(WithLayers(f.tmx, csv(0, "%", end)), &problems);
    ASSERT_TRUE(read) << ::testing::PrintToString(problems);
    EXPECT_EQ(read->planes, f.map.planes);
  }
  const std::optional<TmxMap> twelve = f.Read(WithLayers(f.tmx, csv(10, "%12", "")), &problems);
  ASSERT_TRUE(twelve) << ::testing::PrintToString(problems);
  EXPECT_EQ(twelve->planes, f.map.planes);
  // The values sit just outside what is accepted: 4294967296 is 2^32, one too large, and
  // 0000000000001 has 13 digits although its value is 1. Others test a sign apart from its digits,
  // two numbers in one cell and text after a number.
  for (const char* bad : {"", " ", "x", "%x", "- %", "% %", "1e3", "4294967296", "0000000000001",
                          "-1", "0x10", "%;"}) {
    problems.clear();
    EXPECT_FALSE(f.Read(WithLayers(f.tmx, csv(10, bad, "")), &problems)) << "[" << bad << "]";
    // WithLayers puts the bad cell into both layers, and both are reported. So the reader has to
    // go on to plane1 after plane0 has failed.
    EXPECT_EQ(problems, std::vector<std::string>({"plane0: cell 10 is not a tile number",
                                                  "plane1: cell 10 is not a tile number"}))
        << "[" << bad << "]";
  }
}

// Layer data that does not hold one layer, and text that is not XML: one
// reason each, naming the layer or the line.
TEST(TmxReader, RefusesWhatIsNotOneLayerOrNotXml) {
  TmxFixture f;
  std::vector<uint32_t> gids = LayerGids(f.tmx, "plane0");
  // Makes a layer that is too long by extra cells, all with tile number 1. One cell more gives
  // 16388 bytes, the smallest whole-cell excess over the 16384 of a layer.
  const auto more = [&](std::size_t extra) {
    std::vector<uint32_t> longer = gids;
    longer.resize(gids.size() + extra, 1);
    return longer;
  };
  Bytes cut = Compress(gids, "zlib");
  cut.resize(cut.size() / 2);
  // Puts extra bytes after a complete stream, inside the same Base64 text. Decoding the stream
  // alone would succeed, so this tests that the reader also looks at what follows it.
  const auto trailed = [&](const std::string& method, Bytes tail) {
    Bytes data = Compress(gids, method);
    data.insert(data.end(), tail.begin(), tail.end());
    return Base64Data(data, method);
  };
  // The message depends on the format as well as on the damage. Gzip allows one member after
  // another, so garbage after a member is taken for the header of the next and fails there, while
  // zlib has just one stream and the bytes left over are counted.
  const struct {
    std::string name, data, problem;
  } cases[] = {
      {"zlib cut short", Base64Data(cut, "zlib"),
       "plane0: zlib layer data does not decompress: cut short"},
      {"not zlib", Base64Data(Bytes(40, 0x55), "zlib"),
       "plane0: zlib layer data does not decompress: incorrect header check"},
      {"zlib, one cell too many", Base64Data(Compress(more(1), "zlib"), "zlib"),
       "plane0: zlib layer data is larger than a layer"},
      {"gzip of a whole second layer", Base64Data(Compress(more(4096), "gzip"), "gzip"),
       "plane0: gzip layer data is larger than a layer"},
      {"zstd, one cell too many", Base64Data(Compress(more(1), "zstd"), "zstd"),
       "plane0: zstd layer data is larger than a layer"},
      {"not zstd", Base64Data(Bytes(40, 0x55), "zstd"),
       "plane0: zstd layer data does not decompress: Unknown frame descriptor"},
      {"zlib, 1000 bytes of garbage after the stream", trailed("zlib", Bytes(1000, 0x55)),
       "plane0: zlib layer data does not decompress: 1000 bytes after the end of the compressed "
       "data"},
      {"zlib, one zero byte after the stream", trailed("zlib", Bytes(1, 0)),
       "plane0: zlib layer data does not decompress: 1 byte after the end of the compressed data"},
      {"gzip, garbage after the member", trailed("gzip", Bytes(1000, 0x55)),
       "plane0: gzip layer data does not decompress: incorrect header check"},
      {"zstd, garbage after the frame", trailed("zstd", Bytes(1000, 0x55)),
       "plane0: zstd layer data does not decompress: Src size is incorrect"},
      {"zlib, a cell short",
       Base64Data(Compress(std::vector<uint32_t>(gids.begin() + 1, gids.end()), "zlib"), "zlib"),
       "plane0: 4095 cells, expected 64 x 64 = 4096"},
      {"zlib, not whole cells", Base64Data(Compress(Bytes{1, 0, 0}, "zlib"), "zlib"),
       "plane0: zlib layer data does not decompress to 32-bit tile numbers"},
      {"unknown compression", Base64Data(Compress(gids, "zlib"), "lz4"),
       "plane0: unknown layer data compression lz4 (zlib, gzip and zstd are read)"},
      {"compressed CSV", "<data encoding=\"csv\" compression=\"zlib\">1</data>",
       "plane0: layer data compressed with zlib but not Base64-encoded"},
      {"not Base64", "<data encoding=\"base64\" compression=\"gzip\">eJ*x</data>",
       "plane0: layer data is not valid Base64"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string tmx = f.tmx;
    // Replaces the data of plane0 only. plane1 stays good, so exactly one problem is expected.
    const std::size_t start = tmx.find("<data", tmx.find("name=\"plane0\""));
    tmx.replace(start, tmx.find("</data>", start) + 7 - start, c.data);
    std::vector<std::string> problems;
    EXPECT_FALSE(f.Read(tmx, &problems));
    EXPECT_EQ(problems, std::vector<std::string>{c.problem});
  }
  // Text that is not XML: the line where the parser stopped; and a second root.
  std::string unclosed = f.tmx;
  // Opens an element that nothing closes. The parser notices only when it reaches </map>, so that
  // is the line expected, and line_of counts it in the altered text with the two added line
  // breaks.
  unclosed.insert(unclosed.find("<tileset"), "<properties>\n\n");
  const auto line_of = [](const std::string& text, const std::string& part) {
    return std::to_string(1 + std::count(text.begin(), text.begin() + text.find(part), '\n'));
  };
  const std::pair<std::string, std::string> texts[] = {
      {unclosed, "XML line " + line_of(unclosed, "</map>") + ": Start-end tags mismatch"},
      {f.tmx + "<map/>\n", "XML: more than one root element"},
  };
  for (const auto& [text, problem] : texts) {
    std::vector<std::string> problems;
    EXPECT_FALSE(f.Read(text, &problems));
    EXPECT_EQ(problems, std::vector<std::string>{problem});
  }
}

// Cells through tilesets the editor may leave: several, in any order, ids
// far apart, a tile given twice, cells of no word. Each cell reads the word
// its tile gives; a layer with bad cells names the first and counts the rest.
TEST(TmxReader, CellsTakeTheWordOfTheirTileInEveryTileset) {
  TmxFixture f;
  const auto tile = [](int id, const std::string& value) {
    return "<tile id=\"" + std::to_string(id) + "\"><properties><property name=\"value\" " +
           "type=\"int\" value=\"" + value + "\"/></properties></tile>";
  };
  // Tile number 100 + n is tile n of "far" and 1 + n is tile n of "near". The tilesets stand in
  // descending order of firstgid, and tile 1 of "near" is given twice, where the later value 3
  // counts. Tile 2 has no value and tile 3 a value too large for a word.
  const std::string tilesets = "<tileset firstgid=\"100\" name=\"far\" tilecount=\"65536\">" +
                               tile(0, "5") + tile(60000, "6") + tile(65535, "7") + "</tileset>\n" +
                               "<tileset firstgid=\"1\" name=\"near\">" + tile(0, "1") +
                               tile(1, "2") + tile(1, "3") + "<tile id=\"2\"/>" + tile(3, "70000") +
                               "</tileset>\n";
  const auto with_cells = [&](const std::vector<uint32_t>& cells) {
    std::string tmx = f.tmx;
    const std::size_t start = tmx.find("<tileset");
    // Swaps the tileset that WriteTmx wrote for the ones above; 10 is the length of "</tileset>".
    // The layers are then replaced too, since their numbers referred to the old tiles.
    tmx.replace(start, tmx.find("</tileset>") + 10 - start, tilesets);
    for (const char* layer : {"plane0", "plane1"}) {  // plane1 all of tile 1
      std::vector<uint32_t> gids(4096, 1);
      if (layer == std::string("plane0")) std::copy(cells.begin(), cells.end(), gids.begin());
      std::string csv;
      for (const uint32_t gid : gids) csv += (csv.empty() ? "" : ",") + std::to_string(gid);
      const std::size_t data = tmx.find("<data", tmx.find(std::string("name=\"") + layer));
      tmx.replace(data, tmx.find("</data>", data) + 7 - data,
                  "<data encoding=\"csv\">" + csv + "</data>");
    }
    return tmx;
  };
  {
    std::vector<std::string> problems;
    const std::optional<TmxMap> read =
        f.Read(with_cells({1, 2, 100, 100 + 60000, 100 + 65535, 2 | 0x40000000u}), &problems);
    ASSERT_TRUE(read) << ::testing::PrintToString(problems);
    // Traced: 1 and 2 are tiles 0 and 1 of "near", words 1 and 3. Then 100, 60100 and 65635 are
    // tiles 0, 60000 and 65535 of "far", words 5, 6 and 7. The sixth cell is tile number 2 with a
    // flip flag, so 3 again, and the seventh is the filler 1.
    EXPECT_EQ(std::vector<uint16_t>(read->planes[0].begin(), read->planes[0].begin() + 7),
              (std::vector<uint16_t>{1, 3, 5, 6, 7, 3, 1}));
  }
  // In the first case number 3 is a tile with no value, 0 is an empty cell, 4 has the value 70000
  // and 60099 falls between the tiles of "far". The first bad cell is described in full and the
  // other three only counted.
  const struct {
    std::string name;
    std::vector<uint32_t> cells;
    std::string problem;
  } cases[] = {
      {"a tile without a value, then more bad cells",
       {1, 3, 0, 4, 100 + 59999},
       "plane0: cell (1,0): tile ID 2 of tileset \"near\" has no int property \"value\" (and 3 "
       "more cells)"},
      {"a value out of range",
       {1, 1, 4},
       "plane0: cell (2,0): tile ID 3 of tileset \"near\" has "
       "the value 70000, out of range 0 to 65535"},
      {"an id past the tiles",
       {5},
       "plane0: cell (0,0): tile ID 4 of tileset \"near\" is past "
       "its tiles (IDs 0 to 3)"},
      {"an empty cell", {1, 0}, "plane0: cell (1,0): empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> problems;
    EXPECT_FALSE(f.Read(with_cells(c.cells), &problems));
    EXPECT_EQ(problems, std::vector<std::string>{c.problem});
  }
}

// ---- JSON ----

// Text from files goes into JSON as its shown text: valid UTF-8 that the
// library writes without complaint and reads back as it was made.
TEST(JsonText, TextFromFilesIsWrittenAsItsShownText) {
  // Bytes that cannot be shown are written as \x and two digits, and a real backslash is doubled,
  // so the two cannot be confused. Bytes that are not valid UTF-8 are escaped one at a time, as
  // the three of the encoded surrogate show.
  const struct {
    std::string bytes, text;
  } cases[] = {
      {"Level 1 \"\xC3\xA9\"", "Level 1 \"\xC3\xA9\""},
      {"a\tb\\", "a\\x09b\\\\"},
      {"\xFF", "\\xff"},                    // not the character U+00FF
      {"\xED\xA0\x80", "\\xed\\xa0\\x80"},  // a surrogate
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JsonString(c.bytes), c.text) << ::testing::PrintToString(c.bytes);
    const Json written = {{"name", JsonString(c.bytes)}};
    std::string error;
    const std::optional<Json> read = ParseJson(DumpJson(written, -1), &error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(*read, written);
  }
  // A string that did not go through JsonString is written as its shown text too.
  EXPECT_EQ(DumpJson(Json{{"a\xFF", "\xC0\x80"}}, -1), "{\"a\\\\xff\":\"\\\\xc0\\\\x80\"}\n");
}

// A document that does not parse names the line where the parser stopped, or
// the line of the value the tool refuses.
TEST(JsonText, ParseErrorsNameTheLine) {
  const struct {
    std::string text, error;
  } cases[] = {
      {"",
       "line 1: syntax error while parsing value - unexpected end of input; expected '[', "
       "'{', or a literal"},
      {"{\n  \"a\": 1,\n  \"b\": [1, 2,]\n}",
       "line 3: syntax error while parsing value - unexpected ']'; expected '[', '{', or a "
       "literal"},
      {"[1,\n2\n",
       "line 3: syntax error while parsing array - unexpected end of input; expected "
       "']'"},
      {"{}\n\n x",
       "line 3: syntax error while parsing value - invalid literal; last read: "
       "'{}<U+000A><U+000A> x'; expected end of input"},
      {"[\"\xE9\"]",
       "line 1: syntax error while parsing value - invalid string: ill-formed UTF-8 "
       "byte; last read: '\"\xE9\"'"},
      // A number the tool refuses, at the end of its line.
      {"{\"a\": 1,\n \"b\": 99999999999999999999\n}",
       "line 2: the integer 99999999999999999999 of \"b\" is outside the 64-bit range"},
      // The deepest nesting taken, and one level more.
      {std::string(64, '[') + std::string(64, ']'), ""},
      {std::string(65, '[') + std::string(65, ']'), "line 1: nested deeper than 64 levels"},
  };
  for (const auto& c : cases) {
    std::string error;
    // A result has to come back exactly when no error is expected, so a parser that returned a
    // value and an error together would fail here.
    EXPECT_EQ(ParseJson(c.text, &error).has_value(), c.error.empty()) << c.text;
    EXPECT_EQ(error, c.error);
  }
}

// ---- a real client of the maps ----

// Tiled's renderer draws each exported map, one layer at a time: every cell
// is the colour of its word, and its tile is as large as the map says.
TEST_F(Exported, TiledRendererDrawsEveryMapInItsWordColours) {
  ASSERT_EQ(std::system("command -v tmxrasterizer >/dev/null"), 0)
      << "tmxrasterizer is missing: tools/install-deps installs Debian's tiled package";
  const fs::path runtime = scratch_.path() / "runtime";
  fs::create_directories(runtime);
  // Qt expects its runtime directory to be accessible to its owner only. A folder in scratch_ also
  // makes the test independent of whether the session has such a directory.
  fs::permissions(runtime, fs::perms::owner_all);
  int maps = 0;
  for (const MapInfo& info : Check().summary.maps) {
    char name[32];
    std::snprintf(name, sizeof name, "map-%02d.tmx", info.slot);
    std::vector<std::string> problems;
    const std::optional<TmxMap> map = ReadTmx(dir_->path() / "export/maps" / name, &problems);
    ASSERT_TRUE(map);
    // Each layer is drawn by itself, because the upper one would cover the lower and its cells
    // could not be checked.
    for (int plane = 0; plane < 2; ++plane) {
      const fs::path png = scratch_.path() / (std::string(name) + std::to_string(plane) + ".png");
      const std::string command =
          "QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR='" + runtime.string() +
          "' tmxrasterizer --no-smoothing --show-layer plane" + std::to_string(plane) + " '" +
          (dir_->path() / "export/maps" / name).string() + "' '" + png.string() + "' 2>/dev/null";
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
      std::string error;
      const std::optional<PngImage> image = ReadPng(png, &error);
      ASSERT_TRUE(image) << error;
      ASSERT_EQ(image->width, 64u * kTmxTileSide);
      ASSERT_EQ(image->height, 64u * kTmxTileSide);
      int wrong = 0;
      for (int cell = 0; cell < 4096; ++cell) {
        const Rgba want = MapValueColour(
            map->planes[static_cast<std::size_t>(plane)][static_cast<std::size_t>(cell)]);
        // One value serves for both x and y, so the top left and the bottom right pixel of each
        // tile are checked. Cell 133 is column 5 of row 2; a tile drawn too small or out of place
        // leaves one of its two corners in another colour.
        for (const int corner : {0, kTmxTileSide - 1}) {
          const std::size_t x = static_cast<std::size_t>(cell % 64 * kTmxTileSide + corner);
          const std::size_t y = static_cast<std::size_t>(cell / 64 * kTmxTileSide + corner);
          const uint8_t* p = &image->pixels[4 * (y * image->width + x)];
          // Wrong pixels are counted and checked once per layer. An EXPECT for each would print up
          // to 8192 failures for one bad picture.
          wrong += Rgba{p[0], p[1], p[2], p[3]} != want;
        }
      }
      EXPECT_EQ(wrong, 0) << name << " plane " << plane;
    }
    ++maps;
  }
  // Guards against a loop that quietly did nothing: all the maps of the summary have to be drawn,
  // and the sample set must have more than ten.
  EXPECT_EQ(maps, static_cast<int>(Check().summary.maps.size()));
  EXPECT_GT(maps, 10);
}

// ---- the commands ----

using test::CommandRun;
using test::Inspect;
using test::ShellQuote;

TEST_F(Exported, CommandsMakeTheRoundTrip) {
  const fs::path root = scratch_.path();
  const CommandRun exported =
      Inspect(root, {"export", Romfiles().string(), "--out", "exp", "--sound-rate", "7000"});
  EXPECT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(exported.err, "");  // no progress lines: standard error is no terminal here
  EXPECT_NE(
      exported.out.find(
          "not drawn: chunk 4: 0x0 picture has no pixels; exported as pictures/chunk-004.bin\n"),
      std::string::npos);
  EXPECT_NE(exported.out.find("exported "), std::string::npos);

  // The sounds also as WAV: 8-bit unsigned mono at the rate given, the page's bytes as samples.
  const Bytes raw = test::ReadFileBytes(root / "exp/sounds/page-0700.raw");
  const Bytes wav = test::ReadFileBytes(root / "exp/sounds/page-0700.wav");
  // The reads below use fixed offsets, so the file must be long enough first. 44 bytes is the
  // plain header: 12 for RIFF and WAVE, 24 for the fmt chunk and 8 for the header of data. The
  // file may be longer than header and samples, as an odd data chunk gets a pad byte.
  ASSERT_GE(wav.size(), 44 + raw.size());
  const auto le = [&](std::size_t at, int n) {
    return n == 2 ? uint32_t{LoadLe16(wav, at)} : LoadLe32(wav, at);
  };
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(le(20, 2), 1u);     // PCM
  EXPECT_EQ(le(22, 2), 1u);     // mono
  EXPECT_EQ(le(24, 4), 7000u);  // rate
  EXPECT_EQ(le(34, 2), 8u);     // bits
  EXPECT_EQ(le(40, 4), raw.size());
  EXPECT_TRUE(std::equal(raw.begin(), raw.end(), wav.begin() + 44));

  // Uses the --variant=kra form, where other tests give the value as a separate word, so both ways
  // of writing an option are covered. The paths are relative to root, and the output repeats them
  // as they were given.
  const CommandRun imported = Inspect(root, {"import", "exp", "--variant=kra", "--out", "again"});
  EXPECT_EQ(imported.status, 0) << imported.out << imported.err;
  EXPECT_NE(imported.out.find("wrote again/data/original/vswap.kra\n"), std::string::npos);
  EXPECT_EQ(Convert(v(), root / "again"), *converted_);
}

// Import never replaces a file it did not write: the user's originals in
// the target are refused, each named, and nothing is written; --force keeps
// each as NAME.orig, byte for byte, never over a NAME.orig there already. A
// file an earlier import wrote is replaced; one changed since is the user's.
TEST_F(Exported, ImportKeepsFilesItDidNotWrite) {
  const fs::path root = scratch_.path();
  const fs::path original = root / "game/data/original";
  // The user's files are made with another argument than the exported set was, so that an import
  // over them would show in the bytes.
  sample::WriteSampleSet(sample::MakeSampleSet(v(), 7), v(), root / "game");
  const Files users = ReadFolder(original);
  ASSERT_EQ(users.size(), 7u);
  const fs::path exported = dir_->path() / "export";
  // Runs the real command with game as the target, plus any further options. The target's name is
  // relative, and so are the names in the expected messages.
  const auto import = [&](std::vector<std::string> more) {
    std::vector<std::string> args = {"import", exported.string(), "--out", "game"};
    args.insert(args.end(), more.begin(), more.end());
    return Inspect(root, args);
  };
  const auto refusal = [](const std::string& name) {
    return "game/data/original/" + name +
           ": file: not written by an import (an original?), so not replaced: import into "
           "another --out folder, or --force replaces it and keeps it as " +
           name + ".orig\n";
  };

  CommandRun run = import({});
  EXPECT_EQ(run.status, 1);
  for (const auto& [name, bytes] : users) {
    EXPECT_NE(run.out.find(refusal(name)), std::string::npos) << name << "\n" << run.out;
  }
  // All seven files are refused and reported in one run, not just the first that stands in the
  // way.
  EXPECT_TRUE(run.out.ends_with("import: 7 problems; nothing written\n")) << run.out;
  EXPECT_EQ(ReadFolder(original), users);

  // A .orig there already: refused, that file named, nothing touched.
  test::WriteBytes(original / "vswap.kra.orig", {1, 2, 3});
  run = import({"--force"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("game/data/original/vswap.kra: file: not written by an import, and "
                         "vswap.kra.orig is there already: --force keeps the file as "
                         "vswap.kra.orig only where there is none; move that one away first\n"),
            std::string::npos)
      << run.out;
  // Only one problem this time: with --force the other six files could be kept, but the single
  // name already taken is enough to stop the whole import.
  EXPECT_TRUE(run.out.ends_with("import: 1 problem; nothing written\n")) << run.out;
  // The .orig file was put there by this test. It is taken away before the comparison, and without
  // it the folder must be exactly as the user left it.
  fs::remove(original / "vswap.kra.orig");
  EXPECT_EQ(ReadFolder(original), users);

  run = import({"--force"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("kept the file no import wrote as game/data/original/vswap.kra.orig\n"),
            std::string::npos)
      << run.out;
  // Holds the imported files together with the kept originals. It is also the reference for the
  // last check, after which only audiohed.kra may differ.
  const Files after = ReadFolder(original);
  for (const auto& [name, bytes] : users) {
    ASSERT_EQ(after.count(name + ".orig"), 1u) << name;
    EXPECT_EQ(after.at(name + ".orig"), bytes) << name;
  }
  EXPECT_EQ(Convert(v(), root / "game"), *converted_);

  // Written by the import: replaced again without a word, the .orig kept.
  run = import({});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.out.find("kept "), std::string::npos) << run.out;
  // Changed since: the user's again.
  test::WriteBytes(original / "audiohed.kra", {9, 9, 9, 9});
  run = import({});
  EXPECT_EQ(run.status, 1);
  // The refusal has to be the first output. Together with the count of one problem, this shows
  // that the other files are still recognised as the import's own.
  EXPECT_TRUE(run.out.starts_with(refusal("audiohed.kra"))) << run.out;
  EXPECT_TRUE(run.out.ends_with("import: 1 problem; nothing written\n")) << run.out;
  // The import in between replaced the files with the same bytes, so the earlier snapshot still
  // fits. Only the test's own change is added to it.
  Files changed = after;
  changed["audiohed.kra"] = {9, 9, 9, 9};
  EXPECT_EQ(ReadFolder(original), changed);
}

// A WAV file of chunks: "RIFF", the size, "WAVE" and each chunk as given.
Bytes Riff(const std::vector<std::pair<std::string, Bytes>>& chunks) {
  // The RIFF size covers "WAVE" and the chunks, but not the eight bytes before it, so the body is
  // built first and measured afterwards.
  Bytes body = {'W', 'A', 'V', 'E'};
  for (const auto& [id, bytes] : chunks) {
    body.insert(body.end(), id.begin(), id.end());
    test::AppendLe32(body, static_cast<uint32_t>(bytes.size()));
    body.insert(body.end(), bytes.begin(), bytes.end());
    // A chunk of odd length is followed by a pad byte that its own size does not count, though the
    // RIFF size does. Three samples make a chunk with the size 3 that takes 8 + 3 + 1 = 12 bytes.
    if (bytes.size() % 2 == 1) body.push_back(0);
  }
  Bytes file = {'R', 'I', 'F', 'F'};
  test::AppendLe32(file, static_cast<uint32_t>(body.size()));
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

// Builds the 16 bytes that each fmt chunk has, with more appended for the longer forms. The two
// derived fields are bytes per second and bytes per frame: 16-bit stereo at 44100 Hz gives 176400
// and 4.
Bytes Fmt(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits, Bytes more = {}) {
  Bytes fmt;
  test::AppendLe16(fmt, format);
  test::AppendLe16(fmt, channels);
  test::AppendLe32(fmt, rate);
  test::AppendLe32(fmt, rate * channels * bits / 8);
  test::AppendLe16(fmt, static_cast<uint16_t>(channels * bits / 8));
  test::AppendLe16(fmt, bits);
  fmt.insert(fmt.end(), more.begin(), more.end());
  return fmt;
}

// What the WAV reader makes of each form an editor may save, and of broken
// files: the samples of 8-bit mono PCM only, wherever the chunks lie.
TEST(WavReader, TellsEachFormAndTakesOnlyItsOwn) {
  const Bytes samples = {0x80, 0x81, 0x7F};
  // The extension starts after the 16 common bytes: a two-byte size, four skipped fields' worth of
  // zero in bytes 2 to 7, and the sub-format from byte 8. Only the first two bytes of the
  // sub-format are present here, and those are enough to tell PCM.
  Bytes extensible(10, 0);
  extensible[0] = 22;  // the size of what follows
  extensible[8] = 1;   // sub-format PCM
  Bytes cut = Riff({{"fmt ", Fmt(1, 1, 7000, 8)}, {"data", samples}});
  cut.pop_back();  // the pad byte
  cut.pop_back();  // and a sample
  // Being read and being usable are different things: 16-bit stereo parses and gets a description,
  // yet its samples are not page bytes. Only files that do not parse give an error text. The
  // second case checks that the odd LIST chunk's pad byte is skipped.
  const struct {
    const char* what;
    Bytes file;
    const char* described;  // or the error
    bool page_bytes;
  } cases[] = {
      {"8-bit mono PCM", Riff({{"fmt ", Fmt(1, 1, 7000, 8)}, {"data", samples}}),
       "8-bit mono PCM at 7000 Hz", true},
      {"chunks before and between",
       Riff({{"LIST", {1, 2, 3}},
             {"fmt ", Fmt(1, 1, 11025, 8)},
             {"fact", {0, 0, 0, 0}},
             {"data", samples}}),
       "8-bit mono PCM at 11025 Hz", true},
      {"extensible PCM", Riff({{"fmt ", Fmt(0xFFFE, 1, 7000, 8, extensible)}, {"data", samples}}),
       "8-bit mono PCM at 7000 Hz", true},
      {"16-bit stereo", Riff({{"fmt ", Fmt(1, 2, 44100, 16)}, {"data", samples}}),
       "16-bit stereo PCM at 44100 Hz", false},
      {"float", Riff({{"fmt ", Fmt(3, 1, 8000, 32)}, {"data", samples}}),
       "32-bit float mono at 8000 Hz", false},
      {"compressed", Riff({{"fmt ", Fmt(2, 1, 8000, 4)}, {"data", samples}}),
       "compressed (format 2), mono at 8000 Hz", false},
      {"cut short", cut, "a broken file: the data chunk holds 3 bytes, the file 2 after its header",
       false},
      {"no fmt", Riff({{"data", samples}}), "a broken header: no fmt chunk before the data", false},
      {"short fmt", Riff({{"fmt ", {1, 0, 1, 0}}, {"data", samples}}),
       "a broken header: the fmt chunk holds fewer than 16 bytes", false},
      {"no data", Riff({{"fmt ", Fmt(1, 1, 7000, 8)}}), "a broken file: no data chunk", false},
      {"not RIFF", Bytes(64, 0x80), "no RIFF WAVE header", false},
  };
  for (const auto& c : cases) {
    std::string error;
    const std::optional<WavSound> sound = ParseWav(c.file, &error);
    EXPECT_EQ(sound ? sound->Described() : error, c.described) << c.what;
    EXPECT_EQ(sound && sound->PageBytes(), c.page_bytes) << c.what;
    if (c.page_bytes) {
      EXPECT_EQ(Bytes(sound->samples.begin(), sound->samples.end()), samples) << c.what;
    }
  }
  // A whole header at the start, and only then, tells a WAV saved as raw bytes.
  const Bytes wav = Riff({{"fmt ", Fmt(1, 1, 7000, 8)}, {"data", samples}});
  EXPECT_TRUE(StartsWithWavHeader(wav));
  // The first 24 bytes end inside the fmt chunk: 12 for RIFF and WAVE, 8 for the chunk's header
  // and only 4 of its 16 bytes.
  EXPECT_FALSE(StartsWithWavHeader(Bytes(wav.begin(), wav.begin() + 24)));
  EXPECT_FALSE(StartsWithWavHeader(Bytes(64, 0x80)));
}

// Runs `script` with sh in `dir`; gives its exit status.
int Shell(const fs::path& dir, const std::string& script) {
  // The script runs with dir as its working directory, so it can use the same short relative paths
  // as the command's own messages.
  return test::RunCommand(dir, "sh", {"-c", script}).status;
}

// A sound edited in a real sound editor (sox) and saved as the export's WAV
// imports with exactly its changed bytes, as import's summary and diff count
// them, and the converted page holds the WAV's samples.
TEST_F(Exported, ASoundEditedAsWavImportsWithItsChangedBytes) {
  const fs::path root = scratch_.path();
  ASSERT_EQ(
      Inspect(root, {"export", Romfiles().string(), "--out", "exp", "--sound-rate", "7000"}).status,
      0);
  const Bytes raw = test::ReadFileBytes(root / "exp/sounds/page-0700.raw");
  // sox writes to a second file that is then moved into place, because it cannot read and write
  // the same one. Reversing keeps the length, so the page keeps its size and the bytes can be
  // compared one by one.
  ASSERT_EQ(Shell(root,
                  "sox exp/sounds/page-0700.wav exp/reversed.wav reverse && "
                  "mv exp/reversed.wav exp/sounds/page-0700.wav"),
            0);
  const Bytes wav = test::ReadFileBytes(root / "exp/sounds/page-0700.wav");
  std::string error;
  const std::optional<WavSound> sound = ParseWav(wav, &error);
  // Makes sure that sox kept the 8-bit mono form. Otherwise the import below would fail for a
  // reason that has nothing to do with the edit.
  ASSERT_TRUE(sound && sound->PageBytes()) << error;
  const Bytes edited(sound->samples.begin(), sound->samples.end());
  ASSERT_EQ(edited.size(), raw.size());
  std::size_t changed = 0;
  for (std::size_t i = 0; i < raw.size(); ++i) changed += raw[i] != edited[i];
  // A sound that reads the same backwards would come out unchanged, and the test would show
  // nothing.
  ASSERT_GT(changed, 0u);
  const std::string line = "sound page 700: " + std::to_string(changed) + " bytes\n";

  // No --variant is given, so the variant has to come from the export itself. The .raw file next
  // to the WAV still holds the old samples; as only the WAV was edited, the WAV is what import
  // takes.
  const CommandRun imported = Inspect(root, {"import", "exp", "--out", "again"});
  EXPECT_EQ(imported.status, 0) << imported.out;
  EXPECT_TRUE(imported.out.starts_with(line + "1 item changed, ")) << imported.out;
  EXPECT_NE(imported.out.find("note: exp/sounds/page-0700.wav: page 700: read from the WAV (8-bit "
                              "mono PCM at 7000 Hz; the page file keeps no rate)\n"),
            std::string::npos)
      << imported.out;
  Convert(v(), root / "again");
  const CommandRun diff = Inspect(root, {"diff", Romfiles().string(), "again/romfiles"});
  // Like the usual diff, the command exits with 1 when the sets differ. Its line for the page is
  // the same one that import printed.
  EXPECT_EQ(diff.status, 1);
  EXPECT_EQ(diff.out, line + "1 item differs\n");
  ASSERT_EQ(Inspect(root, {"export", "again/romfiles", "--out", "exp2"}).status, 0);
  EXPECT_EQ(test::ReadFileBytes(root / "exp2/sounds/page-0700.raw"), edited);
}

// A WAV of another form is refused, naming the form and the sox line that
// converts it (which, run, makes it import); so are a raw file and its WAV
// both edited to different samples, and a WAV saved under the raw name.
TEST_F(Exported, SoundsThatCannotBeTakenAreOneLineEach) {
  const fs::path root = scratch_.path();
  ASSERT_EQ(Inspect(root, {"export", Romfiles().string(), "--out", "made", "--sound-rate", "7000"})
                .status,
            0);
  const std::string into_wav = " && mv exp/new.wav exp/sounds/page-0700.wav";
  // Each edit starts from the same good export. In the case where both are edited, dd with
  // conv=notrunc overwrites four bytes and keeps the length, so the difference in samples is the
  // only thing wrong.
  const struct {
    const char* what;
    std::string edit;  // run by sh in the folder of the export "exp"
    std::string line;  // the start of the one problem line
    bool sox_fixes;    // the sox line printed makes it import
  } cases[] = {
      {"16-bit", "sox exp/sounds/page-0700.wav -b 16 exp/new.wav" + into_wav,
       "exp/sounds/page-0700.wav: page 700: 16-bit mono PCM at 7000 Hz; import reads 8-bit "
       "unsigned mono PCM: sox exp/sounds/page-0700.wav -b 8 -e unsigned-integer -c 1 "
       "exp/sounds/page-0700.wav.u8.wav && mv exp/sounds/page-0700.wav.u8.wav "
       "exp/sounds/page-0700.wav converts it\n",
       true},
      {"stereo", "sox exp/sounds/page-0700.wav -c 2 exp/new.wav" + into_wav,
       "exp/sounds/page-0700.wav: page 700: 8-bit stereo PCM at 7000 Hz; import reads", true},
      {"both edited",
       "sox exp/sounds/page-0700.wav exp/new.wav reverse" + into_wav +
           " && printf 'ABCD' | dd of=exp/sounds/page-0700.raw conv=notrunc 2>/dev/null",
       "exp/sounds/page-0700.wav: page 700: edited, and sounds/page-0700.raw too, differently: "
       "keep the edit in one of them (the other as exported)\n",
       false},
      {"WAV under the raw name", "cp exp/sounds/page-0700.wav exp/sounds/page-0700.raw",
       "exp/sounds/page-0700.raw: page 700: a WAV file under the .raw name; save the sound as "
       "sounds/page-0700.wav (8-bit unsigned mono PCM), or the raw samples alone as this file\n",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root / "exp");
    fs::remove_all(root / "again");
    // A new copy for each case, as the edits and the repairs change the files. The output folder
    // is removed as well, since a repaired case leaves an import there.
    fs::copy(root / "made", root / "exp", fs::copy_options::recursive);
    ASSERT_EQ(Shell(root, c.edit), 0);
    CommandRun run = Inspect(root, {"import", "exp", "--out", "again"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.out.starts_with(c.line)) << run.out;
    EXPECT_TRUE(run.out.ends_with("import: 1 problem; nothing written\n")) << run.out;
    if (!c.sox_fixes) continue;
    // Cuts the command out of the message, from the word sox up to " converts it", and runs it
    // unchanged. This tests that the advice works when pasted, from the folder in which import was
    // run.
    const std::size_t at = run.out.find(": sox ") + 2;
    const std::string sox = run.out.substr(at, run.out.find(" converts it", at) - at);
    ASSERT_EQ(Shell(root, sox), 0) << sox;
    run = Inspect(root, {"import", "exp", "--out", "again"});
    EXPECT_EQ(run.status, 0) << run.out;
  }
}

// Every file of the export folder that import does not read is named in a
// note after the summary, the first 20 unless --all, a Tiled JSON map with
// the advice to save it as TMX; the notes change nothing and the exit status
// stays 0.
TEST_F(Exported, FilesImportDoesNotReadAreNamed) {
  const fs::path exported = CopyOfExport();
  const fs::path root = scratch_.path();
  WriteText(exported / "maps/map-02.tmj", "{}");
  WriteText(exported / "sprites/sprite-012 copy.png", "x");
  WriteText(exported / "notes.txt", "x");
  fs::create_directories(exported / "extra");
  // Twenty files, f-100 to f-119, in a folder that sorts before maps, notes.txt and sprites. With
  // the three files above there are 23 that import does not read, and these twenty fill the
  // default limit.
  for (int i = 0; i < 20; ++i) WriteText(exported / "extra" / ("f-" + std::to_string(100 + i)), "");
  const std::vector<std::string> named = {
      "note: export/extra/f-100: not read: index.json does not list it\n",
      "note: export/maps/map-02.tmj: not read: index.json does not list it; import reads the map "
      "beside it, maps/map-02.tmx: save your edit in Tiled as TMX under that name\n",
      "note: export/notes.txt: not read: index.json does not list it\n",
      "note: export/sprites/sprite-012 copy.png: not read: index.json does not list it\n"};
  for (const bool all : {false, true}) {
    // Both rounds import into the same folder. The second one replaces files that the first wrote,
    // which import allows without --force.
    std::vector<std::string> args = {"import", "export", "--out", "again"};
    if (all) args.push_back("--all");
    const CommandRun run = Inspect(root, args);
    EXPECT_EQ(run.status, 0) << run.out;
    const std::size_t summary = run.out.find("no item changed, 1102 unchanged\n");
    ASSERT_NE(summary, std::string::npos) << run.out;
    std::size_t notes = 0;
    for (std::size_t at = run.out.find("note: "); at != std::string::npos;
         at = run.out.find("note: ", at + 1)) {
      // Each note has to come after the summary line, so a long list cannot push itself in front
      // of the result.
      EXPECT_GT(at, summary) << run.out;
      ++notes;
    }
    // Without --all, 20 files and one line for the remaining 3 make 21 notes; with it, all 23
    // files are listed. The notes for the map, the text file and the sprite copy are the three
    // left out of the short list.
    EXPECT_EQ(notes, all ? 23u : 21u) << run.out;
    EXPECT_NE(run.out.find(named[0]), std::string::npos) << run.out;
    for (std::size_t i = 1; i < named.size(); ++i) {
      EXPECT_EQ(run.out.find(named[i]) != std::string::npos, all) << named[i] << run.out;
    }
    EXPECT_EQ(run.out.find("note: 3 more files not read (--all lists them)\n") != std::string::npos,
              !all)
        << run.out;
  }
  EXPECT_EQ(Convert(v(), root / "again"), *converted_);
}

// A sprite saved by ImageMagick without its transparency (flattened on black,
// PNG24:) counts the pixels that were transparent apart, every one of them,
// and a note says the save dropped the transparency; saved with it (PNG32:,
// PNG8:), the same edit gives no note.
TEST_F(Exported, ASpriteSavedWithoutItsTransparencyIsNoted) {
  const fs::path root = scratch_.path();
  const fs::path sprite = root / "export/sprites/sprite-012.png";
  ASSERT_EQ(Inspect(root, {"export", Romfiles().string(), "--out", "export"}).status, 0);
  const std::vector<uint8_t> before = Indices(sprite);
  const auto transparent =
      static_cast<std::size_t>(std::count(before.begin(), before.end(), uint8_t{0xFF}));
  // The rectangle from 10,10 to 15,15 covers 36 pixels. With more clear pixels than that, some are
  // left outside it wherever the drawing falls, and those are what the note has to count.
  ASSERT_GT(transparent, 36u);
  const std::string as_made = test::ReadText(sprite);
  const std::string draw =
      "convert export/sprites/sprite-012.png -fill 'rgb(170,0,0)' -draw 'rectangle 10,10 15,15' ";
  const struct {
    const char* save;
    bool lost;
  } cases[] = {
      {"-background black -alpha remove PNG24:", true}, {"PNG32:", false}, {"PNG8:", false}};
  const std::string note = "note: export/sprites/sprite-012.png: sprite 12: ";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.save);
    // Puts the sprite back as exported, so that each way of saving starts from the same image and
    // not from the previous case's result.
    WriteText(sprite, as_made);
    ASSERT_EQ(Shell(root, draw + c.save + "export/sprites/sprite-012.png"), 0);
    const CommandRun run = Inspect(root, {"import", "export", "--out", "again"});
    ASSERT_EQ(run.status, 0) << run.out;
    const std::string first = run.out.substr(0, run.out.find('\n'));
    EXPECT_TRUE(first.starts_with("sprite 12: ")) << first;
    const std::size_t at = run.out.find(note);
    if (!c.lost) {
      EXPECT_EQ(at, std::string::npos) << run.out;
      continue;
    }
    // The count in the first line has to be all the pixels that were clear, those under the
    // rectangle included, because flattening gives each of them an opaque colour.
    EXPECT_TRUE(
        first.ends_with(" pixels, " + std::to_string(transparent) + " of them transparent before"))
        << first;
    ASSERT_NE(at, std::string::npos) << run.out;
    EXPECT_NE(run.out.find(" pixels that were transparent are palette index ", at),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("now: the save dropped the transparency; save a sprite with its alpha "
                           "(ImageMagick: PNG32:FILE) or indexed with the export's palette "
                           "(PNG8:FILE)\n",
                           at),
              std::string::npos)
        << run.out;
  }
}

// import --convert runs the variant's converter in the output folder (the one
// beside romfiles-inspect, else on the PATH), making romfiles/, and prints
// check's verdict; with no converter to be found, one line and exit 2, the
// import itself written.
TEST_F(Exported, ImportConvertRunsTheConverterAndChecks) {
  const fs::path root = scratch_.path();
  const std::string bin = fs::path(ROMFILES_INSPECT).parent_path().string();
  fs::create_directories(root / "alone");
  // A copy of the program in a folder by itself has no converter beside it. It can therefore find
  // one only through the PATH, or not at all.
  fs::copy_file(ROMFILES_INSPECT, root / "alone/romfiles-inspect");
  const std::string exported = (dir_->path() / "export").string();
  // The first case has a useless PATH, so the converter must be found beside the program. The
  // second has it only on the PATH. The third has neither, and the message and status 2 are
  // expected.
  const struct {
    const char* what;
    std::string program, path;
    int status;
    std::string converter;  // "" for none found
  } cases[] = {
      {"beside", ROMFILES_INSPECT, "/nonexistent", 0, bin + "/unpack-files-kra"},
      {"on the PATH", "alone/romfiles-inspect", bin, 0, bin + "/unpack-files-kra"},
      {"nowhere", "alone/romfiles-inspect", "/nonexistent", 2, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root / "again");
    // The shell itself starts with the test's own PATH, and only the program it turns into gets
    // the changed one. The program's name contains a slash, so the shell does not search the PATH
    // for it.
    const CommandRun run = test::RunCommand(
        root, "sh",
        {"-c", "PATH=" + test::ShellQuote(c.path) + " exec " + test::ShellQuote(c.program) +
                   " import " + test::ShellQuote(exported) + " --out again --convert"});
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    // Checked in all three cases, since the files are written before the converter is looked for
    // and stay there when none is found.
    EXPECT_TRUE(fs::exists(root / "again/data/original/vswap.kra"));
    if (c.converter.empty()) {
      EXPECT_EQ(run.err,
                "romfiles-inspect: import: no unpack-files-kra beside romfiles-inspect or on the "
                "PATH; the files are written, convert them in again with it\n");
      EXPECT_FALSE(fs::exists(root / "again/romfiles"));
      continue;
    }
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(run.out.ends_with("converted in again by " + c.converter +
                                  ", its log in again/conversion.log\ncheck: no problems\n"))
        << run.out;
    EXPECT_TRUE(test::ReadText(root / "again/conversion.log").starts_with("Processing map #1\n"));
    EXPECT_EQ(ReadFolder(root / "again/romfiles"), *converted_);
  }
}

// On a terminal, a line per kind on standard error tells how far it got.
TEST_F(Exported, ProgressOnATerminal) {
  // The script tool runs the command on a pseudo-terminal, with -e passing on its exit status. The
  // order 2>&1 >/dev/null matters: standard error first goes to the terminal, and only then is
  // standard output thrown away. Quoting is done twice because two shells read the command,
  // popen's and the one script starts.
  const std::string command =
      "script -qec " +
      ShellQuote(ShellQuote(ROMFILES_INSPECT) + " export " + ShellQuote(Romfiles().string()) +
                 " --out " + ShellQuote((scratch_.path() / "exp").string()) +
                 " --only sprites,sounds 2>&1 >/dev/null") +
      " /dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char block[4096];
  for (std::size_t n; (n = fread(block, 1, sizeof block, pipe)) > 0;) out.append(block, n);
  EXPECT_EQ(pclose(pipe), 0);
  std::size_t sounds = 0;
  for (const auto& entry : fs::directory_iterator(scratch_.path() / "exp/sounds"))
    sounds += entry.is_regular_file();
  // A terminal turns each line feed into carriage return and line feed, hence \r\n. The sprite
  // count comes from the summary; the sounds are counted in the folder.
  EXPECT_EQ(out, "export: sprites: " + std::to_string(Check().summary.pages->present[1]) +
                     " files\r\n" + "export: sounds: " + std::to_string(sounds) + " files\r\n");
}

TEST_F(Exported, ExportRefusesADamagedSetUnlessForced) {
  const fs::path root = scratch_.path();
  fs::copy(Romfiles(), root / "damaged");
  Bytes vswap = test::ReadFileBytes(root / "damaged/vswap.kra");
  // Two bytes less cut into the end of the page file, so the set still opens but check has a page
  // to complain about.
  vswap.resize(vswap.size() - 2);
  test::WriteBytes(root / "damaged/vswap.kra", vswap);
  const CommandRun refused = Inspect(root, {"export", "damaged", "--out", "exp"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.out.find("damaged/vswap.kra: page "), std::string::npos) << refused.out;
  EXPECT_NE(refused.out.find("; nothing exported (--force exports it anyway)\n"),
            std::string::npos);
  // The check comes before any writing, so a refused export does not even leave its output folder
  // behind.
  EXPECT_FALSE(fs::exists(root / "exp"));

  // --force changes the outcome but not the report: the same damage is still printed, and the
  // status is 0 because the export was made.
  const CommandRun forced = Inspect(root, {"export", "damaged", "--out", "exp", "--force"});
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_NE(forced.out.find("damaged/vswap.kra: page "), std::string::npos);
  EXPECT_TRUE(fs::exists(root / "exp/index.json"));
  EXPECT_TRUE(fs::exists(root / "exp/sprites/sprite-000.png"));
}

TEST_F(Exported, OnlyTheKindsAskedForAndImportSaysWhatIsLacking) {
  const fs::path root = scratch_.path();
  const CommandRun run =
      Inspect(root, {"export", Romfiles().string(), "--out", "part", "--only", "pictures,sprites"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The folders of the kinds not asked for are made as well but stay empty. fs::is_empty throws on
  // a path that does not exist, so this holds the export to that layout.
  EXPECT_FALSE(fs::is_empty(root / "part/pictures"));
  EXPECT_FALSE(fs::is_empty(root / "part/sprites"));
  for (const char* other : {"textures", "sounds", "maps", "tiles", "chunks"})
    EXPECT_TRUE(fs::is_empty(root / "part" / other)) << other;
  EXPECT_FALSE(fs::exists(root / "part/audiohed.bin"));
  const CommandRun imported =
      Inspect(root, {"import", "part", "--variant", "kra", "--out", "again"});
  EXPECT_EQ(imported.status, 1);
  // The whole output is compared: all the lacking kinds are named in a single problem, not in one
  // line for each missing file.
  EXPECT_EQ(
      imported.out,
      "part/index.json: index: the export lacks audio, maps, chunks, tiles, textures, sounds; "
      "import needs an export of every kind\nimport: 1 problem; nothing written\n");
  EXPECT_FALSE(fs::exists(root / "again"));
}

TEST_F(Exported, UsageErrorsGoToStandardErrorWithStatus2) {
  const fs::path root = scratch_.path();
  // The folder is empty but exists, so the import cases fail because of their arguments and not
  // because exp is missing.
  fs::create_directories(root / "exp");
  // Each case has one mistake in an otherwise complete command. Most name x as the output, so the
  // check after the loop shows that none of them got as far as making it.
  const struct {
    std::vector<std::string> args;
    std::string first_line;
  } cases[] = {
      {{"export", Romfiles().string()}, "romfiles-inspect: export needs --out OUTDIR"},
      {{"export", Romfiles().string(), "--out", "x", "--only", "pictures,maps,music"},
       "romfiles-inspect: --only: unknown kind 'music'"},
      {{"export", Romfiles().string(), "--out", "x", "--sound-rate", "0"},
       "romfiles-inspect: --sound-rate needs a rate in Hz, 1 to 1000000"},
      {{"render", Romfiles().string(), "--out", "x", "--jobs", "0"},
       "romfiles-inspect: --jobs needs a number, 1 to 1024"},
      {{"export", Romfiles().string(), "--out", "x", "--colour"},
       "romfiles-inspect: unknown option --colour"},
      {{"export", Romfiles().string(), "--out"}, "romfiles-inspect: --out needs a value"},
      {{"export", Romfiles().string(), "--out", "x", "--force=yes"},
       "romfiles-inspect: --force takes no value"},
      {{"export", "nowhere", "--out", "x"}, "romfiles-inspect: nowhere: No such file or directory"},
      {{"import", "exp", "--variant", "kra"}, "romfiles-inspect: import needs --out DIR"},
      {{"import", "--variant", "kra", "--out", "x"},
       "romfiles-inspect: import needs one EXPORTDIR"},
      {{"import", "exp", "--variant", "zzz", "--out", "x"},
       "romfiles-inspect: unknown variant 'zzz' (known: kra, krb, gpx, gpy)"},
  };
  for (const auto& c : cases) {
    const CommandRun run = Inspect(root, c.args);
    EXPECT_EQ(run.status, 2) << c.first_line;
    EXPECT_EQ(run.out, "") << c.first_line;
    // Only the first line is fixed. Whatever help follows it on standard error may change without
    // breaking the test.
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.first_line);
  }
  EXPECT_FALSE(fs::exists(root / "x"));
  for (const char* command : {"export", "import"}) {
    const CommandRun help = Inspect(root, {command, "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind(std::string("usage: romfiles-inspect ") + command, 0), 0u) << help.out;
  }
}

// The maps as Tiled itself saves them (its --export-map writes a map through
// the editor's own writer) import to the same words: maps in CSV, and maps
// whose layers are Base64 compressed with zlib, gzip and zstd. Tiled's
// command line cannot choose the layer format (it keeps the one the map was
// read in), so those maps are first made from the export with zlib and
// libzstd; what Tiled writes back, compressed by Tiled, is imported.
TEST_F(Exported, MapsSavedByTiledImportTheSame) {
  ASSERT_EQ(std::system("command -v tiled >/dev/null"), 0)
      << "tiled is missing: tools/install-deps installs Debian's tiled package";
  const fs::path exported = CopyOfExport();
  // Tiled gets a home folder of its own, so the settings of whoever runs the test cannot change
  // how it saves, and the test leaves nothing in theirs.
  const fs::path home = scratch_.path() / "home";
  fs::create_directories(home);
  fs::permissions(home, fs::perms::owner_all);
  const std::vector<std::string> formats = {"csv", "zlib", "gzip", "zstd"};
  std::size_t saved = 0;
  for (const MapInfo& info : Check().summary.maps) {
    // saved counts the maps done and also picks the format: the first map stays in CSV, and the
    // next three take zlib, gzip and zstd in turn. The loop has to stop after the fourth, before
    // the index leaves the list.
    const std::string& format = formats[saved];
    SCOPED_TRACE(format);
    char name[32];
    std::snprintf(name, sizeof name, "map-%02d.tmx", info.slot);
    const fs::path map = exported / "maps" / name;
    if (format != "csv") {
      WriteText(map, WithLayers(ReadText(map), [&](const std::vector<uint32_t>& gids) {
                  return Base64Data(Compress(gids, format), format);
                }));
    }
    const fs::path resaved = scratch_.path() / name;
    const std::string command =
        "HOME=" + ShellQuote(home.string()) + " XDG_RUNTIME_DIR=" + ShellQuote(home.string()) +
        " QT_QPA_PLATFORM=offscreen tiled --export-map " + ShellQuote(map.string()) + " " +
        ShellQuote(resaved.string()) + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string text = ReadText(resaved);
    // If the text were the same as before, the test would only show that import reads this
    // program's own maps. The check after it makes sure that Tiled kept the intended layer format.
    ASSERT_NE(text, ReadText(map)) << "Tiled wrote the map as it was";
    const std::string data = format == "csv"
                                 ? "<data encoding=\"csv\">"
                                 : "<data encoding=\"base64\" compression=\"" + format + "\">";
    ASSERT_NE(text.find(data), std::string::npos) << "Tiled wrote the layers otherwise:\n" << text;
    // Puts Tiled's version in the place of the exported map, under the name the index lists. The
    // maps after the fourth stay as exported.
    fs::rename(resaved, map);
    if (++saved == formats.size()) break;
  }
  // Fails when the sample set has fewer maps than there are formats, as some format would then go
  // untested.
  ASSERT_EQ(saved, formats.size());
  EXPECT_EQ(ImportAndConvert(v(), exported, scratch_.path() / "again"), *converted_);
}

// The sh blocks of the README's section `heading`, each as one script.
std::vector<std::string> ReadmeBlocks(const std::string& heading) {
  const std::string readme = ReadText(UNPACK_README);
  std::vector<std::string> blocks;
  // Line breaks on both sides make sure that the whole line is the heading. If it is not found,
  // the loop does not run and the result is empty.
  std::size_t at = readme.find("\n" + heading + "\n");
  // The section ends at the next heading of the same level; a "### " heading does not match and
  // stays inside. For the last section this is npos, which no position exceeds, so the blocks up
  // to the end of the file are taken.
  const std::size_t end = readme.find("\n## ", at + 1);
  while (at != std::string::npos) {
    at = readme.find("\n```sh\n", at);
    if (at == std::string::npos || at > end) break;
    // 7 is the length of the opening fence with both its line breaks. The text taken keeps the
    // line break before the closing fence, so each script ends in a complete line.
    at += 7;
    const std::size_t close = readme.find("\n```", at);
    blocks.push_back(readme.substr(at, close - at + 1));
    at = close + 4;
  }
  return blocks;
}

// The README's modding commands as a user pastes them: the export block once,
// then the edit-import-convert-compare block, again and again. Each run
// converts afresh and shows the edit.
TEST(ReadmeModding, TheBlockRunsAsWrittenAndAgain) {
  const std::vector<std::string> blocks = ReadmeBlocks("## Modding: export, edit, import");
  // The first two blocks are run below. The third is a template to be filled in by the reader, so
  // it is only recognised and not run.
  ASSERT_GE(blocks.size(), 3u);
  EXPECT_NE(blocks[2].find("# a template"), std::string::npos) << blocks[2];
  ScratchDir dir;
  const Variant& v = variants::kra;
  sample::WriteSampleSet(sample::MakeSampleSet(v), v, dir.path());
  Convert(v, dir.path());
  const std::string bin = fs::path(ROMFILES_INSPECT).parent_path().string();
  const auto run = [&](const std::string& script) {
    WriteText(dir.path() / "block.sh", script);
    // The folder of the freshly built programs comes first on the PATH, so the README's bare
    // command names find them before any installed copy. The rest of the PATH is kept for the
    // other tools the blocks use.
    return test::RunCommand(
        dir.path(), "sh", {"-c", "PATH=" + test::ShellQuote(bin) + ":\"$PATH\" exec sh block.sh"});
  };
  const test::CommandRun exported = run(blocks[0]);
  ASSERT_EQ(exported.status, 0) << exported.out << exported.err;
  // The second pass meets the files that the first one imported and the marks it left, which a
  // user repeating the block would meet too. It has to give the same output.
  for (int pass = 1; pass <= 2; ++pass) {
    SCOPED_TRACE("pass " + std::to_string(pass));
    // Removed so that the log found after the run must come from this pass. On the first pass
    // there is nothing to remove, which fs::remove does not treat as an error.
    fs::remove(dir.path() / "modded" / "conversion.log");
    const test::CommandRun edited = run(blocks[1]);
    EXPECT_EQ(edited.err, "");
    EXPECT_EQ(edited.status, 1);  // diff's: the sets differ
    // The counts are the same on both passes, so the edit is measured against the export as it was
    // made and not against the previous import. One changed item and 1101 unchanged make up the
    // 1102 of the sample set.
    EXPECT_TRUE(edited.out.starts_with(
        "sprite 12: 36 pixels, 28 of them transparent before\n1 item changed, 1101 unchanged\n"))
        << edited.out;
    EXPECT_TRUE(edited.out.ends_with("sprite 12: 36 pixels\n1 item differs\n")) << edited.out;
    EXPECT_TRUE(fs::exists(dir.path() / "modded" / "conversion.log"));
    EXPECT_TRUE(fs::exists(dir.path() / "marks" / "sprite-012.png"));
  }
}

}  // namespace
}  // namespace unpack::inspect
