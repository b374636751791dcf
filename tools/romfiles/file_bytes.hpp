// Whole files in and out for export and import: one open, one read or write
// of all the bytes, one close.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace unpack::inspect {

// Reads a regular file whole into `bytes`. Gives "" or the reason: "missing",
// "cannot open: ...", "not a regular file", "shorter than its size" or
// "read failed: ...".
std::string ReadWhole(const std::filesystem::path& path, std::vector<uint8_t>* bytes);

// Writes all of `bytes` to the open file, again after an interrupted write.
// Gives "" or "write failed: ...".
std::string WriteAll(int fd, std::span<const uint8_t> bytes);

// Creates (or empties) the file at `path` and writes `bytes` to it. Gives ""
// or the reason: "cannot create the file: ..." or "write failed: ...".
std::string WriteWhole(const std::filesystem::path& path, std::span<const uint8_t> bytes);

}  // namespace unpack::inspect
