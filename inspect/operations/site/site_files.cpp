/*
 * Writes a site's files into one folder and keeps the folder's record of names in step with them.
 * Begin loads the names recorded earlier, the write methods gather in written_ the names that
 * succeed, and Finish removes the recorded names not gathered, then writes the record anew. Text
 * and both PNG methods end in Bytes, which does the writing and counting. An entry in errors_
 * turns each later write into a no-op, so a caller can write on and look at the result of Finish.
 */
#include "inspect/operations/site/site_files.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "inspect/formats/file_bytes.hpp"
#include "inspect/formats/file_sets.hpp"
#include "inspect/formats/png_io.hpp"

namespace unpack::inspect {
namespace {

// The record holds one name a line, each under 25 bytes
// ("map-00-plane1.png"): the site of the largest set, at most two files for
// each of 32,767 pages and a few hundred more, records under 2 MB. A longer
// record is none of ours.
constexpr uint64_t kMostRecordBytes = 16 << 20;

// The span points into the text's own memory, so it holds only as long as that text does.
std::span<const uint8_t> BytesOfText(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace

bool IsSiteFileName(std::string_view name) {
  // The split is at the first dot: "a.b.png" leaves "b.png" as its ending and is refused, and the
  // record's own name, which starts with a dot, is refused too.
  const std::size_t dot = name.find('.');
  if (dot == 0 || dot == std::string_view::npos) return false;
  for (const char c : name.substr(0, dot)) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  const std::string_view ext = name.substr(dot + 1);
  return ext == "html" || ext == "css" || ext == "js" || ext == "png" || ext == "wav";
}

bool SiteWriter::Begin() {
  std::error_code made;
  std::filesystem::create_directories(root_, made);
  if (made) {
    errors_.push_back(root_.string() + ": cannot create the folder: " + made.message());
    return false;
  }
  recorded_ = ReadNameRecord(root_ / kSiteRecordName, kMostRecordBytes, IsSiteFileName);
  return true;
}

void SiteWriter::Bytes(const std::string& name, std::span<const uint8_t> bytes) {
  if (failed()) return;
  const std::string error = WriteWhole(root_ / name, bytes);
  if (!error.empty()) {
    errors_.push_back((root_ / name).string() + ": " + error);
    return;
  }
  // Noted only after the write succeeded, since Finish takes a name in written_ as a file of this
  // site.
  written_.insert(name);
  bytes_ += bytes.size();
}

void SiteWriter::Text(const std::string& name, std::string_view text) {
  Bytes(name, BytesOfText(text));
}

void SiteWriter::IndexedPng(const std::string& name, int width, int height,
                            std::span<const uint8_t> indices, const Palette& palette,
                            std::optional<uint8_t> clear) {
  // Bytes makes the same test, but here it also saves the encoding.
  if (failed()) return;
  const std::string error = EncodeIndexedPng(width, height, indices, palette, clear, &png_);
  if (!error.empty()) {
    errors_.push_back((root_ / name).string() + ": " + error);
    return;
  }
  Bytes(name, png_);
}

void SiteWriter::RgbaPng(const std::string& name, int width, int height,
                         std::span<const uint8_t> rgba) {
  if (failed()) return;
  // Widened before multiplying, so the row size is not computed in int. At width 64 a row is 256
  // bytes and row 3 starts at byte 768; `rgba` must hold height such rows.
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  const std::string error = EncodeRgbaSheetPng(
      width, height, [&](int y) { return rgba.data() + row * static_cast<std::size_t>(y); }, &png_);
  if (!error.empty()) {
    errors_.push_back((root_ / name).string() + ": " + error);
    return;
  }
  Bytes(name, png_);
}

SiteResult SiteWriter::Finish() {
  // With a.html and b.png recorded and only a.html written, b.png is stale: it is removed after a
  // clean run, but kept on disk and in the record after a failed one.
  std::set<std::string> record = written_;
  std::vector<std::string> stale;
  for (const std::string& name : recorded_) {
    if (written_.count(name) == 0) stale.push_back(name);
  }
  if (failed()) {
    record.insert(stale.begin(), stale.end());  // still to be removed by a later site
    stale.clear();
  }
  // After a file that cannot be removed, the rest wait for a later site.
  const Removal removal = RemoveListed(root_, stale, true);
  removed_ += static_cast<int>(removal.removed.size());
  record.insert(removal.untried.begin(), removal.untried.end());
  for (const Removal::Failed& failed : removal.failed) {
    // A file that could not be removed stays recorded, so that a later site finds it again.
    record.insert(failed.name);
    errors_.push_back(
        (root_ / failed.name).string() +
        ": cannot remove the file of an earlier site: " + std::strerror(failed.error));
  }
  // Written last, and after a failed run too, because only now is it settled which names remain.
  const std::string error = WriteNameRecord(root_ / kSiteRecordName, record);
  if (!error.empty()) errors_.push_back((root_ / kSiteRecordName).string() + ": " + error);
  return {static_cast<int>(written_.size()), bytes_, removed_, errors_};
}

}  // namespace unpack::inspect
