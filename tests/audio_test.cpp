// The audio header stage, run as the real program in a scratch directory.
#include <gtest/gtest.h>

#include "audio/audiohed_writer.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/run_stages.hpp"
#include "tests/support/scratch_dir.hpp"

namespace unpack {
namespace {

using test::Bytes;
using test::ScratchDir;

const Variant& kra = variants::kra;

// Each group of 4 input bytes must come out reversed, and 1 to 3 bytes left at the end must vanish
// without an error exit or a log line naming the file.
TEST(AudioHeader, WordsAreRewrittenBigEndian) {
  struct Case {
    const char* what;
    Bytes input;
    Bytes output;
  };
  const Case cases[] = {
      {"empty input", {}, {}},
      {"1 byte", {9}, {}},
      {"3 bytes", {9, 8, 7}, {}},
      {"two words", {1, 2, 3, 4, 5, 6, 7, 8}, {4, 3, 2, 1, 8, 7, 6, 5}},
      {"10 bytes: the last 2 left out", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {4, 3, 2, 1, 8, 7, 6, 5}},
      {"most negative word", {0, 0, 0, 0x80}, {0x80, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // A new directory for each case, so that no output of the case before can satisfy the
    // comparison.
    ScratchDir dir;
    dir.MakeLayout();
    test::WriteBytes(dir.Input("audiohed", kra), c.input);
    const test::ProgramRun run = test::RunProgram(kra, dir.path());
    EXPECT_EQ(run.exit_status, 0) << c.what;
    EXPECT_EQ(test::ReadFileBytes(dir.Output("audiohed", kra)), c.output) << c.what;
    EXPECT_EQ(run.out.find("audiohed"), std::string::npos) << c.what << ": " << run.out;
  }
}

// Takes the words through the writer and then the program, so the two must agree on the input's
// byte order. 0x12345678 has to come out as the bytes 12 34 56 78.
TEST(AudioHeader, ConvertsEncodedWordsOfEveryVariant) {
  const uint32_t words[] = {0, 0x12345678, 0xFFFFFFFF, 0x80000000, 4242};
  for (const Variant* v : variants::kAll) {
    ScratchDir dir;
    dir.MakeLayout();
    test::WriteBytes(dir.Input("audiohed", *v), EncodeAudioHeader(words));
    (void)test::RunProgram(*v, dir.path());
    Bytes expected;
    for (const uint32_t w : words) {
      test::AppendBe32(expected, w);
    }
    EXPECT_EQ(test::ReadFileBytes(dir.Output("audiohed", *v)), expected) << v->name;
  }
}

// The old output is longer than the new one: without truncation, 60 bytes of 0xAA would follow the
// 4 converted ones.
TEST(AudioHeader, ExistingOutputIsEmptiedFirst) {
  ScratchDir dir;
  dir.MakeLayout();
  test::WriteBytes(dir.Output("audiohed", kra), Bytes(64, 0xAA));
  test::WriteBytes(dir.Input("audiohed", kra), {1, 2, 3, 4});
  (void)test::RunProgram(kra, dir.path());
  EXPECT_EQ(test::ReadFileBytes(dir.Output("audiohed", kra)), (Bytes{4, 3, 2, 1}));
}

// Holds only if a failed open of the input comes before anything that would truncate the output.
TEST(AudioHeader, MissingInputLeavesAnEarlierOutputAlone) {
  ScratchDir dir;
  dir.MakeLayout();
  test::WriteBytes(dir.Output("audiohed", kra), {5, 6, 7});
  const test::ProgramRun run = test::RunProgram(kra, dir.path());
  EXPECT_NE(run.out.find("Couldn't open data/original/audiohed.kra to read\n"), std::string::npos);
  EXPECT_EQ(test::ReadFileBytes(dir.Output("audiohed", kra)), (Bytes{5, 6, 7}));
}

TEST(AudioHeader, UnwritableOutputIsReportedOnce) {
  ScratchDir dir;
  dir.MakeLayout();
  test::WriteBytes(dir.Input("audiohed", kra), Bytes(4000, 1));
  // On Linux, /dev/full can be opened for writing but fails writes with a full-device error, so
  // the failure comes after a successful open.
  std::filesystem::create_symlink("/dev/full", dir.Output("audiohed", kra));
  const std::string log = test::RunStages(kra, dir, test::Stages::kAudio).log;
  const std::string line = "Couldn't write romfiles/audiohed.kra\n";
  // Must stop the test on failure: in a log without the name, find and rfind below would both give
  // npos and compare equal.
  ASSERT_NE(log.find(line), std::string::npos) << log;
  // The only line that names the file.
  EXPECT_EQ(log.find("audiohed"), log.rfind("audiohed")) << log;
}

}  // namespace
}  // namespace unpack
