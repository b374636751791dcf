// The driver: the stage sequence, the variant table, the path scheme and the
// open rule, seen through the real programs.
#include <gtest/gtest.h>

#include <cstring>

#include "base/paths.hpp"
#include "base/variants.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/scratch_dir.hpp"
#include "tools/sampledata/sample_set.hpp"

namespace unpack {
namespace {

using test::ScratchDir;

TEST(Variants, ColumnsAreConsistent) {
  for (const Variant* v : variants::kAll) {
    EXPECT_EQ(std::strlen(v->EXTENSION), 3u) << v->name;
    EXPECT_STREQ(v->EXTENSION, v->name);
    EXPECT_EQ(v->TILE8_CHUNK, v->PIC_FIRST + v->PIC_TOTAL) << v->name;
    EXPECT_LT(v->TILE8_CHUNK, v->GRCHUNK_TOTAL) << v->name;
  }
}

TEST(Paths, PrefixThenExtension) {
  EXPECT_STREQ(BuildPath("data/original/vgagraph.", variants::gpy).c_str(),
               "data/original/vgagraph.gpy");
  EXPECT_STREQ(BuildPath("romfiles/audiohed.", variants::krb).c_str(), "romfiles/audiohed.krb");
}

// The messages every program prints when nothing can be opened.
std::string NoInputsLog(const Variant& v) {
  std::string log;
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
    EXPECT_EQ(run.err, "") << v->name;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << v->name;
  }
}

TEST(Program, WithoutOutputDirectoryReportsEveryOutput) {
  const Variant& v = variants::kra;
  ScratchDir dir;
  std::filesystem::create_directories(dir.path() / "data" / "original");
  for (const sample::EncodedFile& file : sample::EncodeSampleSet(sample::MakeSampleSet(v), v)) {
    test::WriteBytes(dir.Input(file.base_name, v), file.bytes);
  }
  const test::ProgramRun run = test::RunProgram(v, dir.path());
  EXPECT_EQ(run.exit_status, 0);
  std::string expected;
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
    const bool own = v == &variants::krb;
    EXPECT_EQ(std::filesystem::exists(dir.Output("audiohed", *v)), own) << v->name;
    const std::string missing =
        std::string("Couldn't open data/original/audiohed.") + v->EXTENSION + " to read\n";
    EXPECT_EQ(run.out.find(missing) != std::string::npos, !own) << v->name;
  }
}

}  // namespace
}  // namespace unpack
