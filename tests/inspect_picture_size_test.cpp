// Pictures imported at a new size, on every variant's full sample set: one
// enlarged (with a tail after its pixels) and one shrunk convert, pass
// check, and export again at their new sizes pixel for pixel, the picture
// size table rewritten and every other chunk as it was; import and diff say
// "chunk N: size WxH → W'xH'". Sizes the table or the converter cannot take
// are refused with one line naming the picture, and nothing is written; the
// other images keep their fixed sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "fileio/byte_order.hpp"
#include "inspect/formats/json_text.hpp"
#include "inspect/formats/palette.hpp"
#include "inspect/formats/png_io.hpp"
#include "inspect/set/check.hpp"
#include "inspect/set/converted_set.hpp"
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
using test::ReadJson;
using test::ScratchDir;
namespace fs = std::filesystem;

// Reads the palette.pal that lies beside index.json in an export. A function that returns a value
// cannot use ASSERT, so a failed read is recorded with EXPECT and a palette of zeroes is returned,
// which lets the caller run on to its own checks.
Palette ExportPalette(const fs::path& exported) {
  std::string error;
  std::optional<Palette> palette = ReadPalette(exported / "palette.pal", &error);
  EXPECT_TRUE(palette) << error;
  return palette.value_or(Palette{});
}

