// Writes that are whole or absent: the one writer never writes through a link
// or opens a pipe; a full disk stops export, render and import at the first
// file with one line and exit 2, leaving no temporary and no index.json; an
// export or render removes only files an earlier run of it recorded; import
// keeps the old originals when it cannot put the new ones in place, and a
// SIGTERM during it leaves no temporary; a write error on standard output
// ends every command with exit 2.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "inspect/formats/digest.hpp"
#include "inspect/formats/file_bytes.hpp"
#include "inspect/formats/file_sets.hpp"
#include "inspect/formats/json_text.hpp"
#include "inspect/operations/export.hpp"
#include "tests/support/inspect_run.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/scratch_dir.hpp"
#include "tools/sampledata/sample_set.hpp"

namespace unpack::inspect {
namespace {

using test::CommandRun;
using test::Inspect;
using test::ReadText;
using test::ScratchDir;
namespace fs = std::filesystem;

constexpr const char* kBases[] = {"audiohed", "maphead",  "gamemaps", "vgahead",
                                  "vgadict",  "vgagraph", "vswap"};

// romfiles-inspect `args` run by bash after `setup` (a limit, a redirection).
CommandRun InspectAfter(const fs::path& dir, const std::string& setup,
                        std::vector<std::string> args) {
  args.insert(args.begin(), {"-c", setup + " \"$0\" \"$@\"", ROMFILES_INSPECT});
  return test::RunCommand(dir, "bash", args);
}

// Every temporary of the writer (or an old original kept aside) under `dir`.
std::vector<std::string> Leftovers(const fs::path& dir) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (IsTemporaryName(name) || name.ends_with(".romfiles-old")) found.push_back(name);
  }
  return found;
}

bool IsRegular(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int Lines(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

int Count(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

// romfiles-inspect started with `args`, its output to /dev/null, for a test
// that signals it as it runs: the child's pid, below 0 when fork failed.
pid_t StartQuietly(std::vector<std::string> args) {
  args.insert(args.begin(), ROMFILES_INSPECT);
  std::vector<char*> argv;  // made before the fork: the child only execs
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execv(ROMFILES_INSPECT, argv.data());
    ::_exit(127);
  }
  return child;
}

// One converted set and its export, shared by the tests.
class Writes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new ScratchDir;
    const Variant& v = variants::kra;
    sample::WriteSampleSet(sample::MakeSampleSet(v), v, dir_->path());
    fs::create_directories(dir_->path() / "romfiles");
    ASSERT_EQ(test::RunProgram(v, dir_->path()).exit_status, 0);
    ExportOptions options;
    options.dir = Romfiles();
    options.variant = &v;
    options.out = dir_->path() / "export";
    ASSERT_TRUE(ExportConvertedSet(options).ok());
  }
  static void TearDownTestSuite() { delete dir_; }
  static fs::path Romfiles() { return dir_->path() / "romfiles"; }
  static fs::path Export() { return dir_->path() / "export"; }

  // Old originals of distinct bytes in root/data/original/.
  std::map<std::string, std::string> WriteOldOriginals() const {
    std::map<std::string, std::string> old;
    fs::create_directories(root() / "data/original");
    for (const char* base : kBases) {
      const std::string name = std::string(base) + ".kra", text = "old " + name;
      test::WriteBytes(root() / "data/original" / name, Bytes(text.begin(), text.end()));
      old[name] = text;
    }
    return old;
  }
  const fs::path& root() const { return scratch_.path(); }

  ScratchDir scratch_;
  static ScratchDir* dir_;
};
ScratchDir* Writes::dir_ = nullptr;

