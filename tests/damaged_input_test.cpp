// The whole conversion on damaged versions of the sample data set: every input
// cut short at many points (at every byte for the small files), each table
// field set to extremes, and random bytes flipped under a fixed seed. Each
// damaged input runs through the stages that read it, in this process; a
// smaller set of wholly damaged data sets runs through the real programs.
//
// Whatever the damage, the conversion must print only its progress lines and
// damage reports "<input path>: <item>: <what>" naming an input of the stage,
// and leave converted files that pass the structural checker. Where the damage
// is certain to be detectable, at least one report must name it:
//   - a cut anywhere but in the audio header (which has no structure: its
//     whole words are converted and a partial last word is dropped) removes
//     bytes that the conversion reads, since every other input ends with
//     bytes that are read (the last map header, the last chunk, the last page);
//   - a field set to a value that no well-formed file holds (a table offset
//     outside the file, a negative length, a count beyond the tables, a chunk
//     length its data cannot hold, a dictionary child naming no node).
// Other damage may well give another well-formed input: a flipped bit in
// Huffman data or in a texture decodes or copies to other valid bytes, a zero
// map slot is an empty slot, a length prefix of 0 an empty chunk. For those
// only the shape of the log and of the output are required.
#include <gtest/gtest.h>

#include <random>

#include "fileio/byte_order.hpp"
#include "graphics/chunk_decoders.hpp"
#include "tests/safety_support.hpp"
#include "tools/sampledata/sample_set.hpp"

