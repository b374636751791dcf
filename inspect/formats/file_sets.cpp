/*
 * Replaces a group of files so that a failure part-way is rolled back, and keeps records of file
 * names that can later be removed. ReplaceTogether makes two passes: the first moves each old file
 * aside and commits the new one, handing over to Undo at the first failure. The second starts once
 * every new file is placed, and drops the old ones or passes them to KeepOld. The flags `kept` and
 * `placed` tell Undo how far each file got. ReadNameRecord splits lines the way WriteNameRecord
 * joins them.
 */
#include "inspect/formats/file_sets.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace unpack::inspect {
namespace {

// The name an old file is kept under while the new ones are put in place.
std::filesystem::path KeptName(const std::filesystem::path& path) {
  // The kept file stays in the same folder because rename cannot cross file systems: dir/a.bin
  // becomes dir/.a.bin.romfiles-old.
  return path.parent_path() / ("." + path.filename().string() + ".romfiles-old");
}

// Undoes the commit of `files`: every old file back, every new one that had
// none removed. Adds a fault for each that cannot be undone; gives the paths
// that keep their new file.
std::vector<std::filesystem::path> Undo(std::span<Replacement> files,
                                        std::vector<ReplaceFault>* faults) {
  std::vector<std::filesystem::path> still_new;
  for (Replacement& r : files) {
    const std::filesystem::path& path = r.file.path();
    // Renaming the old file back replaces a new one in the same step, so nothing is unlinked
    // first. With no old file, an entry that was not placed has nothing to undo and counts as
    // undone.
    const bool undone = r.kept ? ::rename(KeptName(path).c_str(), path.c_str()) == 0
                               : !r.placed || ::unlink(path.c_str()) == 0;
    if (undone) continue;
    faults->push_back(
        {path, std::string("replaced, and the old file cannot be put back: ") +
                   std::strerror(errno) +
                   (r.kept ? " (it is kept as " + KeptName(path).string() + ")" : "")});
    // An old file that is stuck aside while its new one was not placed leaves the path empty, so
    // it gets a fault but is not listed.
    if (r.placed) still_new.push_back(path);
  }
  return still_new;
}

// Gives the old file of `path`, moved aside, the name `keep`, never taking
// the place of a file there; adds a fault saying where it lies when it cannot.
void KeepOld(const std::filesystem::path& path, const std::filesystem::path& keep,
             std::vector<ReplaceFault>* faults) {
  const std::filesystem::path kept = KeptName(path);
  if (::renameat2(AT_FDCWD, kept.c_str(), AT_FDCWD, keep.c_str(), RENAME_NOREPLACE) == 0) return;
  // EINVAL means the file system lacks the flag, ENOSYS that the kernel lacks the call. A hard
  // link also fails when the name exists, so the fallback overwrites nothing either.
  if ((errno == EINVAL || errno == ENOSYS) && ::link(kept.c_str(), keep.c_str()) == 0) {
    ::unlink(kept.c_str());
    return;
  }
  faults->push_back({path, std::string("replaced; the old file cannot be named ") +
                               keep.filename().string() + " (" + std::strerror(errno) +
                               ") and is kept as " + kept.string()});
}

}  // namespace

std::set<std::string> ReadNameRecord(const std::filesystem::path& path, uint64_t limit,
                                     const std::function<bool(const std::string&)>& admit) {
  std::vector<uint8_t> bytes;
  std::set<std::string> names;
  if (!ReadFile(path, &bytes, limit).ok()) return names;
  std::string line;
  for (const uint8_t byte : bytes) {
    if (byte != '\n') {
      line += static_cast<char>(byte);
      continue;
    }
    // Only a newline completes a name, so "a\nb" yields just "a", and a record cut short cannot
    // offer part of a name.
    if (admit(line)) names.insert(line);
    line.clear();
  }
  return names;
}

std::string WriteNameRecord(const std::filesystem::path& path, const std::set<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += name + "\n";
  return WriteWhole(path, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

Removal RemoveListed(const std::filesystem::path& root, std::span<const std::string> names,
                     bool until_failure) {
  Removal removal;
  for (const std::string& name : names) {
    if (until_failure && !removal.failed.empty()) {
      removal.untried.push_back(name);
      continue;
    }
    const std::filesystem::path path = root / name;
    // Names skipped here appear in none of the three lists and do not count as a failure for
    // `until_failure`.
    if (!IsFileOrLink(path)) continue;
    if (::unlink(path.c_str()) == 0) {
      removal.removed.push_back(name);
    } else {
      removal.failed.push_back({name, errno});
    }
  }
  return removal;
}

std::string InTheWay(const std::filesystem::path& path) {
  struct stat st {};
  // lstat looks at a link itself, so a link to a folder can be moved aside. A path that cannot be
  // examined gives "" and is left for the rename to report.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "";
  return "a folder is in the way of the file";
}

ReplaceResult ReplaceTogether(std::span<Replacement> files) {
  ReplaceResult result;
  const SignalsHeld held;
  for (std::size_t i = 0; i < files.size(); ++i) {
    Replacement& r = files[i];
    const std::filesystem::path& path = r.file.path();
    std::string why = InTheWay(path);
    if (why.empty() && ::rename(path.c_str(), KeptName(path).c_str()) == 0) {
      // Set only after the rename succeeds; ENOENT leaves it false, which tells Undo to remove the
      // new file instead of restoring one.
      r.kept = true;
    } else if (why.empty() && errno != ENOENT) {
      why = std::string("cannot move the old file aside: ") + std::strerror(errno);
    }
    if (why.empty()) why = r.file.Commit();
    if (!why.empty()) {
      result.faults.push_back({path, why});
      // The failing entry is included, since its old file may already lie aside.
      result.written = Undo(files.first(i + 1), &result.faults);
      return result;
    }
    r.placed = true;
  }
  // From here nothing is rolled back: a fault from KeepOld leaves the new file in place and its
  // path in `written`.
  for (const Replacement& r : files) {
    if (r.kept && r.keep_old) KeepOld(r.file.path(), *r.keep_old, &result.faults);
    if (r.kept && !r.keep_old) ::unlink(KeptName(r.file.path()).c_str());
    result.written.push_back(r.file.path());
  }
  return result;
}

}  // namespace unpack::inspect