// The writer replaces whatever stands at the path (a link itself, a pipe
// unopened), refuses a folder, and leaves no temporary either way.
TEST_F(Writes, WriteWholeReplacesLinksAndPipesAndRefusesFolders) {
  const Bytes bytes{'n', 'e', 'w'};
  test::WriteBytes(root() / "victim", {'o', 'l', 'd'});
  fs::create_symlink(root() / "victim", root() / "link");
  ASSERT_EQ(::mkfifo((root() / "pipe").c_str(), 0644), 0);
  fs::create_directories(root() / "folder/inside");
  struct Case {
    const char* name;
    std::string error;
  };
  const Case cases[] = {
      {"link", ""},
      {"pipe", ""},
      {"plain", ""},
      {"folder", "cannot replace the file: Is a directory"},
      {"missing/file", "cannot create a temporary file: No such file or directory"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WriteWhole(root() / c.name, bytes), c.error) << c.name;
    if (c.error.empty()) {
      EXPECT_TRUE(IsRegular(root() / c.name)) << c.name;
      EXPECT_EQ(test::ReadFileBytes(root() / c.name), bytes) << c.name;
    }
  }
  EXPECT_EQ(ReadText(root() / "victim"), "old");
  EXPECT_TRUE(fs::exists(root() / "folder/inside"));
  EXPECT_EQ(Leftovers(root()), std::vector<std::string>{});
}

// A file-size limit makes every write past it fail (EFBIG), as a full disk
// does, for any user: each command stops at the first file, with one line
// naming it and the reason, exit 2, no claim of success and no temporary.
TEST_F(Writes, AFullDiskStopsAtTheFirstFileWithOneLine) {
  ASSERT_EQ(Inspect(root(), {"export", Romfiles().string(), "--out", "exp"}).status, 0);
  WriteOldOriginals();
  const std::string limit = "ulimit -f 16; trap '' XFSZ; exec";
  struct Case {
    std::vector<std::string> args;
    std::string out;  // the folder written
    bool line_on_stdout;
  };
  const Case cases[] = {
      {{"export", Romfiles().string(), "--out", "exp"}, "exp", false},
      {{"render", Romfiles().string(), "--out", "sheets"}, "sheets", false},
      {{"import", Export().string(), "--variant", "kra", "--out", ".", "--force"},
       "data/original",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const CommandRun run = InspectAfter(root(), limit, c.args);
    EXPECT_EQ(run.status, 2) << run.out << run.err;
    const std::string& told = c.line_on_stdout ? run.out : run.err;
    const std::size_t at = told.find(": File too large");
    ASSERT_NE(at, std::string::npos) << told;
    // The line names a file of the folder written, once.
    const std::size_t start = told.rfind('\n', at) + 1;
    const std::string line = told.substr(start, told.find('\n', at) - start);
    EXPECT_EQ(Count(line, c.out + "/"), 1) << line;
    if (c.line_on_stdout) {
      EXPECT_TRUE(run.out.ends_with("import: 1 problem; nothing written\n")) << run.out;
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_EQ(Lines(run.err), 1) << run.err;
      EXPECT_EQ(run.out.find("\nexported "), std::string::npos) << run.out;
      EXPECT_EQ(run.out.find("wrote "), std::string::npos) << run.out;
    }
    EXPECT_EQ(Leftovers(root() / c.out), std::vector<std::string>{});
  }
  EXPECT_FALSE(fs::exists(root() / "exp/index.json"));  // the earlier one too: not whole now
  for (const char* base : kBases)
    EXPECT_EQ(ReadText(root() / "data/original" / (std::string(base) + ".kra")),
              "old " + std::string(base) + ".kra");
}

// An export into a folder it makes writes each file under its own name at
// once; stopped half-way, by a full disk or by SIGTERM, it leaves only whole
// files (each as a whole export has it) and no index.json, so nothing there
// is taken for an export.
TEST_F(Writes, AFreshExportStoppedHalfWayLeavesOnlyWholeFiles) {
  const auto full_disk = [&](const fs::path& out) {
    const CommandRun run = InspectAfter(root(), "ulimit -f 16; trap '' XFSZ; exec",
                                        {"export", Romfiles().string(), "--out", out.string()});
    EXPECT_EQ(run.status, 2) << run.out << run.err;
    EXPECT_EQ(Lines(run.err), 1) << run.err;
    EXPECT_NE(run.err.find(": File too large"), std::string::npos) << run.err;
  };
  // SIGTERM once the first map's files are there.
  const auto sigterm = [&](const fs::path& out) {
    const pid_t child = StartQuietly({"export", Romfiles().string(), "--out", out.string()});
    ASSERT_GE(child, 0);
    for (int wait = 0; wait < 60000 && !fs::exists(out / "maps/map-00.tmx"); ++wait) ::usleep(1000);
    ::kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
  };
  const std::pair<const char*, std::function<void(const fs::path&)>> stops[] = {
      {"full disk", full_disk}, {"SIGTERM", sigterm}};
  for (const auto& [name, stop] : stops) {
    SCOPED_TRACE(name);
    const fs::path out = root() / (std::string("fresh-") + (name[0] == 'f' ? "disk" : "term"));
    stop(out);
    ASSERT_TRUE(fs::is_directory(out));
    EXPECT_FALSE(fs::exists(out / "index.json"));
    EXPECT_EQ(Leftovers(out), std::vector<std::string>{});
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(out)) {
      if (!entry.is_regular_file()) continue;
      ++files;
      const fs::path relative = fs::relative(entry.path(), out);
      EXPECT_EQ(test::ReadFileBytes(entry.path()), test::ReadFileBytes(Export() / relative))
          << relative;
    }
    EXPECT_GT(files, 0);
  }
}

