// Whole files in and out: the one reader of every file the tool reads (the
// converted set, palettes, an export's index, images and maps), and the one
// writer of every file it writes (export, render, import): whole or absent.
#pragma once

#include <signal.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace unpack::inspect {

// What went wrong reading a file whole; ReadFaultText words it.
enum class ReadFault {
  kNone,
  kOpen,        // open failed: `error` holds errno (ENOENT for a missing file)
  kDirectory,   // a folder
  kNotRegular,  // neither a regular file nor a folder (a device, a pipe)
  kTooLarge,    // more than the limit: `size` holds the bytes it has (or more)
  kShrank,      // fewer bytes than its size said: `bytes` holds what was read
  kRead,        // a read failed: `error` holds errno
  kLink,        // ReadFileBeneath: the file, or the folder `link` on its way, is a symbolic link
  kOutside,     // ReadFileBeneath: the name is absolute or holds ".."
};

struct FileRead {
  ReadFault fault = ReadFault::kNone;
  int error = 0;                   // errno of kOpen and kRead
  uint64_t size = 0;               // the size the file had when it was opened
  uint64_t device = 0, inode = 0;  // which file it was, once opened
  std::string link = {};           // kLink: the folder that is a link; "" for the file itself
  bool ok() const { return fault == ReadFault::kNone; }
};

// Reads the regular file at `path` into `bytes`, to its end: bytes it gains
// while it is read are read too, up to `limit`. Nothing is allocated beyond
// what the file holds. A pipe or a device is refused before it is read, and
// opening one never waits for a writer.
FileRead ReadFile(const std::filesystem::path& path, std::vector<uint8_t>* bytes,
                  uint64_t limit = std::numeric_limits<uint64_t>::max());

// ReadFile of the relative path `name` beneath the folder `root`, as an export
// is read: no part of the name may be a symbolic link (kLink, even one that
// stays inside), nor "..", nor may the name be absolute (kOutside). Every
// folder on the way is opened without following a link, so that a folder
// swapped for a link while the file is read is refused too.
// `admit`, when given, sees the file once it is open (its size, device and
// inode): the file is read only when it gives true, and else left unread
// with no fault.
FileRead ReadFileBeneath(const std::filesystem::path& root, const std::string& name,
                         std::vector<uint8_t>* bytes,
                         uint64_t limit = std::numeric_limits<uint64_t>::max(),
                         const std::function<bool(const FileRead&)>& admit = nullptr);

// The file ReadFileBeneath would read, given to `each` a block at a time
// rather than held whole: for what needs every byte once and keeps none (a
// digest). Refused as ReadFileBeneath refuses; kTooLarge past `limit`.
FileRead ScanFileBeneath(const std::filesystem::path& root, const std::string& name, uint64_t limit,
                         const std::function<void(std::span<const uint8_t>)>& each);

// A folder whose files are read as ReadFileBeneath reads them, with the
// folder and each folder beneath it opened once (without following a link)
// and kept open, so that each file takes one open relative to its folder. A
// folder on the way that was a link, or could not be opened, stays refused
// for every file beneath it. At most kMostHeld folders are held (all are
// closed when a file needs more); a name deeper than that is walked as
// ReadFileBeneath walks it.
class FolderReader {
 public:
  explicit FolderReader(std::filesystem::path root) : root_(std::move(root)) {}
  ~FolderReader() { CloseAll(); }
  FolderReader(const FolderReader&) = delete;
  FolderReader& operator=(const FolderReader&) = delete;

  FileRead Read(const std::string& name, std::vector<uint8_t>* bytes,
                uint64_t limit = std::numeric_limits<uint64_t>::max(),
                const std::function<bool(const FileRead&)>& admit = nullptr);

  // An export has eight folders (its own and one level of kinds beneath
  // it): 64 holds them all with room to spare, and stays far below the
  // descriptors a process may have open.
  static constexpr std::size_t kMostHeld = 64;

 private:
  struct Folder {
    int fd = -1;       // open, or -1 with why in `refused`
    FileRead refused;  // kOpen or kLink
  };
  std::filesystem::path root_;
  std::map<std::string, Folder> held_;  // by the path beneath the root, "" the root itself

  // The folder of the first `count` parts, opened from its parent.
  const Folder& FolderOf(const std::vector<std::string>& parts, std::size_t count);
  void CloseAll();
};

// How ReadFaultText words a fault: for a file read as an item of a set or an
// export, in the tool's words ("missing", "cannot open: ...", "a symbolic
// link"); or for a file the user named on the command line, in the system's
// words where it has them ("No such file or directory", "Is a directory"), as
// other tools say of a file they were given.
enum class FaultWords { kItem, kNamed };

// The text of the fault of `read`, "" for none; a kTooLarge is "N bytes, "
// and `too_large`.
std::string ReadFaultText(const FileRead& read, FaultWords words,
                          std::string_view too_large = "more than can be read");

