#include "inspect/operations/import.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "base/converted_layout.hpp"
#include "inspect/formats/digest.hpp"
#include "inspect/formats/file_bytes.hpp"
#include "inspect/formats/file_sets.hpp"
#include "inspect/formats/json_text.hpp"
#include "inspect/formats/palette.hpp"
#include "inspect/formats/shown_text.hpp"
#include "inspect/kinds/audio.hpp"
#include "inspect/kinds/export_folder.hpp"
#include "inspect/kinds/export_images.hpp"
#include "inspect/kinds/export_index.hpp"
#include "inspect/kinds/graphics.hpp"
#include "inspect/kinds/item.hpp"
#include "inspect/kinds/kind.hpp"
#include "inspect/kinds/maps.hpp"
#include "inspect/kinds/pages.hpp"

namespace unpack::inspect {
namespace {

std::string OutPath(const ImportOptions& o, const std::string& base) {
  return (o.out / "data" / "original" / (base + "." + o.variant->EXTENSION)).string();
}

// The record of what import wrote, beside the files in data/original/: a line
// "DIGEST SIZE NAME" for each (the digest as xxhsum -H1 prints it). A file
// there that the record does not hold as it is now was written by someone
// else (the user's original, most often), and is not replaced without
// `force`.
constexpr const char* kRecordName = ".romfiles-import";
constexpr uint64_t kRecordMostBytes = 64 << 10;  // seven short lines

struct Recorded {
  std::string digest;
  uint64_t size = 0;
};

std::map<std::string, Recorded> ReadRecord(const std::filesystem::path& dir) {
  std::map<std::string, Recorded> record;
  Bytes bytes;
  if (!ReadWhole(dir / kRecordName, &bytes, kRecordMostBytes).empty()) return record;
  const std::string text(bytes.begin(), bytes.end());
  for (std::size_t at = 0, end; at < text.size(); at = end + 1) {
    end = std::min(text.find('\n', at), text.size());
    const std::string line = text.substr(at, end - at);
    const std::size_t first = line.find(' '), second = line.find(' ', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    char* stop = nullptr;
    const std::string size = line.substr(first + 1, second - first - 1);
    const unsigned long long n = std::strtoull(size.c_str(), &stop, 10);
    if (size.empty() || *stop != '\0') continue;
    record[line.substr(second + 1)] = {line.substr(0, first), n};
  }
  return record;
}

// The record of `files`, each with its digest of `digests`.
std::string RecordText(const std::vector<OriginalFile>& files,
                       const std::vector<std::string>& digests, const ImportOptions& o) {
  std::string text;
  for (std::size_t i = 0; i < files.size(); ++i) {
    text += digests[i] + " " + std::to_string(files[i].Size()) + " " + files[i].base + "." +
            o.variant->EXTENSION + "\n";
  }
  return text;
}

// True when the file at `path` is absent, or is as the record holds it.
bool WrittenByImport(const std::filesystem::path& path,
                     const std::map<std::string, Recorded>& record) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  const auto it = record.find(path.filename().string());
  if (it == record.end() || !S_ISREG(st.st_mode) || uint64_t(st.st_size) != it->second.size)
    return false;
  // Scanned a block at a time rather than read whole: a page file is tens of MB.
  Digester digest;
  uint64_t scanned = 0;
  const FileRead read = ScanFileBeneath(path.parent_path(), path.filename().string(),
                                        it->second.size, [&](std::span<const uint8_t> block) {
                                          digest.Add(block);
                                          scanned += block.size();
                                        });
  return read.ok() && scanned == it->second.size && digest.Text() == it->second.digest;
}

// The name a file no import wrote is kept under when `force` replaces it.
std::filesystem::path OrigName(const std::filesystem::path& path) {
  return path.string() + ".orig";
}

// The converted set the export was made from, as far as the items that
// changed need it, and its items.
//
// Each file of that set is read at most once, and only for a kind with a
// changed item: the audio header for the audio, the map header table and the
// map file for a map, the graphics header and data for a chunk or a tile,
// the page file for a page. It is read only when it is the file the export
// was made from: its size must be the one the export's items imply (each
// unchanged item as read, each changed one as its index entry records it;
// the headers by the formats' fixed layouts), at most 2^31 - 1 bytes, and
// the size and digest "source" records. So the set adds no more than those
// sizes to import's memory, whatever "source" names.
struct Baseline {
  ConvertedFiles files;
  std::vector<Item> items;              // in `files`
  std::array<bool, 6> wanted{}, had{};  // by kFileBases: needed, and read as exported
};

// The files of a converted set, in the order of kFileBases.
enum SourceFile : std::size_t { kAudiohed, kMaphead, kGamemaps, kVgahead, kVgagraph, kVswap };

// The files of the set that hold an item of `kind`.
std::vector<std::size_t> SourceFilesOf(ItemKind kind) {
  switch (kind) {
    case ItemKind::kAudio:
      return {kAudiohed};
    case ItemKind::kMap:
      return {kMaphead, kGamemaps};
    case ItemKind::kChunk:
    case ItemKind::kTile:
      return {kVgahead, kVgagraph};
    default:
      return {kVswap};
  }
}

constexpr uint64_t kMostSourceBytes = 0x7FFFFFFF;  // what a 32-bit offset reaches

// The size of file `file` (of kFileBases) that the export's items imply, or
// nullopt when they imply none that a converted file can have.
std::optional<uint64_t> ImpliedSize(std::size_t file, const Json& index,
                                    const std::vector<Item>& items,
                                    const std::vector<bool>& unchanged, const Variant& v) {
  uint64_t size = 0;
  if (file == kMaphead) return uint64_t{kMapheadBytes};
  if (file == kVgahead) return kGraphicsEntryBytes * (uint64_t(v.GRCHUNK_TOTAL) + 1);
  if (file == kGamemaps) size = kGamemapsMagicBytes;
  if (file == kVswap) {
    const std::optional<int64_t> count =
        IntOf(Member(Member(&index, page_entry::kEntry), page_entry::kCount));
    if (!count || *count < 0 || *count > 0xFFFF) return std::nullopt;
    size = uint64_t(ConvertedPageTableEnd(*count));
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::vector<std::size_t> in = SourceFilesOf(items[i].kind);
    if (std::find(in.begin(), in.end(), file) == in.end()) continue;
    if (file == kGamemaps) {
      size += kConvertedMapBytes;
      continue;
    }
    const std::optional<int64_t> recorded = items[i].recorded;
    if (!unchanged[i] && (!recorded || *recorded < 0 || uint64_t(*recorded) > kMostSourceBytes))
      return std::nullopt;
    size += unchanged[i] ? items[i].bytes.size() : uint64_t(*recorded);
    if (size > kMostSourceBytes) return std::nullopt;
  }
  return size;
}

// The folder "source" names: a relative one is taken from the export folder.
std::filesystem::path SourceFolder(const std::string& recorded, const ExportFolder& folder) {
  const std::filesystem::path path(recorded);
  return path.is_absolute() ? path : folder.dir / path;
}

Baseline ReadBaseline(const Json& index, const ExportFolder& export_folder,
                      const std::vector<Item>& items, const std::vector<bool>& unchanged,
                      const Variant& v) {
  Baseline baseline;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (unchanged[i]) continue;
    for (const std::size_t file : SourceFilesOf(items[i].kind)) baseline.wanted[file] = true;
  }
  const Json* source = Member(&index, kSourceMember);
  const std::string* folder = StringOf(Member(source, source_entry::kFolder));
  const Json* recorded = Member(source, source_entry::kFiles);
  if (folder == nullptr || recorded == nullptr || folder->find('\0') != std::string::npos)
    return baseline;
  const std::filesystem::path dir = SourceFolder(*folder, export_folder);
  // Read as an export's files are: a file that is a link, or not a regular
  // file, is not the set the export was made from.
  FolderReader reader(dir);
  ConvertedFiles& files = baseline.files;
  std::optional<Bytes>* all[] = {&files.audiohed, &files.maphead,  &files.gamemaps,
                                 &files.vgahead,  &files.vgagraph, &files.vswap};
  for (std::size_t i = 0; i < std::size(all); ++i) {
    if (!baseline.wanted[i]) continue;
    const std::string name = std::string(kFileBases[i]) + "." + v.EXTENSION;
    const Json* entry = Member(recorded, name);
    const std::optional<int64_t> size = IntOf(Member(entry, source_entry::kBytes));
    const std::string* digest = StringOf(Member(entry, source_entry::kDigest));
    const std::optional<uint64_t> implied = ImpliedSize(i, index, items, unchanged, v);
    if (!size || !implied || digest == nullptr || *size < 0 || uint64_t(*size) != *implied)
      continue;
    Bytes bytes;
    const FileRead read = reader.Read(name, &bytes, *implied);
    if (read.ok() && bytes.size() == *implied && DigestText(bytes) == *digest) {
      *all[i] = std::move(bytes);
      baseline.had[i] = true;
    }
  }
  const CheckResult check = CheckConvertedFiles(files, v, dir.string() + "/");
  baseline.items = ConvertedItems(files, check.summary, v);
  return baseline;
}

// A note when most of the sprite's transparent pixels are opaque now, most
// of those of one colour: the editor saved the sprite without its
// transparency.
void NoteLostTransparency(const Difference& d, const ExportFolder& folder,
                          std::vector<Problem>* notes) {
  if (d.were_transparent == 0 || d.a == nullptr || d.b == nullptr || d.b->files.empty()) return;
  std::array<uint64_t, 256> values{};
  uint64_t transparent = 0;  // before
  for (std::size_t i = 0; i < d.changed.size(); ++i) {
    transparent += d.a->bytes[i] == 0xFF;
    if (d.changed[i] && d.a->bytes[i] == 0xFF) ++values[d.b->bytes[i]];
  }
  const auto most = std::max_element(values.begin(), values.end());
  // Paint put on a part of the background is no lost transparency.
  if (2 * *most <= d.were_transparent || 2 * d.were_transparent <= transparent) return;
  notes->push_back({folder.PathOf(d.b->files.front()), d.b->Label(),
                    std::to_string(*most) + " of the " + std::to_string(d.were_transparent) +
                        " pixels that were transparent are palette index " +
                        std::to_string(most - values.begin()) +
                        " now: the save dropped the transparency; save a sprite with its alpha "
                        "(ImageMagick: PNG32:FILE) or indexed with the export's palette "
                        "(PNG8:FILE)"});
}

// What the import changes: items whose files keep their digests are as
// exported; each other one is compared with the item as exported, when the
// set it came from can be had, and counts as changed without it.
ChangeSummary SummariseChanges(const Json& index, const ExportFolder& folder,
                               const std::vector<Item>& items, const Variant& v) {
  ChangeSummary summary;
  const std::vector<std::pair<const std::string*, const std::string*>> pairs =
      RecordedDigests(index);
  summary.counted = !pairs.empty();
  if (!summary.counted) return summary;
  std::unordered_map<std::string_view, const std::string*> recorded;
  for (const auto& [name, digest] : pairs) recorded.emplace(*name, digest);
  std::vector<bool> unchanged(items.size());
  bool touched = false;
  for (std::size_t i = 0; i < items.size(); ++i) {
    bool same = !items[i].files.empty();
    for (const std::string& file : items[i].files) {
      const auto digest = recorded.find(file);
      const auto read = folder.loaded->find(file);
      same = same && digest != recorded.end() && digest->second != nullptr &&
             read != folder.loaded->end() && read->second == *digest->second;
    }
    unchanged[i] = same;
    summary.unchanged += same;
    touched = touched || !same;
  }
  if (!touched) return summary;
  const Baseline base = ReadBaseline(index, folder, items, unchanged, v);
  const std::vector<Item>& baseline = base.items;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (unchanged[i]) continue;
    const Item* item = &items[i];
    const std::vector<std::size_t> in = SourceFilesOf(item->kind);
    const bool had = std::all_of(in.begin(), in.end(), [&](std::size_t f) { return base.had[f]; });
    summary.source_differs = summary.source_differs || !had;
    const auto was = std::lower_bound(
        baseline.begin(), baseline.end(), item->Key(),
        [](const Item& b, const std::tuple<int, int, int>& key) { return b.Key() < key; });
    if (!had || was == baseline.end() || was->Key() != item->Key()) {
      summary.lines.push_back(item->Label() + ": changed");
      ++summary.changed;
      continue;
    }
    const std::vector<Difference> differences = CompareItems(&*was, item, "the export", "the edit");
    summary.changed += !differences.empty();
    summary.unchanged += differences.empty();
    for (const Difference& d : differences) {
      // "sprite 12: 126 pixels, 76 of them transparent before"
      const uint64_t were = d.were_transparent;
      summary.lines.push_back(d.Text() +
                              (were == 0 ? std::string()
                               : d.count && *d.count == 1
                                   ? std::string(", transparent before")
                                   : ", " + std::to_string(were) + " of them transparent before"));
      NoteLostTransparency(d, folder, &summary.notes);
    }
  }
  return summary;
}