// The lines of `text` before the first that starts with "wrote ".
std::vector<std::string> Summary(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    // On a last line without a newline `end` is npos; npos - at is then a huge count, which substr
    // cuts to the rest of the text.
    const std::string line = text.substr(at, end - at);
    if (line.rfind("wrote ", 0) == 0) break;
    lines.push_back(line);
    // Leaving here is needed: npos + 1 wraps to 0, so the scan would start over at the first line
    // and never end.
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

// The generator's sequence is fixed by the standard, so a seed gives the same pixels on every run.
// Each pixel is the low byte of one 64-bit draw, so any palette index can occur and the data has
// next to no redundancy for a coder to remove.
Bytes RandomPixels(std::size_t count, uint64_t seed) {
  std::mt19937_64 random(seed);
  Bytes pixels(count);
  for (uint8_t& p : pixels) p = static_cast<uint8_t>(random());
  return pixels;
}

// A picture as index.json lists it. `chunk` is the number of its graphics chunk; its place in the
// picture size table is chunk - PIC_FIRST. `file` is relative to the export folder, so the same
// value finds the picture in "edited" and in "again".
struct Picture {
  int chunk = 0, width = 0, height = 0;
  std::string file;
};

// The exported pictures drawn as PNG, in chunk order.
std::vector<Picture> Pictures(const Json& index) {
  std::vector<Picture> pictures;
  for (const Json& c : index["chunks"]) {
    // Entries of another kind, and pictures listed without a width, are skipped here, so the reads
    // of width and height below find their keys.
    if (c.value("kind", "") != "picture" || !c.contains("width")) continue;
    pictures.push_back({c["chunk"].get<int>(), c["width"].get<int>(), c["height"].get<int>(),
                        c["file"].get<std::string>()});
  }
  return pictures;
}

// The text both import and diff print for a changed size, without a newline: chunk 5 going from
// 16x8 to 48x24 gives "chunk 5: size 16x8 → 48x24". Callers that search a longer output add the
// newline themselves.
std::string SizeLine(const Picture& was, int width, int height) {
  return "chunk " + std::to_string(was.chunk) + ": size " + std::to_string(was.width) + "x" +
         std::to_string(was.height) + " \u2192 " + std::to_string(width) + "x" +
         std::to_string(height);
}

// Each variant's full sample set, converted and exported once per test.
class NewPictureSize : public ::testing::TestWithParam<const Variant*> {
 protected:
  // Leaves the converted set in set/romfiles and its export in exp. The tests edit copies of exp,
  // as the first one diffs against it at its end. A failed ASSERT here keeps the test body from
  // running, so the bodies can rely on fit_ holding two pictures.
  void SetUp() override {
    sample::WriteSampleSet(sample::MakeSampleSet(v()), v(), root() / "set");
    Convert(v(), root() / "set");
    ASSERT_EQ(Inspect(root(), {"export", "set/romfiles", "--out", "exp"}).status, 0);
    index_ = ReadJson(root() / "exp/index.json");
    palette_ = ExportPalette(root() / "exp");
    for (const Picture& p : Pictures(index_)) {
      // A width that is a multiple of 4 stays one when doubled or when 32 is added, which import
      // asks of a new size. At least 8 x 2 leaves room to halve: the smallest case becomes 4 x 1,
      // not empty.
      if (p.width % 4 == 0 && p.width >= 8 && p.height >= 2) fit_.push_back(p);
    }
    ASSERT_GE(fit_.size(), 2u);
  }
  const Variant& v() const { return *GetParam(); }
  fs::path root() const { return scratch_.path(); }
  // `dir` is the folder that holds romfiles/, not romfiles/ itself; the extension comes from the
  // variant under test.
  Bytes Converted(const std::string& dir, const char* base) const {
    return test::ReadFileBytes(root() / dir / "romfiles" /
                               (std::string(base) + "." + v().EXTENSION));
  }

  ScratchDir scratch_;
  Json index_;
  // The edited PNG files are written with the export's own palette, so an index in the pixels
  // stands for the same colour there as in the export.
  Palette palette_{};
  std::vector<Picture> fit_;  // pictures of a width of 4 k, at least 8 x 2
};

TEST_P(NewPictureSize, EnlargedAndShrunkConvertCheckAndExportAgain) {
  fs::copy(root() / "exp", root() / "edited", fs::copy_options::recursive);
  // fit_ is in chunk order, so big.chunk is below small.chunk. The order of the summary lines
  // expected further down rests on that.
  const Picture big = fit_[0], small = fit_[1];
  const int big_w = big.width + 32, big_h = big.height + 16;
  // Half the width, rounded down to a multiple of 4: 24 gives 12, and 20 gives 10 and then 8.
  const int small_w = std::max(4, small.width / 2 / 4 * 4);
  const int small_h = small.height / 2;
  const Bytes big_pixels = RandomPixels(std::size_t(big_w) * big_h, 1);
  const Bytes small_pixels = RandomPixels(std::size_t(small_w) * small_h, 2);
  ASSERT_EQ(WriteIndexedPng(root() / "edited" / big.file, big_w, big_h, big_pixels, palette_), "");
  ASSERT_EQ(
      WriteIndexedPng(root() / "edited" / small.file, small_w, small_h, small_pixels, palette_),
      "");
  // The enlarged picture gets bytes after its pixels, which are kept.
  const Bytes tail = {1, 2, 3, 4, 5};
  test::WriteBytes(root() / "edited/pictures/big-tail.bin", tail);
  Json index = index_;
  // Entry i of the "chunks" array is chunk i, so the chunk number serves as the index. The tail's
  // file is named relative to the export folder, like a picture's file.
  index["chunks"][static_cast<std::size_t>(big.chunk)]["tail"] = "pictures/big-tail.bin";
  test::WriteBytes(root() / "edited/index.json", [&] {
    const std::string text = DumpJson(index, 2);
    return Bytes(text.begin(), text.end());
  }());

  const CommandRun imported =
      Inspect(root(), {"import", "edited", "--variant", v().name, "--out", "modded"});
  ASSERT_EQ(imported.status, 0) << imported.out << imported.err;
  const std::vector<std::string> told = Summary(imported.out);
  // Four lines for two edited pictures: the tail gets a line of its own but belongs to the
  // enlarged picture's item, so the closing count says 2 items and not 3.
  ASSERT_EQ(told.size(), 4u) << imported.out;
  EXPECT_EQ(told[0], SizeLine(big, big_w, big_h));
  EXPECT_EQ(told[1], "chunk " + std::to_string(big.chunk) + " tail: 5 bytes");
  EXPECT_EQ(told[2], SizeLine(small, small_w, small_h));
  EXPECT_EQ(told[3].rfind("2 items changed, ", 0), 0u) << told[3];

  // Converted: the table holds the new sizes, the two chunks the new
  // pixels (and the tail), every other chunk is as it was; check passes.
  Convert(v(), root() / "modded");
  const Bytes old_head = Converted("set", "vgahead"), old_data = Converted("set", "vgagraph");
  const Bytes vgahead = Converted("modded", "vgahead"), vgagraph = Converted("modded", "vgagraph");
  const GraphicsView before(old_head, old_data);
  const GraphicsView after(vgahead, vgagraph);
  // The expected table starts as the old one and has just four fields replaced, so a change to any
  // other picture's size fails the comparison of chunk 0.
  Bytes table(before.Chunk(0)->begin(), before.Chunk(0)->end());
  // A table entry is four bytes, the width first and the height two bytes on, both little-endian.
  // The picture in chunk PIC_FIRST + 5 has its width at byte 20 and its height at byte 22.
  StoreLe16(table, 4 * std::size_t(big.chunk - v().PIC_FIRST), static_cast<uint16_t>(big_w));
  StoreLe16(table, 4 * std::size_t(big.chunk - v().PIC_FIRST) + 2, static_cast<uint16_t>(big_h));
  StoreLe16(table, 4 * std::size_t(small.chunk - v().PIC_FIRST), static_cast<uint16_t>(small_w));
  StoreLe16(table, 4 * std::size_t(small.chunk - v().PIC_FIRST) + 2,
            static_cast<uint16_t>(small_h));
  Bytes big_chunk = big_pixels;
  big_chunk.insert(big_chunk.end(), tail.begin(), tail.end());
  // Going over every chunk number, and not just the edited ones, also catches a neighbour whose
  // start moved wrongly when the two chunks changed length.
  for (std::size_t i = 0; i < std::size_t(v().GRCHUNK_TOTAL); ++i) {
    const auto got = after.Chunk(i);
    ASSERT_TRUE(got.ok()) << i;
    const Bytes is(got->begin(), got->end());
    if (i == 0)
      EXPECT_EQ(is, table);
    else if (i == std::size_t(big.chunk))
      EXPECT_EQ(is, big_chunk);
    else if (i == std::size_t(small.chunk))
      EXPECT_EQ(is, small_pixels);
    else
      EXPECT_TRUE(
          std::equal(is.begin(), is.end(), before.Chunk(i)->begin(), before.Chunk(i)->end()))
          << "chunk " << i;
  }
  const CommandRun check = Inspect(root(), {"check", "modded/romfiles", "--json"});
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  std::string error;
  const std::optional<Json> checked = ParseJson(check.out, &error);
  ASSERT_TRUE(checked) << error;
  for (const auto& [was, w, h] : {std::tuple{big, big_w, big_h}, {small, small_w, small_h}}) {
    // The check's picture list is indexed by picture number, unlike the export's "chunks", which
    // is indexed by chunk number; hence the subtraction. The "chunk" field is compared first to
    // confirm the right entry was taken.
    const Json& listed = (*checked)["graphics"]["pictures"][std::size_t(was.chunk - v().PIC_FIRST)];
    EXPECT_EQ(listed["chunk"], was.chunk);
    EXPECT_EQ(listed["width"], w);
    EXPECT_EQ(listed["height"], h);
  }

  // Exported again: at the new sizes, the same pixels as imported, the tail
  // in its own file.
  ASSERT_EQ(Inspect(root(), {"export", "modded/romfiles", "--out", "again"}).status, 0);
  const Json again = ReadJson(root() / "again/index.json");
  for (const auto& [was, w, h, pixels] :
       {std::tuple{big, big_w, big_h, &big_pixels}, {small, small_w, small_h, &small_pixels}}) {
    const Json& entry = again["chunks"][std::size_t(was.chunk)];
    EXPECT_EQ(entry["width"], w);
    EXPECT_EQ(entry["height"], h);
    std::string error;
    const std::optional<PngImage> png = ReadPng(root() / "again" / was.file, &error);
    ASSERT_TRUE(png) << error;
    EXPECT_EQ(png->width, uint32_t(w));
    EXPECT_EQ(png->height, uint32_t(h));
    // Compared inside EXPECT_TRUE, so a mismatch prints the file's name and not two whole pixel
    // arrays.
    EXPECT_TRUE(png->pixels == *pixels) << was.file;
  }
  // The tail's file name is taken from the new index, since the export chooses it; only its bytes
  // must equal those imported.
  const Json& big_entry = again["chunks"][std::size_t(big.chunk)];
  ASSERT_TRUE(big_entry.contains("tail"));
  EXPECT_EQ(test::ReadFileBytes(root() / "again" / big_entry["tail"].get<std::string>()), tail);

  // diff between the sets, and between the exports, says the same.
  for (const auto& [a, b] :
       {std::pair{"set/romfiles", "modded/romfiles"}, std::pair{"exp", "again"}}) {
    const CommandRun run = Inspect(root(), {"diff", a, b});
    // Status 1 means that differences were found, so it is the passing result here.
    EXPECT_EQ(run.status, 1) << a << " " << b << ": " << run.err;
    // The newline makes the whole line match: without it a size ending in x2 would also be found
    // in one ending in x24.
    EXPECT_NE(run.out.find(SizeLine(big, big_w, big_h) + "\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(SizeLine(small, small_w, small_h) + "\n"), std::string::npos) << run.out;
  }
}

// The recipe of the modding guide: ImageMagick's -sample to a new size
// (point sampling keeps the palette's colours) imports, converts and
// exports again as the pixels ImageMagick saved, each colour its index.
TEST_P(NewPictureSize, ImageMagicksSampleToANewSizeComesBackAsSaved) {
  fs::copy(root() / "exp", root() / "edited", fs::copy_options::recursive);
  const Picture& p = fit_[0];
  // Twice a multiple of 4 is still one, and max keeps at least one row.
  const int w = p.width * 2, h = std::max(1, p.height / 2);
  const fs::path png = root() / "edited" / p.file;
  // The "!" makes ImageMagick take the size exactly; otherwise it would keep the aspect ratio and
  // give another size. Input and output are the same file, so the edited export then holds what
  // ImageMagick wrote.
  const CommandRun magick = test::RunCommand(
      root(), "convert",
      {png.string(), "-sample", std::to_string(w) + "x" + std::to_string(h) + "!", png.string()});
  ASSERT_EQ(magick.status, 0) << magick.err;
  std::string error;
  const std::optional<PngImage> saved = ReadPng(png, &error);
  ASSERT_TRUE(saved) << error;
  ASSERT_EQ(saved->width, uint32_t(w));
  ASSERT_EQ(saved->height, uint32_t(h));
  Bytes expected;  // the index of each pixel's colour in the export's palette
  for (std::size_t i = 0; i < std::size_t(w) * h; ++i) {
    // ImageMagick may save with a palette in an order of its own, or without one. An indexed file
    // is therefore resolved through its own colours, and any other is read as four bytes a pixel
    // with the fourth skipped. Comparing raw indices would not do.
    const Rgb c = saved->indexed ? saved->colours.at(saved->pixels[i])
                                 : Rgb{saved->pixels[4 * i], saved->pixels[4 * i + 1],
                                       saved->pixels[4 * i + 2]};
    // Where the palette holds a colour twice, find gives its lowest index, and the final
    // comparison expects import to choose that one too.
    const auto at = std::find(palette_.begin(), palette_.end(), c);
    ASSERT_NE(at, palette_.end()) << "pixel " << i;
    expected.push_back(static_cast<uint8_t>(at - palette_.begin()));
  }

  const CommandRun imported = Inspect(root(), {"import", "edited", "--out", "modded"});
  ASSERT_EQ(imported.status, 0) << imported.out << imported.err;
  EXPECT_EQ(Summary(imported.out).at(0), SizeLine(p, w, h));
  Convert(v(), root() / "modded");
  ASSERT_EQ(Inspect(root(), {"export", "modded/romfiles", "--out", "again"}).status, 0);
  const std::optional<PngImage> again = ReadPng(root() / "again" / p.file, &error);
  ASSERT_TRUE(again) << error;
  EXPECT_EQ(again->width, uint32_t(w));
  EXPECT_EQ(again->height, uint32_t(h));
  EXPECT_TRUE(again->pixels == expected);
}

// One image replaced by a single-coloured one of width x height, and the one line that import must
// answer with.
struct Refusal {
  std::string name;
  std::string file;  // in the export
  int width, height;
  std::string line;  // after "EXP/FILE: "
};

// Each case starts from a fresh copy of the export and changes one image. The whole output is
// compared, so a second complaint or a summary line would fail it, and the output folder must not
// have got its data/original.
TEST_P(NewPictureSize, SizesTheSetCannotTakeAreRefusedWithNothingWritten) {
  const Picture& p = fit_[0];
  const std::string item = "chunk " + std::to_string(p.chunk) + ": ";
  // 6 leaves a remainder of 2 when divided by 4. This case runs for each variant; the further ones
  // run for kra alone.
  std::vector<Refusal> cases = {
      {"a width of 6", p.file, 6, 8,
       item + "new size 6x8: the width is not a multiple of 4, so the converter would leave the "
              "picture in planar order"},
  };
  // The test parameters are pointers to the variant objects themselves, so comparing addresses
  // tells which variant this is.
  if (&v() == &variants::kra) {
    // 65536 is one more than 16 bits hold. It is a multiple of 4, as is the width 4 of the second
    // case, so the rule on widths does not refuse these sizes first.
    const std::vector<Refusal> more = {
        {"a width past 16 bits", p.file, 65536, 1,
         item + "new size 65536x1: a width and height are 1 to 65535 (the picture size table "
                "holds 16 bits)"},
        {"a height past 16 bits", p.file, 4, 65536,
         item + "new size 4x65536: a width and height are 1 to 65535 (the picture size table "
                "holds 16 bits)"},
        {"a texture of another size", "textures/page-0000.png", 80, 40,
         "page 0: 80x40 pixels, expected 64x64"},
        {"a sprite of another size", "sprites/sprite-000.png", 64, 32,
         "sprite 0: 64x32 pixels, expected 64x64"},
        {"a tile of another size", "tiles/tile-00.png", 16, 8, "tile 0: 16x8 pixels, expected 8x8"},
    };
    cases.insert(cases.end(), more.begin(), more.end());
  }
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    fs::copy(root() / "exp", root() / "edited", fs::copy_options::recursive);
    ASSERT_EQ(WriteIndexedPng(root() / "edited" / c.file, c.width, c.height,
                              Bytes(std::size_t(c.width) * c.height, 7), palette_),
              "");
    const CommandRun run = Inspect(root(), {"import", "edited", "--out", "out"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out,
              "edited/" + c.file + ": " + c.line + "\nimport: 1 problem; nothing written\n");
    EXPECT_FALSE(fs::exists(root() / "out/data/original"));
    // Removed so that the next copy starts from nothing: fs::copy without an overwrite option
    // fails on files that are already there.
    fs::remove_all(root() / "edited");
  }

  // A picture size table cut short of the last picture's entry: no size to
  // rewrite, so the picture is refused.
  const Picture last = Pictures(index_).back();
  // Cutting the table's last entry touches the last drawn picture only if that picture sits in the
  // last picture chunk, right before the tile block. Otherwise the case is passed over.
  if (&v() == &variants::kra && last.chunk == v().TILE8_CHUNK - 1) {
    fs::copy(root() / "exp", root() / "edited", fs::copy_options::recursive);
    Bytes table = test::ReadFileBytes(root() / "edited/chunks/chunk-000.bin");
    // One entry short: PIC_TOTAL - 1 entries of four bytes remain.
    table.resize(4 * std::size_t(v().PIC_TOTAL - 1));
    test::WriteBytes(root() / "edited/chunks/chunk-000.bin", table);
    const CommandRun cut = Inspect(root(), {"import", "edited", "--out", "out"});
    EXPECT_EQ(cut.status, 1);
    EXPECT_EQ(cut.out, "edited/" + last.file + ": chunk " + std::to_string(last.chunk) + ": " +
                           std::to_string(last.width) + "x" + std::to_string(last.height) +
                           " pixels, and the picture size table holds no entry for the "
                           "picture\nimport: 1 problem; nothing written\n");
    EXPECT_FALSE(fs::exists(root() / "out/data/original"));
    fs::remove_all(root() / "edited");
  }

  // A picture of noise that takes the coded data past 16777215 bytes.
  fs::copy(root() / "exp", root() / "edited", fs::copy_options::recursive);
  // 4096 x 4200 is 17203200 pixels, over the limit of 16777215, and noise does not code to less
  // than its size. The width is a multiple of 4 and both sides fit 16 bits, so the refusals above
  // do not answer first.
  const int w = 4096, h = 4200;
  ASSERT_EQ(WriteIndexedPng(root() / "edited" / p.file, w, h, RandomPixels(std::size_t(w) * h, 3),
                            palette_),
            "");
  const CommandRun run = Inspect(root(), {"import", "edited", "--out", "out"});
  EXPECT_EQ(run.status, 1);
  const std::string start = "edited/" + p.file + ": " + item + "the coded graphics data comes to ";
  ASSERT_EQ(run.out.rfind(start, 0), 0u) << run.out;
  // stoull reads the digits that follow the known start and stops at the first other character.
  // The exact total depends on the coder, so it is only compared with the limit.
  const uint64_t total = std::stoull(run.out.substr(start.size()));
  EXPECT_GT(total, 16777215u);
  EXPECT_NE(run.out.find(" on, past the 16777215 that the graphics header's 3-byte offsets "
                         "reach\nimport: 1 problem; nothing written\n"),
            std::string::npos)
      << run.out;
  EXPECT_FALSE(fs::exists(root() / "out/data/original"));
}

// Pointers are passed, not copies, which the address comparisons in the refusal test need. The
// last argument names each instance after its variant, so a failure reads
// EveryVariant/NewPictureSize.Test/kra.
INSTANTIATE_TEST_SUITE_P(EveryVariant, NewPictureSize,
                         ::testing::Values(&variants::kra, &variants::krb, &variants::gpx,
                                           &variants::gpy),
                         [](const auto& info) { return std::string(info.param->name); });

}  // namespace
}  // namespace unpack::inspect
