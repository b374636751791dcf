// Every input is read from the system about once, whatever order its items lie
// in: the bytes that this process reads while the stages run (rchar in
// /proc/self/io, every byte that a read call brings in) stay within 1.1 times
// the bytes that the items take in their files.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "fileio/byte_order.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/run_stages.hpp"
#include "tests/support/scratch_dir.hpp"
#include "tools/sampledata/sample_set.hpp"

namespace unpack {
namespace {

using test::Bytes;
using Files = std::map<std::string, Bytes>;  // by base name

const Variant& kra = variants::kra;

std::optional<uint64_t> BytesReadSoFar() {
  std::ifstream io("/proc/self/io");
  std::string key;
  uint64_t value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return std::nullopt;
}

Files Encoded(const sample::SampleSet& set, sample::PageOrder pages, sample::MapOrder maps) {
  Files files;
  for (sample::EncodedFile& file : sample::EncodeSampleSet(set, kra, pages, maps)) {
    files[file.base_name] = std::move(file.bytes);
  }
  return files;
}

uint64_t SizeOf(const Files& files) {
  uint64_t bytes = 0;
  for (const auto& [base, content] : files) bytes += content.size();
  return bytes;
}

// A graphics header whose offsets go up and down: every other chunk spans the
// whole data file, the others have negative lengths.
Bytes OffsetsUpAndDown(std::size_t offsets, std::size_t data_size) {
  Bytes head(3 * offsets);
  for (std::size_t i = 0; i < offsets; ++i) {
    StoreLe24(head, 3 * i, i % 2 == 0 ? 0 : static_cast<uint32_t>(data_size));
  }
  return head;
}

TEST(InputReads, EachInputIsReadAboutOnceWhateverTheOrderOfItsItems) {
  if (test::RunsUnderEmulator()) GTEST_SKIP() << "the counts would be the emulator's";
  if (!BytesReadSoFar()) GTEST_SKIP() << "no read counts in /proc/self/io";

  const sample::SampleSet set = sample::MakeSampleSet(kra);
  const Files in_order = Encoded(set, sample::PageOrder::kPageOrder, sample::MapOrder::kSlotOrder);
  const Files shuffled = Encoded(set, sample::PageOrder::kShuffled, sample::MapOrder::kShuffled);
  auto pick = [](const Files& from, std::initializer_list<const char*> bases) {
    Files files;
    for (const char* base : bases) files[base] = from.at(base);
    return files;
  };

  struct Case {
    const char* what;
    test::Stages stages;
    Files files;
    uint64_t item_bytes;  // what the items take; the files' sizes when 0
  };
  std::vector<Case> cases = {
      {"maps in slot order", test::Stages::kMaps, pick(in_order, {"maphead", "gamemaps"}), 0},
      {"maps shuffled", test::Stages::kMaps, pick(shuffled, {"maphead", "gamemaps"}), 0},
      {"maps shuffled in a 5 MiB file", test::Stages::kMaps,
       pick(shuffled, {"maphead", "gamemaps"}), 0},
      {"graphics chunks in order", test::Stages::kGraphics,
       pick(in_order, {"vgahead", "vgadict", "vgagraph"}), 0},
      {"graphics chunk offsets going up and down", test::Stages::kGraphics,
       pick(in_order, {"vgahead", "vgadict", "vgagraph"}), 0},
      {"pages shuffled", test::Stages::kPages, pick(shuffled, {"vswap"}), 0},
  };
  // Only the maps' bytes of the large map file are read, not the zeros after.
  cases[2].item_bytes = SizeOf(cases[2].files);
  cases[2].files["gamemaps"].resize(5 << 20, 0);
  Files& graphics = cases[4].files;
  graphics["vgahead"] =
      OffsetsUpAndDown(graphics["vgahead"].size() / 3, graphics["vgagraph"].size());

  for (const Case& c : cases) {
    test::ScratchDir dir;
    dir.MakeLayout();
    for (const auto& [base, bytes] : c.files) test::WriteBytes(dir.Input(base, kra), bytes);
    const uint64_t before = *BytesReadSoFar();
    (void)test::RunStages(kra, dir, c.stages);
    const uint64_t read = *BytesReadSoFar() - before;
    // Beside the inputs: the first look at /proc/self/io, some 200 bytes.
    const uint64_t items = c.item_bytes != 0 ? c.item_bytes : SizeOf(c.files);
    EXPECT_LE(read, items + items / 10 + 1024) << c.what << ": " << items << " bytes of items";
  }
}

}  // namespace
}  // namespace unpack