// Every kind read into `sources`, checked and encoded, in conversion order;
// the files of the kinds that had no problem, which may point into
// `sources`. With no problem in the reading, `changes` gets what the items
// read change.
std::vector<OriginalFile> EncodeOriginals(const ImportOptions& o, const Json& index,
                                          const ExportFolder& folder, const ColourMatch& match,
                                          ExportSources* read, ChangeSummary* changes) {
  const Variant& v = *o.variant;
  const KindImport from{index, v, folder, match,
                        [&o](std::string_view base) { return OutPath(o, std::string(base)); }};
  ExportSources& sources = *read = ReadExportSources(from);
  if (folder.problems->empty()) {
    const std::vector<Item> items = ExportItems(index, v, sources);  // sprites not yet compiled
    *changes = SummariseChanges(index, folder, items, v);
  }
  std::vector<OriginalFile> files;
  for (const Kind& kind : Kinds()) kind.encode(from, &sources, &files);
  return files;
}

// Which of the targets hold a file that no import wrote, each to be kept as
// OrigName with `force`; nullopt after reporting each when they may not be
// replaced (no `force`, or a file at OrigName already).
std::optional<std::vector<bool>> FilesOfOthers(const ImportOptions& o,
                                               const std::vector<OriginalFile>& files,
                                               const ExportFolder& folder) {
  const std::map<std::string, Recorded> record = ReadRecord(o.out / "data" / "original");
  std::vector<bool> others(files.size(), false);
  bool refused = false;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::filesystem::path path = OutPath(o, files[i].base);
    if (WrittenByImport(path, record) || !InTheWay(path).empty()) continue;  // a folder: below
    others[i] = true;
    const std::string orig = OrigName(path).filename().string();
    struct stat st {};
    if (!o.force) {
      folder.Report(path.string(), "file",
                    "not written by an import (an original?), so not replaced: import into "
                    "another --out folder, or --force replaces it and keeps it as " +
                        orig);
      refused = true;
    } else if (::lstat(OrigName(path).c_str(), &st) == 0 || errno != ENOENT) {
      folder.Report(path.string(), "file",
                    "not written by an import, and " + orig +
                        " is there already: --force keeps the file as " + orig +
                        " only where there is none; move that one away first");
      refused = true;
    }
  }
  if (refused) return std::nullopt;
  return others;
}

