// The page file stage on well-formed page files: the layout of the converted
// file, page kinds, absent pages, alignment bytes, the log, and the whole
// sample page file of every variant through the real programs.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>

#include "pages/pages.hpp"
#include "tests/pages_test_files.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/scratch_dir.hpp"
#include "tools/sampledata/encoded.hpp"
#include "tools/sampledata/sample_set.hpp"

namespace unpack {
namespace {

using test::Bytes;

// Builds page files from a PageFileLayout, converts them, and compares the output bytes and the
// log with what the layout must give. Most tests encode with sample::Pages and run the stage in
// this process through RunPageStage. PageLookup calls process_vswap itself to keep the tables and
// the log at hand, and the last test starts the real program. The worked example writes its
// expected bytes by hand; the larger cases derive theirs with ExpectedPageData and
// ExpectedPageLog. Sprite buffer addresses appear in the log and change between runs, so
// comparisons either print the actual address or mask it.
const Variant& kra = variants::kra;

// Gives lower-case digits without a 0x prefix, the form in which the stage logs a sprite page's
// address.
std::string Hex(const void* address) {
  char text[32];
  std::snprintf(text, sizeof text, "%" PRIxPTR, reinterpret_cast<uintptr_t>(address));
  return text;
}

// The cast wraps after 255, so a long run repeats every 256 bytes: Counting(4096, 4) goes 4 to
// 255, then 0, 1 and so on.
Bytes Counting(std::size_t count, uint8_t first) {
  Bytes bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(first + i);
  return bytes;
}

// A filled circle of radius 10 around column 30, row 20, stored column by column. Inside it x + y
// runs from 36 to 64, so no drawn pixel can equal the 0xFF used for the background.
SpriteBitmap Disc() {
  SpriteBitmap bitmap;
  for (int x = 0; x < 64; ++x) {
    for (int y = 0; y < 64; ++y) {
      const bool inside = (x - 30) * (x - 30) + (y - 20) * (y - 20) <= 100;
      bitmap[64 * x + y] = inside ? static_cast<uint8_t>(x + y) : 0xFF;
    }
  }
  return bitmap;
}

TEST(PageFile, WorkedExampleOfFivePages) {
  const Bytes texture = Counting(64, 1);
  const SpriteBitmap disc = Disc();
  Bytes shape = sample::Compiled(disc);
  // The resize below may only grow the shape; a longer one would lose its end. The 0xEE filling
  // makes the stored length differ from what the shape needs.
  ASSERT_LE(shape.size(), 700u);
  shape.resize(700, 0xEE);
  const Bytes sound = {0x51, 0x52, 0x53, 0x54, 0x55};
  // Sprites start at page 2 and sounds at page 4, so pages 0 and 1 are textures, 2 and 3 sprites,
  // 4 a sound; pages 1 and 3 are absent.
  const PageFileLayout layout{2, 4, {{texture}, {}, {shape}, {}, {sound}}};
  EncodedPageFile file = sample::Pages(layout);
  // Three bytes follow the sound, the last page, in the file.
  file.bytes.insert(file.bytes.end(), {0xA1, 0xA2, 0xA3});

  const test::PageStageRun run = test::RunPageStage(kra, file.bytes);

  // Big-endian 32-bit values: the page count, the two start pages, then one offset a page, 12 + 5
  // * 4 = 32 bytes. The texture's 64 bytes put the sprite at 96, and its 4096 bytes put the sound
  // at 4192 (0x1060). Absent pages have offset 0.
  Bytes expected = {0, 0, 0,    5,   0, 0, 0, 2, 0, 0, 0, 4,  // header
                    0, 0, 0,    32,  0, 0, 0, 0, 0, 0, 0, 96,
                    0, 0, 0,    0,      // offsets of pages 0 to 3
                    0, 0, 0x10, 0x60};  // 96 + 4096
  expected.reserve(96 + 4096 + 8);      // g++ 12 warns falsely on growing it at -O3
  expected.insert(expected.end(), texture.begin(), texture.end());
  expected.insert(expected.end(), disc.begin(), disc.end());
  // The sound's 5 bytes are raised to 8, and the three added ones are whatever follows it in the
  // input, here A1 A2 A3.
  expected.insert(expected.end(), {0x51, 0x52, 0x53, 0x54, 0x55, 0xA1, 0xA2, 0xA3});
  EXPECT_EQ(run.output.size(), 96u + 4096 + 8);
  EXPECT_EQ(run.output, expected);

  // The tables end at 6 + 5 * 6 = 36 (0x24); the pages follow back to back.
  EXPECT_EQ(run.log, test::Lines({
                         "ChunksInFile: 5, PMSpriteStart: 2, PMSoundStart: 4, SPR_TOTAL: 437",
                         "Reading chunk 0 (24:64)...done",
                         "Reading chunk 2 (64:700)...done",
                         "Reading chunk 4 (320:8)...done",
                         "Decompiling sprite 0",
                         " Getting sprite page... " + Hex(run.tables.sprite_pages.data()),
                         " sprite decompiled",
                         "Writing texture 0...done",
                         "Writing sprite 0...done",
                         "Writing sound 0...done",
                     }));
}

// A shape that draws nothing: leftcolumn 5 above rightcolumn 3.
const Bytes kEmptyShape = {5, 0, 3, 0};

struct WellFormedCase {
  const char* what;
  const Variant* variant;
  PageFileLayout layout;
  // Indexed by sprite, not by page: entry s belongs to page sprite_start + s, and an absent page
  // takes nullopt. With sprites on pages 3 to 5 and only page 5 present, the list is nullopt,
  // nullopt, Background().
  std::vector<std::optional<SpriteBitmap>> bitmaps;  // what each sprite page draws
};

// What kEmptyShape must convert to: a full 4096-byte bitmap in which no pixel was drawn.
SpriteBitmap Background() {
  SpriteBitmap bitmap;
  bitmap.fill(0xFF);
  return bitmap;
}

TEST(PageFile, PagesOfEveryKindConvert) {
  const SpriteBitmap disc = Disc();
  Bytes long_shape = sample::Compiled(disc);
  // Longer than the 4096 bytes a sprite gives, so an output size taken from the stored length
  // would show.
  long_shape.resize(9001, 0x33);
  const WellFormedCase cases[] = {
      {"no pages: the header alone", &kra, {0, 0, {}}, {}},
      {"sprite start equal to sound start: no sprites",
       &variants::gpx,
       {1, 1, {{Counting(8, 1)}, {kEmptyShape}}},
       {}},
      {"length fields 0, FD FF, FE FF and FF FF are absent pages of every kind",
       &kra,
       {3,
        6,
        {{{}, 0},
         {{}, -3},
         {Counting(4, 9)},
         {{}, -2},
         {{}, -1},
         {kEmptyShape},
         {{}, -1},
         {{}, 0},
         {Counting(3, 40)}}},
       {std::nullopt, std::nullopt, Background()}},
      {"stored lengths 1 to 4 and 4093 to 4096 align to 4 and 4096 with the bytes that follow",
       &variants::krb,
       {8,
        8,
        {{Counting(1, 1)},
         {Counting(2, 10)},
         {Counting(3, 20)},
         {Counting(4, 30)},
         {Counting(4093, 1)},
         {Counting(4094, 2)},
         {Counting(4095, 3)},
         {Counting(4096, 4)}}},
       {}},
      {"the alignment bytes of the page that ends the file read as 0",
       &kra,
       {0, 0, {{Counting(6, 1)}}},
       {}},
      {"a sprite of any stored length gives 4096 bytes",
       &variants::gpy,
       {1, 3, {{Counting(16, 1)}, {kEmptyShape}, {long_shape}, {Counting(5, 1)}}},
       {Background(), disc}},
  };
  // Expected output and log are worked out from the layout, so a new row needs only its pages and
  // the bitmaps of its sprites.
  for (const WellFormedCase& c : cases) {
    const EncodedPageFile file = sample::Pages(c.layout);
    const test::PageStageRun run = test::RunPageStage(*c.variant, file.bytes);
    const auto n = static_cast<int32_t>(c.layout.pages.size());
    EXPECT_EQ(run.output,
              test::ConvertedPageFile(n, c.layout.sprite_start, c.layout.sound_start,
                                      test::ExpectedPageData(c.layout, file, c.bitmaps)))
        << c.what;
    // The log names buffer addresses that differ from run to run, so they are masked before
    // comparing.
    EXPECT_EQ(test::MaskAddresses(run.log), test::ExpectedPageLog(*c.variant, c.layout, file))
        << c.what;
  }
}

TEST(PageFile, SpritesBeyondTheTableAreReportedAndStillWritten) {
  PageFileLayout layout{0, 0, {}};
  const Bytes dot = sample::Compiled(Disc());
  // Sprites 0 to 436 fill the table of 437; 437 and 438 lie beyond it. Only the last draws the
  // disc, which shows that a sprite past the limit is still decoded and not merely written as
  // background.
  for (int s = 0; s < 439; ++s) layout.pages.push_back({s == 438 ? dot : kEmptyShape});
  // Set after the loop to the page count, 439, so that every page is a sprite and none a sound.
  layout.sound_start = static_cast<int16_t>(layout.pages.size());
  const EncodedPageFile file = sample::Pages(layout);
  const test::PageStageRun run = test::RunPageStage(kra, file.bytes);

  // ExpectedPageLog prints "Sprite total (437) exceeded!" before sprites 437 and 438.
  EXPECT_EQ(test::MaskAddresses(run.log), test::ExpectedPageLog(kra, layout, file));
  // Sprite 436 is the last that fits, so no warning may come between it and the sprite before.
  EXPECT_NE(run.log.find(" sprite decompiled\nDecompiling sprite 436\n"), std::string::npos);
  EXPECT_NE(
      run.log.find(" sprite decompiled\nSprite total (437) exceeded!\nDecompiling sprite 437\n"),
      std::string::npos);
  // Backgrounds for sprites 0 to 437; the disc pushed next is then sprite 438.
  std::vector<std::optional<SpriteBitmap>> bitmaps(438, Background());
  bitmaps.push_back(Disc());
  EXPECT_EQ(run.output,
            test::ConvertedPageFile(439, 0, 439, test::ExpectedPageData(layout, file, bitmaps)));
}

TEST(PageFile, PagesAtTheSameOffsetGetBuffersOfTheirOwn) {
  const PageFileLayout layout{0, 0, {{Counting(12, 1)}, {Counting(12, 50)}}};
  EncodedPageFile file = sample::Pages(layout);
  // Points page 1 at page 0's data. Changing the low byte is enough, because both offsets are
  // below 256: the tables take 6 + 2 * 6 = 18 bytes, so the pages start at 18 and 30.
  file.bytes[OffsetField(1)] = static_cast<uint8_t>(file.offsets[0]);
  const test::PageStageRun run = test::RunPageStage(kra, file.bytes);
  ASSERT_EQ(run.tables.PMPages.size(), 2u);
  EXPECT_EQ(Bytes(run.tables.PMPages[0].begin(), run.tables.PMPages[0].end()), Counting(12, 1));
  // Page 1 now reads page 0's bytes, not the run from 50 that it was encoded with.
  EXPECT_EQ(Bytes(run.tables.PMPages[1].begin(), run.tables.PMPages[1].end()), Counting(12, 1));
  // Equal contents must still lie in separate buffers, so that a page does not share storage with
  // another.
  EXPECT_NE(run.tables.PMPages[0].data(), run.tables.PMPages[1].data());
}

TEST(PageFile, PageLookup) {
  // Pages 0 and 1 are sprites, the second absent, and page 2 is a sound: one page for each answer
  // a valid lookup can give here.
  const PageFileLayout layout{0, 2, {{Counting(4, 1)}, {}, {Counting(4, 9)}}};
  test::ScratchDir dir;
  dir.MakeLayout();
  test::WriteBytes(dir.Input("vswap", kra), sample::Pages(layout).bytes);
  std::string log;
  Log captured(&log);
  Conversion c(kra, captured, dir.fd());
  PageTables t;
  process_vswap(c, t);

  // Drops the conversion's own messages, so that what follows is written by the lookups alone.
  log.clear();
  // The same address, not just equal bytes: the lookup hands out the table's buffer and makes no
  // copy.
  EXPECT_EQ(PM_GetPage(c, t, 2).data(), t.PMPages[2].data());
  EXPECT_EQ(PM_GetPage(c, t, 2).size(), 4u);
  EXPECT_TRUE(PM_GetPage(c, t, 1).empty());
  EXPECT_TRUE(PM_GetPage(c, t, 0).empty());  // a sprite page is read only while it is drawn
  EXPECT_EQ(log, "");
  // The first number past the three pages, then one below 0. Both give a null pointer and a
  // message, unlike the valid but empty pages above, which log nothing.
  EXPECT_EQ(PM_GetPage(c, t, 3).data(), nullptr);
  EXPECT_EQ(PM_GetPage(c, t, -1).data(), nullptr);
  // The message ends without a newline, so the two requests run together.
  EXPECT_EQ(log,
            "PM_GetPage: Invalid page request"
            "PM_GetPage: Invalid page request");
}

// The stage's part of the program's log: from its header line to the end.
std::string PageStageLog(const std::string& log) {
  // Without the header line the whole log is returned, so the comparison fails and prints
  // everything the program wrote.
  const std::size_t start = log.find("ChunksInFile: ");
  return start == std::string::npos ? log : log.substr(start);
}

// Stored in page order and shuffled: pages are found wherever they lie, and
// the alignment bytes after each are those that follow it in the file.
TEST(PageFile, SamplePageFileOfEveryVariantThroughTheProgram) {
  for (const Variant* v : variants::kAll) {
    for (const bool shuffled : {false, true}) {
      const sample::SampleSet set = sample::MakeSampleSet(*v, 3);
      const PageFileLayout layout = sample::LayOutPageFile(set.pages);
      // An empty order stores the pages in page order.
      const EncodedPageFile file =
          sample::Pages(layout, shuffled ? sample::ShuffledStorageOrder(layout.pages.size())
                                         : std::vector<std::size_t>());
      test::ScratchDir dir;
      dir.MakeLayout();
      test::WriteBytes(dir.Input("vswap", *v), file.bytes);

      const test::ProgramRun run = test::RunProgram(*v, dir.path());
      // Missing inputs are reported on stderr but do not make the program fail, so the exit status
      // stays 0.
      EXPECT_EQ(run.exit_status, 0) << v->name << (shuffled ? " shuffled" : "");
      // The other stages' inputs are missing: five fail to open (the graphics
      // data is not opened without its dictionary).
      EXPECT_EQ(run.err, std::string("unpack-files-") + v->name +
                             ": 5 inputs could not be opened (see the log); romfiles-inspect "
                             "identify tells what data/original/ holds and what to do\n")
          << v->name << (shuffled ? " shuffled" : "");
      const std::string stage_log = PageStageLog(run.out);
      // Everything before the page stage's part of the log must leave the page file unmentioned.
      EXPECT_EQ(run.out.substr(0, run.out.size() - stage_log.size()).find("vswap"),
                std::string::npos)
          << v->name << (shuffled ? " shuffled" : "");
      EXPECT_EQ(test::MaskAddresses(stage_log), test::ExpectedPageLog(*v, layout, file))
          << v->name << (shuffled ? " shuffled" : "");
      // The expected data is taken from the encoded file by offset, so the one check serves both
      // storage orders.
      EXPECT_EQ(test::ReadFileBytes(dir.Output("vswap", *v)),
                test::ConvertedPageFile(static_cast<int32_t>(layout.pages.size()),
                                        layout.sprite_start, layout.sound_start,
                                        test::ExpectedPageData(layout, file, set.pages.sprites)))
          << v->name << (shuffled ? " shuffled" : "");
    }
  }
}

}  // namespace
}  // namespace unpack
