#include "inspect/operations/export.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "inspect/formats/digest.hpp"
#include "inspect/formats/file_bytes.hpp"
#include "inspect/formats/file_sets.hpp"
#include "inspect/formats/json_text.hpp"
#include "inspect/formats/shown_text.hpp"
#include "inspect/kinds/export_folder.hpp"
#include "inspect/kinds/export_index.hpp"
#include "inspect/kinds/kind.hpp"

namespace unpack::inspect {
namespace {

// The folders of an export, "" the export folder itself.
constexpr const char* kFolders[] = {"",         "chunks",  "pictures", "tiles",
                                    "textures", "sprites", "sounds",   "maps"};

// True when `name` is a file an export writes: "FILE" or "FOLDER/FILE" for
// one of kFolders with an extension the export gives.
bool IsExportName(const std::string& name) {
  static constexpr std::string_view kExtensions[] = {".png", ".bin", ".tmx",
                                                     ".raw", ".wav", ".pal"};
  const std::size_t slash = name.find('/');
  const std::string folder = slash == std::string::npos ? "" : name.substr(0, slash);
  const std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
  const auto is = [](const auto& list, const auto& value) {
    return std::find(std::begin(list), std::end(list), value) != std::end(list);
  };
  return file.size() >= 5 && file.find('/') == std::string::npos &&
         file.find('\0') == std::string::npos && is(kFolders, folder) &&
         is(kExtensions, std::string_view(file).substr(file.size() - 4));
}

// Why the earlier export's file `file` in `out` is not to be removed, or ""
// when it still holds what that export wrote: a regular file beneath `out`
// (no link on its way) whose bytes give the recorded digest. `*absent` is
// set when nothing is there at all.
std::string WhyKept(const std::filesystem::path& out, const EarlierFile& file, bool* absent) {
  Digester digest;
  const FileRead read =
      ScanFileBeneath(out, file.name, kMostExportFileBytes, [&](auto part) { digest.Add(part); });
  *absent = read.fault == ReadFault::kOpen && read.error == ENOENT;
  if (*absent) return "";
  if (read.fault == ReadFault::kLink) return "a symbolic link, not a file the export wrote";
  if (read.fault == ReadFault::kDirectory || read.fault == ReadFault::kNotRegular)
    return "not a regular file";
  if (read.fault == ReadFault::kTooLarge) return "larger than any file an export writes";
  if (!read.ok()) return std::string("cannot be read: ") + std::strerror(read.error);
  if (file.digest.empty()) return "the earlier export recorded no digest of it";
  if (digest.Text() != file.digest) return "it no longer holds what the earlier export wrote";
  return "";
}

// Removes the files of the earlier export that this one did not write again,
// each only while it holds what that export wrote; names every other one.
void RemoveEarlierFiles(const std::filesystem::path& out, const std::vector<EarlierFile>& earlier,
                        const std::vector<std::string>& written, ExportResult* result) {
  const std::set<std::string> now(written.begin(), written.end());
  std::vector<std::string> stale;
  for (const EarlierFile& file : earlier) {
    if (now.count(file.name) != 0 || file.name == kIndexFile || !IsExportName(file.name)) continue;
    bool absent = false;
    if (const std::string why = WhyKept(out, file, &absent); !why.empty()) {
      // The name comes from the earlier index: shown, as every name from a file.
      result->kept.push_back(ShownText((out / file.name).string(), kShownPathBytes) + ": " + why);
    } else if (!absent) {
      stale.push_back(file.name);
    }
  }
  const Removal removal = RemoveListed(out, stale);
  result->removed += static_cast<int>(removal.removed.size());
  if (!removal.failed.empty() && result->errors.empty()) {
    const Removal::Failed& failed = removal.failed.front();
    result->errors.push_back(
        ShownText((out / failed.name).string(), kShownPathBytes) +
        ": cannot remove the file of an earlier export: " + std::strerror(failed.error));
  }
}

// Where the export comes from, for import's change summary: the converted
// set's folder and the size and digest of each of its files.
Json SourceEntry(const ExportOptions& options, const ConvertedFiles& files) {
  const std::optional<Bytes>* all[] = {&files.audiohed, &files.maphead,  &files.gamemaps,
                                       &files.vgahead,  &files.vgagraph, &files.vswap};
  Json list = Json::object();
  for (std::size_t i = 0; i < std::size(all); ++i) {
    if (!*all[i]) continue;
    list[std::string(kFileBases[i]) + "." + options.variant->EXTENSION] = {
        {source_entry::kBytes, (*all[i])->size()}, {source_entry::kDigest, DigestText(**all[i])}};
  }
  // Relative to the export folder, both without links, so that the two can
  // move together; import takes it from there. As it is, for import to open:
  // JSON keeps any UTF-8 path (DumpJson shows one that is not, which then is
  // not found, and its edits are not counted).
  std::error_code error;
  const std::filesystem::path set = std::filesystem::weakly_canonical(options.dir, error);
  const std::filesystem::path out =
      error ? std::filesystem::path() : std::filesystem::weakly_canonical(options.out, error);
  std::filesystem::path folder = error ? std::filesystem::path() : set.lexically_relative(out);
  if (folder.empty()) folder = std::filesystem::absolute(options.dir, error).lexically_normal();
  return {{source_entry::kFolder, folder.string()}, {source_entry::kFiles, std::move(list)}};
}

}  // namespace

ExportResult ExportConvertedSet(const ExportOptions& options) {
  ExportResult result;
  const Variant& v = *options.variant;
  const CheckedSet set = ReadCheckedSet(options.dir, v);
  const ConvertedFiles& files = set.files;
  const CheckResult& check = set.check;
  result.problems = check.problems;
  if (!result.problems.empty() && !options.force) {
    result.refused = true;
    return result;
  }
  if (!options.force) result.edited = EditedFiles(options.out);
  if (!result.edited.empty()) {
    result.refused = true;
    return result;
  }
  const auto wants = [&](ExportKind kind) {
    return std::find(options.kinds.begin(), options.kinds.end(), kind) != options.kinds.end();
  };
  // A folder made by this run holds nothing of an earlier one.
  std::error_code absent;
  const bool fresh = !std::filesystem::exists(std::filesystem::symlink_status(options.out, absent));
  for (const char* sub : kFolders) {
    const std::filesystem::path folder = *sub ? options.out / sub : options.out;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
      result.errors.push_back(folder.string() + ": cannot create the folder: " + error.message());
      return result;
    }
    RemoveStaleTemporaries(folder);  // of an export that was killed
  }
  // The index goes first and comes back last: an export that stops half-way
  // leaves none, so that its folder is not taken for a whole export.
  const std::vector<EarlierFile> earlier = EarlierFiles(options.out);
  if (::unlink((options.out / kIndexFile).c_str()) != 0 && errno != ENOENT) {
    result.errors.push_back(
        (options.out / kIndexFile).string() +
        ": cannot remove the index of the earlier export: " + std::strerror(errno));
    return result;
  }
  ExportWriter writer(options.out, &result.files, &result.errors, fresh);
  Json index = IndexHead(v, options.kinds);
  const Palette palette = DistinctColours(options.palette);
  index[index_head::kPalette] = kPaletteFile;
  index[index_head::kPaletteFiles] = WritePaletteFiles(writer, palette);
  KindExport run{files,  check.summary,   v,    palette, options.kinds, options.sound_rate,
                 writer, result.left_out, index};
  // Each kind that holds a kind asked for writes its files, then each kind
  // it covers that was asked for is reported with its files.
  for (const Kind& kind : Kinds()) {
    if (std::none_of(kind.covers.begin(), kind.covers.end(),
                     [&](ExportKind k) { return wants(k); }))
      continue;
    const std::vector<int> counts = kind.write(run);
    for (std::size_t i = 0; i < kind.covers.size(); ++i) {
      const ExportKind covered = kind.covers[i];
      if (options.progress && wants(covered) && !writer.failed())
        options.progress(ExportKindName(covered), i < counts.size() ? counts[i] : 0);
    }
  }
  if (writer.failed()) return result;
  std::vector<std::string> written = writer.written();
  std::sort(written.begin(), written.end());
  index[index_head::kFiles] = written;
  index[kSourceMember] = SourceEntry(options, files);
  Json digests = Json::array();
  for (const std::string& name : written) digests.push_back(writer.digests().at(name));
  index[kDigestsMember] = std::move(digests);
  writer.Commit(kIndexFile, DumpJson(index, 2));
  if (!writer.failed()) RemoveEarlierFiles(options.out, earlier, written, &result);
  return result;
}

}  // namespace unpack::inspect
