// The C example of docs/FORMAT.md, run on the sample set of every variant as
// the real program converts it: the map plane and the sprite it prints must be
// the content the sample-data tool encoded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/run_program.hpp"
#include "tests/support/scratch_dir.hpp"
#include "tools/sampledata/sample_set.hpp"

namespace unpack {
namespace {

// What the example prints for the map in `slot` and sprite `sprite`.
std::string Expected(const sample::SampleSet& set, int slot, int sprite) {
  const MapContent& map = *set.maps.slots[slot];
  const std::string name(map.name.begin(), std::find(map.name.begin(), map.name.end(), uint8_t{0}));
  std::string text = "map " + std::to_string(slot) + " \"" + name + "\" " +
                     std::to_string(map.width) + "x" + std::to_string(map.height) + " plane 0:\n";
  char hex[8];
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      std::snprintf(hex, sizeof hex, "%s%04x", x == 0 ? "" : " ", map.planes[0][64 * y + x]);
      text += hex;
    }
    text += "\n";
  }
  text += "sprite " + std::to_string(sprite) + ":\n";
  const auto& bitmap = *set.pages.sprites[sprite];
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      std::snprintf(hex, sizeof hex, "%s%02x", x == 0 ? "" : " ", bitmap[64 * x + y]);
      text += hex;
    }
    text += "\n";
  }
  return text;
}

std::string RunExample(const std::filesystem::path& dir, const Variant& v, int slot, int sprite) {
  const std::string command = std::string(READ_CONVERTED) + " '" + (dir / "romfiles").string() +
                              "' " + v.EXTENSION + " " + std::to_string(slot) + " " +
                              std::to_string(sprite) + " > '" + (dir / "example.out").string() +
                              "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  const test::Bytes out = test::ReadFileBytes(dir / "example.out");
  return std::string(out.begin(), out.end());
}

TEST(FormatExample, ReadsAMapPlaneAndASpriteOfEveryVariant) {
  for (const Variant* v : variants::kAll) {
    const sample::SampleSet set = sample::MakeSampleSet(*v);
    test::ScratchDir dir;
    sample::WriteSampleSet(set, *v, dir.path());
    ASSERT_EQ(test::RunProgram(*v, dir.path()).exit_status, 0);
    // The last present map slot and the last sprite with a bitmap: the ones
    // whose offsets count every item before them.
    int slot = MAP_TOTAL - 1, sprite = static_cast<int>(set.pages.sprites.size()) - 1;
    while (slot > 0 && !set.maps.slots[slot]) --slot;
    while (sprite > 0 && !set.pages.sprites[sprite]) --sprite;
    ASSERT_TRUE(set.maps.slots[slot] && set.pages.sprites[sprite]) << v->name;
    EXPECT_EQ(RunExample(dir.path(), *v, slot, sprite), Expected(set, slot, sprite)) << v->name;
  }
}

}  // namespace
}  // namespace unpack