// The files an import writes, each in its temporary beside its final name,
// with the record's text of them.
struct Temporaries {
  std::vector<Replacement> targets;
  std::string record;
};

// Every file to a temporary name, its write-back to the disk started; nullopt
// after reporting a fault (a temporary written is removed then). A target
// that a folder stands in the way of stops the import before anything is
// written.
std::optional<Temporaries> WriteTemporaries(const ImportOptions& o,
                                            const std::vector<OriginalFile>& files,
                                            const ExportFolder& folder,
                                            const std::vector<bool>& keep_orig) {
  const std::filesystem::path dir = o.out / "data" / "original";
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) {
    folder.Report(dir.string(), "folder", "cannot create: " + error.message());
    return std::nullopt;
  }
  RemoveStaleTemporaries(dir);  // of an import that was killed
  for (const auto& file : files) {
    const std::string path = OutPath(o, file.base);
    if (const std::string why = InTheWay(path); !why.empty()) {
      folder.Report(path, "file", why);
      return std::nullopt;
    }
  }
  Temporaries written;
  written.targets = std::vector<Replacement>(files.size());
  std::vector<std::string> digests;  // for the record, taken as the bytes go out
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string path = OutPath(o, files[i].base);
    Replacement& target = written.targets[i];
    if (keep_orig[i]) target.keep_old = OrigName(path);
    Digester digest;
    const auto add = [&digest](std::span<const uint8_t> part) { digest.Add(part); };
    if (std::string why = target.file.Write(path, files[i].Parts(), true, add); !why.empty()) {
      folder.Report(path, "file", why);
      return std::nullopt;
    }
    digests.push_back(digest.Text());
  }
  written.record = RecordText(files, digests, o);
  return written;
}

