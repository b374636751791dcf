/*
 * Names, writes and reads the files of an export. On the writing side each file passes through
 * Record, which counts it and keeps its digest, and one entry in the shared error list stops all
 * later writes. On the reading side a name from the index is first held to Named, then Load reads
 * the file, refuses one that another item has already taken, and reports what went wrong. The
 * bookkeeping of Load is mutable, so it collects across calls on a const folder.
 */
#include "inspect/kinds/export_folder.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "inspect/formats/digest.hpp"
#include "inspect/formats/file_bytes.hpp"
#include "inspect/formats/png_io.hpp"

namespace unpack::inspect {

// The digits are a least width, filled with zeros: texture 7 gives "textures/page-0007.png", while
// chunk 1234 gives "chunks/chunk-1234.bin" uncut.
std::string ExportName(ExportFile file, int n) {
  // The folder, the stem, the digits of the number and what follows it.
  struct Form {
    const char *folder, *stem;
    int digits;
    const char* end;
  };
  // One row for each ExportFile, in the order of the enum, whose value is the index below. A new
  // enumerator needs its row at the same place, or the names after it shift.
  static constexpr Form kForms[] = {
      {"chunks", "chunk", 3, ".bin"},   {"pictures", "chunk", 3, ".png"},
      {"pictures", "chunk", 3, ".bin"}, {"pictures", "chunk", 3, "-tail.bin"},
      {"tiles", "tile", 2, ".png"},     {"textures", "page", 4, ".png"},
      {"textures", "page", 4, ".bin"},  {"sprites", "sprite", 3, ".png"},
      {"sounds", "page", 4, ".raw"},    {"sounds", "page", 4, ".wav"},
      {"maps", "map", 2, ".tmx"},       {"maps", "map", 2, "-words.png"},
  };
  const Form& form = kForms[static_cast<int>(file)];
  char text[96];
  std::snprintf(text, sizeof text, "%s/%s-%0*d%s", form.folder, form.stem, form.digits, n,
                form.end);
  return text;
}

void ExportWriter::Raw(const std::string& name, std::span<const uint8_t> bytes) {
  // The write happens while Record's arguments are evaluated, so the test must come first to keep
  // the disk untouched after a failure.
  if (!failed()) Record(name, folder_.Write(name, bytes), bytes);
}

void ExportWriter::Commit(const std::string& name, const std::string& text) {
  const std::span bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  // Replace instead of Write, for the temporary and the rename. The same test means that no index
  // is written once a failure is recorded.
  if (!failed()) Record(name, folder_.Replace(name, bytes), bytes);
}

void ExportWriter::Png(const std::string& name, int width, int height,
                       std::span<const uint8_t> indices, const Palette& palette,
                       std::optional<uint8_t> clear) {
  if (failed()) return;
  const std::string error = EncodeIndexedPng(width, height, indices, palette, clear, &png_);
  // An encoding error takes the place of a write error, and nothing is written then.
  Record(name, error.empty() ? folder_.Write(name, png_) : error, png_);
}

void ExportWriter::Text(const std::string& name, const std::string& text) {
  Raw(name, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

void ExportWriter::Failed(const std::string& line) {
  // Keeps the first failure only. The list belongs to the caller, so an error put there by other
  // code stops the writer too.
  if (!failed()) errors_->push_back(line);
}

void ExportWriter::Record(const std::string& name, const std::string& error,
                          std::span<const uint8_t> bytes) {
  if (failed()) return;
  // A failed file gets no count, name or digest, so these three describe only files that were
  // written.
  if (!error.empty()) return Failed((root_ / name).string() + ": " + error);
  ++*files_;
  written_.push_back(name);
  digests_[name] = DigestText(bytes);
}

void ExportFolder::Report(const std::string& file, std::string item, std::string what) const {
  problems->push_back({file, std::move(item), std::move(what)});
}

void ExportFolder::Note(const std::string& file, std::string item, std::string what) const {
  if (notes != nullptr) notes->push_back({file, std::move(item), std::move(what)});
}

void ExportFolder::IndexProblem(std::string item, std::string what) const {
  Report(PathOf(kIndexFile), std::move(item), std::move(what));
}

const std::string* ExportFolder::Named(const std::string* name, const std::string& item) const {
  if (name == nullptr) {
    IndexProblem(item, "no file");
    return nullptr;
  }
  if (name->empty()) {
    IndexProblem(item, "an empty file name");
    return nullptr;
  }
  if (name->find('\0') != std::string::npos) {
    IndexProblem(item, "a file name with a zero byte in it");
    return nullptr;
  }
  // Goes by the text of the name alone: "a/../b" is refused though it would stay inside, and
  // "a..b" passes because no whole part is "..". Links are left to the reader in Load.
  const std::filesystem::path path(*name);
  const bool inside =
      path.is_relative() &&
      std::none_of(path.begin(), path.end(), [](const auto& part) { return part == ".."; });
  if (inside) return name;
  IndexProblem(item, "the file name " + *name + " leads out of the export folder");
  return nullptr;
}

const std::string* ExportFolder::FileOf(const Json& entry, const std::string& item,
                                        const char* key) const {
  return Named(StringOf(Member(&entry, key)), item);
}

namespace {

// Why a file of an export cannot be read, for the line that names it.
std::string ReadFailure(const FileRead& read, SizeLimit limit) {
  switch (read.fault) {
    case ReadFault::kTooLarge:
      return "length " + std::to_string(read.size) + ", more than the " +
             std::to_string(limit.bytes) + " " + limit.what;
    case ReadFault::kLink:
      return read.link.empty() ? "a symbolic link; an export holds regular files only"
                               : "the folder " + read.link +
                                     " is a symbolic link; an export holds regular files only";
    case ReadFault::kOutside:
      return "leads out of the export folder";
    default:
      return ReadFaultText(read, FaultWords::kItem);
  }
}

}  // namespace

bool ExportFolder::Load(const std::string& name, const std::string& item, Bytes* bytes,
                        SizeLimit limit) const {
  // The item that read the file first, when it is not this one.
  const std::string* earlier = nullptr;
  // Claims the file for this item by device and inode, so a second name for it, such as a hard
  // link, is recognised. The first item stays in the map, and `earlier` points at its text there,
  // which later insertions into a std::map do not move.
  const auto admit = [&](const FileRead& file) {
    const auto [at, first] = read.try_emplace({file.device, file.inode}, item);
    earlier = first ? nullptr : &at->second;
    return first;
  };
  if (!reader) reader = std::make_shared<FolderReader>(dir);
  const FileRead got = reader->Read(name, bytes, limit.bytes, admit);
  std::string why = ReadFailure(got, limit);
  // Only the first item beneath a linked folder goes on to Report: twenty pictures in one such
  // folder give one line, though each load fails.
  if (got.fault == ReadFault::kLink && !got.link.empty() && !link_folders.insert(got.link).second)
    return false;  // that folder's line is given
  if (why.empty() && earlier == nullptr) {
    // Only a file that was read and not shared gets a digest here.
    if (loaded != nullptr) (*loaded)[name] = DigestText(*bytes);
    return true;
  }
  if (why.empty()) {
    // With three items on one file, the second is reported, naming the first, and the third fails
    // without a line.
    if (!shared.insert({got.device, got.inode}).second) return false;  // its line is given
    why = "the same file as " + *earlier + "'s; each item has a file of its own";
  }
  Report(PathOf(name), item, why);
  return false;
}

}  // namespace unpack::inspect