// ReadFile for export and import: "" or the reason, "missing", "cannot open:
// ...", "not a regular file", "N bytes, more than can be read", "shorter than
// its size" or "read failed: ...".
std::string ReadWhole(const std::filesystem::path& path, std::vector<uint8_t>* bytes,
                      uint64_t limit = std::numeric_limits<uint64_t>::max());

// Writes all of `bytes` to the open file, again after an interrupted write.
// Gives "" or "write failed: ...".
std::string WriteAll(int fd, std::span<const uint8_t> bytes);

// The bytes of a file as the parts that make it, one after another, each
// written from where it is held.
using FileParts = std::span<const std::span<const uint8_t>>;

// What sees each part of a file as it goes out (a digest of the file).
using PartSeen = std::function<void(std::span<const uint8_t>)>;

// Writes the parts to the open file in order, many in one call (writev),
// each given to `seen` (when set) as it goes out. Gives "" or "write
// failed: ...".
std::string WriteAll(int fd, FileParts parts, const PartSeen& seen = nullptr);

// A file written whole beside its final path and then renamed into place:
// the way the tool writes a file (OutputFolder writes many the same way).
// The bytes go to a new hidden temporary ".NAME.romfiles-tmp.XXXXXX" in the
// same folder, created with O_EXCL and O_NOFOLLOW, and rename() puts it in
// place: a symlink there is replaced itself, never written through; a named
// pipe is replaced, never opened.
// While it exists the temporary is in a registry that a SIGINT or SIGTERM
// empties (unlinking each, then ending with the signal's default action).
class PendingFile {
 public:
  PendingFile() = default;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile() { Discard(); }

  // Creates the temporary for `path` and writes `bytes` to it, closed; with
  // `start_sync` its write-back to the disk starts. Gives "" or the reason:
  // "cannot create a temporary file: ..." or "write failed: ...", the
  // temporary removed then.
  std::string Write(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                    bool start_sync = false);
  // The same of a file given as its parts, each given to `seen` (when set)
  // as it is written.
  std::string Write(const std::filesystem::path& path, FileParts parts, bool start_sync = false,
                    const PartSeen& seen = nullptr);
  // Waits until the temporary is on the disk (fsync). Gives "" or "write
  // failed: ..." (the temporary removed then).
  std::string Sync();
  // Renames the temporary over the path. Gives "" or "cannot replace the
  // file: ..." (the temporary removed then).
  std::string Commit();
  // Removes the temporary, if any.
  void Discard();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::string temp_;
  std::filesystem::path path_;
  int slot_ = -1;  // in the signal registry
};

// Writes `bytes` as the file at `path` through a PendingFile: whole or not at
// all. Gives "" or the reason (PendingFile's).
std::string WriteWhole(const std::filesystem::path& path, std::span<const uint8_t> bytes);

// A folder that one run writes many files into, each whole or absent: the
// folder and its subfolders are opened once, and each file is written
// relative to its folder, with the same guarantees as WriteWhole. In a
// folder that this run made itself (`fresh`), nothing of an earlier run is
// there to replace, and Write creates a file under its own name at once
// (O_EXCL and O_NOFOLLOW: a name that is there after all takes a
// temporary), listed in the signal registry while it is written and removed
// when a write fails. Use `fresh` only for a folder that no reader takes for
// whole before its last file, written by Replace, says so.
class OutputFolder {
 public:
  OutputFolder(std::filesystem::path root, bool fresh) : root_(std::move(root)), fresh_(fresh) {}
  ~OutputFolder();
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;

  // Writes `name` ("FILE" or "FOLDER/.../FILE", beneath the folder). Gives ""
  // or the reason, as WriteWhole's.
  std::string Write(const std::string& name, std::span<const uint8_t> bytes);
  // The same through a temporary and a rename, in a fresh folder too.
  std::string Replace(const std::string& name, std::span<const uint8_t> bytes);

 private:
  std::filesystem::path root_;
  bool fresh_;
  std::map<std::string, int> folders_;  // open, by the path beneath the root ("" the root)

  // The open folder of `name`, or -1 with errno set.
  int FolderOf(const std::string& name);
  std::string WriteNamed(int dir, const std::string& file, const std::string& path,
                         std::span<const uint8_t> bytes);
  std::string WriteReplacing(int dir, const std::string& file, const std::string& path,
                             std::span<const uint8_t> bytes);
};

// True for a name a PendingFile gives its temporaries.
bool IsTemporaryName(std::string_view name);
// Removes the temporaries of an earlier run that was killed (regular files
// with such names, in `dir` itself only); gives how many.
int RemoveStaleTemporaries(const std::filesystem::path& dir);
// True when `path` names a regular file or a symbolic link (not followed):
// what a tool may remove of the files it wrote earlier, a link itself.
bool IsFileOrLink(const std::filesystem::path& path);

// Holds SIGINT and SIGTERM back while it lives (for a commit of several
// renames that must not stop half-way); one that came is handled after.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t old_{};
};

}  // namespace unpack::inspect
