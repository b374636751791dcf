// Files handled together, in one folder or across several: a record of the
// names a run wrote (so that a later run removes those and no other file),
// the removal of the files such a list names, and a replace-together that
// puts several new files in place of old ones or undoes all of it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "inspect/formats/file_bytes.hpp"

namespace unpack::inspect {

// The names of the record at `path` (one name a line) that `admit` takes;
// none when there is no record, it is larger than `limit` or cannot be read.
// A line after the last newline is no name.
std::set<std::string> ReadNameRecord(const std::filesystem::path& path, uint64_t limit,
                                     const std::function<bool(const std::string&)>& admit);
// Writes `names` as the record at `path`, one a line (WriteWhole's result).
std::string WriteNameRecord(const std::filesystem::path& path, const std::set<std::string>& names);

// What RemoveListed did: the names removed, those it could not remove with
// errno, and those it did not try after a failure.
struct Removal {
  struct Failed {
    std::string name;
    int error = 0;
  };
  std::vector<std::string> removed;
  std::vector<Failed> failed;
  std::vector<std::string> untried;
};

// Removes each of `names` in `root` that is a regular file or a symbolic
// link (a link itself, never what it names), in the order given; a folder,
// a pipe or a name that is not there is left alone. With `until_failure`
// the names after the first that cannot be removed are left untried.
Removal RemoveListed(const std::filesystem::path& root, std::span<const std::string> names,
                     bool until_failure = false);

// One file of a replace-together: its new content, written to a temporary
// (PendingFile) before the commit, and with `keep_old` the name the old file
// is to take instead of being removed.
struct Replacement {
  PendingFile file;
  std::optional<std::filesystem::path> keep_old = std::nullopt;
  bool kept = false;    // the old file lies aside under its temporary name
  bool placed = false;  // the new file is in place
};

// A problem of a replace-together: the file, and what happened to it.
struct ReplaceFault {
  std::filesystem::path path;
  std::string what;
};

struct ReplaceResult {
  std::vector<std::filesystem::path> written;  // the paths that hold a new file
  std::vector<ReplaceFault> faults;            // in the order they happened
};

// Why `path` cannot be replaced by a file, or "": a folder is never moved aside.
std::string InTheWay(const std::filesystem::path& path);

// Puts every new file in place, each old one moved aside (".NAME.romfiles-old")
// until all are; when one cannot be placed, every earlier one is undone (the
// old file back, or the new one removed where there was none). Signals are
// held meanwhile, so that it never stops half-way. Then each old file is
// removed, or renamed to its `keep_old` (never over a file there).
ReplaceResult ReplaceTogether(std::span<Replacement> files);

}  // namespace unpack::inspect
