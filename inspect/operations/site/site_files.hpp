// The files of a web site the tool writes (browse, diff --html), all in one
// folder: each written whole or not at all (WriteWhole, so a link or a pipe
// in its place is replaced, never written through), the first that cannot be
// ending the run with nothing written after it. The names written are
// recorded in the folder's ".romfiles-site"; a later site removes the files
// of that record it does not write again, and no other file, whatever its
// name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "inspect/formats/palette.hpp"

namespace unpack::inspect {

// The name of the record of a site's files.
inline constexpr char kSiteRecordName[] = ".romfiles-site";

// True for a name the site writer makes: lower-case letters, digits and
// '-', a dot and one of html, css, js, png, wav; never a path.
bool IsSiteFileName(std::string_view name);

// What writing a site came to.
struct SiteResult {
  int files = 0;                    // written
  uint64_t bytes = 0;               // in them
  int removed = 0;                  // files of an earlier site
  std::vector<std::string> errors;  // the write that failed, or the removals that did
};

class SiteWriter {
 public:
  explicit SiteWriter(std::filesystem::path root) : root_(std::move(root)) {}

  // Creates the folder and reads the record of an earlier site there; false
  // with the reason in errors().
  bool Begin();
  void Bytes(const std::string& name, std::span<const uint8_t> bytes);
  void Text(const std::string& name, std::string_view text);
  // An indexed PNG of `indices` row after row; `clear` fully transparent.
  void IndexedPng(const std::string& name, int width, int height, std::span<const uint8_t> indices,
                  const Palette& palette, std::optional<uint8_t> clear = std::nullopt);
  // An RGBA PNG of `rgba` row after row.
  void RgbaPng(const std::string& name, int width, int height, std::span<const uint8_t> rgba);
  // Removes the files of the earlier record not written now (only when every
  // write succeeded) and writes the new record: the names written, and those
  // of the earlier record that stay. Returns what the site came to.
  SiteResult Finish();

  bool failed() const { return !errors_.empty(); }
  const std::vector<std::string>& errors() const { return errors_; }
  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
  std::set<std::string> recorded_, written_;
  std::vector<std::string> errors_;
  std::vector<uint8_t> png_;  // the image being written, its memory kept for the next
  uint64_t bytes_ = 0;
  int removed_ = 0;
};

}  // namespace unpack::inspect
