// Faults from outside the data: an output that cannot be written, an output
// folder that cannot be written to, an input that is a folder, an input that
// disappears between stages. Nothing crashes, each fault is reported, the
// other files convert as they would without it, and an output that a stage
// never reached keeps the contents it had.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <regex>

#include "audio/audio.hpp"
#include "driver/unpack_files.hpp"
#include "graphics/graphics.hpp"
#include "maps/maps.hpp"
#include "pages/pages.hpp"
#include "tests/safety_support.hpp"

namespace unpack {
namespace {

using test::Bytes;
using test::ScratchDir;

const Variant& kra = variants::kra;
const std::vector<std::string> kOutputs = {"audiohed", "maphead",  "gamemaps",
                                           "vgahead",  "vgagraph", "vswap"};

// The log with the page addresses of sprite lines, which differ from run to
// run, taken out.
std::string Normalised(const std::string& log) {
  static const std::regex address(" Getting sprite page\\.\\.\\. [0-9a-f]+");
  return std::regex_replace(log, address, " Getting sprite page... <address>");
}

// The log of a line removed (once).
std::string Without(std::string log, const std::string& line) {
  const std::size_t at = log.find(line);
  if (at != std::string::npos) log.erase(at, line.size());
  return log;
}

// Whether the lines of `log` all occur in `all`, in the same order.
bool LinesAmong(const std::string& log, const std::string& all) {
  std::size_t from = 0;
  for (const fuzz::LogLine& line : fuzz::ClassifyLog(log, kra)) {
    from = all.find(line.text + "\n", from);
    if (from == std::string::npos) return false;
    from += line.text.size() + 1;
  }
  return true;
}

std::map<std::string, Bytes> Outputs(const ScratchDir& dir) {
  std::map<std::string, Bytes> outputs;
  for (const std::string& base : kOutputs) {
    // A link (to /dev/full) is the fault itself, not an output to compare.
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(dir.Output(base, kra)))) {
      outputs[base] = test::ReadWhole(dir.Output(base, kra));
    }
  }
  return outputs;
}

// The sample set converted without any fault: its log and its outputs.
struct Clean {
  std::string log;
  std::map<std::string, Bytes> outputs;
};

const Clean& CleanConversion() {
  static const Clean clean = [] {
    ScratchDir dir;
    test::WriteInputs(dir, kra, test::SampleInputs(kra));
    const test::ProgramRun run = test::RunProgram(kra, dir.path());
    return Clean{Normalised(run.out), Outputs(dir)};
  }();
  return clean;
}

// Earlier outputs, distinct from anything the conversion writes.
void PutEarlierOutputs(const ScratchDir& dir) {
  for (const std::string& base : kOutputs) {
    test::WriteBytes(dir.Output(base, kra), Bytes{'o', 'l', 'd', ' ', 'r', 'u', 'n'});
  }
}

TEST(FaultInjection, EachOutputThatCannotBeWrittenIsReportedAndTheRestConverts) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no writable /dev/full on this machine";
  const Clean& clean = CleanConversion();
  for (const std::string& base : kOutputs) {
    SCOPED_TRACE(base);
    ScratchDir dir;
    test::WriteInputs(dir, kra, test::SampleInputs(kra));
    std::filesystem::create_symlink("/dev/full", dir.Output(base, kra));
    const test::ProgramRun run = test::RunProgram(kra, dir.path());
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "");
    const std::string failure = "Couldn't write romfiles/" + base + ".kra\n";
    EXPECT_NE(run.out.find(failure), std::string::npos);
    // The stage with the failing output stops writing (and logging its
    // writes) at the failure; every other line is the clean conversion's.
    EXPECT_TRUE(LinesAmong(Normalised(Without(run.out, failure)), clean.log));
    std::map<std::string, Bytes> expected = clean.outputs;
    expected.erase(base);
    std::map<std::string, Bytes> outputs = Outputs(dir);
    outputs.erase(base);
    EXPECT_TRUE(outputs == expected);
  }
}

TEST(FaultInjection, ReadOnlyOutputFolderIsReportedAndKeepsItsFiles) {
  ScratchDir dir;
  test::WriteInputs(dir, kra, test::SampleInputs(kra));
  PutEarlierOutputs(dir);
  for (const std::string& base : kOutputs) chmod(dir.Output(base, kra).c_str(), 0444);
  chmod((dir.path() / "romfiles").c_str(), 0555);
  chmod(dir.path().c_str(), 0755);  // so that the program can reach it as another user
  const std::map<std::string, Bytes> before = Outputs(dir);

  // As root, permissions bind only once the child has given up root's ids.
  const test::ProgramRun run = test::RunProgram(kra, dir.path(), {.as_nobody = true});
  if (run.exit_status == 125) GTEST_SKIP() << "cannot take another user's ids as root here";
  EXPECT_EQ(run.exit_status, 0);
  std::string expected;
  for (const char* base : {"audiohed", "maphead", "gamemaps", "vgahead", "vswap"}) {
    expected += std::string("Couldn't open romfiles/") + base + ".kra to write\n";
  }
  EXPECT_EQ(run.out, expected);
  EXPECT_TRUE(Outputs(dir) == before);
}

// For each input: the line that reports it, and the outputs it leaves as they
// were (those of the stages it ends) or empty.
struct MissingInput {
  std::string base;
  std::vector<std::string> kept;
  std::vector<std::string> emptied;
  std::string extra_line;  // a further line the stage prints, if any
  // Outputs that a later stage then writes otherwise, with their contents.
  std::map<std::string, Bytes> written = {};
};

