// The export folder as the kinds write and read it: a writer that counts the
// files written and records failures, and a reader that keeps its file names
// inside the folder and reports each problem as "PATH: ITEM: what".
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "inspect/formats/file_bytes.hpp"
#include "inspect/formats/json_text.hpp"
#include "inspect/formats/palette.hpp"
#include "inspect/set/check.hpp"

namespace unpack::inspect {

// The export's index and its palette, in the export folder itself.
inline constexpr char kIndexFile[] = "index.json";
inline constexpr char kPaletteFile[] = "palette.pal";

// The files of an export that hold an item, by what they hold.
enum class ExportFile {
  kChunk,         // chunks/chunk-NNN.bin
  kPicture,       // pictures/chunk-NNN.png
  kPictureBytes,  // pictures/chunk-NNN.bin: a picture that cannot be drawn
  kPictureTail,   // pictures/chunk-NNN-tail.bin: the bytes of a chunk past its picture
  kTile,          // tiles/tile-NN.png
  kTexture,       // textures/page-NNNN.png
  kTextureBytes,  // textures/page-NNNN.bin: a texture page of another length
  kSprite,        // sprites/sprite-NNN.png, NNN the sprite's number
  kSound,         // sounds/page-NNNN.raw
  kSoundWav,      // sounds/page-NNNN.wav
  kMap,           // maps/map-NN.tmx, NN the slot
  kMapTileset,    // maps/map-NN-words.png
};
// The name of file `file` of item `n` (chunk, tile, page, sprite or slot),
// relative to the export folder.
std::string ExportName(ExportFile file, int n);

// Writes files under the export folder, each whole or not at all
// (OutputFolder), counting them in `files`. The first failure is recorded, with
// its reason, in `errors`, and every write after it is skipped: an export
// that cannot write a file stops there.
// Keeps the digest of each file written (formats/digest.hpp) for
// index.json's "digests".
// In a folder this run made (`fresh`), files are written under their own
// names at once (OutputFolder), and the index, written last by Commit, is
// what makes the folder an export.
class ExportWriter {
 public:
  ExportWriter(const std::filesystem::path& root, int* files, std::vector<std::string>* errors,
               bool fresh = false)
      : root_(root), files_(files), errors_(errors), folder_(root, fresh) {}

  void Raw(const std::string& name, std::span<const uint8_t> bytes);
  // The last file, through a temporary and a rename in a fresh folder too.
  void Commit(const std::string& name, const std::string& text);
  // An indexed PNG, made in memory and written at once.
  void Png(const std::string& name, int width, int height, std::span<const uint8_t> indices,
           const Palette& palette, std::optional<uint8_t> clear = std::nullopt);
  void Text(const std::string& name, const std::string& text);
  // Records a failure whose line already names its file.
  void Failed(const std::string& line);
  bool failed() const { return !errors_->empty(); }
  std::filesystem::path Path(const std::string& name) const { return root_ / name; }
  // The names written, in order, relative to the folder.
  const std::vector<std::string>& written() const { return written_; }
  // The digest of each file written, by its name, for index.json's "digests".
  const std::map<std::string, std::string>& digests() const { return digests_; }

 private:
  std::filesystem::path root_;
  int* files_;
  std::vector<std::string>* errors_;
  std::vector<std::string> written_;
  std::vector<uint8_t> png_;  // the image being written, its memory kept for the next
  std::map<std::string, std::string> digests_;
  OutputFolder folder_;

  void Record(const std::string& name, const std::string& error, std::span<const uint8_t> bytes);
};

// The most bytes a file of an export may hold, and what the limit is, for
// the line "length N, more than the LIMIT WHAT".
struct SizeLimit {
  uint64_t bytes;
  const char* what;
};

// Reads the files of an export folder, adding a problem for each that cannot
// be used. A file is read only beneath the folder and through no symbolic
// link, never past its limit, and only once: two items of one file (a name
// given twice, or a hard link) are refused, so that what import holds and
// writes follows the bytes of the files themselves.
struct ExportFolder {
  std::filesystem::path dir;
  std::vector<Problem>* problems;
  // When set, the digest of each file loaded, by its name in the index.
  std::map<std::string, std::string>* loaded = nullptr;
  // The files read, by device and inode, and the item each was read for.
  mutable std::map<std::pair<uint64_t, uint64_t>, std::string> read = {};
  // The folders found to be symbolic links and the files found shared by
  // items, each reported once.
  mutable std::set<std::string> link_folders = {};
  mutable std::set<std::pair<uint64_t, uint64_t>> shared = {};
  // The folder and its subfolders, opened by the first Load and kept open.
  mutable std::shared_ptr<FolderReader> reader = {};
  // When set, the notes on what was read: lines "PATH: ITEM: what" that change
  // nothing (a WAV's rate, a sound padded to whole words).
  std::vector<Problem>* notes = nullptr;

  std::string PathOf(const std::string& name) const { return (dir / name).string(); }
  void Report(const std::string& file, std::string item, std::string what) const;
  void IndexProblem(std::string item, std::string what) const;
  void Note(const std::string& file, std::string item, std::string what) const;
  // A file name of the index, which must stay inside the export folder.
  const std::string* Named(const std::string* name, const std::string& item) const;
  // The file name of `entry` under `key`, held to Named.
  const std::string* FileOf(const Json& entry, const std::string& item,
                            const char* key = "file") const;
  // The bytes of an exported file of at most `limit` bytes; false after
  // reporting why not.
  bool Load(const std::string& name, const std::string& item, Bytes* bytes, SizeLimit limit) const;
};

}  // namespace unpack::inspect
