// Import on hostile export folders: every case is one problem line naming the
// file and the item, exit status 1, nothing written, within a watchdog and,
// without the sanitizers, within 64 MiB of address space. Sparse files,
// FIFOs and links are made by the test; images by hand, from their header.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "fileio/byte_order.hpp"
#include "inspect/formats/file_bytes.hpp"
#include "inspect/formats/json_text.hpp"
#include "inspect/operations/export.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/scratch_dir.hpp"
#include "tools/sampledata/sample_set.hpp"

namespace unpack::inspect {
namespace {

namespace fs = std::filesystem;
using test::kSanitized;
using test::ReadText;
using test::ReplaceText;
using test::ScratchDir;
using test::WriteText;

// 2^36, or 68719476736, the length quoted in the expected lines below; a change here must be made
// there too. It is 1024 times the address space a run is given, so a reader that tried to hold
// such a file would fail.
constexpr uint64_t kSparseBytes = uint64_t{64} << 30;

// Truncating an empty file upwards leaves one long hole: st_size says 64 GiB while hardly any disk
// is used. A failed ASSERT here returns from this helper only, so the calling test still goes on
// to run its command.
void Sparse(const fs::path& path) {
  fs::remove(path);
  WriteText(path, "");
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(kSparseBytes)), 0) << path;
}

// The old file goes first because mkfifo fails on a name that exists. A FIFO has no writer here,
// so a plain blocking open for reading would wait until the watchdog ended the run.
void Fifo(const fs::path& path) {
  fs::remove(path);
  ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path;
}

