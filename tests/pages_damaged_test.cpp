// The page file stage on damaged page files: each fault is one report line
// naming the file and the header, page or sprite, the value is brought into
// range, every other page converts normally and the output is a consistent
// page file. Run under the asan preset, these also show that no read or write
// leaves its buffer.
#include <gtest/gtest.h>

#include <optional>
#include <random>

#include "inspect/set/converted_set.hpp"
#include "pages/sprite_compiler.hpp"
#include "tests/pages_test_files.hpp"
#include "tools/sampledata/encoded.hpp"
#include "tools/sampledata/shape_layout.hpp"

namespace unpack {
namespace {

using sample::PostFields;
using test::Bytes;

const Variant& kra = variants::kra;
// Prefix of each expected report line; the cases append "header: ", "page N: " or "sprite N: " and
// the fault. Lines without it are the stage's ordinary progress output.
const std::string kInput = "data/original/vswap.kra: ";

// Bitmap pixels that no post covers stay 0xFF, so this is also the whole expected bitmap of a
// shape that draws nothing.
SpriteBitmap Background() {
  SpriteBitmap bitmap;
  bitmap.fill(0xFF);
  return bitmap;
}

// Turns the fixed-size bitmap into the byte vector that ConvertedPageFile takes as a page's data.
Bytes BitmapBytes(const SpriteBitmap& bitmap) {
  return Bytes(bitmap.begin(), bitmap.end());
}

// The well-formed file the damaged ones start from: texture 0, sprite 0 (page
// 1) and sound 0 (page 2). The sound's bytes read as a shape that draws
// nothing (leftcolumn 7 above rightcolumn 3), for the cases that make it a
// sprite. Pages lie at 0x18, 0x28 and 0x44; the file is 74 bytes long.
struct Base {
  Bytes texture = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
                   0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F};
  // Pixels are stored column by column, 64 rows each: index 64 * 3 + 5 is column 3, row 5, and 64
  // * 4 + 6 is column 4, row 6. Two neighbouring columns with one pixel each keep the compiled
  // shape small.
  SpriteBitmap bitmap = [] {
    SpriteBitmap b = Background();
    b[64 * 3 + 5] = 0x42;
    b[64 * 4 + 6] = 0x43;
    return b;
  }();
  // Six bytes, deliberately not a multiple of 4, so that the padding of a page's data to 8 bytes
  // shows up in both the log and the output.
  Bytes sound = {7, 0, 3, 0, 0x11, 0x22};