// The temporaries synced to the disk on a second thread, while the caller
// goes on with what needs no file (releasing what the import held): the
// wait for the disk is then spent on that work. Wait gives the first fault,
// its temporary removed then, as PendingFile::Sync gives it. SIGINT and
// SIGTERM stay with the caller's thread, whose handler removes every
// temporary.
class SyncAll {
 public:
  // Where no thread can be started, the syncs run here and now.
  explicit SyncAll(std::vector<Replacement>& targets) : targets_(targets) {
    try {
      thread_ = std::thread([this] {
        const SignalsHeld held;
        Run();
      });
    } catch (const std::system_error&) {
      Run();
    }
  }
  ~SyncAll() {
    if (thread_.joinable()) thread_.join();
  }
  SyncAll(const SyncAll&) = delete;
  SyncAll& operator=(const SyncAll&) = delete;

  std::optional<ReplaceFault> Wait() {
    if (thread_.joinable()) thread_.join();
    return std::move(fault_);
  }

 private:
  std::vector<Replacement>& targets_;
  std::optional<ReplaceFault> fault_;  // written by the thread, read after the join
  std::thread thread_;

  void Run() {
    for (Replacement& t : targets_) {
      if (std::string why = t.file.Sync(); !why.empty()) {
        fault_ = ReplaceFault{t.file.path(), std::move(why)};
        return;
      }
    }
  }
};

