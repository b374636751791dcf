/*
 * Moves whole files between disk and memory through the POSIX calls. ReadFile opens the path, lets
 * fstat decide whether it is a regular file within the limit, and leaves the bytes to ReadToEnd;
 * ReadWhole puts the FileRead it gets into words. On the way out, WriteWhole opens the file and
 * WriteAll loops until the span is written. Reads and writes interrupted by a signal are repeated,
 * and errno is stored or worded before a later call can change it.
 */
#include "tools/inspect/formats/file_bytes.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace unpack::inspect {
namespace {

std::string SystemError(const char* what, int error = errno) {
  return std::string(what) + ": " + std::strerror(error);
}

// Reads the `result->size` bytes the file had, then on to its end.
void ReadToEnd(int fd, uint64_t limit, std::vector<uint8_t>* bytes, FileRead* result) {
  // A file whose size is given as 0 skips the first loop, and the second still reads what it
  // holds.
  bytes->resize(static_cast<std::size_t>(result->size));
  std::size_t done = 0;
  while (done < bytes->size()) {
    const ssize_t n = ::read(fd, bytes->data() + done, bytes->size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *result = {n == 0 ? ReadFault::kShrank : ReadFault::kRead, n == 0 ? 0 : errno, result->size};
      // Cuts off the zero-filled tail that resize made and no read reached.
      bytes->resize(done);
      return;
    }
    done += static_cast<std::size_t>(n);
  }
  // Mostly one read that finds the end; bytes the file gained are kept.
  uint8_t block[1 << 12];
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) return;
    if (n < 0) {
      *result = {ReadFault::kRead, errno, result->size};
      return;
    }
    // Tested before the insert, so `bytes` does not grow past the limit: with 90 bytes held, 20
    // read and a limit of 100, `size` becomes 110 and the 90 stay.
    if (bytes->size() + static_cast<std::size_t>(n) > limit) {
      *result = {ReadFault::kTooLarge, 0, bytes->size() + static_cast<uint64_t>(n)};
      return;
    }
    bytes->insert(bytes->end(), block, block + n);
  }
}

}  // namespace

FileRead ReadFile(const std::filesystem::path& path, std::vector<uint8_t>* bytes, uint64_t limit) {
  bytes->clear();
  // Without O_NONBLOCK, opening a named pipe would wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {ReadFault::kOpen, errno, 0};
  FileRead result;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    result = {ReadFault::kRead, errno, 0};
  } else if (S_ISDIR(st.st_mode)) {
    result.fault = ReadFault::kDirectory;
  } else if (!S_ISREG(st.st_mode)) {
    result.fault = ReadFault::kNotRegular;
  } else {
    result.size = static_cast<uint64_t>(st.st_size);
    // Tested before ReadToEnd sizes the vector, so a file past the limit allocates nothing; one of
    // exactly the limit is read.
    if (result.size > limit)
      result.fault = ReadFault::kTooLarge;
    else
      ReadToEnd(fd, limit, bytes, &result);
  }
  ::close(fd);
  return result;
}

std::string ReadWhole(const std::filesystem::path& path, std::vector<uint8_t>* bytes) {
  const FileRead read = ReadFile(path, bytes);
  switch (read.fault) {
    case ReadFault::kNone:
      return "";
    case ReadFault::kOpen:
      return read.error == ENOENT ? "missing" : SystemError("cannot open", read.error);
    case ReadFault::kDirectory:
    case ReadFault::kNotRegular:
      return "not a regular file";
    case ReadFault::kTooLarge:
      return std::to_string(read.size) + " bytes, more than can be read";
    case ReadFault::kShrank:
      return "shorter than its size";
    case ReadFault::kRead:
      break;
  }
  return SystemError("read failed", read.error);
}

std::string WriteAll(int fd, std::span<const uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return SystemError("write failed");
    // Going round again on 0 could loop without end, as `done` would not move.
    if (n == 0) return "write failed: nothing written";
    done += static_cast<std::size_t>(n);
  }
  return "";
}

std::string WriteWhole(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return SystemError("cannot create the file");
  std::string error = WriteAll(fd, bytes);
  // close runs even after a failed write and can itself report a write that failed late; the first
  // error is the one kept.
  if (::close(fd) != 0 && error.empty()) error = SystemError("write failed");
  return error;
}

}  // namespace unpack::inspect