  // Builds the page file around a given sprite page, with sprites starting at page 1 and sounds at
  // page 2. The header and tables take 6 + 3 * 4 + 3 * 2 = 24 bytes, which is why page 0 lies at
  // 0x18.
  Bytes File(const Bytes& sprite_page) const {
    return sample::Pages({1, 2, {{texture}, {sprite_page}, {sound}}}).bytes;
  }
  Bytes File() const {
    Bytes shape = sample::Compiled(bitmap);
    // Fixes the sprite page at 28 bytes, so the sound lands at 0x28 + 28 = 0x44. The patches and
    // the expected log lines rely on these positions.
    shape.resize(28, 0);
    return File(shape);
  }
  // The sound as the stage holds it after reading: its six bytes, then zeros up to `size`.
  Bytes SoundData(std::size_t size) const {
    Bytes data = sound;
    data.resize(size, 0);
    return data;
  }
};

// Works on its own copy, so the base file stays intact for the next case. A position outside the
// file throws from at() instead of writing past the buffer.
Bytes Patched(Bytes file, std::size_t at, std::initializer_list<uint8_t> bytes) {
  for (const uint8_t byte : bytes) file.at(at++) = byte;
  return file;
}

Bytes Truncated(Bytes file, std::size_t size) {
  file.resize(size);
  return file;
}

// Takes the values as the file states them, not as they are after being brought into range: the
// stage prints this line before it reports any fault, so a count of -5 is expected here as -5.
std::string Header(int n, int sprite_start, int sound_start) {
  return "ChunksInFile: " + std::to_string(n) + ", PMSpriteStart: " + std::to_string(sprite_start) +
         ", PMSoundStart: " + std::to_string(sound_start) + ", SPR_TOTAL: 437";
}

// One string holding three log lines. The `<address>` stands where MaskAddresses has replaced a
// pointer, which differs from run to run.
std::string Sprite(int s) {
  return "Decompiling sprite " + std::to_string(s) +
         "\n Getting sprite page... <address>\n sprite decompiled";
}

// The offset is printed in hexadecimal and the length in decimal: page 1 lies at 0x28 and has 28
// bytes. The length is the padded one, hence 8 for the six-byte sound.
const std::string kRead0 = "Reading chunk 0 (18:16)...done";
const std::string kRead1 = "Reading chunk 1 (28:28)...done";
const std::string kRead2 = "Reading chunk 2 (44:8)...done";

struct DamagedCase {
  const char* what;
  Bytes input;
  std::vector<std::string> log;
  Bytes output;
};

TEST(DamagedPageFile, EachFaultIsReportedAndBroughtIntoRange) {
  const Base base;
  const Bytes file = base.File();
  // The patches use absolute positions and the expected messages quote 74 bytes, so a change in
  // the layout must stop the test here, before it causes puzzling mismatches below.
  ASSERT_EQ(file.size(), 74u);
  const Bytes& texture = base.texture;
  // The undecoded bytes of page 1, expected in the output when a changed sprite start turns that
  // page into a texture.
  const Bytes shape_page(file.begin() + 0x28, file.begin() + 0x44);
  const Bytes sprite = BitmapBytes(base.bitmap);
  const Bytes nothing_drawn = BitmapBytes(Background());
  const Bytes sound = base.SoundData(8);
  const std::string read_sprite[] = {Sprite(0), "Writing texture 0...done",
                                     "Writing sprite 0...done", "Writing sound 0...done"};
  const auto log = [](std::vector<std::string> lines, std::initializer_list<std::string> more) {
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
  };

  // Columns 63 and 64 with a one-pixel post each, both taking their pixel from byte 20 of the
  // shape. Column 64 lies outside the bitmap and is counted in the report; column 63 is still
  // drawn, so exactly one pixel at row 0 differs from the background.
  const Bytes wide_shape = sample::LayOutShape(63, 64, {{{2, 20, 0}}, {{2, 20, 0}}}, 28);
  SpriteBitmap half_drawn = Background();
  half_drawn[64 * 63] = wide_shape[20];

  // The starts are clamped in order, sprite start into 0..n, then sound start into sprite
  // start..n: with 3 pages, 2 and 1 become 2 and 2, 1 and 9 become 1 and 3. A cut table keeps only
  // pages whose length entry is held: lengths begin at 6 + 3 * 4 = 18, so 20 bytes keep one page
  // and 10 keep none. Offset 0x4A is 74, the first position past the data, and already counts as
  // outside.
  const DamagedCase cases[] = {
      {"a negative page count",
       Patched(file, 0, {0xFB, 0xFF}),
       {Header(-5, 1, 2), kInput + "header: page count -5 is negative; taken as 0",
        kInput + "header: sprite start 1 and sound start 2 are out of order or beyond the 0 "
                 "pages; taken as 0 and 0"},
       test::ConvertedPageFile(0, 0, 0, {})},
      {"the sound start before the sprite start",
       Patched(file, 2, {2, 0, 1, 0}),
       {Header(3, 2, 1),
        kInput + "header: sprite start 2 and sound start 1 are out of order or beyond the 3 "
                 "pages; taken as 2 and 2",
        kRead0, kRead1, kRead2, "Writing texture 0...done", "Writing texture 1...done",
        "Writing sound 0...done"},
       test::ConvertedPageFile(3, 2, 2, {texture, shape_page, sound})},
      {"the sound start beyond the pages",
       Patched(file, 4, {9, 0}),
       {Header(3, 1, 9),
        kInput + "header: sprite start 1 and sound start 9 are out of order or beyond the 3 "
                 "pages; taken as 1 and 3",
        kRead0, kRead1, kRead2, Sprite(0), Sprite(1), "Writing texture 0...done",
        "Writing sprite 0...done", "Writing sprite 1...done"},
       test::ConvertedPageFile(3, 1, 3, {texture, sprite, nothing_drawn})},
      {"a negative sprite start: the texture is drawn as a shape, whose posts lie past it",
       Patched(file, 2, {0xFE, 0xFF}),
       {Header(3, -2, 2),
        kInput + "header: sprite start -2 and sound start 2 are out of order or beyond the 3 "
                 "pages; taken as 0 and 2",
        kRead0, kRead1, kRead2, Sprite(0),
        kInput + "sprite 0: shape cannot be drawn in full (post lists running out of the page: "
                 "3); those pixels are not drawn",
        Sprite(1), "Writing sprite 0...done", "Writing sprite 1...done", "Writing sound 0...done"},
       test::ConvertedPageFile(3, 0, 2, {nothing_drawn, sprite, sound})},
      {"a negative length", Patched(file, LengthField(3, 0), {0xF8, 0xFF}),
       log({Header(3, 1, 2), kInput + "page 0: negative length -8; the page is taken as absent",
            kRead1, kRead2},
           {Sprite(0), "Writing sprite 0...done", "Writing sound 0...done"}),
       test::ConvertedPageFile(3, 1, 2, {std::nullopt, sprite, sound})},
      {"an offset of 2^31",
       Patched(file, OffsetField(2), {0, 0, 0, 0x80}),
       {Header(3, 1, 2), kRead0, kRead1,
        kInput + "page 2: offset 0x80000000 lies at or beyond 2^31; the page is taken as absent",
        Sprite(0), "Writing texture 0...done", "Writing sprite 0...done"},
       test::ConvertedPageFile(3, 1, 2, {texture, sprite, std::nullopt})},
      {"an offset past the end",
       Patched(file, OffsetField(0), {0xAE, 0, 0, 0}),
       {Header(3, 1, 2),
        kInput + "page 0: offset 0xae lies at or past the end of the file (74 bytes); the page "
                 "is taken as absent",
        kRead1, kRead2, Sprite(0), "Writing sprite 0...done", "Writing sound 0...done"},
       test::ConvertedPageFile(3, 1, 2, {std::nullopt, sprite, sound})},
      {"a sprite page at the very end: it is not drawn",
       Patched(file, OffsetField(1), {0x4A, 0, 0, 0}),
       {Header(3, 1, 2), kRead0,
        kInput + "page 1: offset 0x4a lies at or past the end of the file (74 bytes); the page "
                 "is taken as absent",
        kRead2, "Writing texture 0...done", "Writing sound 0...done"},
       test::ConvertedPageFile(3, 1, 2, {texture, std::nullopt, sound})},
      {"a page that runs past the end",
       Patched(file, LengthField(3, 2), {20, 0}),
       {Header(3, 1, 2), kRead0, kRead1,
        kInput + "page 2: its 20 bytes run past the end of the file, which holds 6 of them; "
                 "only those are kept",
        "Reading chunk 2 (44:8)...done", read_sprite[0], read_sprite[1], read_sprite[2],
        read_sprite[3]},
       test::ConvertedPageFile(3, 1, 2, {texture, sprite, sound})},
      {"a file that ends in the length table",
       Truncated(file, 20),
       {Header(3, 1, 2),
        kInput + "header: the tables of 3 pages need 24 bytes, the file holds 20; pages kept: 1",
        kInput + "header: sprite start 1 and sound start 2 are out of order or beyond the 1 "
                 "pages; taken as 1 and 1",
        kInput + "page 0: offset 0x18 lies at or past the end of the file (20 bytes); the page "
                 "is taken as absent"},
       test::ConvertedPageFile(1, 1, 1, {std::nullopt})},
      {"a file that ends in the offset table",
       Truncated(file, 10),
       {Header(3, 1, 2),
        kInput + "header: the tables of 3 pages need 24 bytes, the file holds 10; pages kept: 0",
        kInput + "header: sprite start 1 and sound start 2 are out of order or beyond the 0 "
                 "pages; taken as 0 and 0"},
       test::ConvertedPageFile(0, 0, 0, {})},
      {"a file that ends in the header",
       Truncated(file, 3),
       {Header(3, 1, 0),
        kInput + "header: the file holds 3 of the 6 header bytes; no pages are read"},
       test::ConvertedPageFile(0, 0, 0, {})},
      {"an empty file",
       {},
       {Header(0, 0, 0),
        kInput + "header: the file holds 0 of the 6 header bytes; no pages are read"},
       test::ConvertedPageFile(0, 0, 0, {})},
      {"a sprite shape wider than the bitmap",
       base.File(wide_shape),
       {Header(3, 1, 2), kRead0, kRead1, kRead2, Sprite(0),
        kInput + "sprite 0: shape cannot be drawn in full (columns beyond 63: 1); those pixels "
                 "are not drawn",
        "Writing texture 0...done", "Writing sprite 0...done", "Writing sound 0...done"},
       test::ConvertedPageFile(3, 1, 2, {texture, BitmapBytes(half_drawn), sound})},
  };
  for (const DamagedCase& c : cases) {
    const test::PageStageRun run = test::RunPageStage(kra, c.input);
    // The log is compared as a whole, so an extra, missing or reordered line fails the case as
    // surely as a wrong one.
    EXPECT_EQ(test::MaskAddresses(run.log), test::Lines(c.log)) << c.what;
    EXPECT_EQ(run.output, c.output) << c.what;
  }
}

// The largest table there can be, every page claiming the largest length far
// past the end: each page is reported and absent, and nothing is allocated for
// data the file does not hold.
TEST(DamagedPageFile, PagesWhollyOutsideTheFileAreAbsent) {
  // The largest count a signed 16-bit field holds. The file is 6 + 6 * 32767 = 196608 bytes of
  // header and tables, with no page data.
  constexpr std::size_t n = 32767;
  // Both starts are 0, which is in range, so no header fault is reported and every page counts as
  // a sound.
  Bytes file = Patched(Bytes(6, 0), 0, {0xFF, 0x7F, 0, 0, 0, 0});
  // 0x7FFFFFF0 is just below 2^31, so it passes that limit and must be caught by the comparison
  // with the file's end. Adding the length 0x7FFF would carry it past what a signed 32-bit value
  // holds.
  for (std::size_t i = 0; i < n; ++i) file.insert(file.end(), {0xF0, 0xFF, 0xFF, 0x7F});
  for (std::size_t i = 0; i < n; ++i) file.insert(file.end(), {0xFF, 0x7F});
  const test::PageStageRun run = test::RunPageStage(kra, file);

  std::string expected_log = test::Lines({Header(32767, 0, 0)});
  for (std::size_t i = 0; i < n; ++i) {
    expected_log += kInput + "page " + std::to_string(i) +
                    ": offset 0x7ffffff0 lies at or past the end of the file (196608 bytes); the "
                    "page is taken as absent\n";
  }
  EXPECT_EQ(run.log, expected_log);
  EXPECT_EQ(run.output, test::ConvertedPageFile(32767, 0, 0, std::vector<std::optional<Bytes>>(n)));
  // Zero capacity, not just zero size, shows that no buffer was kept for the page. ASSERT stops at
  // the first failure instead of printing thousands.
  for (const ResultBytes& page : run.tables.PMPages) ASSERT_EQ(page.capacity(), 0u);
}

// Whether `output` is a page file whose header and offset table agree with its
// data: starts in order within the count, offsets rising by each page's data
// size from the end of the table, sprites 4096 bytes, every size a multiple of
// 4, and the file ending with the data of the last page.
::testing::AssertionResult Consistent(const Bytes& output) {
  const inspect::PageFileView file(output);
  const auto header = file.Header();
  if (!header.ok()) return ::testing::AssertionFailure() << "no header";
  const auto [n, sprite_start, sound_start] = *header;
  // Also rules out a negative count before it is used to read the offset table and to index it.
  if (!(0 <= sprite_start && sprite_start <= sound_start && sound_start <= n)) {
    return ::testing::AssertionFailure() << "header out of range";
  }
  const auto offsets = file.Offsets(n);
  if (!offsets.ok()) return ::testing::AssertionFailure() << "short offset table";
  const std::size_t table_end = offsets.place.end;
  // Where the next data must begin; while a texture or sound is open, it is that page's own start.
  // With a table ending at E, a 16-byte texture, a sprite and an 8-byte sound lie at E, E + 16 and
  // E + 4112, and the file ends at E + 4120.
  std::size_t expected = table_end;
  int32_t open_page = -1;  // a texture or sound whose size the next offset tells
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t offset = (*offsets)[static_cast<std::size_t>(i)];
    // Offset 0 marks an absent page, which takes no space. An open page stays open across it and
    // is closed by the next page present.
    if (offset == 0) continue;
    if (open_page >= 0) {
      // The first test requires at least some data and keeps the unsigned subtraction in the
      // second from wrapping around.
      if (offset <= expected || (offset - expected) % 4 != 0) {
        return ::testing::AssertionFailure() << "page " << open_page << " has a bad size";
      }
      expected = offset;
      open_page = -1;
    }
    // Meaningful for the first page present and for one that follows a sprite, whose end is known.
    // After an open page, `expected` has just been set to this very offset.
    if (offset != expected) return ::testing::AssertionFailure() << "page " << i << " misplaced";
    const bool sprite = sprite_start <= i && i < sound_start;
    if (sprite) {
      expected += SPRITE_BITMAP_BYTES;
    } else {
      open_page = i;
    }
  }
  // No later offset closes the last texture or sound, so the end of the file does. If the last
  // page present is a sprite, or no page is present, the file must end exactly at `expected`.
  if (open_page >= 0) {
    if (output.size() <= expected || (output.size() - expected) % 4 != 0) {
      return ::testing::AssertionFailure() << "page " << open_page << " has a bad size";
    }
  } else if (output.size() != expected) {
    return ::testing::AssertionFailure() << "file length " << output.size() << ", not " << expected;
  }
  return ::testing::AssertionSuccess();
}