// A colour-mapped PNG whose header says width x height, with `idat` zero
// bytes of image data deflated (far fewer than the header asks for).
Bytes PngClaiming(uint32_t width, uint32_t height, std::size_t idat) {
  // The chunk lengths and CRCs are right, so the claimed size is what is left to object to; a bad
  // checksum could be refused for another reason and the case would prove nothing about sizes.
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // Appends one chunk to png. The length counts the data alone, while the CRC covers the four type
  // letters and the data, which is why the two are joined in body first; word serves for the
  // length and then for the CRC.
  const auto chunk = [&](const char* type, const Bytes& data) {
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    Bytes word(4);
    StoreBe32(word, 0, static_cast<uint32_t>(data.size()));
    png.insert(png.end(), word.begin(), word.end());
    png.insert(png.end(), body.begin(), body.end());
    StoreBe32(word, 0,
              static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
    png.insert(png.end(), word.begin(), word.end());
  };
  // Width and height take bytes 0 to 7. Bytes 10 to 12 stay zero: the standard compression and
  // filter methods, and no interlacing.
  Bytes header(13);
  StoreBe32(header, 0, width);
  StoreBe32(header, 4, height);
  header[8] = 8, header[9] = 3;  // 8 bits, colour-mapped
  chunk("IHDR", header);
  chunk("PLTE", Bytes(3 * 256, 0));
  const Bytes zeros(idat, 0);
  // compressBound gives the most that compress can need. length goes in as the room available and
  // comes back as the bytes used, so the buffer has to be cut to it before it becomes the IDAT
  // data.
  Bytes deflated(compressBound(static_cast<uLong>(zeros.size())));
  uLongf length = static_cast<uLongf>(deflated.size());
  compress(deflated.data(), &length, zeros.data(), static_cast<uLong>(zeros.size()));
  deflated.resize(length);
  chunk("IDAT", deflated);
  chunk("IEND", {});
  return png;
}

// index.json with its pages replaced by `count` texture pages, every one
// naming `file`.
void PagesNaming(const fs::path& e, int count, const std::string& file) {
  std::string error;
  std::optional<Json> index = ParseJson(ReadText(e / "index.json"), &error);
  ASSERT_TRUE(index) << error;
  Json list = Json::array();
  for (int p = 0; p < count; ++p)
    list.push_back({{"page", p}, {"kind", "texture"}, {"file", file}, {"bytes", 32764}});
  (*index)["pages"] = {
      {"count", count}, {"sprite_start", count}, {"sound_start", count}, {"list", list}};
  WriteText(e / "index.json", DumpJson(*index, 1));
}

// map-00.tmx with `count` empty tilesets of 65536 tiles each (and a tile of
// the highest id), and its first cell a tile of the first of them.
void ManyTilesets(const fs::path& e, int count) {
  std::string tilesets;
  for (int i = 0; i < count; ++i) {
    // The ID ranges join without overlap: the first tileset takes 70000 to 135535 and the next
    // begins at 135536. With 3000 of them the last begins at 196612464, which still fits in 31
    // bits.
    tilesets += "<tileset firstgid=\"" + std::to_string(70000 + 65536 * i) + "\" name=\"empty-" +
                std::to_string(i) + "\" tilecount=\"65536\"><tile id=\"65535\"/></tileset>\n";
  }
  ReplaceText(e / "maps/map-00.tmx", "<layer ", tilesets + "<layer ");
  // Cell value 70000 less the first tileset's firstgid of 70000 is tile ID 0. That tileset
  // describes tile 65535 only, so the lookup finds no "value" property, which is the problem the
  // case expects.
  ReplaceText(e / "maps/map-00.tmx", "<data encoding=\"csv\">\n",
              "<data encoding=\"csv\">\n70000,");
  std::string text = ReadText(e / "maps/map-00.tmx");
  // The search includes the comma, so it passes over firstgid="70000" and finds the cell. Adding 6
  // steps past "70000," to the old first cell, which is erased with its comma: "70000,90,91,"
  // becomes "70000,91,", and the row keeps its number of cells.
  const std::size_t first = text.find("70000,") + 6;
  text.erase(first, text.find(',', first) + 1 - first);  // the cell it took the place of
  WriteText(e / "maps/map-00.tmx", text);
}

// One way to damage an export and the single line import must answer with. line has to begin with
// EXP, since the test replaces its first three characters, and needs an @ whenever line_of is set.
struct HostileCase {
  std::string name;
  std::function<void(const fs::path&)> damage;  // on a copy of the export
  std::string line;                             // EXP for the export folder
  std::string line_of = "";  // the text whose line in the damaged index.json is @
};

// The converted set and its export are built once and shared by the tests of this fixture, which
// copy what they damage. Changing anything under dir_ itself would leak into later tests.
class HostileExport : public ::testing::Test {
 protected:
  // Sample input, then conversion, then export, each step reading what the one before wrote. The
  // export is made by a direct call in the test process, so the address space bound does not apply
  // to it.
  static void SetUpTestSuite() {
    dir_ = new ScratchDir;
    const fs::path set = dir_->path() / "set";
    sample::WriteSampleSet(sample::MakeSampleSet(variants::kra), variants::kra, set);
    fs::create_directories(set / "romfiles");
    ASSERT_EQ(test::RunProgram(variants::kra, set).exit_status, 0);
    ExportOptions options;
    options.dir = set / "romfiles";
    options.variant = &variants::kra;
    options.out = dir_->path() / "export";
    ASSERT_TRUE(ExportConvertedSet(options).ok());
  }
  static void TearDownTestSuite() { delete dir_; }

  // romfiles-inspect with `args` under a watchdog, and 64 MiB of address
  // space unless a sanitizer runtime (which reserves far more) is linked.
  static test::CommandRun Inspect(const fs::path& dir, std::vector<std::string> args) {
    // The command is built from the inside out and ends as prlimit --as=67108864 timeout
    // --kill-after=5 60, then the tool and its arguments. The limit is inherited through both
    // programs. A run that times out ends with timeout's own status, 124 or 137, so it can't pass
    // for the status 1 of a refusal.
    args.insert(args.begin(), {"--kill-after=5", "60", ROMFILES_INSPECT});
    if (kSanitized || test::RunsUnderEmulator()) return test::RunCommand(dir, "timeout", args);
    args.insert(args.begin(), {"--as=67108864", "timeout"});
    return test::RunCommand(dir, "prlimit", args);
  }

  static ScratchDir* dir_;
  // A new one for each test, as each test gets its own fixture object; dir_ outlives them all.
  ScratchDir scratch_;
};
ScratchDir* HostileExport::dir_ = nullptr;

TEST_F(HostileExport, EachCaseIsOneLineAndNothingIsWritten) {
  const std::string map = ReadText(dir_->path() / "export/maps/map-00.tmx");
  const auto map_tags = static_cast<std::size_t>(std::count(map.begin(), map.end(), '<'));
  const std::vector<HostileCase> cases = {
      // Images: the size from the header, before a pixel is decoded.
      {"PNG header of 10^6 x 10^6 pixels",
       [](const fs::path& e) {
         test::WriteBytes(e / "sprites/sprite-002.png", PngClaiming(1000000, 1000000, 100));
       },
       "EXP/sprites/sprite-002.png: sprite 2: 1000000x1000000 pixels, expected 64x64"},
      {"PNG header of 40000 x 40000 pixels",
       [](const fs::path& e) {
         test::WriteBytes(e / "pictures/chunk-003.png", PngClaiming(40000, 40000, 40001 * 100));
       },
       "EXP/pictures/chunk-003.png: chunk 3: new size 40000x40000: more than the 134217720 "
       "bytes the graphics data can hold"},
      // A new size the picture may have, in a file far too small for it.
      {"PNG header of 65532 x 2048 pixels in a small file",
       [](const fs::path& e) {
         test::WriteBytes(e / "pictures/chunk-003.png", PngClaiming(65532, 2048, 100));
       },
       "EXP/pictures/chunk-003.png: chunk 3: 65532x2048 pixels, more than the " +
           std::to_string(PngClaiming(65532, 2048, 100).size()) + " bytes of the file can hold"},
      // Counts from attributes allocate nothing by themselves.
      {"map of 200000 tags",
       [&](const fs::path& e) {
         std::string text;
         for (std::size_t i = map_tags; i < 200000; ++i) text += "<a/>";
         ReplaceText(e / "maps/map-00.tmx", "</map>", text + "</map>");
       },
       "EXP/maps/map-00.tmx: map 0: 200000 tags, more than the 131072 a map may have"},
      {"3000 empty tilesets of 65536 tiles", [](const fs::path& e) { ManyTilesets(e, 3000); },
       "EXP/maps/map-00.tmx: map 0: plane0: cell (0,0): tile ID 0 of tileset \"empty-0\" has no "
       "int property \"value\""},
      // Sizes from st_size against each file's limit, before a byte is read.
      {"sparse 64 GiB chunk", [](const fs::path& e) { Sparse(e / "chunks/chunk-001.bin"); },
       "EXP/chunks/chunk-001.bin: chunk 1: length 68719476736, more than the 134217720 bytes "
       "the graphics data can hold"},
      {"sparse 64 GiB sound page", [](const fs::path& e) { Sparse(e / "sounds/page-0700.raw"); },
       "EXP/sounds/page-0700.raw: page 700: length 68719476736, more than the 32767 a page's "
       "16-bit length holds"},
      {"sparse 64 GiB map", [](const fs::path& e) { Sparse(e / "maps/map-00.tmx"); },
       "EXP/maps/map-00.tmx: map 0: length 68719476736, more than the 8388608 bytes a map file "
       "may have"},
      {"sparse 64 GiB PNG", [](const fs::path& e) { Sparse(e / "tiles/tile-03.png"); },
       "EXP/tiles/tile-03.png: tile 3: length 68719476736, more than the 16777736 bytes a PNG "
       "of its size may have"},
      {"sparse 64 GiB index", [](const fs::path& e) { Sparse(e / "index.json"); },
       "EXP/index.json: index: length 68719476736, more than the 16777216 bytes an index may "
       "have"},
      {"30 MB index of 10^7 empty arrays",
       [](const fs::path& e) {
         std::string text = "[";
         for (int i = 0; i < 10000000; ++i) text += "[],";
         WriteText(e / "index.json", text + "[]]");
       },
       "EXP/index.json: index: length 30000004, more than the 16777216 bytes an index may "
       "have"},
      {"index of 2 x 10^6 empty objects",
       [](const fs::path& e) {
         std::string text = "[";
         for (int i = 0; i < 2000000; ++i) text += "{},";
         WriteText(e / "index.json", text + "{}]");
       },
       "EXP/index.json: index: line 1: more than 524288 values"},
      {"index nested 100 deep",
       [](const fs::path& e) {
         WriteText(e / "index.json", std::string(100, '[') + std::string(100, ']'));
       },
       "EXP/index.json: index: line 1: nested deeper than 64 levels"},
      {"32767 pages naming one 32 KB file",
       [](const fs::path& e) {
         test::WriteBytes(e / "textures/big.bin", Bytes(32764, 7));
         PagesNaming(e, 32767, "textures/big.bin");
       },
       "EXP/textures/big.bin: page 1: the same file as page 0's; each item has a file of its "
       "own"},
      {"two pages of one file through a hard link",
       [](const fs::path& e) {
         fs::remove(e / "sounds/page-0701.raw");
         fs::create_hard_link(e / "sounds/page-0700.raw", e / "sounds/page-0701.raw");
       },
       "EXP/sounds/page-0701.raw: page 701: the same file as page 700's; each item has a file "
       "of its own"},
      // Files opened without waiting, regular files only, through no link.
      {"FIFO index", [](const fs::path& e) { Fifo(e / "index.json"); },
       "EXP/index.json: index: not a regular file"},
      {"FIFO palette", [](const fs::path& e) { Fifo(e / "palette.pal"); },
       "EXP/palette.pal: palette: not a regular file"},
      {"FIFO PNG", [](const fs::path& e) { Fifo(e / "textures/page-0002.png"); },
       "EXP/textures/page-0002.png: page 2: not a regular file"},
      {"FIFO map", [](const fs::path& e) { Fifo(e / "maps/map-00.tmx"); },
       "EXP/maps/map-00.tmx: map 0: not a regular file"},
      {"map linked to /dev/zero",
       [](const fs::path& e) {
         fs::remove(e / "maps/map-00.tmx");
         fs::create_symlink("/dev/zero", e / "maps/map-00.tmx");
       },
       "EXP/maps/map-00.tmx: map 0: a symbolic link; an export holds regular files only"},
      {"chunk linked to a file outside",
       [](const fs::path& e) {
         WriteText(e.parent_path() / "outside.bin", "outside");
         fs::remove(e / "chunks/chunk-001.bin");
         fs::create_symlink(e.parent_path() / "outside.bin", e / "chunks/chunk-001.bin");
       },
       "EXP/chunks/chunk-001.bin: chunk 1: a symbolic link; an export holds regular files only"},
      {"texture linked to another inside",
       [](const fs::path& e) {
         fs::remove(e / "textures/page-0001.png");
         fs::create_symlink("page-0000.png", e / "textures/page-0001.png");
       },
       "EXP/textures/page-0001.png: page 1: a symbolic link; an export holds regular files only"},
      {"folder linked outside, told once",
       [](const fs::path& e) {
         fs::rename(e / "textures", e.parent_path() / "textures");
         fs::create_directory_symlink(e.parent_path() / "textures", e / "textures");
       },
       "EXP/textures/page-0000.png: page 0: the folder textures is a symbolic link; an export "
       "holds regular files only"},
      // Numbers exact, keys once, the version known.
      {"slot of 2^64",
       [](const fs::path& e) {
         ReplaceText(e / "index.json", "\"slot\": 1,", "\"slot\": 18446744073709551616,");
       },
       "EXP/index.json: index: line @: the integer 18446744073709551616 of \"slot\" is outside "
       "the 64-bit range",
       "18446744073709551616"},
      {"slot of -2^63",
       [](const fs::path& e) {
         ReplaceText(e / "index.json", "\"slot\": 1,", "\"slot\": -9223372036854775808,");
       },
       "EXP/index.json: map 1: the entry is not for slot 1"},
      {"key given twice",
       [](const fs::path& e) {
         ReplaceText(e / "index.json", "\"variant\": \"kra\",",
                     "\"variant\": \"kra\", \"variant\": \"kra\",");
       },
       "EXP/index.json: index: line @: the key \"variant\" is given twice in one object",
       "\"variant\""},
      {"version -2^63",
       [](const fs::path& e) {
         ReplaceText(e / "index.json", "\"version\": 1", "\"version\": -9223372036854775808");
       },
       "EXP/index.json: index: version -9223372036854775808; import reads version 1"},
      {"no version",
       [](const fs::path& e) { ReplaceText(e / "index.json", "\"version\": 1,", ""); },
       "EXP/index.json: index: no version; import reads version 1"},
      {"another format",
       [](const fs::path& e) {
         ReplaceText(e / "index.json", "\"romfiles-export\"", "\"other-tool\"");
       },
       "EXP/index.json: index: format \"other-tool\"; import reads format romfiles-export"},
      {"no format",
       [](const fs::path& e) {
         ReplaceText(e / "index.json", "\"format\": \"romfiles-export\",", "");
       },
       "EXP/index.json: index: no format; import reads format romfiles-export"},
      // File names that are no file.
      {"name with a zero byte",
       [](const fs::path& e) {
         ReplaceText(e / "index.json", "\"audiohed.bin\"", "\"audio\\u0000hed.bin\"");
       },
       "EXP/index.json: audio header: a file name with a zero byte in it"},
      {"empty name",
       [](const fs::path& e) { ReplaceText(e / "index.json", "\"audiohed.bin\"", "\"\""); },
       "EXP/index.json: audio header: an empty file name"},
  };
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path exported = scratch_.path() / "export";
    fs::copy(dir_->path() / "export", exported, fs::copy_options::recursive);
    c.damage(exported);
    const fs::path out = scratch_.path() / "out";
    const test::CommandRun run = Inspect(
        scratch_.path(), {"import", exported.string(), "--variant", "kra", "--out", out.string()});
    std::string line = c.line;
    line.replace(0, 3, exported.string());
    if (!c.line_of.empty()) {
      const std::string index = ReadText(exported / "index.json");
      const auto at = index.begin() + static_cast<std::ptrdiff_t>(index.find(c.line_of));
      line.replace(line.find('@'), 1, std::to_string(1 + std::count(index.begin(), at, '\n')));
    }
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out, line + "\nimport: 1 problem; nothing written\n");
    EXPECT_EQ(run.err, "");
    EXPECT_FALSE(fs::exists(out / "data/original/vswap.kra"));
    fs::remove_all(exported);
    fs::remove_all(out);
    fs::remove_all(scratch_.path() / "textures");
  }
}

