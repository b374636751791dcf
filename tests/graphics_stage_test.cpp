// The two graphics stages end to end through the real programs: the sample
// graphics of every variant converted byte for byte with the exact log, and
// every file that can fail to open.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>

#include "fileio/byte_order.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/run_stages.hpp"
#include "tests/support/scratch_dir.hpp"
#include "tools/sampledata/encoded.hpp"
#include "tools/sampledata/sample_set.hpp"

namespace unpack {
namespace {

using test::Bytes;
using test::ScratchDir;

// The program's log without the open failures of the other stages' inputs,
// which these tests do not provide.
std::string GraphicsLog(const std::string& out, const Variant& v) {
  std::istringstream lines(out);
  std::string kept;
  for (std::string line; std::getline(lines, line);) {
    const bool other_input = line.starts_with("Couldn't open data/original/") &&
                             line.ends_with(std::string(".") + v.EXTENSION + " to read") &&
                             line.find("/vga") == std::string::npos;
    if (!other_input) kept += line + "\n";
  }
  return kept;
}

void WriteGraphicsInputs(const ScratchDir& dir, const Variant& v, const GraphicsFiles& files,
                         bool head = true, bool dict = true, bool data = true) {
  std::filesystem::create_directories(dir.path() / "data" / "original");
  if (head) test::WriteBytes(dir.Input("vgahead", v), files.vgahead);
  if (dict) test::WriteBytes(dir.Input("vgadict", v), files.vgadict);
  if (data) test::WriteBytes(dir.Input("vgagraph", v), files.vgagraph);
}

// What the graphics stages of `v` log and write for `chunks`, stored as `files`.
struct Converted {
  std::string log;
  Bytes head;
  Bytes data;
};

Converted ExpectedConversion(const std::vector<Bytes>& chunks, const GraphicsFiles& files,
                             const Variant& v) {
  // One line a chunk; a picture whose width is not a multiple of 4 puts its
  // message right after "to".
  const Bytes& sizes = chunks[0];
  Converted expected;
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    expected.log += "Chunk " + std::to_string(i) + " expanded " + std::to_string(files.starts[i]) +
                    " from " + std::to_string(files.starts[i + 1] - files.starts[i]) + " to";
    const std::size_t picture = i - static_cast<std::size_t>(v.PIC_FIRST);
    if (i >= std::size_t(v.PIC_FIRST) && i < std::size_t(v.TILE8_CHUNK)) {
      const int width = LoadLe16(sizes, 4 * picture);
      const int height = LoadLe16(sizes, 4 * picture + 2);
      if (width % 4 != 0 && height != 0) expected.log += "Not divisible by 4?\n";
    }
    expected.log += ' ';  // one append at a time: g++ 12 warns falsely on " " + string at -O3
    expected.log += std::to_string(chunks[i].size()) + "\n";
    test::AppendBe32(expected.head, static_cast<uint32_t>(expected.data.size()));
    expected.data.insert(expected.data.end(), chunks[i].begin(), chunks[i].end());
  }
  test::AppendBe32(expected.head, static_cast<uint32_t>(expected.data.size()));
  return expected;
}

TEST(GraphicsConversion, SampleGraphicsOfEveryVariantConvertExactly) {
  for (const Variant* v : variants::kAll) {
    const std::vector<Bytes> chunks = sample::MakeSampleSet(*v).graphics_chunks;
    const GraphicsFiles files = sample::Graphics(chunks, *v);
    ScratchDir dir;
    dir.MakeLayout();
    WriteGraphicsInputs(dir, *v, files);
    test::WriteBytes(dir.Output("vgahead", *v), Bytes(5000, 0xAA));  // replaced whole

    const test::ProgramRun run = test::RunProgram(*v, dir.path());
    EXPECT_EQ(run.exit_status, 0) << v->name;
    // The other stages' four inputs are missing.
    EXPECT_EQ(run.err, std::string("unpack-files-") + v->name +
                           ": 4 inputs could not be opened (see the log); romfiles-inspect "
                           "identify tells what data/original/ holds and what to do\n")
        << v->name;

    const Converted expected = ExpectedConversion(chunks, files, *v);
    ASSERT_NE(expected.log.find(" toNot divisible by 4?\n 220\n"),
              std::string::npos);  // the 22 x 10 picture
    EXPECT_EQ(GraphicsLog(run.out, *v), expected.log) << v->name;
    EXPECT_EQ(test::ReadFileBytes(dir.Output("vgahead", *v)), expected.head) << v->name;
    EXPECT_EQ(test::ReadFileBytes(dir.Output("vgagraph", *v)), expected.data) << v->name;
  }
}

// The program reads the header's offsets and no byte after them: a set whose
// header goes on for a few bytes converts with the log of one whose header
// does not, and no summary. Only a header of exactly another variant's size
// (that variant's offsets, most likely) gets a line, which names the program
// for it, and the summary that counts it.
TEST(GraphicsConversion, BytesAfterTheHeaderOffsetsAreIgnoredUnlessOfAnotherVariantsSize) {
  for (const Variant* v : variants::kAll) {
    const std::vector<Bytes> chunks = sample::MakeSampleSet(*v).graphics_chunks;
    const GraphicsFiles files = sample::Graphics(chunks, *v);
    const Converted expected = ExpectedConversion(chunks, files, *v);
    const std::size_t own = files.vgahead.size();
    ASSERT_EQ(own, 3 * (static_cast<std::size_t>(v->GRCHUNK_TOTAL) + 1));
    std::vector<std::pair<std::size_t, std::string>> cases;  // header size, report line
    for (std::size_t extra = 1; extra <= 9; ++extra) cases.emplace_back(own + extra, "");
    for (const Variant* other : variants::kAll) {
      const std::size_t size = 3 * (static_cast<std::size_t>(other->GRCHUNK_TOTAL) + 1);
      if (size <= own) continue;
      cases.emplace_back(
          size, std::string("data/original/vgahead.") + v->EXTENSION + ": header: holds " +
                    std::to_string(size) + " bytes, the size of a " + other->name +
                    " graphics header; unpack-files-" + v->name + " reads " + std::to_string(own) +
                    "; convert these files with unpack-files-" + other->name + "\n");
    }
    for (const auto& [size, line] : cases) {
      SCOPED_TRACE(std::string(v->name) + ", a header of " + std::to_string(size) + " bytes");
      GraphicsFiles longer = files;
      longer.vgahead.resize(size, 0xA5);  // neither read nor taken for offsets
      ScratchDir dir;
      dir.MakeLayout();
      WriteGraphicsInputs(dir, *v, longer);
      const std::string summary =
          line.empty() ? "" : "1 problem in 1 file; see the lines above that name a file\n";
      EXPECT_EQ(GraphicsLog(test::RunStages(*v, dir).log, *v), line + expected.log + summary);
      EXPECT_EQ(test::ReadFileBytes(dir.Output("vgahead", *v)), expected.head);
      EXPECT_EQ(test::ReadFileBytes(dir.Output("vgagraph", *v)), expected.data);
    }
  }
}

TEST(GraphicsConversion, EachFailedOpenEndsTheStageAndLeavesItsFiles) {
  const Variant& kra = variants::kra;
  const GraphicsFiles files = sample::Graphics(sample::MakeSampleSet(kra).graphics_chunks, kra);
  const Bytes old = {1, 2, 3};
  enum class Outputs { kNoFolder, kOldFiles, kDataOutputIsAFolder };
  struct Case {
    const char* what;
    bool head, dict, data;  // which inputs exist
    Outputs outputs;
    std::string log;
    std::optional<Bytes> head_out;  // nullopt: no such file
    std::optional<Bytes> data_out;
  };
  const Case cases[] = {
      {"dictionary missing", true, false, true, Outputs::kOldFiles,
       "Couldn't open data/original/vgadict.kra to read\n", old, old},
      {"header output not creatable; the data input is not opened", true, true, false,
       Outputs::kNoFolder, "Couldn't open romfiles/vgahead.kra to write\n", std::nullopt,
       std::nullopt},
      {"data input missing", true, true, false, Outputs::kOldFiles,
       "Couldn't open data/original/vgagraph.kra to read\n", Bytes{}, old},
      {"data output not creatable", true, true, true, Outputs::kDataOutputIsAFolder,
       "Couldn't open romfiles/vgagraph.kra to write\n", Bytes{}, std::nullopt},
      {"graphics header missing", false, true, true, Outputs::kOldFiles,
       "Couldn't open data/original/vgahead.kra to read\n"
       "Graphics header not loaded; graphics not converted\n",
       old, old},
      {"graphics header and dictionary missing", false, false, true, Outputs::kOldFiles,
       "Couldn't open data/original/vgahead.kra to read\n"
       "Couldn't open data/original/vgadict.kra to read\n",
       old, old},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    WriteGraphicsInputs(dir, kra, files, c.head, c.dict, c.data);
    if (c.outputs != Outputs::kNoFolder) {
      std::filesystem::create_directories(dir.path() / "romfiles");
      test::WriteBytes(dir.Output("vgahead", kra), old);
    }
    if (c.outputs == Outputs::kOldFiles) test::WriteBytes(dir.Output("vgagraph", kra), old);
    if (c.outputs == Outputs::kDataOutputIsAFolder) {
      std::filesystem::create_directory(dir.Output("vgagraph", kra));
    }

    EXPECT_EQ(test::RunStages(kra, dir, test::Stages::kGraphics).log, c.log) << c.what;
    auto contents = [](const std::filesystem::path& path) -> std::optional<Bytes> {
      if (!std::filesystem::is_regular_file(path)) return std::nullopt;
      return test::ReadFileBytes(path);
    };
    EXPECT_EQ(contents(dir.Output("vgahead", kra)), c.head_out) << c.what;
    EXPECT_EQ(contents(dir.Output("vgagraph", kra)), c.data_out) << c.what;
  }
}

}  // namespace
}  // namespace unpack
