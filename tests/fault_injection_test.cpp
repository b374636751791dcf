// Faults from outside the data: an output that cannot be written or is a
// pipe, an output folder that cannot be written to, an input that is a folder,
// an input that disappears between stages. Nothing crashes, each fault is
// reported, the other files convert as they would without it, and an output
// that a stage never reached keeps the contents it had.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <regex>

#include "audio/audio.hpp"
#include "driver/unpack_files.hpp"
#include "fileio/byte_order.hpp"
#include "graphics/graphics.hpp"
#include "maps/maps.hpp"
#include "pages/pages.hpp"
#include "tests/safety_support.hpp"
#include "tools/sampledata/byte_builder.hpp"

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

// A program started with standard descriptors closed, or with a log that nobody
// reads, converts exactly as it would otherwise and exits with 0: no data file
// takes the number of a closed descriptor, and no write to the log ends it.
TEST(FaultInjection, ClosedOrBrokenStandardOutputLeavesTheConversionWhole) {
  const Clean& clean = CleanConversion();
  const std::pair<const char*, test::RunOptions> cases[] = {
      {"standard output closed", {.closed = {STDOUT_FILENO}}},
      {"descriptors 0, 1 and 2 closed", {.closed = {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}}},
      {"standard output a pipe nobody reads", {.broken_pipe = true}},
  };
  for (const auto& [what, options] : cases) {
    SCOPED_TRACE(what);
    ScratchDir dir;
    test::WriteInputs(dir, kra, test::SampleInputs(kra));
    const test::ProgramRun run = test::RunProgram(kra, dir.path(), options);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(Outputs(dir) == clean.outputs);
  }
}

