// Text from files as romfiles-inspect shows it: the shown-text module on tiny
// cases, then hostile names through the program: map names in check and
// check --json (read back by Python), file names in identify, and index.json
// names and TMX attribute values in import's lines; and import's conventions
// (the variant from index.json, Tiled's tile IDs, a map saved as JSON).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/converted_layout.hpp"
#include "inspect/formats/shown_text.hpp"
#include "tests/support/inspect_run.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/scratch_dir.hpp"
#include "tools/sampledata/sample_set.hpp"

namespace unpack::inspect {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::Inspect;
using test::ReadText;
using test::ReplaceText;
using test::ScratchDir;
using test::WriteText;

// ---- the module ----

TEST(ShownText, EscapesEveryByteThatCouldMisleadAndNothingElse) {
  const struct {
    std::string bytes, shown;
  } cases[] = {
      {"", ""},
      {"Level 1: \"Cellar\" & 'co'", "Level 1: \"Cellar\" & 'co'"},
      {"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF",
       "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF"},  // up to U+10FFFF
      {"a\\b", "a\\\\b"},                            // a real backslash cannot pass for an escape
      {"\\x41", "\\\\x41"},                          // nor the text of one
      {"\xFF", "\\xff"},                             // not U+00FF
      {"\xC3\xBF", "\xC3\xBF"},                      // which is shown as it is
      {"\xED\xA0\x80", "\\xed\\xa0\\x80"},           // a surrogate
      {"\xC0\x80", "\\xc0\\x80"},                    // an overlong NUL
      {"\xE0\x80\xAF", "\\xe0\\x80\\xaf"},           // an overlong '/'
      {"\xF5\x80\x80\x80", "\\xf5\\x80\\x80\\x80"},  // past U+10FFFF
      {"\xF4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      {"\x80\xBFz", "\\x80\\xbfz"},  // continuation bytes alone
      {"\xE2\x82", "\\xe2\\x82"},    // cut short at the end
      {"\xE2\x82z", "\\xe2\\x82z"},  // and before another character
      {std::string("a\0b", 3), "a\\x00b"},
      {"\x1B]0;owned\x07\r\n\t", "\\x1b]0;owned\\x07\\x0d\\x0a\\x09"},
      {"\x7F", "\\x7f"},
      {"\xC2\x85\xC2\x9F\xC2\xA0", "\\xc2\\x85\\xc2\\x9f\xC2\xA0"},  // C1 controls, then NBSP
      // Line and paragraph separators, and what turns the order of a line;
      // the characters beside them pass.
      {"\xE2\x80\xA8\xE2\x80\xAE\xE2\x81\xA6", "\\xe2\\x80\\xa8\\xe2\\x80\\xae\\xe2\\x81\\xa6"},
      {"\xE2\x80\x8F\xE2\x80\x8D\xE2\x80\xAF\xE2\x81\xA5",
       "\\xe2\\x80\\x8f\xE2\x80\x8D\xE2\x80\xAF\xE2\x81\xA5"},
      {"\xE2\x80\x8E\xE2\x81\xA9\xE2\x80\xA7\xE2\x81\xAA",
       "\\xe2\\x80\\x8e\\xe2\\x81\\xa9\xE2\x80\xA7\xE2\x81\xAA"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EscapedText(c.bytes), c.shown) << ::testing::PrintToString(c.bytes);
    EXPECT_EQ(ShownText(c.bytes), c.shown) << ::testing::PrintToString(c.bytes);
  }
}

TEST(ShownText, LongTextIsCutAtWholeCharactersWithItsLength) {
  const std::string a300(300, 'a');
  EXPECT_EQ(CutText(a300), std::string(200, 'a') + "... (300 bytes)");
  EXPECT_EQ(CutText(std::string(200, 'a')), std::string(200, 'a'));
  EXPECT_EQ(CutText("abcdef", 4), "abcd... (6 bytes)");
  // A character that would end past the cut is left out whole.
  EXPECT_EQ(CutText("abc\xE2\x82\xAC", 4), "abc... (6 bytes)");
  EXPECT_EQ(CutText("abcd\xE2\x82\xAC", 4), "abcd... (7 bytes)");
  // The shown text cuts the bytes, then escapes what is kept.
  EXPECT_EQ(ShownText(std::string(300, '\x1B')), [] {
    std::string s;
    for (int i = 0; i < 200; ++i) s += "\\x1b";
    return s + "... (300 bytes)";
  }());
  EXPECT_EQ(ShownText("\\\\\\", 2), "\\\\\\\\... (3 bytes)");
}

// ---- through the program ----

// The bytes of `text` that no terminal should get raw: control characters
// but the line ends, and bytes that are not UTF-8; "" when there is none.
std::string RawBytes(const std::string& text) {
  std::string found;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = Utf8SequenceLength(std::string_view(text).substr(i));
    const auto byte = static_cast<unsigned char>(text[i]);
    const bool control =
        (length == 1 && (byte < 0x20 || byte == 0x7F) && byte != '\n') ||
        (length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0);
    if (length == 0 || control) found += text.substr(i, std::max<std::size_t>(length, 1));
    i += std::max<std::size_t>(length, 1);
  }
  return found;
}

// Gives the first cell of the first CSV layer of a TMX file the number `gid`.
void SetFirstCell(const fs::path& path, const std::string& gid) {
  std::string text = ReadText(path);
  const std::string data = "<data encoding=\"csv\">\n";
  const std::size_t at = text.find(data);
  ASSERT_NE(at, std::string::npos) << path;
  const std::size_t first = at + data.size();
  WriteText(path, text.replace(first, text.find(',', first) - first, gid));
}

// The sample set of kra converted into root/romfiles/.
void ConvertedSample(const fs::path& root) {
  sample::WriteSampleSet(sample::MakeSampleSet(variants::kra), variants::kra, root);
  fs::create_directories(root / "romfiles");
  ASSERT_EQ(test::RunProgram(variants::kra, root).exit_status, 0);
}

// Map names that break UTF-8 or drive a terminal, one a map.
const std::string kHostileNames[] = {
    "A\xED\xA0\x80", "B\xC0\x80", "C\xF5\x80\x80\x80", "D\xFF", "\x1B]0;owned\x07", "E\x1B[2J\nok",
};
const std::string kShownNames[] = {
    "A\\xed\\xa0\\x80", "B\\xc0\\x80",        "C\\xf5\\x80\\x80\\x80",
    "D\\xff",           "\\x1b]0;owned\\x07", "E\\x1b[2J\\x0aok",
};

TEST(ShownTextProgram, CheckShowsHostileMapNamesEscapedInTextAndInJson) {
  ScratchDir dir;
  ConvertedSample(dir.path());
  const fs::path gamemaps = dir.path() / "romfiles" / "gamemaps.kra";
  Bytes bytes = test::ReadFileBytes(gamemaps);
  for (std::size_t k = 0; k < std::size(kHostileNames); ++k) {
    const auto at =
        static_cast<std::size_t>(ConvertedMapHeaderAt(static_cast<int64_t>(k))) + kMapNameAt;
    ASSERT_LE(at + kMapNameBytes, bytes.size());
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), kMapNameBytes, uint8_t{0});
    std::copy(kHostileNames[k].begin(), kHostileNames[k].end(),
              bytes.begin() + static_cast<std::ptrdiff_t>(at));
  }
  test::WriteBytes(gamemaps, bytes);

  const test::CommandRun text = Inspect(dir.path(), {"check", "--items"});
  EXPECT_EQ(text.status, 0) << text.out;
  EXPECT_EQ(RawBytes(text.out), "");
  for (const std::string& shown : kShownNames)
    EXPECT_NE(text.out.find("  \"" + shown + "\"\n"), std::string::npos) << shown;

  const test::CommandRun json = Inspect(dir.path(), {"check", "--json"});
  EXPECT_EQ(json.status, 0);
  WriteText(dir.path() / "check.json", json.out);
  WriteText(dir.path() / "read.py",
            "import json, sys\n"
            "text = open(sys.argv[1], 'rb').read().decode('utf-8')\n"
            "for m in json.loads(text)['maps'][:6]: print(m['name'])\n");
  const test::CommandRun read = test::RunCommand(dir.path(), PYTHON3, {"read.py", "check.json"});
  ASSERT_EQ(read.status, 0) << read.err;
  std::string expected;
  for (const std::string& shown : kShownNames) expected += shown + "\n";
  EXPECT_EQ(read.out, expected);
}