namespace unpack {
namespace {

using test::Bytes;

const Variant& kra = variants::kra;

struct DamagedInput {
  std::string what;
  std::string base;  // the input that is damaged
  Bytes bytes;
  bool must_report;
};

uint32_t GetLe(const Bytes& bytes, std::size_t at, int width) {
  switch (width) {
    case 2:
      return LoadLe16(bytes, at);
    case 3:
      return LoadLe24(bytes, at);
    default:
      return LoadLe32(bytes, at);
  }
}

Bytes PutLe(Bytes bytes, std::size_t at, int width, uint32_t value) {
  switch (width) {
    case 2:
      StoreLe16(bytes, at, static_cast<uint16_t>(value));
      break;
    case 3:
      StoreLe24(bytes, at, value);
      break;
    default:
      StoreLe32(bytes, at, value);
      break;
  }
  return bytes;
}

// Cuts at every byte, or at a spread of points: the first and last 8 and 63
// between them.
std::vector<DamagedInput> Truncations(const std::string& base, const Bytes& file, bool every_byte,
                                      bool must_report) {
  std::vector<std::size_t> sizes;
  if (every_byte) {
    for (std::size_t size = 0; size < file.size(); ++size) sizes.push_back(size);
  } else {
    for (std::size_t i = 0; i < 8; ++i) sizes.insert(sizes.end(), {i, file.size() - 1 - i});
    for (std::size_t i = 1; i < 64; ++i) sizes.push_back(file.size() * i / 64);
  }
  std::vector<DamagedInput> cases;
  for (const std::size_t size : sizes) {
    cases.push_back({base + " cut to " + std::to_string(size) + " bytes", base,
                     Bytes(file.begin(), file.begin() + std::ptrdiff_t(size)), must_report});
  }
  return cases;
}

// Cases that flip 1 to 8 random bytes each, under a fixed seed.
std::vector<DamagedInput> Flips(const std::string& base, const Bytes& file, int count) {
  std::mt19937_64 random(std::hash<std::string>{}(base) ^ 0x5EED);
  std::vector<DamagedInput> cases;
  for (int c = 0; c < count; ++c) {
    Bytes bytes = file;
    std::string what = base + " with bytes flipped at";
    for (uint64_t n = 1 + random() % 8; n > 0; --n) {
      const std::size_t at = random() % bytes.size();
      bytes[at] ^= static_cast<uint8_t>(1 + random() % 255);
      what += ' ';  // one append at a time: g++ 12 warns falsely on " " + string at -O3
      what += std::to_string(at);
    }
    cases.push_back({what, base, std::move(bytes), false});
  }
  return cases;
}

// One field of `file` set to each value, with whether the value is certain to
// be reported.
struct Extreme {
  uint32_t value;
  bool must_report;
};

void AddExtremes(std::vector<DamagedInput>& cases, const std::string& base, const Bytes& file,
                 const std::string& field, std::size_t at, int width,
                 std::initializer_list<Extreme> extremes) {
  for (const Extreme& extreme : extremes) {
    if (extreme.value == GetLe(file, at, width)) continue;  // no damage at all
    char value[16];
    std::snprintf(value, sizeof value, "0x%x", extreme.value);
    cases.push_back({base + " " + field + " set to " + value, base,
                     PutLe(file, at, width, extreme.value), extreme.must_report});
  }
}

constexpr uint32_t kMinus1 = 0xFFFFFFFF;

std::vector<DamagedInput> MapExtremes(const test::InputFiles& files) {
  std::vector<DamagedInput> cases;
  const Bytes& maphead = files.at("maphead");
  const Bytes& gamemaps = files.at("gamemaps");
  const auto size = static_cast<uint32_t>(gamemaps.size());
  std::vector<int> present;
  int empty = -1;
  for (int slot = 0; slot < MAP_TOTAL; ++slot) {
    (GetLe(maphead, 2 + 4 * std::size_t(slot), 4) != 0 ? present.push_back(slot)
                                                       : void(empty = slot));
  }
  AddExtremes(cases, "maphead", maphead, "RLEW tag", 0, 2, {{0, false}, {0xFFFF, false}});
  for (const int slot : {present.front(), present.back(), empty}) {
    AddExtremes(cases, "maphead", maphead, "slot " + std::to_string(slot),
                2 + 4 * std::size_t(slot), 4,
                {{0, false},
                 {kMinus1, true},
                 {0x7FFFFFFF, true},
                 {0x80000000, true},
                 {size, true},
                 {size - 37, true}});
  }
  // The stored header of the first map and the first bytes of its plane 0.
  const std::size_t header = GetLe(maphead, 2 + 4 * std::size_t(present.front()), 4);
  for (const int plane : {0, 1}) {
    const std::string name = "map plane " + std::to_string(plane);
    AddExtremes(cases, "gamemaps", gamemaps, name + " offset", header + 4 * std::size_t(plane), 4,
                {{kMinus1, true}, {0x7FFFFFFF, true}, {size, true}, {size - 1, true}});
    AddExtremes(cases, "gamemaps", gamemaps, name + " length", header + 12 + 2 * std::size_t(plane),
                2, {{0, true}, {1, true}, {0xFFFF, true}, {0x8000, true}, {0x7FFF, true}});
  }
  AddExtremes(cases, "gamemaps", gamemaps, "map width", header + 18, 2,
              {{0, false}, {0xFFFF, false}, {0x7FFF, false}});
  AddExtremes(cases, "gamemaps", gamemaps, "map height", header + 20, 2,
              {{0, false}, {0x8000, false}});
  const std::size_t plane0 = GetLe(gamemaps, header, 4);
  AddExtremes(cases, "gamemaps", gamemaps, "plane 0 expanded size", plane0, 2,
              {{0, true}, {2, true}, {0xFFFF, true}});
  return cases;
}

std::vector<DamagedInput> GraphicsExtremes(const Variant& v, const test::InputFiles& files) {
  std::vector<DamagedInput> cases;
  const Bytes& vgahead = files.at("vgahead");
  const Bytes& vgadict = files.at("vgadict");
  const Bytes& vgagraph = files.at("vgagraph");
  const auto size = static_cast<uint32_t>(vgagraph.size());
  for (const int i : {0, 1, v.PIC_FIRST, v.PIC_FIRST + 5, v.TILE8_CHUNK, v.TILE8_CHUNK + 1,
                      v.GRCHUNK_TOTAL - 1, v.GRCHUNK_TOTAL}) {
    const std::size_t at = 3 * std::size_t(i);
    std::vector<Extreme> extremes = {{0xFFFFFF, true}, {size + 1, true}};
    if (i > 0) extremes.push_back({0, true});
    if (i > 0) extremes.push_back({GetLe(vgahead, at - 3, 3), true});  // chunk i - 1 empty
    for (const Extreme& extreme : extremes) {
      AddExtremes(cases, "vgahead", vgahead, "offset " + std::to_string(i), at, 3, {extreme});
    }
  }
  for (const int child : {0, 2}) {
    const std::string name = std::string("head node child") + (child == 0 ? "0" : "1");
    AddExtremes(
        cases, "vgadict", vgadict, name, 4 * kHuffHead + std::size_t(child), 2,
        {{0xFFFF, true}, {0x7FFF, true}, {0x8000, true}, {0x200, true}, {0, false}, {510, false}});
  }
  for (const int chunk : {0, 1, v.PIC_FIRST, v.GRCHUNK_TOTAL - 1}) {
    const std::size_t at = GetLe(vgahead, 3 * std::size_t(chunk), 3);
    AddExtremes(cases, "vgagraph", vgagraph, "chunk " + std::to_string(chunk) + " length prefix",
                at, 4,
                {{0, chunk == 0},
                 {kMinus1, true},
                 {0x7FFFFFFF, true},
                 {0x80000000, true},
                 {8 * size, true}});
  }
  return cases;
}

std::vector<DamagedInput> PageExtremes(const test::InputFiles& files) {
  std::vector<DamagedInput> cases;
  const Bytes& vswap = files.at("vswap");
  const auto size = static_cast<uint32_t>(vswap.size());
  const uint32_t n = GetLe(vswap, 0, 2);
  const uint32_t sprite_start = GetLe(vswap, 2, 2);
  AddExtremes(cases, "vswap", vswap, "page count", 0, 2,
              {{0, true}, {0xFFFF, true}, {0x7FFF, true}, {0x8000, true}});
  AddExtremes(cases, "vswap", vswap, "sprite start", 2, 2,
              {{0xFFFF, true}, {0x7FFF, true}, {n + 1, true}});
  AddExtremes(cases, "vswap", vswap, "sound start", 4, 2,
              {{0, true}, {0xFFFF, true}, {0x7FFF, true}, {n + 1, true}});
  for (const uint32_t page : {0u, sprite_start, n - 1}) {
    const std::string name = "page " + std::to_string(page);
    AddExtremes(
        cases, "vswap", vswap, name + " offset", 6 + 4 * std::size_t(page), 4,
        {{0, false}, {kMinus1, true}, {0x7FFFFFFF, true}, {0x80000000, true}, {size, true}});
    AddExtremes(cases, "vswap", vswap, name + " length", 6 + 4 * std::size_t(n) + 2 * page, 2,
                {{0, false}, {0xFFFC, true}, {0x8000, true}, {0x7FFF, page == n - 1}});
  }
  return cases;
}

// Runs each case through the stages that read its input, in one scratch tree
// that holds the rest of the sample set.
void ExpectSafe(const Variant& v, const std::vector<DamagedInput>& cases) {
  const test::InputFiles& clean = test::SampleInputs(v);
  test::ScratchDir dir;
  test::WriteInputs(dir, v, clean);
  int failures = 0;
  for (const DamagedInput& c : cases) {
    test::WriteBytes(dir.Input(c.base, v), c.bytes);
    const std::string log = test::RunGroup(dir, v, c.base);
    const test::StageGroup& group = test::GroupOf(c.base);
    const std::vector<std::string> unexpected = test::UnexpectedLines(log, v, group.inputs);
    const std::vector<std::string> problems = test::StructuralProblems(dir, v, group.outputs);
    const bool reported = !test::DamageLines(log, v, group.inputs).empty();
    if (!unexpected.empty() || !problems.empty() || (c.must_report && !reported)) {
      std::string why;
      for (const std::string& line : unexpected) why += "\n  log line: " + line;
      for (const std::string& line : problems) why += "\n  structure: " + line;
      if (c.must_report && !reported) why += "\n  no line reports the damage";
      ADD_FAILURE() << c.what << why;
      if (++failures == 10) return;
    }
    test::WriteBytes(dir.Input(c.base, v), clean.at(c.base));
  }
}

template <typename... Lists>
std::vector<DamagedInput> Join(Lists... lists) {
  std::vector<DamagedInput> all;
  (all.insert(all.end(), lists.begin(), lists.end()), ...);
  return all;
}

TEST(DamagedInput, AudioHeader) {
  const Bytes& file = test::SampleInputs(kra).at("audiohed");
  ExpectSafe(kra, Join(Truncations("audiohed", file, true, false), Flips("audiohed", file, 20)));
}

TEST(DamagedInput, MapFiles) {
  const test::InputFiles& files = test::SampleInputs(kra);
  ExpectSafe(kra, Join(Truncations("maphead", files.at("maphead"), true, true),
                       Truncations("gamemaps", files.at("gamemaps"), false, true),
                       MapExtremes(files), Flips("maphead", files.at("maphead"), 30),
                       Flips("gamemaps", files.at("gamemaps"), 30)));
}

TEST(DamagedInput, GraphicsHeader) {
  const Bytes& file = test::SampleInputs(kra).at("vgahead");
  ExpectSafe(kra, Join(Truncations("vgahead", file, true, true), Flips("vgahead", file, 30)));
}

TEST(DamagedInput, GraphicsDictionary) {
  const Bytes& file = test::SampleInputs(kra).at("vgadict");
  ExpectSafe(kra, Join(Truncations("vgadict", file, true, true), Flips("vgadict", file, 30)));
}

TEST(DamagedInput, GraphicsData) {
  const test::InputFiles& files = test::SampleInputs(kra);
  ExpectSafe(kra, Join(Truncations("vgagraph", files.at("vgagraph"), false, true),
                       GraphicsExtremes(kra, files), Flips("vgagraph", files.at("vgagraph"), 40)));
}

TEST(DamagedInput, PageFile) {
  const test::InputFiles& files = test::SampleInputs(kra);
  ExpectSafe(kra, Join(Truncations("vswap", files.at("vswap"), false, true), PageExtremes(files),
                       Flips("vswap", files.at("vswap"), 40)));
}

// The real programs, each on a data set whose every input is damaged at once:
// cut to 3/5 of its size, or bytes flipped. They exit 0 by themselves, print
// only the conversion's lines (nothing on standard error), report every cut
// input but the audio header, and leave a structurally valid set.
TEST(DamagedInput, RealProgramsOnWhollyDamagedSets) {
  const std::vector<std::string> all_inputs = {"audiohed", "maphead",  "gamemaps", "vgahead",
                                               "vgadict",  "vgagraph", "vswap"};
  for (const Variant* v : variants::kAll) {
    const test::InputFiles& clean = test::SampleInputs(*v);
    for (const bool cut : {true, false}) {
      SCOPED_TRACE(std::string(v->name) + (cut ? ", every input cut" : ", bytes flipped"));
      test::InputFiles damaged;
      for (const auto& [base, bytes] : clean) {
        damaged[base] =
            cut ? Bytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(bytes.size() * 3 / 5))
                : Flips(base, bytes, 3)[2].bytes;
      }
      test::ScratchDir dir;
      test::WriteInputs(dir, *v, damaged);
      const test::ProgramRun run = test::RunProgram(*v, dir.path());
      EXPECT_EQ(run.exit_status, 0);
      EXPECT_EQ(run.signal, 0);
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(test::UnexpectedLines(run.out, *v, all_inputs), std::vector<std::string>{});
      EXPECT_TRUE(run.out.ends_with("; see the lines above that name a file\n"))
          << "no summary of the damage reports at the end";
      EXPECT_EQ(test::StructuralProblems(dir, *v), std::vector<std::string>{});
      if (!cut) continue;
      for (const std::string& base : all_inputs) {
        if (base == "audiohed") continue;
        EXPECT_FALSE(test::DamageLines(run.out, *v, {base}).empty()) << base << " not reported";
      }
    }
  }
}

}  // namespace
}  // namespace unpack