// Files damaged at random: whatever the bytes say, the stage ends, every line
// it prints is whole, and the output is a consistent page file.
TEST(DamagedPageFile, RandomDamageGivesConsistentPageFiles) {
  const Bytes file = Base().File();
  // A fixed seed repeats the same damage on every run, so the round number in a failure message
  // identifies its input.
  std::mt19937_64 random(5);
  for (int round = 0; round < 400; ++round) {
    Bytes input = file;
    const int patches = 1 + static_cast<int>(random() % 6);
    // The first 24 bytes are the header and both tables. Two patches in three are aimed there,
    // where a byte changes counts, offsets and lengths; the others may fall anywhere in the 74
    // bytes.
    for (int k = 0; k < patches; ++k) {
      // Mostly the header and the tables, sometimes the pages.
      const std::size_t at = random() % 3 == 0 ? random() % input.size() : random() % 24;
      input[at] = static_cast<uint8_t>(random());
    }
    // One round in four also cuts the file, to between 0 and 73 bytes. This comes after the
    // patches because they take a remainder by the size, which must not be zero.
    if (random() % 4 == 0) input.resize(random() % input.size());
    const test::PageStageRun run = test::RunPageStage(kra, input);
    EXPECT_TRUE(Consistent(run.output)) << "round " << round;
    ASSERT_TRUE(run.log.empty() || run.log.back() == '\n') << "round " << round;
  }
}

}  // namespace
}  // namespace unpack