TEST(ShownTextProgram, IdentifyShowsAnExtensionOfControlBytesAndItsMoveRuns) {
  ScratchDir dir;
  const std::string name = "VGAHEAD.\x1B\x1B\x07";
  fs::create_directories(dir.path() / "in");
  WriteText(dir.path() / "in" / name, std::string(450, '\0'));
  const test::CommandRun run = Inspect(dir.path(), {"identify", "in"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(RawBytes(run.out), "");
  EXPECT_NE(run.out.find("files with the extension .\\x1b\\x1b\\x07:\n"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("(named VGAHEAD.\\x1b\\x1b\\x07)"), std::string::npos) << run.out;
  // The printed commands, run by a shell, copy the file where they say.
  std::string commands;
  for (std::size_t at = 0, end; at < run.out.size(); at = end + 1) {
    end = run.out.find('\n', at);
    const std::string line = run.out.substr(at, end - at);
    if (line.starts_with("  mkdir ") || line.starts_with("  cp ")) commands += line + "\n";
  }
  EXPECT_NE(commands.find("$'"), std::string::npos) << commands;
  WriteText(dir.path() / "moves.sh", commands);
  EXPECT_EQ(test::RunCommand(dir.path(), "bash", {"moves.sh"}).status, 0);
  EXPECT_TRUE(fs::exists(dir.path() / "data" / "original" / "vgahead.\x1B\x1B\x07")) << commands;
}

// One converted and exported sample set for the import tests.
class ImportText : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new ScratchDir;
    ConvertedSample(dir_->path() / "set");
    const test::CommandRun run =
        Inspect(dir_->path(), {"export", "set/romfiles", "--out", "export"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
  }
  static void TearDownTestSuite() { delete dir_; }
  void SetUp() override {
    fs::copy(dir_->path() / "export", scratch_.path() / "export", fs::copy_options::recursive);
  }
  fs::path Export() const { return scratch_.path() / "export"; }
  test::CommandRun Import(std::vector<std::string> more) const {
    std::vector<std::string> args = {"import", "export", "--out", "again"};
    args.insert(args.end(), more.begin(), more.end());
    return Inspect(scratch_.path(), args);
  }

  static ScratchDir* dir_;
  ScratchDir scratch_;
};
ScratchDir* ImportText::dir_ = nullptr;

TEST_F(ImportText, TakesTheVariantFromTheIndexAndRefusesAnotherAsked) {
  test::CommandRun run = Import({});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 8) << run.out;  // summary, 7 files
  EXPECT_TRUE(fs::exists(scratch_.path() / "again/data/original/vgadict.kra"));
  run = Import({"--variant", "kra"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;

  fs::remove_all(scratch_.path() / "again");
  run = Import({"--variant", "gpx"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out,
            "export/index.json: index: an export of variant kra, not gpx\n"
            "import: 1 problem; nothing written\n");
  ReplaceText(Export() / "index.json", "\"variant\": \"kra\"", "\"variant\": \"k\\u001b[2J\"");
  run = Import({});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out,
            "export/index.json: index: variant \"k\\x1b[2J\" is none of kra, krb, gpx, gpy\n"
            "import: 1 problem; nothing written\n");
  EXPECT_FALSE(fs::exists(scratch_.path() / "again"));
}

TEST_F(ImportText, EachLineShowsTheNamesAndValuesOfTheFilesEscapedAndTiledTileIds) {
  // An index name and TMX attribute values that drive a terminal, a name too
  // long to show whole, maps saved as JSON, and a cell of a second tileset.
  ReplaceText(Export() / "index.json", "\"maps/map-00.tmx\"",
              "\"maps/\\u001b]0;owned\\u0007.tmx\"");
  ReplaceText(Export() / "index.json", "\"maps/map-04.tmx\"",
              "\"maps/" + std::string(3000, 'x') + ".tmx\"");
  ReplaceText(Export() / "maps/map-01.tmx", "encoding=\"csv\"", "encoding=\"\x1B[2Jcsv\"");
  fs::rename(Export() / "maps/map-02.tmx", Export() / "maps/map-02.tmj");
  WriteText(Export() / "maps/map-03.tmx",
            "\xEF\xBB\xBF {\"type\": \"map\", \"version\": \"1.10\"}");
  ReplaceText(Export() / "maps/map-05.tmx", "<layer ",
              "<tileset firstgid=\"1000\" name=\"more\x1B[1m\" tilewidth=\"8\" tileheight=\"8\" "
              "tilecount=\"4\" columns=\"4\"/>\n <layer ");
  SetFirstCell(Export() / "maps/map-05.tmx", "1002");
  ReplaceText(Export() / "maps/map-10.tmx", "<property name=\"width\" type=\"int\" value=\"64\"/>",
              "<property name=\"width\" type=\"int\">\x1B[2J\n64</property>");
  const test::CommandRun run = Import({});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(RawBytes(run.out), "");
  const std::string long_path = "export/maps/" + std::string(3000, 'x') + ".tmx";
  const std::string json_hint = "open it in Tiled and save it as a TMX map (.tmx)";
  EXPECT_EQ(run.out,
            "export/maps/\\x1b]0;owned\\x07.tmx: map 0: missing\n"
            "export/maps/map-01.tmx: map 1: plane0: unknown layer data encoding \\x1b[2Jcsv\n"
            "export/maps/map-02.tmx: map 2: missing; maps/map-02.tmj is a Tiled JSON map: " +
                json_hint +
                "\n"
                "export/maps/map-03.tmx: map 3: a Tiled JSON map, not TMX: " +
                json_hint + "\n" + long_path.substr(0, 1000) + "... (" +
                std::to_string(long_path.size()) +
                " bytes): map 4: missing\n"
                "export/maps/map-05.tmx: map 5: plane0: cell (0,0): tile ID 2 of tileset "
                "\"more\\x1b[1m\" has no int property \"value\"\n"
                "export/maps/map-10.tmx: map 10: map property \"width\" is \\x1b[2J\\x0a64, not "
                "a 16-bit value (-32768 to 32767)\n"
                "import: 7 problems; nothing written\n")
      << run.out;
}

}  // namespace
}  // namespace unpack::inspect