// Export and render put a file in place of a link or a pipe at their names,
// never writing through the link nor waiting on the pipe; a record of an
// earlier run removes only the sheets it names that are sheets.
TEST_F(Writes, ExportAndRenderNeverWriteThroughALinkNorWaitOnAPipe) {
  ASSERT_EQ(Inspect(root(), {"export", Romfiles().string(), "--out", "exp"}).status, 0);
  test::WriteBytes(root() / "victim", {'o', 'l', 'd'});
  fs::remove(root() / "exp/sprites/sprite-000.png");
  fs::create_symlink(root() / "victim", root() / "exp/sprites/sprite-000.png");
  fs::remove(root() / "exp/textures/page-0000.png");
  ASSERT_EQ(::mkfifo((root() / "exp/textures/page-0000.png").c_str(), 0644), 0);
  fs::remove(root() / "exp/index.json");
  fs::create_symlink(root() / "victim", root() / "exp/index.json");
  fs::create_directories(root() / "sheets");
  fs::create_symlink(root() / "victim", root() / "sheets/sprites.png");
  ASSERT_EQ(::mkfifo((root() / "sheets/tiles.png").c_str(), 0644), 0);
  test::WriteBytes(root() / "sheets/notes.txt", {1});
  const std::string record = "../victim\nnotes.txt\n";
  test::WriteBytes(root() / "sheets/.romfiles-sheets", Bytes(record.begin(), record.end()));

  const std::string watchdog = "exec timeout 60";
  const CommandRun exported =
      InspectAfter(root(), watchdog, {"export", Romfiles().string(), "--out", "exp"});
  EXPECT_EQ(exported.status, 0) << exported.err;
  const CommandRun rendered =
      InspectAfter(root(), watchdog, {"render", Romfiles().string(), "--out", "sheets"});
  EXPECT_EQ(rendered.status, 0) << rendered.err;
  EXPECT_EQ(ReadText(root() / "victim"), "old");
  for (const char* file : {"exp/sprites/sprite-000.png", "exp/textures/page-0000.png",
                           "exp/index.json", "sheets/sprites.png", "sheets/tiles.png"}) {
    EXPECT_TRUE(IsRegular(root() / file)) << file;
  }
  EXPECT_EQ(test::ReadFileBytes(root() / "exp/sprites/sprite-000.png"),
            test::ReadFileBytes(Export() / "sprites/sprite-000.png"));
  EXPECT_TRUE(fs::exists(root() / "sheets/notes.txt"));
}