// The synced temporaries all put in place together (ReplaceTogether), and
// the record of them written; the paths written, in order.
std::vector<std::filesystem::path> PlaceOriginals(
    const ImportOptions& o, std::vector<Replacement>& targets, const std::string& record,
    const ExportFolder& folder, std::vector<std::filesystem::path>* kept_originals) {
  ReplaceResult replaced = ReplaceTogether(targets);
  for (const ReplaceFault& fault : replaced.faults)
    folder.Report(fault.path.string(), "file", fault.what);
  std::vector<std::filesystem::path>& written = replaced.written;
  if (written.size() == targets.size()) {
    const std::filesystem::path path = o.out / "data" / "original" / kRecordName;
    if (const std::string why =
            WriteWhole(path, {reinterpret_cast<const uint8_t*>(record.data()), record.size()});
        !why.empty())
      folder.Report(path.string(), "file",
                    why + "; a later import takes the files written for originals");
  }
  for (const Replacement& t : targets) {
    if (t.keep_old && t.placed) kept_originals->push_back(*t.keep_old);
  }
  return std::move(written);
}

// The most entries of the export folder looked at for files it does not
// list. The largest export holds under 66,000 (two files for each of 32,767
// pages at most, a few hundred more for the rest), so every file of any
// export is looked at; the bound ends the walk of a folder that holds far
// more (an export's folder put in a home folder), which is then noted as
// holding more.
constexpr std::size_t kMostEntriesLooked = 100000;

