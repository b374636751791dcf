// The driver and the conventions every stage shares: the stage sequence, the
// variant table, the path scheme, the open rule (seen through the real
// programs) and the way damage reports enter the log.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <set>

#include "base/log.hpp"
#include "base/paths.hpp"
#include "base/stage_files.hpp"
#include "base/variants.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/scratch_dir.hpp"
#include "tools/sampledata/sample_set.hpp"

namespace unpack {
namespace {

using test::ScratchDir;

// The pictures run from PIC_FIRST for PIC_TOTAL chunks, so the tile chunk must be the very next
// index and still lie below GRCHUNK_TOTAL. A table row where one of these columns is changed alone
// fails here.
TEST(Variants, ColumnsAreConsistent) {
  for (const Variant* v : variants::kAll) {
    EXPECT_EQ(std::strlen(v->EXTENSION), 3u) << v->name;
    // Compares the text, not the pointers: the name of a variant doubles as its file extension.
    EXPECT_STREQ(v->EXTENSION, v->name);
    EXPECT_EQ(v->TILE8_CHUNK, v->PIC_FIRST + v->PIC_TOTAL) << v->name;
    EXPECT_LT(v->TILE8_CHUNK, v->GRCHUNK_TOTAL) << v->name;
  }
}

// The prefix brings its own dot, so "romfiles/audiohed." and "krb" are simply joined; a prefix
// without the dot would give a wrong name.
TEST(Paths, PrefixThenExtension) {
  EXPECT_STREQ(BuildPath("data/original/vgagraph.", variants::gpy).c_str(),
               "data/original/vgagraph.gpy");
  EXPECT_STREQ(BuildPath("romfiles/audiohed.", variants::krb).c_str(), "romfiles/audiohed.krb");
}

// A report is one line "PATH: ITEM: what". One made while a line is open waits
// for the write that ends that line, so that an open line is never broken.
// The pieced lines print exactly what printf prints for the same values.
TEST(Log, PiecedLinesPrintAsPrintfDoes) {
  const std::string long_text(300, 'x');
  std::string pieced, printed;
  Log by_pieces(&pieced), by_printf(&printed);
  // The smallest int is written as a subtraction because 2147483648 does not fit an int: the plain
  // literal would have a wider type, and the list needs one type throughout.
  for (const int32_t n : {0, 7, -1, 2147483647, -2147483647 - 1}) {
    for (const uint32_t h : {0u, 0x2f0u, 0xffffffffu}) {
      // With n = 7 and h = 0x2f0 both logs get "Reading chunk 7 (2f0:7)...done": hex in lower
      // case, without prefix or padding. The put leaves the line open, and line() ends it.
      by_pieces.put("Reading chunk ", n, " (", Log::Hex{h}, ":", n, ")...");
      by_printf.printf("Reading chunk %d (%x:%d)...", n, h, n);
      by_pieces.line("done");
      by_printf.printf("done\n");
    }
  }
  by_pieces.put(long_text, " ", 5, "\n");  // longer than the pieces' own room
  by_printf.printf("%s %d\n", long_text.c_str(), 5);
  EXPECT_EQ(pieced, printed);
}

TEST(Report, WaitsForTheOpenLineToEnd) {
  ScratchDir dir;
  dir.MakeLayout();
  // The file has to exist so that it can be opened and its path named in the reports; no case
  // reads the byte.
  test::WriteBytes(dir.Input("vgagraph", variants::kra), {1});
  const InputFile in = InputFile::OpenRead(dir.fd(), "data/original/vgagraph.kra");
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*write)(Conversion& c, const InputFile& in);
    const char* log;
  };
  const Case cases[] = {
      {"no line open: at once",
       [](Conversion& c, const InputFile& in) {
         Report(c, in, "chunk 5", "%d of %d", 1, 2);
         c.log.printf("Chunk 6 expanded 0 from 1 to 2\n");
       },
       "data/original/vgagraph.kra: chunk 5: 1 of 2\nChunk 6 expanded 0 from 1 to 2\n"},
      {"open line: after it, in order",
       [](Conversion& c, const InputFile& in) {
         c.log.printf("Chunk 5 expanded %d from %d to", 700, 200);
         Report(c, in, "chunk 5", "first");
         Report(c, in, "chunk 5", "second");
         c.log.printf(" %d\n", 640);
       },
       "Chunk 5 expanded 700 from 200 to 640\n"
       "data/original/vgagraph.kra: chunk 5: first\ndata/original/vgagraph.kra: chunk 5: second\n"},
      {"a write of two lines that ends the open line: after both",
       [](Conversion& c, const InputFile& in) {
         c.log.printf("Chunk 5 expanded 700 from 200 to");
         Report(c, in, "chunk 5", "late");
         // The newline in the middle of this text already ends the open line, but the report may
         // not split a single write, so it comes only after " 640".
         c.log.printf("Not divisible by 4?\n %d\n", 640);
       },
       "Chunk 5 expanded 700 from 200 toNot divisible by 4?\n 640\n"
       "data/original/vgagraph.kra: chunk 5: late\n"},
      {"a line left open at the end: the report still comes",
       [](Conversion& c, const InputFile& in) {
         // No newline ever follows, so the report has nothing to wait for but the end of the
         // conversion and the log. It then comes directly after the open text, with no newline put
         // between.
         c.log.printf("PM_GetPage: Invalid page request");
         Report(c, in, "page 3", "lost?");
       },
       "PM_GetPage: Invalid page requestdata/original/vgagraph.kra: page 3: lost?\n"},
  };
  for (const Case& c : cases) {
    std::string text;
    {
      // The inner scope ends the conversion first and the log second, both before the text is
      // compared; a report still waiting must have reached the text by then.
      Log log(&text);
      Conversion conversion(variants::kra, log, dir.fd());
      c.write(conversion, in);
    }
    EXPECT_EQ(text, c.log) << c.what;
  }
}

