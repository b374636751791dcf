/*
 * Rebuilds the original data files from an export folder in three steps: read the index and the
 * palette, encode every kind, write the files. The index comes first because it settles the
 * variant, which the file names and the graphics steps depend on; without it or the palette the
 * import ends early. Later problems do not stop the other kinds, so one run can report several.
 * They collect in the result through ExportFolder, and writing starts only if there are none.
 */
#include "tools/inspect/commands/import.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tools/inspect/commands/export.hpp"
#include "tools/inspect/formats/file_bytes.hpp"
#include "tools/inspect/formats/json_text.hpp"
#include "tools/inspect/formats/palette.hpp"
#include "tools/inspect/formats/shown_text.hpp"
#include "tools/inspect/kinds/audio.hpp"
#include "tools/inspect/kinds/export_folder.hpp"
#include "tools/inspect/kinds/graphics.hpp"
#include "tools/inspect/kinds/images.hpp"
#include "tools/inspect/kinds/maps.hpp"
#include "tools/inspect/kinds/pages.hpp"

namespace unpack::inspect {
namespace {

// One original file, by its base name, and its bytes.
using OriginalFile = std::pair<std::string, Bytes>;

// Needs o.variant, so it may be called only once ReadIndex has settled it. For "maphead" it gives
// out/data/original/maphead.<EXTENSION>.
std::string OutPath(const ImportOptions& o, const std::string& base) {
  return (o.out / "data" / "original" / (base + "." + o.variant->EXTENSION)).string();
}

// The variant index.json names, held to the one asked for (if any); nullptr
// after reporting why not.
const Variant* IndexVariant(const ExportFolder& folder, const Json& index, const Variant* asked) {
  const std::string* name = StringOf(Member(&index, "variant"));
  // A missing or non-string name matches nothing here and ends up in the same branch as an unknown
  // one.
  const auto known = std::find_if(std::begin(variants::kAll), std::end(variants::kAll),
                                  [&](const Variant* v) { return name && *name == v->name; });
  if (known == std::end(variants::kAll)) {
    folder.IndexProblem("index",
                        name ? "variant \"" + CutText(*name) + "\" is none of kra, krb, gpx, gpy"
                             : std::string("no variant"));
    return nullptr;
  }
  // Variants are compared by address, so the one asked for must be an entry of variants::kAll, not
  // a copy.
  if (asked != nullptr && *known != asked) {
    folder.IndexProblem("index", "an export of variant " + *name + ", not " + asked->name);
    return nullptr;
  }
  return *known;
}

// index.json, of a variant (the one asked for, if any) and of every kind,
// its variant in `variant`; nullopt after reporting why not.
std::optional<Json> ReadIndex(const ExportFolder& folder, const Variant* asked,
                              const Variant** variant) {
  Bytes bytes;
  if (!folder.Load("index.json", "index", &bytes)) return std::nullopt;
  std::string error;
  std::optional<Json> index = ParseJson(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), &error);
  if (!index) {
    folder.IndexProblem("index", error);
    return std::nullopt;
  }
  *variant = IndexVariant(folder, *index, asked);
  if (*variant == nullptr) return std::nullopt;
  const Json::array_t* kinds = ArrayOf(Member(&*index, "kinds"));
  std::string missing;
  // Looks for each required kind in the list, so unknown or non-string entries are ignored. With
  // only "audio" and "maps" listed, the message names the other six; with no list at all, it names
  // all eight.
  for (const ExportKind kind : kExportKinds) {
    bool found = false;
    if (kinds != nullptr) {
      for (const Json& k : *kinds)
        found = found || (StringOf(&k) && *StringOf(&k) == ExportKindName(kind));
    }
    if (!found) missing += std::string(missing.empty() ? "" : ", ") + ExportKindName(kind);
  }
  if (!missing.empty()) {
    folder.IndexProblem("index",
                        "the export lacks " + missing + "; import needs an export of every kind");
    return std::nullopt;
  }
  return index;
}

std::optional<Palette> ReadPaletteFile(const ExportFolder& folder) {
  std::error_code ignored;
  // Tested apart from reading so that an absent palette is reported simply as missing.
  if (!std::filesystem::exists(folder.dir / "palette.pal", ignored)) {
    folder.Report(folder.PathOf("palette.pal"), "palette", "missing");
    return std::nullopt;
  }
  std::string error;
  std::optional<Palette> palette = ReadPalette(folder.dir / "palette.pal", &error);
  if (!palette) folder.Report(folder.PathOf("palette.pal"), "palette", error);
  return palette;
}

// Every kind read, checked and encoded, in conversion order; the files of the
// kinds that had no problem.
std::vector<OriginalFile> EncodeOriginals(const ImportOptions& o, const Json& index,
                                          const ExportFolder& folder, const ColourMatch& match) {
  // Each kind is handled on its own: one that fails adds no files, and the next is still read so
  // that its problems show up too. The list can therefore be incomplete, and ImportExport must
  // check for problems before writing it.
  const Variant& v = *o.variant;
  std::vector<OriginalFile> files;
  if (std::optional<Bytes> audiohed = ImportAudio(index, folder))
    files.emplace_back("audiohed", std::move(*audiohed));
  if (const std::optional<MapSources> maps = ReadMaps(index, folder)) {
    if (std::optional<EncodedMaps> encoded = EncodeMapSources(*maps, folder)) {
      files.emplace_back("maphead", std::move(encoded->maphead));
      files.emplace_back("gamemaps", std::move(encoded->gamemaps));
    }
  }
  if (const std::optional<GraphicsSources> chunks = ReadGraphics(index, v, folder, match)) {
    // The three graphics files come from one encoding and are added together or not at all, as
    // header and dictionary fit only their own vgagraph.
    if (std::optional<GraphicsFiles> encoded =
            EncodeGraphicsSources(*chunks, v, folder, OutPath(o, "vgagraph"))) {
      files.emplace_back("vgahead", std::move(encoded->vgahead));
      files.emplace_back("vgadict", std::move(encoded->vgadict));
      files.emplace_back("vgagraph", std::move(encoded->vgagraph));
    }
  }
  if (const std::optional<PageSources> pages =
          ReadPages(index, folder, match, OutPath(o, "vswap"))) {
    if (std::optional<Bytes> vswap = EncodePageSources(*pages, folder, OutPath(o, "vswap")))
      files.emplace_back("vswap", std::move(*vswap));
  }
  return files;
}

// `fd` is -1 once closed; `path` still has to be unlinked or renamed after that.
struct TempFile {
  std::string path, final_path;
  int fd;
};

// Also called after some files were renamed: their temporary names no longer exist, so unlink just
// fails and the files in place stay.
void Discard(const std::vector<TempFile>& temps) {
  for (const TempFile& t : temps) {
    if (t.fd >= 0) ::close(t.fd);
    ::unlink(t.path.c_str());
  }
}

// Every file to a temporary name, then all renamed into place once every
// one is on the disk; the paths written, in order. Each file's write-back
// starts as soon as it is written, so that the syncs that follow wait less.
std::vector<std::filesystem::path> WriteOriginals(const ImportOptions& o,
                                                  const std::vector<OriginalFile>& files,
                                                  const ExportFolder& folder) {
  const std::filesystem::path dir = o.out / "data" / "original";
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) {
    folder.Report(dir.string(), "folder", "cannot create: " + error.message());
    return {};
  }
  std::vector<TempFile> temps;
  // Callers build `why` from errno before the call, so the close and unlink calls in Discard
  // cannot change the message.
  const auto fail = [&](const std::string& path, const std::string& why) {
    Discard(temps);
    folder.Report(path, "file", why);
    return std::vector<std::filesystem::path>{};
  };
  for (const auto& [base, bytes] : files) {
    const std::string final_path = OutPath(o, base);
    // The temporary file lies in the target folder itself, because rename works only within one
    // file system.
    std::string temp = (dir / ("." + base + "." + o.variant->EXTENSION + ".XXXXXX")).string();
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
      return fail(final_path,
                  std::string("cannot create a temporary file: ") + std::strerror(errno));
    // Recorded before the first write, so that a failure from here on removes this file too.
    temps.push_back({temp, final_path, fd});
    std::string why = WriteAll(fd, bytes);
    // mkstemp creates the file readable by its owner only; 0644 gives it the usual rights of a
    // data file.
    if (why.empty() && ::fchmod(fd, 0644) != 0)
      why = std::string("write failed: ") + std::strerror(errno);
    if (!why.empty()) return fail(final_path, why);
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);  // a hint: the fsync below decides
  }
  // A separate pass, so that no file is renamed until all of them are synced; a full disk found
  // here leaves the old files in place.
  for (TempFile& t : temps) {
    const bool synced = ::fsync(t.fd) == 0;
    // The close below may overwrite errno, so the fsync error is kept for the message.
    const int saved = errno;
    const bool closed = ::close(t.fd) == 0;
    // Marked closed even if close failed: Linux has released the number by then, and Discard must
    // not close it again.
    t.fd = -1;
    if (!synced || !closed)
      return fail(t.final_path,
                  std::string("write failed: ") + std::strerror(synced ? errno : saved));
  }
  std::vector<std::filesystem::path> written;
  for (const TempFile& t : temps) {
    // Replaces an existing file of that name in one step. The set as a whole is not atomic: if the
    // third of seven renames fails, the first two files stay and are returned, and the other five
    // temporary files are removed.
    if (::rename(t.path.c_str(), t.final_path.c_str()) != 0) {
      const std::string why = std::string("cannot rename into place: ") + std::strerror(errno);
      folder.Report(t.final_path, "file", why);
      Discard(temps);
      return written;
    }
    written.emplace_back(t.final_path);
  }
  return written;
}

}  // namespace

ImportResult ImportExport(const ImportOptions& asked) {
  ImportResult result;
  const ExportFolder folder{asked.export_dir, &result.problems};
  // A copy, because ReadIndex fills in the variant when the caller left it null; the steps after
  // it use this copy.
  ImportOptions options = asked;
  const std::optional<Json> index = ReadIndex(folder, asked.variant, &options.variant);
  if (!index) return result;
  const std::optional<Palette> palette = ReadPaletteFile(folder);
  if (!palette) return result;
  const ColourMatch match(*palette, options.nearest);
  const std::vector<OriginalFile> files = EncodeOriginals(options, *index, folder, match);
  result.moved = std::move(match.moved());
  result.moved_pixels = match.moved_pixels();
  // Write failures are reported only now, so a result can hold both written files and problems.
  if (result.ok()) result.written = WriteOriginals(options, files, folder);
  return result;
}

}  // namespace unpack::inspect