// The files beneath the export folder that import did not `read` and that
// index.json does not list as the export's (nor is index.json itself or a
// temporary of the tool's), sorted; symbolic links are named, never followed.
UnreadFiles FilesNotListed(const std::filesystem::path& dir, const Json& index,
                           const std::map<std::string, std::string>& read) {
  std::set<std::string> listed = {kIndexFile};
  for (const auto& [name, digest] : read)
    listed.insert(std::filesystem::path(name).lexically_normal().generic_string());
  if (const Json::array_t* files = ArrayOf(Member(&index, index_head::kFiles))) {
    for (const Json& file : *files) {
      if (const std::string* name = StringOf(&file)) listed.insert(*name);
    }
  }
  UnreadFiles unread;
  std::error_code error;
  std::filesystem::recursive_directory_iterator it(
      dir, std::filesystem::directory_options::skip_permission_denied, error);
  std::size_t looked = 0;
  for (; !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (++looked > kMostEntriesLooked) {
      unread.more = true;
      break;
    }
    std::error_code ignored;
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) continue;
    const std::string name = it->path().lexically_relative(dir).generic_string();
    if (listed.count(name) == 0 && !IsTemporaryName(it->path().filename().string())) {
      unread.names.push_back(name);
    }
  }
  std::sort(unread.names.begin(), unread.names.end());
  return unread;
}

}  // namespace

ImportResult ImportExport(const ImportOptions& asked) {
  ImportResult result;
  std::map<std::string, std::string> loaded;
  ExportFolder folder{asked.export_dir, &result.problems, &loaded};
  folder.notes = &result.notes;
  ImportOptions options = asked;
  std::optional<Json> index = ReadExportIndex(folder, asked.variant, &options.variant);
  if (!index) return result;
  result.variant = options.variant;
  const std::optional<Palette> palette = ReadExportPalette(folder);
  if (!palette) return result;
  const ColourMatch match(*palette, options.nearest);
  ExportSources sources;  // what `files` point into
  std::vector<OriginalFile> files =
      EncodeOriginals(options, *index, folder, match, &sources, &result.changes);
  result.moved = std::move(match.moved());
  result.moved_pixels = match.moved_pixels();
  if (!result.ok()) return result;
  const auto find_unread = [&] {
    result.unread = FilesNotListed(asked.export_dir, *index, loaded);
  };
  const std::optional<std::vector<bool>> others = FilesOfOthers(options, files, folder);
  std::optional<Temporaries> written;
  if (others) written = WriteTemporaries(options, files, folder, *others);
  if (!written) {  // refused (nothing tried), or a temporary could not be written
    find_unread();
    result.write_failed = others.has_value();
    return result;
  }
  {
    SyncAll syncing(written->targets);
    // While the files go to the disk: the export's other files found, and
    // what the files were made from released.
    find_unread();
    files = {};
    sources = {};
    index.reset();
    loaded = {};
    if (const std::optional<ReplaceFault> fault = syncing.Wait())
      folder.Report(fault->path.string(), "file", fault->what);
    else
      result.written = PlaceOriginals(options, written->targets, written->record, folder,
                                      &result.kept_originals);
  }
  result.write_failed = !result.ok();
  return result;
}

}  // namespace unpack::inspect