// A second export removes the files of the first that it does not write
// again (its WAVs), as the first's index lists them, and the temporaries of
// a killed export; never a user's file, nor a name of the list that leads out.
TEST_F(Writes, ExportRemovesOnlyTheFilesOfTheEarlierExport) {
  ASSERT_EQ(Inspect(root(), {"export", Romfiles().string(), "--out", "exp", "--sound-rate", "7000"})
                .status,
            0);
  int wavs = 0;
  for (const auto& entry : fs::directory_iterator(root() / "exp/sounds"))
    wavs += entry.path().extension() == ".wav";
  ASSERT_GT(wavs, 0);
  test::WriteBytes(root() / "victim.wav", {1});
  test::WriteBytes(root() / "exp/sounds/notes.wav", {1});
  test::WriteBytes(root() / "exp/notes.txt", {1});
  test::WriteBytes(root() / "exp/sprites/.sprite-000.png.romfiles-tmp.AbC123", {1});
  std::string error;
  std::optional<Json> index = ParseJson(ReadText(root() / "exp/index.json"), &error);
  ASSERT_TRUE(index) << error;
  // Names an edited index may hold that are no file of the export, each
  // with the digest of what it names.
  for (const std::string& name :
       {std::string("../victim.wav"), std::string("sounds/../../victim.wav"),
        (root() / "victim.wav").string(), std::string("notes.txt"), std::string("sounds"),
        std::string("")}) {
    (*index)["files"].push_back(name);
    (*index)["digests"].push_back(DigestText(Bytes{1}));
  }
  const std::string text = DumpJson(*index, 2);
  test::WriteBytes(root() / "exp/index.json", Bytes(text.begin(), text.end()));

  const CommandRun run = Inspect(root(), {"export", Romfiles().string(), "--out", "exp"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.out.ends_with("; removed " + std::to_string(wavs) +
                                " files of the earlier export there\n"))
      << run.out;
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(root() / "exp/sounds"))
    if (entry.path().extension() == ".wav") left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"notes.wav"});
  EXPECT_TRUE(fs::exists(root() / "victim.wav"));
  EXPECT_TRUE(fs::exists(root() / "exp/notes.txt"));
  EXPECT_TRUE(fs::is_directory(root() / "exp/sounds"));
  EXPECT_EQ(Leftovers(root() / "exp"), std::vector<std::string>{});
}

// A file that the earlier index lists is removed only while it holds what
// that export wrote: a user's file the index names, a WAV edited since, a
// link put in the place of one, and every file of an index without digests
// are kept, each named in one line.
TEST_F(Writes, ExportRemovesAFileOnlyWhileItHoldsWhatTheEarlierExportWrote) {
  const auto export_with_wavs = [&] {
    fs::remove_all(root() / "exp");
    ASSERT_EQ(
        Inspect(root(), {"export", Romfiles().string(), "--out", "exp", "--sound-rate", "7000"})
            .status,
        0);
  };
  const auto rewrite_index = [&](const std::function<void(Json&)>& change) {
    std::string error;
    std::optional<Json> index = ParseJson(ReadText(root() / "exp/index.json"), &error);
    ASSERT_TRUE(index) << error;
    change(*index);
    const std::string text = DumpJson(*index, 2);
    test::WriteBytes(root() / "exp/index.json", Bytes(text.begin(), text.end()));
  };
  const auto wavs_left = [&] {
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(root() / "exp/sounds"))
      if (entry.path().extension() == ".wav") left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    return left;
  };
  export_with_wavs();
  const std::vector<std::string> wavs = wavs_left();
  ASSERT_GE(wavs.size(), 3u);
  const std::string edited = wavs[0], linked = wavs[1];
  test::WriteBytes(root() / "exp/textures/my-work.png", {'m', 'i', 'n', 'e'});
  rewrite_index([](Json& index) {
    index["files"].push_back("textures/my-work.png");
    index["digests"].push_back(DigestText(Bytes{'o', 'l', 'd'}));
  });
  Bytes wav = test::ReadFileBytes(root() / "exp/sounds" / edited);
  wav.back() ^= 1;
  test::WriteBytes(root() / "exp/sounds" / edited, wav);
  test::WriteBytes(root() / "elsewhere.wav", test::ReadFileBytes(root() / "exp/sounds" / linked));
  fs::remove(root() / "exp/sounds" / linked);
  fs::create_symlink(root() / "elsewhere.wav", root() / "exp/sounds" / linked);

  const CommandRun forced =
      Inspect(root(), {"export", Romfiles().string(), "--out", "exp", "--force"});
  EXPECT_EQ(forced.status, 0) << forced.err;
  const std::vector<std::string> kept = {
      "kept exp/sounds/" + edited + ": it no longer holds what the earlier export wrote",
      "kept exp/sounds/" + linked + ": a symbolic link, not a file the export wrote",
      "kept exp/textures/my-work.png: it no longer holds what the earlier export wrote",
  };
  std::vector<std::string> lines;
  for (std::size_t at = 0; (at = forced.out.find("kept ", at)) != std::string::npos;) {
    const std::size_t end = forced.out.find('\n', at);
    lines.push_back(forced.out.substr(at, end - at));
    at = end;
  }
  EXPECT_EQ(lines, kept);
  EXPECT_TRUE(forced.out.ends_with("; removed " + std::to_string(wavs.size() - 2) +
                                   " files of the earlier export there\n"))
      << forced.out;
  EXPECT_EQ(ReadText(root() / "exp/textures/my-work.png"), "mine");
  EXPECT_EQ(wavs_left(), (std::vector<std::string>{edited, linked}));
  EXPECT_TRUE(fs::exists(root() / "elsewhere.wav"));

  // An index without digests vouches for no file: all are kept.
  export_with_wavs();
  rewrite_index([](Json& index) { index.erase("digests"); });
  const CommandRun old = Inspect(root(), {"export", Romfiles().string(), "--out", "exp"});
  EXPECT_EQ(old.status, 0) << old.err;
  EXPECT_EQ(Count(old.out, ": the earlier export recorded no digest of it\n"),
            static_cast<int>(wavs.size()));
  EXPECT_EQ(old.out.find("removed"), std::string::npos) << old.out;
  EXPECT_EQ(wavs_left(), wavs);

  // An index whose head is not an export's that this tool reads (another
  // format, a later version) lists no file of ours: none is removed or named.
  for (const auto& head : {std::pair<const char*, Json>{"format", "other-tool"},
                           std::pair<const char*, Json>{"version", 2}}) {
    SCOPED_TRACE(head.first);
    export_with_wavs();
    rewrite_index([&](Json& index) { index[head.first] = head.second; });
    const CommandRun foreign = Inspect(root(), {"export", Romfiles().string(), "--out", "exp"});
    EXPECT_EQ(foreign.status, 0) << foreign.err;
    EXPECT_EQ(foreign.out.find("removed"), std::string::npos) << foreign.out;
    EXPECT_EQ(foreign.out.find("kept "), std::string::npos) << foreign.out;
    EXPECT_EQ(wavs_left(), wavs);
  }
}

