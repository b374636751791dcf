#include "tools/inspect/commands/import.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>

#include "pages/sprite_compiler.hpp"
#include "pages/vswap_writer.hpp"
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

namespace unpack::inspect {
namespace {

constexpr int kSide = 64;
constexpr int64_t kMaxPages = INT16_MAX;      // the page file counts pages in 16 bits
constexpr int64_t kMaxPageBytes = INT16_MAX;  // and stores each length in 16 bits

std::string Num(int64_t value) {
  return std::to_string(value);
}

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
    const Json* pages = Member(&index_, "pages");
    const std::optional<int64_t> count = IntOf(Member(pages, "count"));
    const std::optional<int64_t> sprite_start = IntOf(Member(pages, "sprite_start"));
    const std::optional<int64_t> sound_start = IntOf(Member(pages, "sound_start"));
    const Json::array_t* list = ArrayOf(Member(pages, "list"));
    if (!count || !sprite_start || !sound_start || list == nullptr ||
        !(0 <= *sprite_start && *sprite_start <= *sound_start && *sound_start <= *count)) {
      return IndexProblem(
          "pages",
          "expected the page count, the sprite and sound starts in order, and the list of pages");
    }
    if (*count > kMaxPages) {
      return Problem(
          OutPath("vswap"), "header",
          Num(*count) + " pages, more than the " + Num(kMaxPages) + " a page file can count");
    }
    const Json::array_t& entries = *list;
    if (entries.size() != static_cast<std::size_t>(*count)) {
      return IndexProblem("pages", "the list holds " + Num(static_cast<int64_t>(entries.size())) +
                                       " pages, the count says " + Num(*count));
    }
    PageFileLayout layout;
    layout.sprite_start = static_cast<int16_t>(*sprite_start);
    layout.sound_start = static_cast<int16_t>(*sound_start);
    layout.pages.resize(entries.size());
    std::vector<std::string> names(entries.size());  // the file of each present page
    bool ok = true;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const Json& entry = entries[i];
      const auto page = static_cast<int64_t>(i);
      const std::string item = "page " + Num(page);
      if (IntOf(Member(&entry, "page")) != page) {
        IndexProblem(item, "the entry is not for page " + Num(page));
        ok = false;
        continue;
      }
      if (IsTrue(Member(&entry, "absent"))) continue;
      const std::string* name = FileOf(entry, item);
      if (name == nullptr) {
        ok = false;
        continue;
      }
      names[i] = *name;
      const bool sprite = page >= *sprite_start && page < *sound_start;
      const bool png = name->size() > 4 && name->compare(name->size() - 4, 4, ".png") == 0;
      Bytes& bytes = layout.pages[i].bytes;
      if (png) {
        const std::string image_item = sprite ? "sprite " + Num(page - *sprite_start) : item;
        std::vector<uint8_t> rows;
        if (!LoadImage(*name, image_item, kSide, kSide, sprite, &rows)) {
          ok = false;
          continue;
        }
        std::array<uint8_t, SPRITE_BITMAP_BYTES> columns{};
        for (int x = 0; x < kSide; ++x) {
          for (int y = 0; y < kSide; ++y)
            columns[static_cast<std::size_t>(x * kSide + y)] =
                rows[static_cast<std::size_t>(y * kSide + x)];
        }
        if (sprite) {
          ok = Compile(columns, PathOf(*name), image_item, &bytes) && ok;
        } else {
          bytes.assign(columns.begin(), columns.end());
        }
        continue;
      }
      if (!Load(*name, item, &bytes)) {
        ok = false;
        continue;
      }
      if (bytes.empty() || bytes.size() % 4 != 0) {
        Problem(PathOf(*name), item,
                "length " + Num(static_cast<int64_t>(bytes.size())) +
                    (bytes.empty() ? " (an absent page is marked absent in the index)"
                                   : " is not a multiple of 4"));
        ok = false;
      } else if (static_cast<int64_t>(bytes.size()) > kMaxPageBytes) {
        Problem(PathOf(*name), item,
                "length " + Num(static_cast<int64_t>(bytes.size())) + ", more than the " +
                    Num(kMaxPageBytes) + " a page's 16-bit length holds");
        ok = false;
      }
    }
    if (!ok) return;
    PageFileResult encoded = EncodePageFile(layout);
    const std::string what = PageFileFaultText(encoded);
    switch (encoded.fault) {
      case PageFileFault::kNone:
        break;
      case PageFileFault::kTooManyPages:
      case PageFileFault::kNotAPermutation:
        return Problem(OutPath("vswap"), "header", what);
      case PageFileFault::kPageTooLong:
        return Problem(PathOf(names[encoded.page]),
                       "page " + Num(static_cast<int64_t>(encoded.page)), what);
    }
    files_.push_back({"vswap", std::move(encoded.file.bytes)});
  }

  // The compiled shape of a sprite read from `path`; false after reporting why not.
  bool Compile(const SpriteBitmap& bitmap, const std::string& path, const std::string& item,
               Bytes* page) {
    std::array<uint8_t, kCompiledSpriteMostBytes> shape;
    const SpriteCompileResult compiled = CompileSprite(bitmap, shape);
    if (!compiled.ok()) {
      Problem(path, item, SpriteCompileFaultText(compiled.fault));
      return false;
    }
    page->assign(shape.begin(), shape.begin() + static_cast<std::ptrdiff_t>(compiled.bytes));
    return true;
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
