// Hostile inputs whose fields claim far more data than their files hold, or
// make the most of what they hold: pages that share one offset, sprite pages
// that share one shape, graphics chunks that expand 8 times. The real
// program's peak memory, measured as the child's largest resident set (by
// /usr/bin/time), stays within the output bytes plus twice the input bytes
// plus 16 MiB; and the output stays within the largest multiple of the input
// that the format allows for the stage.
#include <gtest/gtest.h>

#include <unistd.h>

#include "fileio/byte_order.hpp"
#include "tests/safety_support.hpp"
#include "tools/sampledata/byte_builder.hpp"
#include "tools/sampledata/hostile_pages.hpp"

namespace unpack {
namespace {

using sample::ByteBuilder;
using test::Bytes;
using test::kSanitized;

const Variant& kra = variants::kra;

// Peak memory may reach the output bytes, twice the input bytes and this.
constexpr uint64_t kConstantBytes = 16 << 20;
// Under the sanitizers the program also holds its runtime (the baseline of a
// run that converts nothing), a shadow byte for every 8 bytes it holds, and
// the red zones and size classes of its allocator: at most half again.
struct Hostile {
  std::string what;
  test::InputFiles files;
  // The largest output the format allows for these files: this many times the
  // input bytes, plus a constant for the fixed layouts (60 map planes, tables).
  uint64_t output_times_input = 9;
  uint64_t output_constant = 2 << 20;
  bool damaged = true;  // false for files the format allows, which give no report
};

Bytes PutLe32(Bytes bytes, std::size_t at, uint32_t value) {
  StoreLe32(bytes, at, value);
  return bytes;
}

// A graphics set whose chunk length prefixes claim 2 GiB and more.
Hostile HugeChunkPrefixes() {
  const test::InputFiles& sample = test::SampleInputs(kra);
  test::InputFiles files = {{"vgahead", sample.at("vgahead")},
                            {"vgadict", sample.at("vgadict")},
                            {"vgagraph", sample.at("vgagraph")}};
  const Bytes& head = files["vgahead"];
  for (int chunk = 1; chunk < kra.TILE8_CHUNK; ++chunk) {
    const std::size_t at = LoadLe24(head, 3 * std::size_t(chunk));
    files["vgagraph"] = PutLe32(files["vgagraph"], at, chunk % 2 == 0 ? 0x80000000u : 0x7FFFFFFFu);
  }
  return {"chunk prefixes claiming 2 GiB", files};
}

// The graphics 8 times case: offsets that go up and down, so that every other
// chunk spans the whole data file, whose prefix claims 8 times its Huffman
// data. All chunks together expand to 8 times the data file.
Hostile OverlappingChunks() {
  const test::InputFiles& sample = test::SampleInputs(kra);
  Bytes data = sample.at("vgagraph");
  data = PutLe32(data, 0, static_cast<uint32_t>(8 * (data.size() - 4)));
  ByteBuilder head;
  for (int i = 0; i <= kra.GRCHUNK_TOTAL; ++i) head.le24(i % 2 == 0 ? 0 : uint32_t(data.size()));
  return {"chunk offsets going up and down: 8 times the data",
          {{"vgahead", head.take()}, {"vgadict", sample.at("vgadict")}, {"vgagraph", data}}};
}

// 32767 pages of the largest length, all of them texture pages: at the file's
// last byte (each reaching 32766 bytes past the end), or past the end.
Hostile LongPagesPastTheEnd(bool inside) {
  constexpr uint32_t kPages = 32767;
  const uint32_t size = 6 + 6 * kPages + 4;
  ByteBuilder file;
  file.le16(kPages).le16(kPages).le16(kPages);
  for (uint32_t i = 0; i < kPages; ++i) file.le32(inside ? size - 1 : size + i);
  for (uint32_t i = 0; i < kPages; ++i) file.le16(0x7FFF);
  file.le32(0x01020304);
  return {inside ? "32767 pages of 32767 bytes at the last byte"
                 : "32767 pages of 32767 bytes past the end",
          {{"vswap", file.take()}}};
}

// Pages that share one offset each keep a buffer and data of their own.
Hostile SharedTexturePages() {
  return {"32767 texture pages of 32767 bytes at one offset",
          {{"vswap", sample::SharedTexturePages()}},
          5462,
          0,
          false};
}

// Sprite pages sharing one shape each give a bitmap of their own.
Hostile SpriteBomb() {
  return {"32767 sprite pages sharing one shape of 5438 full-height posts",
          {{"vswap", sample::SpriteBomb()}},
          586,
          0,
          false};
}

// Every map slot names one stored header whose planes claim the largest
// compressed length, and the largest expanded size.
Hostile LargestMapPlanes() {
  ByteBuilder table;
  table.le16(0xABCD);
  for (int slot = 0; slot < MAP_TOTAL; ++slot) table.le32(8);
  ByteBuilder maps;
  maps.zeros(8);
  maps.le32(46).le32(46).le32(46);                                 // plane offsets
  maps.le16(0x7FFF).le16(0x7FFF).le16(0x7FFF);                     // compressed lengths
  maps.le16(64).le16(64).zeros(16);                                // width, height, name
  maps.le16(0xFFFF);                                               // E
  for (int i = 0; i < 2000; ++i) maps.u8(0x01).u8(0xA7).u8(0x01);  // near copies of nothing
  return {"map planes claiming the largest lengths",
          {{"maphead", table.take()}, {"gamemaps", maps.take()}}};
}

uint64_t FileBytes(const std::filesystem::path& folder) {
  uint64_t total = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) total += entry.file_size();
  return total;
}

TEST(MemoryBound, HostileInputsStayWithinTheirOutputAndTwiceTheirInput) {
  if (test::RunsUnderEmulator()) GTEST_SKIP() << "the peak would be the emulator's";
  // Allocator statistics of a sanitizer build would count freed blocks that
  // it keeps in quarantine.
  setenv("ASAN_OPTIONS", "quarantine_size_mb=0:thread_local_quarantine_size_kb=0", 1);
  if (access("/usr/bin/time", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/time to measure with";
  test::ScratchDir empty;
  empty.MakeLayout();
  const uint64_t baseline =
      1024 * uint64_t(test::RunProgram(kra, empty.path(), {.measure_peak = true}).peak_rss_kib);

  const Hostile cases[] = {HugeChunkPrefixes(),
                           OverlappingChunks(),
                           LongPagesPastTheEnd(true),
                           LongPagesPastTheEnd(false),
                           LargestMapPlanes(),
                           SharedTexturePages(),
                           SpriteBomb()};
  for (const Hostile& hostile : cases) {
    SCOPED_TRACE(hostile.what);
    test::ScratchDir dir;
    test::WriteInputs(dir, kra, hostile.files);
    const test::ProgramRun run = test::RunProgram(kra, dir.path(), {.measure_peak = true});
    ASSERT_EQ(run.exit_status, 0);
    const uint64_t input_bytes = FileBytes(dir.path() / "data" / "original");
    const uint64_t output_bytes = FileBytes(dir.path() / "romfiles");
    EXPECT_LE(output_bytes, hostile.output_times_input * input_bytes + hostile.output_constant);
    const uint64_t held = output_bytes + 2 * input_bytes;
    const uint64_t limit = held + kConstantBytes + (kSanitized ? baseline + held / 2 : 0);
    const uint64_t peak = 1024 * uint64_t(run.peak_rss_kib);
    EXPECT_LE(peak, limit) << "in " << input_bytes << " B, out " << output_bytes << " B";
    std::vector<std::string> inputs;
    for (const auto& [base, bytes] : hostile.files) inputs.push_back(base);
    EXPECT_EQ(test::DamageLines(run.out, kra, inputs).empty(), !hostile.damaged);
    if (std::getenv("SAFETY_SHOW_FIGURES") != nullptr) {
      std::printf("%s: in %llu B, out %llu B (%.1f x), peak %.1f MiB, limit %.1f MiB\n",
                  hostile.what.c_str(), static_cast<unsigned long long>(input_bytes),
                  static_cast<unsigned long long>(output_bytes),
                  double(output_bytes) / double(input_bytes), double(peak) / (1 << 20),
                  double(limit) / (1 << 20));
    }
  }
}

}  // namespace
}  // namespace unpack
