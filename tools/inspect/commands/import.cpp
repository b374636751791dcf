#include "tools/inspect/commands/import.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>

#include "tools/inspect/commands/export.hpp"
#include "tools/inspect/formats/file_bytes.hpp"
#include "tools/inspect/formats/json_text.hpp"
#include "tools/inspect/formats/palette.hpp"
#include "tools/inspect/formats/png_io.hpp"
#include "tools/inspect/kinds/audio.hpp"
#include "tools/inspect/kinds/export_folder.hpp"
#include "tools/inspect/kinds/graphics.hpp"
#include "tools/inspect/kinds/images.hpp"
#include "tools/inspect/kinds/maps.hpp"
#include "tools/inspect/kinds/pages.hpp"

namespace unpack::inspect {
namespace {

class Importer {
 public:
  Importer(const ImportOptions& options)
      : o_(options), v_(*options.variant), folder_{options.export_dir, &result_.problems} {}

  ImportResult Run() {
    if (!ReadIndex()) return std::move(result_);
    const std::optional<Palette> palette = ReadPaletteFile();
    if (!palette) return std::move(result_);
    match_.emplace(*palette);
    Audio();
    Maps();
    Graphics();
    Pages();
    if (result_.ok()) Write();
    return std::move(result_);
  }

 private:
  std::string PathOf(const std::string& name) const { return folder_.PathOf(name); }
  void Problem(const std::string& file, std::string item, std::string what) {
    folder_.Report(file, std::move(item), std::move(what));
  }
  void IndexProblem(std::string item, std::string what) {
    folder_.IndexProblem(std::move(item), std::move(what));
  }
  const std::string* FileOf(const Json& entry, const std::string& item, const char* key = "file") {
    return folder_.FileOf(entry, item, key);
  }
  const std::string* Named(const std::string* name, const std::string& item) {
    return folder_.Named(name, item);
  }
  bool Load(const std::string& name, const std::string& item, Bytes* bytes) {
    return folder_.Load(name, item, bytes);
  }
  bool LoadImage(const std::string& name, const std::string& item, uint32_t width, uint32_t height,
                 bool sprite, std::vector<uint8_t>* indices) {
    return inspect::LoadImage(folder_, *match_, name, item, width, height, sprite, indices);
  }

  bool ReadIndex() {
    Bytes bytes;
    if (!Load("index.json", "index", &bytes)) return false;
    std::string error;
    std::optional<Json> index = ParseJson(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), &error);
    if (!index) {
      IndexProblem("index", error);
      return false;
    }
    index_ = std::move(*index);
    const std::string* name = StringOf(Member(&index_, "variant"));
    if (name == nullptr || *name != v_.name) {
      IndexProblem("index", "an export of variant " + (name ? *name : std::string("?")) + ", not " +
                                v_.name);
      return false;
    }
    const Json::array_t* kinds = ArrayOf(Member(&index_, "kinds"));
    std::string missing;
    for (const ExportKind kind : kExportKinds) {
      bool found = false;
      if (kinds != nullptr) {
        for (const Json& k : *kinds)
          found = found || (StringOf(&k) && *StringOf(&k) == ExportKindName(kind));
      }
      if (!found) missing += std::string(missing.empty() ? "" : ", ") + ExportKindName(kind);
    }
    if (!missing.empty()) {
      IndexProblem("index",
                   "the export lacks " + missing + "; import needs an export of every kind");
      return false;
    }
    return true;
  }

  std::optional<Palette> ReadPaletteFile() {
    std::error_code ignored;
    if (!std::filesystem::exists(o_.export_dir / "palette.pal", ignored)) {
      Problem(PathOf("palette.pal"), "palette", "missing");
      return std::nullopt;
    }
    std::string error;
    std::optional<Palette> palette = ReadPalette(o_.export_dir / "palette.pal", &error);
    if (!palette) Problem(PathOf("palette.pal"), "palette", error);
    return palette;
  }

  void Audio() {
    std::optional<Bytes> audiohed = ImportAudio(index_, folder_);
    if (audiohed) files_.push_back({"audiohed", std::move(*audiohed)});
  }