// An output that is the same file as an input, by a symbolic link, a hard link
// or the output folder linked to the input folder: the input is never cut or
// written, and the output is reported as not opened, with the reason.
TEST(FaultInjection, OutputThatIsAnInputLeavesTheInputWhole) {
  const auto link_output = [](const ScratchDir& dir, const std::string& base, bool hard) {
    const std::filesystem::path output = dir.Output(base, kra);
    std::filesystem::remove(output);
    if (hard) {
      std::filesystem::create_hard_link(dir.Input(base, kra), output);
    } else {
      std::filesystem::create_symlink("../data/original/" + base + ".kra", output);
    }
  };
  struct Case {
    std::string what;
    std::function<void(const ScratchDir&)> make;
    std::vector<std::string> linked;  // outputs that are inputs
  };
  std::vector<Case> cases;
  for (const std::string& base : kOutputs) {
    cases.push_back({"romfiles/" + base + " a symbolic link to its input",
                     [=](const ScratchDir& dir) { link_output(dir, base, false); },
                     {base}});
  }
  cases.push_back({"romfiles/vswap a hard link to its input",
                   [=](const ScratchDir& dir) { link_output(dir, "vswap", true); },
                   {"vswap"}});
  cases.push_back({"romfiles a symbolic link to data/original",
                   [](const ScratchDir& dir) {
                     std::filesystem::remove_all(dir.path() / "romfiles");
                     std::filesystem::create_directory_symlink("data/original",
                                                               dir.path() / "romfiles");
                   },
                   {"audiohed", "maphead", "gamemaps", "vgahead", "vswap"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    test::WriteInputs(dir, kra, test::SampleInputs(kra));
    c.make(dir);
    const test::ProgramRun run = test::RunProgram(kra, dir.path());
    EXPECT_EQ(run.exit_status, 0);
    for (const auto& [base, bytes] : test::SampleInputs(kra)) {
      EXPECT_TRUE(test::ReadWhole(dir.Input(base, kra)) == bytes) << base << " was changed";
    }
    for (const std::string& base : c.linked) {
      const std::string output = "romfiles/" + base + ".kra";
      EXPECT_NE(run.out.find("Couldn't open " + output + " to write\n" + output +
                             " is the input data/original/" + base +
                             ".kra itself; it is left as it is\n"),
                std::string::npos)
          << base;
    }
  }
}

// A symbolic link to an ordinary other file is followed: that file is
// replaced, as the output would be.
TEST(FaultInjection, OutputThatLinksToAnotherFileReplacesIt) {
  const Clean& clean = CleanConversion();
  ScratchDir dir;
  test::WriteInputs(dir, kra, test::SampleInputs(kra));
  test::WriteBytes(dir.path() / "elsewhere", Bytes(100000, 7));
  std::filesystem::create_symlink("../elsewhere", dir.Output("vswap", kra));
  const test::ProgramRun run = test::RunProgram(kra, dir.path());
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_TRUE(std::filesystem::is_symlink(dir.Output("vswap", kra)));
  EXPECT_TRUE(test::ReadWhole(dir.path() / "elsewhere") == clean.outputs.at("vswap"));
}

// Inputs of 3 GiB (sparse: they take no disk): each is reported once, and
// what lies past the first 2^31 - 1 bytes, which no 32-bit offset reaches, is
// told apart from what lies past the end of the file.
TEST(FaultInjection, InputsOf2GiBOrMoreAreReportedAndTheirLimitTold) {
  constexpr off_t kSize = off_t{3} << 30;
  ScratchDir dir;
  test::InputFiles files = {{"maphead", test::SampleInputs(kra).at("maphead")}};
  // Two texture pages: 32 bytes at 0x7FFFFFF0, of which 15 lie below 2^31 - 1,
  // and 4 bytes at 0x7FFFFFFF.
  sample::ByteBuilder vswap;
  vswap.le16(2).le16(2).le16(2).le32(0x7FFFFFF0).le32(0x7FFFFFFF).le16(32).le16(4);
  files["vswap"] = vswap.take();
  test::WriteInputs(dir, kra, files);
  for (const char* base : {"maphead", "vswap"}) {
    ASSERT_EQ(truncate(dir.Input(base, kra).c_str(), kSize), 0);
  }
  const test::ProgramRun run = test::RunProgram(kra, dir.path());
  EXPECT_EQ(run.exit_status, 0);
  for (const char* base : {"maphead", "vswap"}) {
    const std::string report = std::string("data/original/") + base +
                               ".kra: file: 3221225472 bytes; a 32-bit offset reaches only the "
                               "first 2147483647\n";
    const std::size_t at = run.out.find(report);
    EXPECT_NE(at, std::string::npos) << base;
    EXPECT_EQ(run.out.find(report, at + 1), std::string::npos) << base << " reported twice";
  }
  EXPECT_NE(run.out.find("data/original/vswap.kra: page 0: its 32 bytes run beyond what a 32-bit "
                         "offset reaches, which covers 15 of them; only those are kept\n"
                         "Reading chunk 0 (7ffffff0:16)...done\n"),
            std::string::npos);
  EXPECT_NE(run.out.find("data/original/vswap.kra: page 1: offset 0x7fffffff lies beyond what a "
                         "32-bit offset reaches; the page is taken as absent\n"),
            std::string::npos);
  EXPECT_EQ(test::ReadWhole(dir.Output("maphead", kra)), CleanConversion().outputs.at("maphead"));
}

// Inputs whose size says nothing of what they hold: a file under /proc has
// the size 0, whatever it reads as. The fixed-size reads take what was read as
// the truth: the report gives that count, and the stage uses those bytes and
// zeros after them. Here every such input is the program's own command line,
// its path and a zero byte.
TEST(FaultInjection, FixedSizeReadsTakeWhatWasReadAsTheTruth) {
  if (test::RunsUnderEmulator()) GTEST_SKIP() << "/proc/self/cmdline would be the emulator's";
  ScratchDir dir;
  test::WriteInputs(dir, kra, {});
  for (const char* base : {"maphead", "vgahead", "vgadict"}) {
    std::filesystem::create_symlink("/proc/self/cmdline", dir.Input(base, kra));
  }
  const test::ProgramRun run = test::RunProgram(kra, dir.path());
  EXPECT_EQ(run.exit_status, 0);
  const std::string program = std::string(UNPACK_FILES_BIN_DIR) + "/unpack-files-kra";
  Bytes cmdline(program.begin(), program.end());
  cmdline.push_back(0);
  ASSERT_LT(cmdline.size(), 242u);
  const std::string n = std::to_string(cmdline.size());
  for (const std::string& report :
       {"data/original/maphead.kra: header: " + n +
            " bytes, fewer than the 242 of the tag and 60 map offsets\n",
        "data/original/vgahead.kra: header: holds " + n + " bytes (" +
            std::to_string(cmdline.size() / 3) +
            " offsets of 3 bytes); unpack-files-kra reads 150 (450 bytes) and takes the missing "
            "ones as 0; files of another variant? romfiles-inspect identify tells\n",
        "data/original/vgadict.kra: dictionary: holds " + n +
            " bytes, too few for 256 nodes of 4 bytes; the rest are 0\n"}) {
    EXPECT_NE(run.out.find(report), std::string::npos) << report;
  }
  // The converted table from those bytes: a slot is present where its offset
  // is not 0.
  cmdline.resize(242, 0);
  Bytes expected;
  uint32_t present = 0;
  for (std::size_t slot = 0; slot < 60; ++slot) {
    const bool used = LoadLe32(cmdline, 2 + 4 * slot) != 0;
    test::AppendBe32(expected, used ? 4 + 48 * present++ : 0);
  }
  EXPECT_EQ(test::ReadWhole(dir.Output("maphead", kra)), expected);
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
    EXPECT_EQ(run.err,
              "unpack-files-kra: 1 input could not be opened (see the log); "
              "romfiles-inspect identify tells what data/original/ holds and what to do\n");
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

// An output that is a pipe is not opened, whether something reads it or not:
// the open does not wait for a reader, nothing is written into the pipe, and
// the other stages convert as they would.
TEST(FaultInjection, OutputThatIsAPipeIsNotOpenedAndTheRestConverts) {
  const Clean& clean = CleanConversion();
  for (const bool reader : {false, true}) {
    SCOPED_TRACE(reader ? "a pipe with a reader" : "a pipe without a reader");
    ScratchDir dir;
    test::WriteInputs(dir, kra, test::SampleInputs(kra));
    const std::string pipe = dir.Output("audiohed", kra).string();
    ASSERT_EQ(mkfifo(pipe.c_str(), 0666), 0);
    const int read_end = reader ? open(pipe.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    ASSERT_EQ(read_end >= 0, reader);
    const test::ProgramRun run = test::RunProgram(kra, dir.path());
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "");
    const std::string failure = "Couldn't open romfiles/audiohed.kra to write\n";
    EXPECT_EQ(run.out.rfind(failure, 0), 0u) << run.out.substr(0, 200);
    EXPECT_EQ(Normalised(Without(run.out, failure)), clean.log);
    std::map<std::string, Bytes> expected = clean.outputs;
    expected.erase("audiohed");
    EXPECT_TRUE(Outputs(dir) == expected);
    if (reader) {
      uint8_t byte = 0;
      EXPECT_LE(read(read_end, &byte, 1), 0) << "bytes were written into the pipe";
      close(read_end);
    }
  }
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