// A report longer than the room its text and its line are put together in
// (long paths, long texts) still comes whole, on one line.
TEST(Report, LongerThanItsBuffersComesWhole) {
  ScratchDir dir;
  dir.MakeLayout();
  test::WriteBytes(dir.Input("vgagraph", variants::kra), {1});
  const InputFile in = InputFile::OpenRead(dir.fd(), "data/original/vgagraph.kra");
  const std::string long_text(300, 'x');
  std::string text;
  {
    Log log(&text);
    Conversion conversion(variants::kra, log, dir.fd());
    // The first report is long in its formatted text, the second in its item name, so each of the
    // two parts is stretched on its own.
    Report(conversion, in, "chunk 5", "%s and %d", long_text.c_str(), 7);
    Report(conversion, in, long_text, "short");
  }
  EXPECT_EQ(text, "data/original/vgagraph.kra: chunk 5: " + long_text + " and 7\n" +
                      "data/original/vgagraph.kra: " + long_text + ": short\n");
}

// The messages every program prints when nothing can be opened.
std::string NoInputsLog(const Variant& v) {
  std::string log;
  // The names stand in the order in which the stages try them. There is no line for vgagraph,
  // because its stage gives up at the missing vgadict.
  for (const char* base : {"audiohed", "maphead", "gamemaps", "vgahead", "vgadict", "vswap"}) {
    log += std::string("Couldn't open data/original/") + base + "." + v.EXTENSION + " to read\n";
  }
  return log;
}

TEST(Program, WithoutDataDirectoryReportsEveryInputAndCreatesNothing) {
  for (const Variant* v : variants::kAll) {
    ScratchDir dir;
    const test::ProgramRun run = test::RunProgram(*v, dir.path());
    EXPECT_EQ(run.exit_status, 0) << v->name;
    EXPECT_EQ(run.out, NoInputsLog(*v)) << v->name;
    EXPECT_EQ(run.err, std::string("unpack-files-") + v->name +
                           ": 6 inputs could not be opened (see the log); romfiles-inspect "
                           "identify tells what data/original/ holds and what to do\n")
        << v->name;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << v->name;
  }
}

