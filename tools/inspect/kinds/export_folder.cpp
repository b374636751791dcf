/*
 * Writes the files of an export and reads them back for import. In ExportWriter, Text goes through
 * Raw, and Raw and Png hand their outcome to Checked, which records the file or passes one line to
 * Failed; once failed() holds, nothing more is written. ExportFolder instead adds each problem to
 * a list and returns null or false, which leaves the caller to go on or stop.
 */
#include "tools/inspect/kinds/export_folder.hpp"

#include <algorithm>
#include <cstdio>

#include "tools/inspect/formats/file_bytes.hpp"
#include "tools/inspect/formats/png_io.hpp"

namespace unpack::inspect {

// Numbered("tile", 7, 3, "png") gives "tile-007.png". `digits` is a minimum, so 1234 keeps its
// four; the text is cut at 63 characters.
std::string Numbered(std::string_view stem, int number, int digits, std::string_view ext) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*s-%0*d.%.*s", static_cast<int>(stem.size()), stem.data(),
                digits, number, static_cast<int>(ext.size()), ext.data());
  return text;
}

void ExportWriter::Raw(const std::string& name, std::span<const uint8_t> bytes) {
  if (!failed()) Checked(name, WriteWhole(root_ / name, bytes));
}

void ExportWriter::Png(const std::string& name, int width, int height,
                       std::span<const uint8_t> indices, const Palette& palette,
                       std::optional<uint8_t> clear) {
  if (failed()) return;
  const std::string error = EncodeIndexedPng(width, height, indices, palette, clear, &png_);
  Checked(name, error.empty() ? WriteWhole(root_ / name, png_) : error);
}

void ExportWriter::Text(const std::string& name, const std::string& text) {
  Raw(name, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

void ExportWriter::Checked(const std::string& name, const std::string& error) {
  if (failed()) return;
  if (!error.empty()) return Failed((root_ / name).string() + ": " + error);
  // Reached only by a file written without error, so the count and the names grow together.
  ++*files_;
  written_.push_back(name);
}

void ExportWriter::Failed(const std::string& line) {
  if (!failed()) errors_->push_back(line);
}

void ExportFolder::Report(const std::string& file, std::string item, std::string what) const {
  problems->push_back({file, std::move(item), std::move(what)});
}

void ExportFolder::IndexProblem(std::string item, std::string what) const {
  Report(PathOf("index.json"), std::move(item), std::move(what));
}

const std::string* ExportFolder::Named(const std::string* name, const std::string& item) const {
  if (name == nullptr) {
    IndexProblem(item, "no file");
    return nullptr;
  }
  const std::filesystem::path path(*name);
  // An absolute name must be refused because `dir / name` would then drop `dir`. Whole parts are
  // compared: "a/../b" is refused, "a..b" passes.
  const bool inside =
      !name->empty() && path.is_relative() &&
      std::none_of(path.begin(), path.end(), [](const auto& part) { return part == ".."; });
  if (inside) return name;
  IndexProblem(item, "the file name " + *name + " leads out of the export folder");
  return nullptr;
}

const std::string* ExportFolder::FileOf(const Json& entry, const std::string& item,
                                        const char* key) const {
  // A missing key and a value that is not a string both arrive as null, and so both read "no
  // file".
  return Named(StringOf(Member(&entry, key)), item);
}

bool ExportFolder::Load(const std::string& name, const std::string& item, Bytes* bytes) const {
  // After a failed read `bytes` may hold a part of the file.
  const std::string why = ReadWhole(dir / name, bytes);
  if (why.empty()) return true;
  Report(PathOf(name), item, why);
  return false;
}

}  // namespace unpack::inspect