// Export over an earlier export, unforced, looks for edits beneath the folder
// a block at a time: a link put in the place of a listed file is no edit (it
// is replaced; what it points to is kept, and never read), and a file larger
// than any an export writes is one, told without being read whole.
TEST_F(Writes, ExportTellsEditsWithoutFollowingLinksOrHoldingFiles) {
  ASSERT_EQ(Inspect(root(), {"export", Romfiles().string(), "--out", "exp"}).status, 0);
  std::string error;
  const std::optional<Json> index = ParseJson(ReadText(root() / "exp/index.json"), &error);
  ASSERT_TRUE(index) << error;
  const std::string linked = (*index)["files"][0], large = (*index)["files"][1];
  test::WriteBytes(root() / "theirs.png", {'t', 'h', 'e', 'i', 'r', 's'});
  fs::remove(root() / "exp" / linked);
  fs::create_symlink(root() / "theirs.png", root() / "exp" / linked);
  fs::resize_file(root() / "exp" / large, uint64_t{1} << 31);  // sparse: nothing to read

  const CommandRun refused = Inspect(root(), {"export", Romfiles().string(), "--out", "exp"});
  EXPECT_EQ(refused.status, 1) << refused.out;
  EXPECT_NE(refused.out.find("exp/" + large + ": file: edited since it was exported\n"),
            std::string::npos)
      << refused.out;
  EXPECT_EQ(refused.out.find(linked), std::string::npos) << refused.out;
  EXPECT_TRUE(fs::is_symlink(root() / "exp" / linked));
  EXPECT_EQ(ReadText(root() / "theirs.png"), "theirs");
}

