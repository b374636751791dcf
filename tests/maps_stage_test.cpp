// The map header table and map file stages, run as the real program: both
// converted files byte for byte against the planes that were encoded, and the
// exact log, for well-formed and for damaged input.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>

#include "fileio/byte_order.hpp"
#include "maps/gamemaps_writer.hpp"
#include "tests/support/run_stages.hpp"
#include "tests/support/scratch_dir.hpp"
#include "tools/sampledata/encoded.hpp"
#include "tools/sampledata/sample_maps.hpp"
#include "tools/sampledata/sample_set.hpp"

namespace unpack {
namespace {

using test::Bytes;
using test::ScratchDir;
using Words = std::vector<uint16_t>;

const Variant& kra = variants::kra;
constexpr int kPlaneWords = 4096;

uint32_t Le32(const Bytes& b, std::size_t at) {
  return LoadLe32(b, at);
}
// Signed, because the stored lengths and dimensions are reported as signed: 0x8001 comes out as
// -32767.
int16_t Le16(const Bytes& b, std::size_t at) {
  return static_cast<int16_t>(LoadLe16(b, at));
}
void PutLe(Bytes& b, std::size_t at, uint32_t value, int bytes) {
  bytes == 2 ? StoreLe16(b, at, static_cast<uint16_t>(value)) : StoreLe32(b, at, value);
}

// Output past 199 characters is cut, so a long log is joined from several calls.
std::string Format(const char* format, auto... values) {
  char text[200];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

// What the converted map file must hold for one present slot.
struct ExpectedMap {
  int32_t width = 0;
  int32_t height = 0;
  std::array<uint8_t, 16> name{};
  // Both planes start as zeros of full length, so a default ExpectedMap describes what a map with
  // an unreadable header converts to.
  std::array<Words, 2> planes{Words(kPlaneWords, 0), Words(kPlaneWords, 0)};
};

ExpectedMap Expect(const MapContent& map) {
  return {map.width, map.height, map.name, {map.planes[0], map.planes[1]}};
}

// Builds the converted file from its layout rules: the magic, one 48-byte header for each map,
// then the planes, with numbers big-endian. A header is eight 32-bit values and the 16 name bytes.
// Maps follow each other in the order given; empty slots take no space.
Bytes ExpectedMapFile(const std::vector<ExpectedMap>& maps) {
  Bytes file;
  test::AppendBe32(file, 0x12345678);
  // With two maps the planes start at 4 + 48 * 2 = 100; the second map's planes then lie at 16484
  // and 24676.
  const uint32_t first_plane = 4 + 48 * static_cast<uint32_t>(maps.size());
  for (std::size_t k = 0; k < maps.size(); ++k) {
    test::AppendBe32(file, first_plane + 16384 * static_cast<uint32_t>(k));
    test::AppendBe32(file, first_plane + 16384 * static_cast<uint32_t>(k) + 8192);
    // Offset of plane 2, the lengths of planes 0 and 1, and the length of plane 2: the third plane
    // is not converted, so its fields are 0.
    for (const uint32_t value : {0u, 8192u, 8192u, 0u}) test::AppendBe32(file, value);
    // The value is an int32_t before the cast, so a negative width stays sign-extended: -1 is
    // written as FF FF FF FF.
    test::AppendBe32(file, static_cast<uint32_t>(maps[k].width));
    test::AppendBe32(file, static_cast<uint32_t>(maps[k].height));
    file.insert(file.end(), maps[k].name.begin(), maps[k].name.end());
  }
  for (const ExpectedMap& map : maps) {
    for (const Words& plane : map.planes) {
      EXPECT_EQ(plane.size(), std::size_t{kPlaneWords});
      for (const uint16_t w : plane) {
        file.resize(file.size() + 2);
        StoreBe16(file, file.size() - 2, w);
      }
    }
  }
  return file;
}

Bytes ExpectedTable(const std::array<bool, MAP_TOTAL>& present) {
  Bytes table;
  uint32_t k = 0;
  // k grows just for present slots, so slots 0 and 5 get 4 and 52. An empty slot gets 0, which no
  // header can have because the magic is there.
  for (const bool p : present) test::AppendBe32(table, p ? 4 + 48 * k++ : 0);
  return table;
}

// The log lines of a plane that converts normally, from its stored bytes.
std::string PlaneLog(const Bytes& file, uint32_t offset, int16_t length, int slot) {
  // E, the expanded size, is unsigned. The cast undoes the sign Le16 gives, so that an E of 32768
  // or more prints as a positive number.
  const uint16_t expanded = static_cast<uint16_t>(Le16(file, offset));
  return Format(" Read compressed map (%d)\n Expanded map (%d)\n Decompressed map #%d\n", length,
                expanded, slot);
}

// The lines of a map after "Processing map #N", read off its stored header.
std::string MapLog(const Bytes& file, uint32_t header, int slot, int number,
                   const std::array<std::string, 2>& plane_logs = {}) {
  // Offsets and lengths are taken from the stored file, so the expected log follows the layout and
  // any patch a test applied to the header.
  const uint32_t offsets[2] = {Le32(file, header), Le32(file, header + 4)};
  const int16_t lengths[2] = {Le16(file, header + 12), Le16(file, header + 14)};
  std::string log =
      Format(" %dx%d at %x(%d)/%x(%d)\n Cacheing map #%d\n", Le16(file, header + 18),
             Le16(file, header + 20), offsets[0], lengths[0], offsets[1], lengths[1], number);
  // An empty entry in `plane_logs` stands for a plane that converts normally; any other entry
  // replaces all lines of that plane.
  for (int p = 0; p < 2; ++p) {
    log += plane_logs[p].empty() ? PlaneLog(file, offsets[p], lengths[p], slot) : plane_logs[p];
  }
  return log;
}

void WriteMaps(const ScratchDir& dir, const EncodedMaps& maps, const Variant& v = kra) {
  test::WriteBytes(dir.Input("maphead", v), maps.maphead);
  test::WriteBytes(dir.Input("gamemaps", v), maps.gamemaps);
}

std::array<uint8_t, 16> Name(const char* text, uint8_t after_zero) {
  std::array<uint8_t, 16> name{};
  std::snprintf(reinterpret_cast<char*>(name.data()), name.size(), "%s", text);
  // The bytes after the terminating zero get a visible value, because the converted file must
  // carry all 16 bytes over, not just the text.
  for (std::size_t i = std::strlen(text) + 1; i < name.size(); ++i) name[i] = after_zero;
  return name;
}

TEST(MapStages, TwoMapsInSlotsZeroAndFive) {
  std::mt19937_64 random(11);
  MapSet set;
  set.slots[0] = sample::MakeSampleMap(random, 0);
  set.slots[0]->name = Name("Entry", 0x5A);
  set.slots[5] = sample::MakeSampleMap(random, 1);
  set.slots[5]->width = -1;  // stored as FF FF
  set.slots[5]->height = 40;
  EncodedMaps maps = sample::Maps(set);
  // Plane 2 is never read: a header pointing it outside the file is no damage.
  const std::size_t header5 = static_cast<std::size_t>(maps.header_offsets[5]);
  PutLe(maps.gamemaps, header5 + 8, 0x7FFFFFF0, 4);
  PutLe(maps.gamemaps, header5 + 16, 0xFFFF, 2);

  ScratchDir dir;
  dir.MakeLayout();
  WriteMaps(dir, maps);
  const test::StagesRun run = test::RunStages(kra, dir, test::Stages::kMaps);

  // 60 big-endian offsets of 4 bytes, so a small offset shows in an entry's last byte: index 3 for
  // slot 0 and 23 for slot 5.
  Bytes table(240, 0);
  table[3] = 4;
  table[5 * 4 + 3] = 52;
  EXPECT_EQ(test::ReadFileBytes(dir.Output("maphead", kra)), table);
  const Bytes converted = test::ReadFileBytes(dir.Output("gamemaps", kra));
  EXPECT_EQ(converted.size(), 100u + 4 * 8192);
  EXPECT_EQ(converted, ExpectedMapFile({Expect(*set.slots[0]), Expect(*set.slots[5])}));

  // The header table starts with a 2-byte tag, then holds one 4-byte offset for each slot, so slot
  // 5 lies at byte 22. The map number counts present maps, so slot 5 is map 2.
  const std::string expected =
      "Processing map #1\n" + MapLog(maps.gamemaps, Le32(maps.maphead, 2), 0, 1) +
      "Processing map #2\n" + MapLog(maps.gamemaps, Le32(maps.maphead, 2 + 5 * 4), 5, 2);
  EXPECT_EQ(run.log, expected);
  // `expected` is built by reading the header back, so this checks separately that the stored FF
  // FF was taken as -1 and not as 65535.
  EXPECT_NE(expected.find(" -1x40 at "), std::string::npos);
}

// The same maps stored in slot order, with every header and plane shuffled,
// and shuffled in a map file too large to be held whole (so read piece by
// piece): the same converted files, and each log says where its maps lie.
TEST(MapStages, SampleSetOfEveryVariantInEveryLayout) {
  struct Layout {
    const char* what;
    bool shuffled;
    std::size_t padded_to;  // zeros after the maps, up to this size; 0: none
  };
  const Layout layouts[] = {
      {"slot order", false, 0}, {"shuffled", true, 0}, {"shuffled, 5 MiB", true, 5 << 20}};
  for (const Variant* v : variants::kAll) {
    const sample::SampleSet set = sample::MakeSampleSet(*v);
    for (const Layout& layout : layouts) {
      EncodedMaps maps =
          layout.shuffled ? sample::ShuffledMapFiles(set.maps) : sample::Maps(set.maps);
      // Zeros added at the end move no map, so the stored offsets stay valid.
      if (layout.padded_to != 0) maps.gamemaps.resize(layout.padded_to, 0);
      ScratchDir dir;
      dir.MakeLayout();
      WriteMaps(dir, maps, *v);
      const test::StagesRun run = test::RunStages(*v, dir, test::Stages::kMaps);

      std::array<bool, MAP_TOTAL> present{};
      std::vector<ExpectedMap> expected_maps;
      std::string expected_log;
      for (int slot = 0; slot < MAP_TOTAL; ++slot) {
        if (!set.maps.slots[slot]) continue;
        present[slot] = true;
        expected_maps.push_back(Expect(*set.maps.slots[slot]));
        const int number = static_cast<int>(expected_maps.size());
        expected_log += Format("Processing map #%d\n", number) +
                        MapLog(maps.gamemaps, maps.header_offsets[slot], slot, number);
      }
      const std::string what = std::string(v->name) + ", " + layout.what;
      // The converted files depend on the maps alone, so the same expectation serves all three
      // layouts; the log is built anew from each layout's offsets.
      EXPECT_EQ(test::ReadFileBytes(dir.Output("maphead", *v)), ExpectedTable(present)) << what;
      EXPECT_EQ(test::ReadFileBytes(dir.Output("gamemaps", *v)), ExpectedMapFile(expected_maps))
          << what;
      EXPECT_EQ(run.log, expected_log) << what;
    }
  }
}

TEST(MapStages, NoMapsGiveAMapFileOfTheMagicAlone) {
  struct Case {
    const char* what;
    bool write_table;
    std::string log;
  };
  const Case cases[] = {
      {"every offset 0", true, ""},
      {"no table file", false, "Couldn't open data/original/maphead.kra to read\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.MakeLayout();
    const EncodedMaps maps = sample::Maps({});
    if (c.write_table) test::WriteBytes(dir.Input("maphead", kra), maps.maphead);
    // Three bytes cannot hold a map header. As no slot points to one, the stage must not report
    // them.
    test::WriteBytes(dir.Input("gamemaps", kra), {1, 2, 3});
    const test::StagesRun run = test::RunStages(kra, dir, test::Stages::kMaps);
    EXPECT_EQ(run.log, c.log) << c.what;
    // Without an input table no output table may appear, yet the map file is still written with
    // its magic.
    EXPECT_EQ(std::filesystem::exists(dir.Output("maphead", kra)), c.write_table) << c.what;
    if (c.write_table) {
      EXPECT_EQ(test::ReadFileBytes(dir.Output("maphead", kra)), Bytes(240, 0)) << c.what;
    }
    EXPECT_EQ(test::ReadFileBytes(dir.Output("gamemaps", kra)), (Bytes{0x12, 0x34, 0x56, 0x78}))
        << c.what;
  }
}

TEST(MapStages, ShortTableIsReportedAndItsMissingSlotsAreEmpty) {
  std::mt19937_64 random(5);
  MapSet set;
  set.slots[1] = sample::MakeSampleMap(random, 0);
  set.slots[3] = sample::MakeSampleMap(random, 1);
  EncodedMaps maps = sample::Maps(set);
  // Cuts the table to 14 bytes. The map of slot 3 is still in the map file, but its offset is
  // gone, so it must not be converted.
  maps.maphead.resize(2 + 4 * 3);  // the tag and slots 0 to 2

  ScratchDir dir;
  dir.MakeLayout();
  WriteMaps(dir, maps);
  const test::StagesRun run = test::RunStages(kra, dir, test::Stages::kMaps);
  std::array<bool, MAP_TOTAL> present{};
  present[1] = true;
  // The converted table keeps its full 240 bytes, with 0 for the slots that were cut off.
  EXPECT_EQ(test::ReadFileBytes(dir.Output("maphead", kra)), ExpectedTable(present));
  EXPECT_EQ(test::ReadFileBytes(dir.Output("gamemaps", kra)),
            ExpectedMapFile({Expect(*set.slots[1])}));
  EXPECT_EQ(run.log,
            "data/original/maphead.kra: header: 14 bytes, fewer than the 242 of the tag and 60 "
            "map offsets\n"
            "Processing map #1\n" +
                MapLog(maps.gamemaps, maps.header_offsets[1], 1, 1));
}

// Maps in slots 1, 2 and 4; each case damages map 2 (its header or plane 1),
// which must report one line and keep its place, while maps 1 and 4 convert
// as ever.
TEST(MapStages, DamagedMapIsReportedOnceAndTheRestConverts) {
  constexpr uint16_t kTag = kDefaultRlewTag;
  const std::string item = "data/original/gamemaps.kra: map 2 plane 1: ";
  std::mt19937_64 random(3);
  std::array<MapContent, 3> contents;
  for (int i = 0; i < 3; ++i) contents[i] = sample::MakeSampleMap(random, i);
  // 100 different words: a stretch of plain literals in both layers.
  Words distinct;
  // 0x100 to 0x163: no repeats for either compressor to shorten, so they take 200 bytes.
  for (uint16_t w = 0; w < 100; ++w) distinct.push_back(static_cast<uint16_t>(0x100 + w));
  Words distinct_plane(distinct);
  distinct_plane.resize(kPlaneWords, 0);
  // The plane expected when just the first `words` of `distinct` were decoded and the rest was
  // zeroed.
  auto head = [&](std::size_t words) {
    Words plane(distinct.begin(), distinct.begin() + static_cast<std::ptrdiff_t>(words));
    plane.resize(kPlaneWords, 0);
    return plane;
  };
  // A stored plane: E, then the near/far stream of word 0 and `rlew`, then `tail`.
  auto stored = [](uint16_t e, const Words& rlew, const Bytes& tail) {
    // Word 0 precedes the RLEW stream and is not decoded, but E counts it: E for 50 literals is 2
    // * 51 = 102. E is passed in apart from the stream so that a case can make the two disagree.
    Words stream{8192};
    stream.insert(stream.end(), rlew.begin(), rlew.end());
    Bytes bytes(2);
    StoreLe16(bytes, 0, e);
    const Bytes packed = sample::Nearfar(stream);
    bytes.insert(bytes.end(), packed.begin(), packed.end());
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
  };
  // 100 literals leave 3996 words of the plane, so a run of 5000 cannot fit. With word 0 the
  // stream has 104 words, which makes E 208.
  Words run_past_end(distinct);
  run_past_end.insert(run_past_end.end(), {kTag, 5000, 7});

  // The maps in slots 1, 2 and 4, map 2's plane 1 stored as `plane1` when
  // given.
  const auto encode = [&](const std::optional<Bytes>& plane1) {
    std::array<std::optional<StoredMap>, MAP_TOTAL> slots;
    for (const int slot : {1, 2, 4}) {
      slots[slot] = sample::Stored(contents[slot == 1 ? 0 : slot == 2 ? 1 : 2], kTag);
    }
    // A replaced plane may change the size of the map file and the offsets behind it, so the files
    // are encoded anew for each case.
    if (plane1) slots[2]->planes[1] = *plane1;
    return sample::Maps(kTag, slots);
  };
  // Where the intact files keep what the cases overwrite.
  const EncodedMaps intact = encode(std::nullopt);
  // Taken from the intact files, these positions hold just for the cases that patch and do not
  // replace the plane.
  const std::size_t header2 = static_cast<std::size_t>(intact.header_offsets[2]);
  const uint32_t plane1_at = Le32(intact.gamemaps, header2 + 4);
  const auto file_size = static_cast<uint32_t>(intact.gamemaps.size());
  // The length that ends exactly 10 bytes past the end of the file, wherever the encoder put the
  // plane.
  const auto reaching = static_cast<int16_t>(file_size - plane1_at + 10);

  // A little-endian field of `width` bytes set to `value`, in the map file or
  // (`in_table`) in the header table.
  struct Patch {
    bool in_table;
    std::size_t at;
    int width;
    uint32_t value;
  };
  struct Case {
    const char* what;
    std::optional<Bytes> plane1;  // stored bytes of map 2's plane 1, when replaced
    std::optional<Patch> patch;
    // Map 2's plane 1 log lines, or, when the header is damaged, every line of
    // map 2 after "Processing map #2".
    std::string lines;
    // Selects both expectations: with a damaged header the whole map becomes a default
    // ExpectedMap, and `lines` is its entire log, not just plane 1's.
    bool header_damaged;
    Words plane;  // what map 2's plane 1 converts to
  };
  // In the logged sizes, 2 + 202 + 3 is E, word 0 with 100 literals, and a damaged token of 3
  // bytes. The stream ending early has an E of 200 words but yields 101, so 99 are zeros. Its RLEW
  // stream then also ends before the plane is full, yet one line is expected, the first fault's.
  // The length reaching past the end still gives the intact plane, because the plane's own bytes
  // all lie inside the file. An offset of file_size - 37 leaves 37 bytes, too few for a stored
  // header.
  const Case cases[] = {
      {"compressed length 1", Bytes{0x05}, std::nullopt, item + "compressed length 1 is below 2\n",
       false, Words(kPlaneWords, 0)},
      {"negative compressed length", std::nullopt, Patch{false, header2 + 14, 2, 0x8001},
       item + "compressed length -32767 is below 2\n", false, Words(kPlaneWords, 0)},
      {"plane offset past the end of the file", std::nullopt,
       Patch{false, header2 + 4, 4, file_size + 100},
       item + Format("plane at offset %x lies outside the file\n", file_size + 100), false,
       Words(kPlaneWords, 0)},
      {"negative plane offset", std::nullopt, Patch{false, header2 + 4, 4, 0xFFFFFFF0},
       item + "plane at offset fffffff0 lies outside the file\n", false, Words(kPlaneWords, 0)},
      {"compressed length reaching past the end of the file", std::nullopt,
       Patch{false, header2 + 14, 2, static_cast<uint16_t>(reaching)},
       Format(" Read compressed map (%d)\n", reaching) + item +
           Format("compressed length %d reaches 10 bytes past the end of the file\n", reaching) +
           Format(" Expanded map (%d)\n Decompressed map #2\n", Le16(intact.gamemaps, plane1_at)),
       false, contents[1].planes[1]},
      {"E of 0", stored(0, distinct, {}), std::nullopt,
       Format(" Read compressed map (%d)\n Expanded map (0)\n", 2 + 200 + 2) + item +
           "expanded size 0 holds too little for word 0 and the RLEW stream\n"
           " Decompressed map #2\n",
       false, Words(kPlaneWords, 0)},
      {"E short of the RLEW stream", stored(2 * 51, distinct, {}), std::nullopt,
       Format(" Read compressed map (%d)\n Expanded map (102)\n", 2 + 200 + 2) + item +
           "expanded size 102 holds too little for word 0 and the RLEW stream\n"
           " Decompressed map #2\n",
       false, head(50)},
      {"near/far stream ending early", stored(2 * 200, distinct, {}), std::nullopt,
       Format(" Read compressed map (%d)\n", 2 + 200 + 2) + item +
           "near/far stream ends before the expanded data is complete\n"
           " Expanded map (400)\n Decompressed map #2\n",
       false, head(100)},
      {"near copy from distance 0", stored(2 * 200, distinct, {0x03, 0xA7, 0x00}), std::nullopt,
       Format(" Read compressed map (%d)\n", 2 + 202 + 3) + item +
           "near copy points outside the words already expanded\n"
           " Expanded map (400)\n Decompressed map #2\n",
       false, head(100)},
      {"far copy from a word not yet expanded", stored(2 * 200, distinct, {0x03, 0xA8, 0xFF, 0x00}),
       std::nullopt,
       Format(" Read compressed map (%d)\n", 2 + 202 + 4) + item +
           "far copy points outside the words already expanded\n"
           " Expanded map (400)\n Decompressed map #2\n",
       false, head(100)},
      {"near/far copy past the end of E", stored(2 * 103, distinct, {0x05, 0xA7, 0x01}),
       std::nullopt,
       Format(" Read compressed map (%d)\n", 2 + 202 + 3) + item +
           "near/far copy reaches past the end of the expanded data\n"
           " Expanded map (206)\n Decompressed map #2\n",
       false,
       [&] {
         // E is 103 words: word 0, 100 literals and room for two. The copy of 5 from distance 1 is
         // cut to those two, so the last literal appears twice more.
         Words plane = head(100);
         plane[100] = plane[101] = distinct[99];
         return plane;
       }()},
      {"RLEW run past the end of the plane", stored(2 * 104, run_past_end, {}), std::nullopt,
       Format(" Read compressed map (%d)\n Expanded map (208)\n", 2 + 202 + 6) + item +
           "RLEW run reaches past the end of the plane\n Decompressed map #2\n",
       false, head(100)},
      {"stored header past the end of the file", std::nullopt,
       Patch{true, 2 + 2 * 4, 4, file_size - 37},
       Format("data/original/gamemaps.kra: map 2: stored header at offset %x lies outside the "
              "file\n",
              file_size - 37),
       true, Words(kPlaneWords, 0)},
      {"stored header offset with its top bit set", std::nullopt,
       Patch{true, 2 + 2 * 4, 4, 0x80000000},
       "data/original/gamemaps.kra: map 2: stored header at offset 80000000 lies outside the "
       "file\n",
       true, Words(kPlaneWords, 0)},
      {"intact (the fixture itself)", std::nullopt, std::nullopt, "", false, contents[1].planes[1]},
  };

  for (const Case& c : cases) {
    EncodedMaps maps = encode(c.plane1);
    if (c.patch) {
      PutLe(c.patch->in_table ? maps.maphead : maps.gamemaps, c.patch->at, c.patch->value,
            c.patch->width);
    }
    ScratchDir dir;
    dir.MakeLayout();
    WriteMaps(dir, maps);
    const test::StagesRun run = test::RunStages(kra, dir, test::Stages::kMaps);

    // Starts from the intact map, since damage to plane 1 must leave size, name and plane 0 as
    // they were.
    ExpectedMap map2 = Expect(contents[1]);
    map2.planes[1] = c.plane;
    if (c.header_damaged) map2 = ExpectedMap{};
    EXPECT_EQ(test::ReadFileBytes(dir.Output("gamemaps", kra)),
              ExpectedMapFile({Expect(contents[0]), map2, Expect(contents[2])}))
        << c.what;

    // The empty first entry asks for the normal lines of plane 0. Map 2 happens to sit in slot 2,
    // but slot 4 holds map 3, so slot and number must be passed separately.
    const std::string map2_log =
        c.header_damaged ? c.lines
                         : MapLog(maps.gamemaps, maps.header_offsets[2], 2, 2, {"", c.lines});
    EXPECT_EQ(run.log, "Processing map #1\n" + MapLog(maps.gamemaps, maps.header_offsets[1], 1, 1) +
                           "Processing map #2\n" + map2_log + "Processing map #3\n" +
                           MapLog(maps.gamemaps, maps.header_offsets[4], 4, 3))
        << c.what;
  }
}

}  // namespace
}  // namespace unpack