// Writes the sample set of `set` under data/original/, named with `extension`
// (upper case when `upper`), leaving out the input `left_out`.
void WriteSampleInputs(const ScratchDir& dir, const Variant& set, const std::string& extension,
                       bool upper = false, const std::string& left_out = "") {
  for (const sample::EncodedFile& file : sample::EncodeSampleSet(sample::MakeSampleSet(set), set)) {
    if (file.base_name == left_out) continue;
    std::string name = std::string(file.base_name) + "." + extension;
    if (upper) {
      for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    test::WriteBytes(dir.path() / "data" / "original" / name, file.bytes);
  }
}

// Inputs that cannot be opened give one line on standard error after the
// conversion, naming the program that fits when another variant's files lie
// there; the log and the exit status are those of the conversion alone, and
// a whole set of the program's own gives nothing on standard error.
TEST(Program, MissingInputsGiveOneLineOnStandardError) {
  struct Case {
    const char* what;
    const Variant* set;
    const char* extension;
    bool upper;
    const char* left_out;
    const char* err;  // after "unpack-files-kra: "
  };
  const Case cases[] = {
      {"a whole set of its own", &variants::kra, "kra", false, "", ""},
      {"another variant's set", &variants::gpx, "gpx", false, "",
       "6 inputs could not be opened (see the log); data/original/ holds files of the gpx "
       "variant: convert them with unpack-files-gpx"},
      {"its own set in upper case", &variants::kra, "kra", true, "",
       "6 inputs could not be opened (see the log); romfiles-inspect identify tells what "
       "data/original/ holds and what to do"},
      {"its own set but the page file", &variants::kra, "kra", false, "vswap",
       "1 input could not be opened (see the log); romfiles-inspect identify tells what "
       "data/original/ holds and what to do"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.MakeLayout();
    WriteSampleInputs(dir, *c.set, c.extension, c.upper, c.left_out);
    const test::ProgramRun run = test::RunProgram(variants::kra, dir.path());
    EXPECT_EQ(run.exit_status, 0) << c.what;
    EXPECT_EQ(run.err, *c.err == '\0' ? "" : std::string("unpack-files-kra: ") + c.err + "\n")
        << c.what;
    if (std::string(c.extension) != "kra" || c.upper) {
      EXPECT_EQ(run.out, NoInputsLog(variants::kra)) << c.what;
    }
    if (*c.left_out != '\0') {
      EXPECT_NE(run.out.find("Couldn't open data/original/vswap.kra to read\n"), std::string::npos)
          << c.what;
    }
  }
}

// --help and --version answer and convert nothing; any other argument is
// ignored, as before.
TEST(Program, AnswersHelpAndVersionWithoutConverting) {
  struct Case {
    std::vector<std::string> args;
    std::string out_start;  // empty: the conversion runs
  };
  const Case cases[] = {
      {{"--help"}, "Usage: unpack-files-krb [--help | --version]\n"},
      {{"--version"}, "unpack-files-krb 1.0\n"},
      {{"-x", "--version", "--help"}, "unpack-files-krb 1.0\n"},
      {{"--verbose", "x"}, ""},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.MakeLayout();
    WriteSampleInputs(dir, variants::krb, "krb");
    const test::ProgramRun run = test::RunProgram(variants::krb, dir.path(), {.args = c.args});
    const std::string what = c.args[0];
    EXPECT_EQ(run.exit_status, 0) << what;
    EXPECT_EQ(run.err, "") << what;
    if (c.out_start.empty()) {
      EXPECT_TRUE(run.out.starts_with("Processing map #1\n")) << what << run.out;
      EXPECT_TRUE(std::filesystem::exists(dir.Output("vswap", variants::krb))) << what;
    } else {
      EXPECT_TRUE(run.out.starts_with(c.out_start)) << what << run.out;
      EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "romfiles")) << what;
    }
  }
}

TEST(Program, WithoutOutputDirectoryReportsEveryOutput) {
  const Variant& v = variants::kra;
  ScratchDir dir;
  // Only the input folder is made, by hand, since MakeLayout would also provide romfiles, which
  // has to be absent here.
  std::filesystem::create_directories(dir.path() / "data" / "original");
  for (const sample::EncodedFile& file : sample::EncodeSampleSet(sample::MakeSampleSet(v), v)) {
    test::WriteBytes(dir.Input(file.base_name, v), file.bytes);
  }
  const test::ProgramRun run = test::RunProgram(v, dir.path());
  EXPECT_EQ(run.exit_status, 0);
  std::string expected;
  // After vgahead could not be opened, vgagraph gets no line of its own. The whole log is
  // compared, so the intact inputs must not add a line either.
  for (const char* base : {"audiohed", "maphead", "gamemaps", "vgahead", "vswap"}) {
    expected += std::string("Couldn't open romfiles/") + base + ".kra to write\n";
  }
  EXPECT_EQ(run.out, expected);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "romfiles"));
}