// A folder in the way of one original stops the import before anything is
// replaced, and the message says so; the temporaries of an earlier import
// are removed, a user's hidden file is not.
TEST_F(Writes, ImportReplacesNothingWhenAFolderIsInTheWay) {
  std::map<std::string, std::string> old = WriteOldOriginals();
  const fs::path original = root() / "data/original";
  fs::remove(original / "vswap.kra");
  old.erase("vswap.kra");
  fs::create_directories(original / "vswap.kra/inside");
  test::WriteBytes(original / ".maphead.kra.romfiles-tmp.Zz9Zz9", {1});
  test::WriteBytes(original / ".keep", {1});

  // The old files are no import's: --force replaces them.
  const CommandRun run =
      Inspect(root(), {"import", Export().string(), "--variant", "kra", "--out", ".", "--force"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out,
            "./data/original/vswap.kra: file: a folder is in the way of the file\n"
            "import: 1 problem; nothing written\n");
  for (const auto& [name, text] : old) EXPECT_EQ(ReadText(original / name), text) << name;
  EXPECT_TRUE(fs::is_directory(original / "vswap.kra/inside"));
  EXPECT_TRUE(fs::exists(original / ".keep"));
  EXPECT_EQ(Leftovers(original), std::vector<std::string>{});

  // With the folder gone, all seven are replaced.
  fs::remove_all(original / "vswap.kra");
  const CommandRun again =
      Inspect(root(), {"import", Export().string(), "--variant", "kra", "--out", ".", "--force"});
  EXPECT_EQ(again.status, 0) << again.out;
  for (const auto& [name, text] : old) EXPECT_NE(ReadText(original / name), text) << name;
  EXPECT_EQ(Leftovers(original), std::vector<std::string>{});
}

// SIGTERM while import writes its temporaries, or once the last is written
// (while they are synced to the disk, on a second thread, and put in place):
// no temporary stays, and the originals are the old set or the new one
// whole (a signal during the renames waits for their end). The first ends
// the process by the signal; the later one may come after the import ended.
TEST_F(Writes, SigtermDuringImportLeavesNoTemporaries) {
  const fs::path original = root() / "data/original";
  struct Moment {
    const char* when;
    uint32_t event;       // of a temporary, inotify's
    int temporaries;      // the how-manieth such event
    bool may_have_ended;  // the import may be through before the signal
  };
  for (const Moment& m : {Moment{"the first temporary made", IN_CREATE, 1, false},
                          Moment{"the seventh temporary written", IN_CLOSE_WRITE, 7, true}}) {
    fs::remove_all(original);
    const std::map<std::string, std::string> old = WriteOldOriginals();
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, original.c_str(), m.event), 0);
    const pid_t child = StartQuietly(
        {"import", Export().string(), "--variant", "kra", "--out", root().string(), "--force"});
    ASSERT_GE(child, 0);
    int seen = 0;
    alignas(inotify_event) char events[4096];
    pollfd ready{watch, POLLIN, 0};
    while (seen < m.temporaries && ::poll(&ready, 1, 60000) == 1) {
      const ssize_t n = ::read(watch, events, sizeof events);
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        if (event->len > 0 && IsTemporaryName(event->name)) ++seen;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    ::kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(watch);
    EXPECT_GE(seen, m.temporaries) << m.when;
    if (!(m.may_have_ended && WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
      ASSERT_TRUE(WIFSIGNALED(status)) << m.when << ": exit " << WEXITSTATUS(status);
      EXPECT_EQ(WTERMSIG(status), SIGTERM) << m.when;
    }
    EXPECT_EQ(Leftovers(original), std::vector<std::string>{}) << m.when;
    int kept = 0;
    for (const auto& [name, text] : old) kept += ReadText(original / name) == text;
    EXPECT_TRUE(kept == 0 || kept == 7) << m.when << ": " << kept << " of the old originals kept";
  }
}

// Standard output that cannot be written ends every command with exit 2 and
// the system's reason, whatever the command found.
TEST_F(Writes, AWriteErrorOnStandardOutputExits2) {
  const std::string full = "exec >/dev/full";
  const std::vector<std::vector<std::string>> cases = {
      {"identify"},
      {"identify", (dir_->path() / "data/original").string()},
      {"check", Romfiles().string()},
      {"check", Romfiles().string(), "--json"},
      {"render", Romfiles().string(), "--out", "sheets"},
      {"export", Romfiles().string(), "--out", "exp"},
      {"import", Export().string(), "--variant", "kra", "--out", "."},
      {"--help"},
      {"check", "--version"},
  };
  for (const std::vector<std::string>& args : cases) {
    const CommandRun run = InspectAfter(root(), full + "; exec", args);
    EXPECT_EQ(run.status, 2) << args[0];
    EXPECT_TRUE(run.err.ends_with("romfiles-inspect: standard output: No space left on device\n"))
        << args[0] << ": " << run.err;
  }
}

// An --out folder that cannot be made is trouble, exit 2, as a missing input is.
TEST_F(Writes, AnOutputFolderThatCannotBeMadeExits2) {
  for (const char* command : {"export", "render"}) {
    const CommandRun run = Inspect(root(), {command, Romfiles().string(), "--out", "/proc/x"});
    EXPECT_EQ(run.status, 2) << command;
    EXPECT_EQ(Lines(run.err), 1) << run.err;
    EXPECT_NE(run.err.find("/proc/x"), std::string::npos) << run.err;
  }
}

// The replace-together on its own, where a program cannot reach: a folder put
// in the way of the second file after the temporaries are written undoes the
// first (its old file back), and a name to keep an old file under that is
// taken leaves the old file aside under a name the fault gives.
TEST(ReplaceTogether, UndoesAllOrKeepsEachOldFileSomewhereNamed) {
  const ScratchDir dir;
  const fs::path a = dir.path() / "a", b = dir.path() / "b";
  test::WriteText(a, "old a");
  {
    std::vector<Replacement> files(2);
    ASSERT_EQ(files[0].file.Write(a, std::vector<uint8_t>{'n'}), "");
    ASSERT_EQ(files[1].file.Write(b, std::vector<uint8_t>{'n'}), "");
    fs::create_directory(b);
    const ReplaceResult result = ReplaceTogether(files);
    EXPECT_TRUE(result.written.empty());
    ASSERT_EQ(result.faults.size(), 1u);
    EXPECT_EQ(result.faults[0].path, b);
    EXPECT_EQ(result.faults[0].what, "a folder is in the way of the file");
    EXPECT_EQ(ReadText(a), "old a");
    fs::remove(b);
  }
  EXPECT_TRUE(Leftovers(dir.path()).empty());  // the temporaries gone with their files
  test::WriteText(b, "old b");
  test::WriteText(dir.path() / "b.orig", "taken");
  std::vector<Replacement> files(2);
  files[0].keep_old = dir.path() / "a.orig";
  files[1].keep_old = dir.path() / "b.orig";
  ASSERT_EQ(files[0].file.Write(a, std::vector<uint8_t>{'A'}), "");
  ASSERT_EQ(files[1].file.Write(b, std::vector<uint8_t>{'B'}), "");
  const ReplaceResult result = ReplaceTogether(files);
  EXPECT_EQ(result.written, (std::vector<fs::path>{a, b}));
  EXPECT_EQ(ReadText(a), "A");
  EXPECT_EQ(ReadText(b), "B");
  EXPECT_EQ(ReadText(dir.path() / "a.orig"), "old a");
  EXPECT_EQ(ReadText(dir.path() / "b.orig"), "taken");
  ASSERT_EQ(result.faults.size(), 1u);
  const fs::path aside = dir.path() / ".b.romfiles-old";
  EXPECT_EQ(result.faults[0].what,
            "replaced; the old file cannot be named b.orig (File exists) "
            "and is kept as " +
                aside.string());
  EXPECT_EQ(ReadText(aside), "old b");
}

// Removal of the names a record lists: a file and a link (not what it names)
// go, a folder, a pipe and a missing name stay as they are.
TEST(RemoveListed, RemovesFilesAndLinksOnly) {
  const ScratchDir dir;
  test::WriteText(dir.path() / "file", "x");
  test::WriteText(dir.path() / "target", "kept");
  fs::create_symlink("target", dir.path() / "link");
  fs::create_directory(dir.path() / "folder");
  ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
  const std::vector<std::string> names = {"file", "link", "folder", "pipe", "missing"};
  const Removal removal = RemoveListed(dir.path(), names);
  EXPECT_EQ(removal.removed, (std::vector<std::string>{"file", "link"}));
  EXPECT_TRUE(removal.failed.empty());
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "link")));
  EXPECT_EQ(ReadText(dir.path() / "target"), "kept");
  EXPECT_TRUE(fs::is_directory(dir.path() / "folder"));
  EXPECT_TRUE(fs::is_fifo(dir.path() / "pipe"));
}

}  // namespace
}  // namespace unpack::inspect
