#include "inspect/kinds/export_index.hpp"

#include <algorithm>
#include <iterator>

#include "inspect/formats/digest.hpp"
#include "inspect/formats/file_bytes.hpp"
#include "inspect/formats/shown_text.hpp"

namespace unpack::inspect {
namespace {

// The most bytes index.json may have, wherever it is read (import, diff, and
// export over an earlier export): the largest export's, of 32,767 pages, is
// under 8 MB even with every member on a line of its own.
constexpr uint64_t kIndexMostBytes = uint64_t{16} << 20;

// Why `index` is no export index this tool reads, in import's words: "" when
// its head names the format and the version every export writes, else the
// first of the two it does not. Import reports it; export takes an index
// with such a head for no export's, and removes none of the files it lists.
std::string HeadFault(const Json& index) {
  const std::string* format = StringOf(Member(&index, index_head::kFormat));
  if (format == nullptr || *format != index_head::kFormatName) {
    return (format ? "format \"" + CutText(*format) + "\"" : std::string("no format")) +
           "; import reads format " + index_head::kFormatName;
  }
  const std::optional<int64_t> version = IntOf(Member(&index, index_head::kVersion));
  if (version != index_head::kVersionNumber) {
    return (version ? "version " + std::to_string(*version) : std::string("no version")) +
           "; import reads version " + std::to_string(index_head::kVersionNumber);
  }
  return "";
}

// The variant index.json names, held to the one asked for (if any); nullptr
// after reporting why not.
const Variant* IndexVariant(const ExportFolder& folder, const Json& index, const Variant* asked) {
  const std::string* name = StringOf(Member(&index, index_head::kVariant));
  const auto known = std::find_if(std::begin(variants::kAll), std::end(variants::kAll),
                                  [&](const Variant* v) { return name && *name == v->name; });
  if (known == std::end(variants::kAll)) {
    folder.IndexProblem("index",
                        name ? "variant \"" + CutText(*name) + "\" is none of kra, krb, gpx, gpy"
                             : std::string("no variant"));
    return nullptr;
  }
  if (asked != nullptr && *known != asked) {
    folder.IndexProblem("index", "an export of variant " + *name + ", not " + asked->name);
    return nullptr;
  }
  return *known;
}

// index.json parsed, read once through `folder` and held to kIndexMostBytes;
// nullopt after reporting why not.
std::optional<Json> LoadIndex(const ExportFolder& folder) {
  Bytes bytes;
  if (!folder.Load(kIndexFile, "index", &bytes, {kIndexMostBytes, "bytes an index may have"}))
    return std::nullopt;
  std::string error;
  std::optional<Json> index = ParseJson(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), &error);
  if (!index) folder.IndexProblem("index", error);
  return index;
}

// The index of an earlier export in `out`, read for what export does there;
// nullopt when there is none that parses.
std::optional<Json> EarlierIndex(const std::filesystem::path& out) {
  std::vector<Problem> ignored;
  return LoadIndex(ExportFolder{out, &ignored});
}

}  // namespace

const char* ExportKindName(ExportKind kind) {
  static constexpr const char* kNames[] = {"audio", "maps",     "chunks",  "pictures",
                                           "tiles", "textures", "sprites", "sounds"};
  return kNames[static_cast<int>(kind)];
}

std::optional<ExportKind> ExportKindNamed(std::string_view name) {
  for (const ExportKind kind : kExportKinds) {
    if (name == ExportKindName(kind)) return kind;
  }
  return std::nullopt;
}

Json IndexHead(const Variant& variant, const std::vector<ExportKind>& kinds) {
  Json head = {{index_head::kFormat, index_head::kFormatName},
               {index_head::kVersion, index_head::kVersionNumber},
               {index_head::kVariant, variant.name}};
  Json listed = Json::array();
  for (const ExportKind kind : kExportKinds) {
    if (std::find(kinds.begin(), kinds.end(), kind) != kinds.end())
      listed.push_back(ExportKindName(kind));
  }
  head[index_head::kKinds] = std::move(listed);
  return head;
}

std::vector<std::pair<const std::string*, const std::string*>> RecordedDigests(const Json& index) {
  const Json::array_t* files = ArrayOf(Member(&index, index_head::kFiles));
  const Json::array_t* digests = ArrayOf(Member(&index, kDigestsMember));
  if (files == nullptr || digests == nullptr || files->size() != digests->size()) return {};
  std::vector<std::pair<const std::string*, const std::string*>> pairs;
  for (std::size_t i = 0; i < files->size(); ++i) {
    const std::string* name = StringOf(&(*files)[i]);
    const std::string* digest = StringOf(&(*digests)[i]);
    if (name != nullptr && digest != nullptr) pairs.emplace_back(name, digest);
  }
  return pairs;
}

std::vector<EarlierFile> EarlierFiles(const std::filesystem::path& out) {
  const std::optional<Json> index = EarlierIndex(out);
  const Json::array_t* files = index ? ArrayOf(Member(&*index, index_head::kFiles)) : nullptr;
  if (files == nullptr || !HeadFault(*index).empty()) return {};
  std::vector<EarlierFile> earlier;
  const auto digests = RecordedDigests(*index);
  if (!digests.empty()) {
    for (const auto& [name, digest] : digests) earlier.push_back({*name, *digest});
    return earlier;
  }
  for (const Json& file : *files) {
    if (const std::string* name = StringOf(&file)) earlier.push_back({*name, ""});
  }
  return earlier;
}

std::vector<std::string> EditedFiles(const std::filesystem::path& out) {
  std::vector<Problem> ignored;
  const ExportFolder folder{out, &ignored};
  const std::optional<Json> index = EarlierIndex(out);
  if (!index) return {};
  // Each file is read beneath the folder and digested a block at a time. One
  // that is gone, or a link (which export replaces, keeping what it points
  // to), holds nothing to lose; one larger than any export file is an edit.
  std::vector<std::string> edited;
  for (const auto& [name, digest] : RecordedDigests(*index)) {
    if (folder.Named(name, "file") == nullptr) continue;
    Digester now;
    const FileRead read =
        ScanFileBeneath(out, *name, kMostExportFileBytes, [&](auto part) { now.Add(part); });
    if (read.fault == ReadFault::kTooLarge || (read.ok() && now.Text() != *digest))
      edited.push_back(*name);
  }
  return edited;
}

std::optional<Json> ReadExportIndex(const ExportFolder& folder, const Variant* asked,
                                    const Variant** variant) {
  std::optional<Json> index = LoadIndex(folder);
  if (!index) return std::nullopt;
  if (const std::string fault = HeadFault(*index); !fault.empty()) {
    folder.IndexProblem("index", fault);
    return std::nullopt;
  }
  *variant = IndexVariant(folder, *index, asked);
  if (*variant == nullptr) return std::nullopt;
  const Json::array_t* kinds = ArrayOf(Member(&*index, index_head::kKinds));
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
    folder.IndexProblem("index",
                        "the export lacks " + missing + "; import needs an export of every kind");
    return std::nullopt;
  }
  return index;
}

std::optional<Palette> ReadExportPalette(const ExportFolder& folder) {
  Bytes bytes;
  if (!folder.Load(kPaletteFile, "palette", &bytes,
                   {kPaletteMostBytes, "bytes a palette file holds"}))
    return std::nullopt;
  std::string error;
  std::optional<Palette> palette = ParsePalette(bytes, &error);
  if (!palette) folder.Report(folder.PathOf(kPaletteFile), "palette", error);
  return palette;
}

}  // namespace unpack::inspect