TEST(Program, OpensOnlyItsOwnVariantsFiles) {
  ScratchDir dir;
  dir.MakeLayout();
  test::WriteBytes(dir.Input("audiohed", variants::krb), {1, 2, 3, 4});
  for (const Variant* v : variants::kAll) {
    const test::ProgramRun run = test::RunProgram(*v, dir.path());
    // The programs run one after another in the same directory; the extension keeps their outputs
    // apart. Only krb finds its input: it must write the output and print no failure, and the
    // others the reverse.
    const bool own = v == &variants::krb;
    EXPECT_EQ(std::filesystem::exists(dir.Output("audiohed", *v)), own) << v->name;
    const std::string missing =
        std::string("Couldn't open data/original/audiohed.") + v->EXTENSION + " to read\n";
    EXPECT_EQ(run.out.find(missing) != std::string::npos, !own) << v->name;
  }
}

// Damage reports are counted in one line at the end; the program's own
// variant, well formed, logs none. A set of another variant under this
// variant's names shows in the size of its graphics header, and only there.
TEST(Program, DamageReportsEndInASummaryLine) {
  struct Case {
    const Variant* program;
    const Variant* set;  // written under the program's extension
    std::vector<std::string> reports;
  };
  // Graphics headers hold offsets of 3 bytes: 450 bytes are 150 offsets, 510 are 170 and 402 are
  // 134. The mixed pairs cover both directions, a header longer than the program reads and one
  // that is too short.
  const std::vector<Case> cases = {
      {&variants::kra, &variants::kra, {}},
      {&variants::gpy, &variants::gpy, {}},
      {&variants::kra,
       &variants::gpx,
       {"data/original/vgahead.kra: header: holds 510 bytes, the size of a gpx graphics header; "
        "unpack-files-kra reads 450; convert these files with unpack-files-gpx"}},
      {&variants::gpx,
       &variants::gpy,
       {"data/original/vgahead.gpx: header: holds 402 bytes, the size of a gpy graphics header; "
        "unpack-files-gpx reads 510 and takes the missing ones as 0; convert these files with "
        "unpack-files-gpy"}},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.MakeLayout();
    for (const sample::EncodedFile& file :
         sample::EncodeSampleSet(sample::MakeSampleSet(*c.set), *c.set)) {
      // The bytes are encoded for the set's variant but named for the program's, since a program
      // opens only files with its own extension.
      test::WriteBytes(dir.Input(file.base_name, *c.program), file.bytes);
    }
    const test::ProgramRun run = test::RunProgram(*c.program, dir.path());
    std::vector<std::string> reports;
    std::string last;
    // Walks the log line by line; after the loop `last` holds the final line. For "ab\ncd\n" the
    // starts are 0 and 3, and 6 ends the loop.
    for (std::size_t at = 0, end; at < run.out.size(); at = end + 1) {
      end = run.out.find('\n', at);
      last = run.out.substr(at, end - at);
      // Reports begin with the input's path. "Couldn't open ..." lines and the summary begin
      // otherwise and are not counted.
      if (last.starts_with("data/original/")) reports.push_back(last);
    }
    const std::string pair = std::string(c.program->name) + " on " + c.set->name;
    if (c.set == c.program) {
      EXPECT_EQ(reports, c.reports) << pair;
      // A final progress line of the sounds proves that no summary was printed.
      EXPECT_TRUE(last.starts_with("Writing sound ") && last.ends_with("...done")) << pair << last;
    } else {
      // Must be an ASSERT, which leaves the test: reports[0] does not exist in an empty list.
      ASSERT_FALSE(reports.empty()) << pair;
      EXPECT_EQ(reports[0], c.reports[0]) << pair;
      std::set<std::string> named;
      // The text before the first ": " is the path, and the set keeps each path once, so several
      // reports on one file count as one file.
      for (const std::string& report : reports) named.insert(report.substr(0, report.find(": ")));
      const std::size_t files = named.size();
      // Three reports on two files give "3 problems in 2 files; ...". Singular and plural are
      // chosen separately for the two counts, so "2 problems in 1 file" is possible.
      EXPECT_EQ(last, std::to_string(reports.size()) +
                          (reports.size() == 1 ? " problem in " : " problems in ") +
                          std::to_string(files) + (files == 1 ? " file" : " files") +
                          "; see the lines above that name a file")
          << pair;
    }
  }
}

}  // namespace
}  // namespace unpack
