// Whole files in and out: the one reader of every file the tool reads (the
// converted set, palettes, an export's index, images and maps), and the
// writers of export and import. One open, reads to the end, one close.
#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <span>
#include <string>
#include <vector>

namespace unpack::inspect {

// What went wrong reading a file whole; each caller words it its own way.
enum class ReadFault {
  kNone,
  kOpen,        // open failed: `error` holds errno (ENOENT for a missing file)
  kDirectory,   // a folder
  kNotRegular,  // neither a regular file nor a folder (a device, a pipe)
  kTooLarge,    // more than the limit: `size` holds the bytes it has (or more)
  kShrank,      // fewer bytes than its size said: `bytes` holds what was read
  kRead,        // a read failed: `error` holds errno
};

struct FileRead {
  ReadFault fault = ReadFault::kNone;
  int error = 0;      // errno of kOpen and kRead
  uint64_t size = 0;  // the size the file had when it was opened
  bool ok() const { return fault == ReadFault::kNone; }
};

// Reads the regular file at `path` into `bytes`, to its end: bytes it gains
// while it is read are read too, up to `limit`. Nothing is allocated beyond
// what the file holds. A pipe or a device is refused before it is read, and
// opening one never waits for a writer.
FileRead ReadFile(const std::filesystem::path& path, std::vector<uint8_t>* bytes,
                  uint64_t limit = std::numeric_limits<uint64_t>::max());

// ReadFile for export and import: "" or the reason, "missing", "cannot open:
// ...", "not a regular file", "shorter than its size" or "read failed: ...".
std::string ReadWhole(const std::filesystem::path& path, std::vector<uint8_t>* bytes);

// Writes all of `bytes` to the open file, again after an interrupted write.
// Gives "" or "write failed: ...".
std::string WriteAll(int fd, std::span<const uint8_t> bytes);

// Creates (or empties) the file at `path` and writes `bytes` to it. Gives ""
// or the reason: "cannot create the file: ..." or "write failed: ...".
std::string WriteWhole(const std::filesystem::path& path, std::span<const uint8_t> bytes);

}  // namespace unpack::inspect