  void Maps() {
    const std::optional<MapSources> sources = ReadMaps(index_, folder_);
    if (!sources) return;
    std::optional<EncodedMaps> encoded = EncodeMapSources(*sources, folder_);
    if (!encoded) return;
    files_.push_back({"maphead", std::move(encoded->maphead)});
    files_.push_back({"gamemaps", std::move(encoded->gamemaps)});
  }

  void Graphics() {
    const std::optional<GraphicsSources> sources = ReadGraphics(index_, v_, folder_, *match_);
    if (!sources) return;
    std::optional<GraphicsFiles> encoded =
        EncodeGraphicsSources(*sources, v_, folder_, OutPath("vgagraph"));
    if (!encoded) return;
    files_.push_back({"vgahead", std::move(encoded->vgahead)});
    files_.push_back({"vgadict", std::move(encoded->vgadict)});
    files_.push_back({"vgagraph", std::move(encoded->vgagraph)});
  }

  void Pages() {
    const std::optional<PageSources> sources =
        ReadPages(index_, folder_, *match_, OutPath("vswap"));
    if (!sources) return;
    std::optional<Bytes> vswap = EncodePageSources(*sources, folder_, OutPath("vswap"));
    if (vswap) files_.push_back({"vswap", std::move(*vswap)});
  }

  std::string OutPath(const std::string& base) const {
    return (o_.out / "data" / "original" / (base + "." + v_.EXTENSION)).string();
  }

  // Every file to a temporary name, then all renamed into place once every
  // one is on the disk. Each file's write-back starts as soon as it is
  // written, so that the syncs that follow wait less.
  void Write() {
    const std::filesystem::path dir = o_.out / "data" / "original";
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) return Problem(dir.string(), "folder", "cannot create: " + error.message());
    struct Temp {
      std::string path, final_path;
      int fd;
    };
    std::vector<Temp> temps;
    const auto discard = [&] {
      for (const Temp& t : temps) {
        if (t.fd >= 0) ::close(t.fd);
        ::unlink(t.path.c_str());
      }
    };
    for (const auto& [base, bytes] : files_) {
      const std::string final_path = OutPath(base);
      std::string temp = (dir / ("." + base + "." + v_.EXTENSION + ".XXXXXX")).string();
      const int fd = ::mkstemp(temp.data());
      if (fd < 0) {
        discard();
        return Problem(final_path, "file",
                       std::string("cannot create a temporary file: ") + std::strerror(errno));
      }
      temps.push_back({temp, final_path, fd});
      std::string why = WriteAll(fd, bytes);
      if (why.empty() && ::fchmod(fd, 0644) != 0)
        why = std::string("write failed: ") + std::strerror(errno);
      if (!why.empty()) {
        discard();
        return Problem(final_path, "file", why);
      }
      ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);  // a hint: the fsync below decides
    }
    for (Temp& t : temps) {
      const bool synced = ::fsync(t.fd) == 0;
      const int saved = errno;
      const bool closed = ::close(t.fd) == 0;
      t.fd = -1;
      if (!synced || !closed) {
        const std::string why =
            std::string("write failed: ") + std::strerror(synced ? errno : saved);
        discard();
        return Problem(t.final_path, "file", why);
      }
    }
    for (const Temp& t : temps) {
      if (::rename(t.path.c_str(), t.final_path.c_str()) != 0) {
        Problem(t.final_path, "file",
                std::string("cannot rename into place: ") + std::strerror(errno));
        discard();
        return;
      }
      result_.written.emplace_back(t.final_path);
    }
  }

  const ImportOptions& o_;
  const Variant& v_;
  ImportResult result_;
  ExportFolder folder_;
  Json index_;
  std::optional<ColourMatch> match_;
  std::vector<std::pair<std::string, Bytes>> files_;
};

}  // namespace

ImportResult ImportExport(const ImportOptions& options) {
  return Importer(options).Run();
}

}  // namespace unpack::inspect