// The set an export was made from is read only while it is that set: each
// file of the size the export's items imply, at most 2^31 - 1 bytes, of the
// recorded size and digest, a regular file and no link, and only for a kind
// with a changed item. A relative "source" is found from the export folder,
// not from the current one. Else the edit is told without a count, and the summary says why.
TEST_F(HostileExport, TheSourceSetIsReadOnlyWhileItIsTheExports) {
  const fs::path root = scratch_.path();
  const auto source_entry = [](const fs::path& e) {
    std::string error;
    std::optional<Json> index = ParseJson(ReadText(e / "index.json"), &error);
    EXPECT_TRUE(index) << error;
    return index;
  };
  const auto write_index = [](const fs::path& e, const Json& index) {
    WriteText(e / "index.json", DumpJson(index, 2));
  };
  // vswap.kra of the set, sparse at `size`, and recorded at that size.
  const auto sparse_vswap = [&](uint64_t size) {
    return [&, size](const fs::path& e, const fs::path& set) {
      fs::remove(set / "vswap.kra");
      WriteText(set / "vswap.kra", "");
      ASSERT_EQ(::truncate((set / "vswap.kra").c_str(), static_cast<off_t>(size)), 0);
      std::optional<Json> index = source_entry(e);
      (*index)["source"]["files"]["vswap.kra"]["bytes"] = size;
      write_index(e, *index);
    };
  };
  const struct {
    std::string name;
    std::function<void(const fs::path& e, const fs::path& set)> damage;
    bool counted;
  } cases[] = {
      {"as exported; the map file, not needed, a FIFO",
       [](const fs::path&, const fs::path& set) { Fifo(set / "gamemaps.kra"); }, true},
      {"vswap.kra sparse, 6 GiB", sparse_vswap(uint64_t{6} << 30), false},
      {"vswap.kra sparse, 3 GiB", sparse_vswap(uint64_t{3} << 30), false},
      {"vswap.kra sparse, 1 GiB", sparse_vswap(uint64_t{1} << 30), false},
      {"vswap.kra of the same size, one byte changed",
       [](const fs::path&, const fs::path& set) {
         Bytes vswap = test::ReadFileBytes(set / "vswap.kra");
         vswap.back() ^= 1;
         test::WriteBytes(set / "vswap.kra", vswap);
       },
       false},
      {"sprite 2 recorded at 2^31 bytes, vswap.kra at what that implies",
       [&](const fs::path& e, const fs::path& set) {
         std::optional<Json> index = source_entry(e);
         Json& vswap = (*index)["source"]["files"]["vswap.kra"];
         for (Json& page : (*index)["pages"]["list"]) {
           if (page.value("sprite", -1) == 2) page["bytes"] = int64_t{1} << 31;
         }
         const uint64_t implied = vswap["bytes"].get<uint64_t>() - 4096 + (uint64_t{1} << 31);
         vswap["bytes"] = implied;
         write_index(e, *index);
         ASSERT_EQ(::truncate((set / "vswap.kra").c_str(), static_cast<off_t>(implied)), 0);
       },
       false},
      {"vswap.kra a symbolic link to a copy of itself",
       [](const fs::path&, const fs::path& set) {
         fs::rename(set / "vswap.kra", set.parent_path() / "vswap.kra");
         fs::create_symlink("../vswap.kra", set / "vswap.kra");
       },
       false},
      {"an absolute source, a sparse 3 GiB vswap.kra",
       [&](const fs::path& e, const fs::path& set) {
         sparse_vswap(uint64_t{3} << 30)(e, set);
         std::optional<Json> index = source_entry(e);
         (*index)["source"]["folder"] = fs::absolute(set).string();
         write_index(e, *index);
       },
       false},
  };
  std::string counted_summary;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The export in root/work/export, its set beside it where "source" leads.
    const fs::path work = root / "work", e = work / "export", set = work / "set/romfiles";
    fs::create_directories(set.parent_path());
    fs::copy(dir_->path() / "export", e, fs::copy_options::recursive);
    fs::copy(dir_->path() / "set/romfiles", set);
    ASSERT_EQ(source_entry(e)->at("source").at("folder"), "../set/romfiles");
    fs::copy_file(e / "sprites/sprite-001.png", e / "sprites/sprite-002.png",
                  fs::copy_options::overwrite_existing);
    c.damage(e, set);
    // Run from root, where "../set/romfiles" leads to no set.
    const test::CommandRun run =
        Inspect(root, {"import", "work/export", "--variant", "kra", "--out", "out"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    std::vector<std::string> summary;
    for (std::size_t at = 0; at < run.out.size() && run.out.compare(at, 6, "wrote ") != 0;) {
      const std::size_t end = run.out.find('\n', at);
      summary.push_back(run.out.substr(at, end - at));
      at = end + 1;
    }
    ASSERT_EQ(summary.size(), c.counted ? 2u : 3u) << run.out;
    if (c.counted) {
      EXPECT_EQ(summary[0].rfind("sprite 2: ", 0), 0u);
      EXPECT_TRUE(summary[0].ends_with(" pixels") ||
                  summary[0].ends_with(" of them transparent before"))
          << summary[0];
      counted_summary = summary[1];
    } else {
      EXPECT_EQ(summary[0], "sprite 2: changed");
      EXPECT_EQ(summary[1], "changes not counted: the source set differs from the export's");
      EXPECT_EQ(summary[2], counted_summary);
    }
    EXPECT_TRUE(fs::exists(root / "out/data/original/vswap.kra"));
    fs::remove_all(work);
    fs::remove_all(root / "out");
  }
}

// The bound holds on a good export too: the wrapper itself is no refusal.
TEST_F(HostileExport, AGoodExportImportsWithinTheSameBound) {
  const fs::path out = scratch_.path() / "out";
  const test::CommandRun run = Inspect(
      scratch_.path(),
      {"import", (dir_->path() / "export").string(), "--variant", "kra", "--out", out.string()});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  // The same path whose absence the refused cases check, so this also shows that they look in the
  // right place.
  EXPECT_TRUE(fs::exists(out / "data/original/vswap.kra"));
}

// check and export hold a converted file to what a 32-bit offset reaches.
TEST_F(HostileExport, ASparseConvertedFileIsOneLine) {
  const fs::path set = scratch_.path() / "romfiles";
  // Without the recursive option only the files directly in the folder are copied, into a folder
  // made for them. The shared set stays whole for the other tests.
  fs::copy(dir_->path() / "set/romfiles", set);
  Sparse(set / "vswap.kra");
  const std::string line = (set / "vswap.kra").string() +
                           ": header: 68719476736 bytes, more than the 2147483647 a 32-bit "
                           "offset reaches\n";
  const test::CommandRun check = Inspect(scratch_.path(), {"check", "-q", set.string()});
  EXPECT_EQ(check.status, 1) << check.err;
  // Only the start of the output is held to the line; what the command prints after it is not
  // checked here or for export below.
  EXPECT_EQ(check.out.substr(0, line.size()), line);
  const test::CommandRun exported =
      Inspect(scratch_.path(), {"export", set.string(), "--out", "exported"});
  EXPECT_EQ(exported.status, 1) << exported.err;
  EXPECT_EQ(exported.out.substr(0, line.size()), line) << exported.out << exported.err;
}

// A folder read through one reader: files in more folders than it holds
// open, a name deeper than that, a folder that is a link (refused, and named,
// for each file beneath it) and a folder swapped for a link after it was
// opened (its files still come from the folder opened, never through the
// link).
TEST(FolderReader, ReadsBeneathItsFolderThroughHeldFolders) {
  ScratchDir dir;
  const fs::path root = dir.path() / "export";
  const std::size_t folders = FolderReader::kMostHeld + 10;
  for (std::size_t i = 0; i < folders; ++i) {
    fs::create_directories(root / ("f" + std::to_string(i)));
    WriteText(root / ("f" + std::to_string(i)) / "a.bin", "a" + std::to_string(i));
  }
  std::string deep = "d";
  for (std::size_t i = 0; i < FolderReader::kMostHeld; ++i) deep += "/d";
  fs::create_directories(root / deep);
  WriteText(root / deep / "a.bin", "deep");
  fs::create_directories(dir.path() / "outside");
  WriteText(dir.path() / "outside/a.bin", "outside");
  WriteText(dir.path() / "outside/b.bin", "outside");
  fs::create_directory_symlink(dir.path() / "outside", root / "linked");
  fs::create_directories(root / "swapped");
  WriteText(root / "swapped/a.bin", "first");
  WriteText(root / "swapped/b.bin", "second");

  FolderReader reader(root);
  Bytes bytes;
  const auto text = [&] { return std::string(bytes.begin(), bytes.end()); };
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t i = 0; i < folders; ++i) {
      const FileRead read = reader.Read("f" + std::to_string(i) + "/./a.bin", &bytes);
      ASSERT_TRUE(read.ok()) << i;
      EXPECT_EQ(text(), "a" + std::to_string(i));
    }
  }
  ASSERT_TRUE(reader.Read(deep + "/a.bin", &bytes).ok());
  EXPECT_EQ(text(), "deep");
  for (const char* name : {"linked/a.bin", "linked/b.bin"}) {
    const FileRead read = reader.Read(name, &bytes);
    EXPECT_EQ(read.fault, ReadFault::kLink) << name;
    EXPECT_EQ(read.link, "linked") << name;
    EXPECT_TRUE(bytes.empty()) << name;
  }
  EXPECT_EQ(reader.Read("f1/../../outside/a.bin", &bytes).fault, ReadFault::kOutside);
  EXPECT_EQ(reader.Read("f1/none.bin", &bytes).fault, ReadFault::kOpen);

  ASSERT_TRUE(reader.Read("swapped/a.bin", &bytes).ok());
  EXPECT_EQ(text(), "first");
  fs::rename(root / "swapped", dir.path() / "moved");
  fs::create_directory_symlink(dir.path() / "outside", root / "swapped");
  ASSERT_TRUE(reader.Read("swapped/b.bin", &bytes).ok());
  EXPECT_EQ(text(), "second");
  // A reader of its own opens the folder afresh, and finds the link.
  EXPECT_EQ(FolderReader(root).Read("swapped/b.bin", &bytes).fault, ReadFault::kLink);
}

