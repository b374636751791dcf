/*
 * Moves whole files between disk and memory over POSIX descriptors, looping because one read or
 * write may handle only part of the bytes. Failures come back as text, and an empty string means
 * success. WriteWhole opens and closes the file around WriteAll, which leaves its descriptor open
 * for the caller.
 */
#include "tools/romfiles/file_bytes.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace unpack::inspect {
namespace {

std::string SystemError(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

std::string ReadWhole(const std::filesystem::path& path, std::vector<uint8_t>* bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? "missing" : SystemError("cannot open");
  struct stat st {};
  // Checked on the open descriptor, so the size belongs to the very file being read; bytes added
  // after this are not read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return "not a regular file";
  }
  bytes->resize(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  while (done < bytes->size()) {
    const ssize_t n = ::read(fd, bytes->data() + done, bytes->size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The reason is built before the close, which may change errno.
      const std::string why = n == 0 ? "shorter than its size" : SystemError("read failed");
      ::close(fd);
      return why;
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return "";
}

std::string WriteAll(int fd, std::span<const uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return SystemError("write failed");
    if (n == 0) return "write failed: nothing written";
    done += static_cast<std::size_t>(n);
  }
  return "";
}

std::string WriteWhole(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return SystemError("cannot create the file");
  std::string error = WriteAll(fd, bytes);
  // A close can report a delayed write error; an error from WriteAll takes precedence.
  if (::close(fd) != 0 && error.empty()) error = SystemError("write failed");
  return error;
}

}  // namespace unpack::inspect