const MissingInput kMissingInputs[] = {
    {"audiohed", {"audiohed"}, {}, ""},
    // Without the map header table the map file holds no map: the magic alone.
    {"maphead", {"maphead"}, {}, "", {{"gamemaps", {0x12, 0x34, 0x56, 0x78}}}},
    {"gamemaps", {"gamemaps"}, {}, ""},
    {"vgahead",
     {"vgahead", "vgagraph"},
     {},
     "Graphics header not loaded; graphics not converted\n"},
    {"vgadict", {"vgahead", "vgagraph"}, {}, ""},
    {"vgagraph", {"vgagraph"}, {"vgahead"}, ""},
    {"vswap", {"vswap"}, {}, ""},
};

// The log reports the missing input once, with the stage's further line if it
// has one, and holds nothing but progress lines besides.
void ExpectReported(const std::string& log, const MissingInput& missing) {
  const std::string failure = "Couldn't open data/original/" + missing.base + ".kra to read\n";
  EXPECT_NE(log.find(failure), std::string::npos);
  const std::string rest = Without(Without(log, failure), missing.extra_line);
  EXPECT_EQ(rest.find("Couldn't"), std::string::npos);
  if (!missing.extra_line.empty()) {
    EXPECT_NE(log.find(missing.extra_line), std::string::npos);
  }
  for (const fuzz::LogLine& line : fuzz::ClassifyLog(rest, kra)) {
    EXPECT_EQ(line.kind, fuzz::LineKind::kProgress) << line.text;
  }
}

// Every output of `dir` is the clean conversion's, except those of `missing`.
void ExpectOutputs(const ScratchDir& dir, const MissingInput& missing) {
  const Clean& clean = CleanConversion();
  for (const auto& [name, bytes] : Outputs(dir)) {
    const std::string& base = name;
    const auto in = [&base](const std::vector<std::string>& list) {
      return std::find(list.begin(), list.end(), base) != list.end();
    };
    if (in(missing.kept)) {
      EXPECT_EQ(bytes, (Bytes{'o', 'l', 'd', ' ', 'r', 'u', 'n'})) << base << " was changed";
    } else if (in(missing.emptied)) {
      EXPECT_EQ(bytes, Bytes{}) << base;
    } else if (missing.written.count(base) != 0) {
      EXPECT_EQ(bytes, missing.written.at(base)) << base;
    } else {
      EXPECT_TRUE(bytes == clean.outputs.at(base)) << base << " differs from a clean conversion";
    }
  }
}

TEST(FaultInjection, InputThatIsAFolderIsReportedLikeAMissingOne) {
  for (const MissingInput& missing : kMissingInputs) {
    SCOPED_TRACE(missing.base);
    ScratchDir dir;
    test::InputFiles files = test::SampleInputs(kra);
    files.erase(missing.base);
    test::WriteInputs(dir, kra, files);
    std::filesystem::create_directory(dir.Input(missing.base, kra));
    PutEarlierOutputs(dir);
    const test::ProgramRun run = test::RunProgram(kra, dir.path());
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "");
    ExpectReported(run.out, missing);
    ExpectOutputs(dir, missing);
  }
}

TEST(FaultInjection, InputThatIsAPipeWithoutWriterIsReportedAtOnce) {
  ScratchDir dir;
  test::InputFiles files = test::SampleInputs(kra);
  files.erase("audiohed");
  test::WriteInputs(dir, kra, files);
  ASSERT_EQ(mkfifo(dir.Input("audiohed", kra).c_str(), 0666), 0);
  PutEarlierOutputs(dir);
  const test::ProgramRun run = test::RunProgram(kra, dir.path());
  EXPECT_EQ(run.exit_status, 0);
  ExpectReported(run.out, kMissingInputs[0]);
  ExpectOutputs(dir, kMissingInputs[0]);
}

TEST(FaultInjection, InputThatDisappearsBetweenStages) {
  for (const MissingInput& missing : kMissingInputs) {
    SCOPED_TRACE(missing.base);
    ScratchDir dir;
    test::WriteInputs(dir, kra, test::SampleInputs(kra));
    PutEarlierOutputs(dir);
    std::string log_text;
    Log log(&log_text);
    Conversion c(kra, log, dir.fd());
    StageTables t;
    // Stage by stage, the input taken away right before the first stage that
    // opens it.
    const std::pair<std::string, std::function<void()>> stages[] = {
        {"audiohed", [&] { process_audiohed(c); }},
        {"maphead", [&] { process_maphead(c, t.maps); }},
        {"gamemaps", [&] { process_gamemaps(c, t.maps); }},
        {"vgahead", [&] { process_vgahead(c, t.graphics); }},
        {"vgadict", [&] { process_vgagraph(c, t.graphics); }},
        {"vswap", [&] { process_vswap(c, t.pages); }}};
    for (const auto& [first_input, stage] : stages) {
      const bool opens =
          first_input == missing.base || (missing.base == "vgagraph" && first_input == "vgadict");
      if (opens) std::filesystem::remove(dir.Input(missing.base, kra));
      stage();
    }
    ExpectReported(log_text, missing);
    ExpectOutputs(dir, missing);
  }
}

}  // namespace
}  // namespace unpack