// A file is read to its end and no further: to the byte at the size it had,
// with what it gains after it was opened (appended here once it is open, by
// `admit`) kept up to the limit and refused past it.
TEST(ReadFileBeneath, ReadsToTheEndTheFileHasOnceRead) {
  struct Case {
    const char* name;
    std::size_t size, gained;
    uint64_t limit;
    ReadFault fault;
  };
  constexpr uint64_t kAny = std::numeric_limits<uint64_t>::max();
  const Case cases[] = {
      {"empty", 0, 0, kAny, ReadFault::kNone},
      {"one byte", 1, 0, kAny, ReadFault::kNone},
      {"a block", 5000, 0, kAny, ReadFault::kNone},
      {"at the limit", 5000, 0, 5000, ReadFault::kNone},
      {"past the limit", 5001, 0, 5000, ReadFault::kTooLarge},
      {"empty, then gained bytes", 0, 3, kAny, ReadFault::kNone},
      {"gained a byte", 5000, 1, kAny, ReadFault::kNone},
      {"gained more than a block", 5000, 10000, kAny, ReadFault::kNone},
      {"gained up to the limit", 5000, 3000, 8000, ReadFault::kNone},
      {"gained a byte past the limit", 5000, 1, 5000, ReadFault::kTooLarge},
      {"gained blocks past the limit", 5000, 9000, 8000, ReadFault::kTooLarge},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    std::string text;
    for (std::size_t i = 0; i < c.size + c.gained; ++i) text += char('a' + i % 23);
    const fs::path path = dir.path() / "file.bin";
    WriteText(path, text.substr(0, c.size));
    const auto grow = [&](const FileRead&) {
      std::ofstream(path, std::ios::binary | std::ios::app) << text.substr(c.size);
      return true;
    };
    Bytes bytes;
    const FileRead read = ReadFileBeneath(dir.path(), "file.bin", &bytes, c.limit, grow);
    EXPECT_EQ(read.fault, c.fault) << c.name;
    if (c.fault == ReadFault::kNone) {
      EXPECT_EQ(read.size, c.size) << c.name;
      EXPECT_EQ(std::string(bytes.begin(), bytes.end()), text) << c.name;
    } else {
      EXPECT_GT(read.size, c.limit) << c.name;
      EXPECT_LE(bytes.size(), c.limit) << c.name;
    }
  }
}

// identify tells a FIFO named like an input file for what it is, at once.
TEST(HostileInputSet, IdentifyTellsAFifoFromAMissingFile) {
  // Needs no export, so it stands outside the fixture. identify is given no folder and finds
  // data/original from the folder it is run in, which is why the sample set is written to the root
  // of dir.
  ScratchDir dir;
  const fs::path original = dir.path() / "data/original";
  sample::WriteSampleSet(sample::MakeSampleSet(variants::kra), variants::kra, dir.path());
  Fifo(original / "vswap.kra");
  const test::CommandRun run =
      test::RunCommand(dir.path(), "timeout", {"60", ROMFILES_INSPECT, "identify"});
  // A run stuck on opening the FIFO would be ended by timeout with status 124, so status 1 also
  // shows that it did not wait.
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_NE(run.out.find("\n  vswap.kra     a FIFO\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("data/original/vswap.kra is a FIFO, not a regular file; "
                         "unpack-files-kra reads regular files only\n"),
            std::string::npos)
      << run.out;
  // The FIFO has to be told as what it is and not also as a missing file.
  EXPECT_EQ(run.out.find("vswap.kra is missing"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace unpack::inspect
