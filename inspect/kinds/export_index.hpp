// The head of an export folder: index.json, the one file that says what the
// folder holds. Its members are named here and nowhere else:
//
//   "format"         "romfiles-export"
//   "version"        1
//   "variant"        kra, krb, gpx or gpy
//   "kinds"          the kinds exported (ExportKindName), in export order
//   "palette"        "palette.pal"; "palette_files" its other forms
//   "files"          every file the export wrote, sorted, index.json not
//   "source"         the converted set it was made from: "folder" and, per
//                    file, "bytes" and "digest"
//   "digests"        the digest of each file of "files", in that order
//   and one member per kind (kinds/*.hpp name theirs).
//
// Export reads the index of an earlier export in its output folder (the
// files to remove, the edits it would lose); import and diff read an
// export's index and palette.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/variants.hpp"
#include "inspect/formats/json_text.hpp"
#include "inspect/formats/palette.hpp"
#include "inspect/kinds/export_folder.hpp"

namespace unpack::inspect {

// The kinds an export holds, in the order they are written.
enum class ExportKind { kAudio, kMaps, kChunks, kPictures, kTiles, kTextures, kSprites, kSounds };
inline constexpr ExportKind kExportKinds[] = {
    ExportKind::kAudio, ExportKind::kMaps,     ExportKind::kChunks,  ExportKind::kPictures,
    ExportKind::kTiles, ExportKind::kTextures, ExportKind::kSprites, ExportKind::kSounds};
const char* ExportKindName(ExportKind kind);  // "audio", "maps", "chunks", "pictures", ...
std::optional<ExportKind> ExportKindNamed(std::string_view name);

namespace index_head {
inline constexpr char kFormat[] = "format";
inline constexpr char kFormatName[] = "romfiles-export";
inline constexpr char kVersion[] = "version";
inline constexpr int kVersionNumber = 1;
inline constexpr char kVariant[] = "variant";
inline constexpr char kKinds[] = "kinds";
inline constexpr char kPalette[] = "palette";
inline constexpr char kPaletteFiles[] = "palette_files";
inline constexpr char kFiles[] = "files";
}  // namespace index_head

// Members of index.json that hold the whole export's records: "source", the
// converted set it was made from, and "digests", the digest of each file of
// its "files" list, in that order (formats/digest.hpp).
inline constexpr char kSourceMember[] = "source";
inline constexpr char kDigestsMember[] = "digests";
namespace source_entry {
inline constexpr char kFolder[] = "folder";  // relative to the export folder
inline constexpr char kFiles[] = "files";    // file name to {"bytes", "digest"}
inline constexpr char kBytes[] = "bytes";
inline constexpr char kDigest[] = "digest";
}  // namespace source_entry

// The head every export writes: format, version, variant and the kinds.
Json IndexHead(const Variant& variant, const std::vector<ExportKind>& kinds);

// The file names and digests an index records, paired; none when it records
// no digests (an export of an earlier version) or the two lists do not pair.
std::vector<std::pair<const std::string*, const std::string*>> RecordedDigests(const Json& index);

// The most bytes a file of an export holds: one converted item at most.
inline constexpr uint64_t kMostExportFileBytes = 0x7FFFFFFF;

// A file an earlier export into `out` wrote, as its index.json lists it
// under "files", with the digest it recorded ("" for none).
struct EarlierFile {
  std::string name, digest;
};

// The files of the earlier export; none when `out` holds no export (no
// index.json, or one whose format or version is not the one written here).
std::vector<EarlierFile> EarlierFiles(const std::filesystem::path& out);

// The files of an export in `out` whose bytes differ from the digests its
// index.json recorded, in the index's order: edits that writing a new export
// there would lose. None when `out` holds no such index.
std::vector<std::string> EditedFiles(const std::filesystem::path& out);

// The index of an export folder, as import reads it: of the format and
// version written here, of a variant (the one asked for, if any), which goes
// to `variant`, and of every kind. nullopt after reporting why not to
// `folder`.
std::optional<Json> ReadExportIndex(const ExportFolder& folder, const Variant* asked,
                                    const Variant** variant);
// The export's palette.pal; nullopt after reporting why not to `folder`.
std::optional<Palette> ReadExportPalette(const ExportFolder& folder);

}  // namespace unpack::inspect
