#include "fileio/byte_stream.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

#include "fileio/byte_order.hpp"

namespace unpack {

std::optional<int32_t> filelength(int fd) {
  struct stat status {};
  if (fd < 0 || fstat(fd, &status) != 0) return std::nullopt;
  constexpr off_t kLargest = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(std::clamp<off_t>(status.st_size, 0, kLargest));
}

// ---- InputFile -------------------------------------------------------------

InputFile::InputFile(int fd, const char* path)
    : fd_(fd), path_(path), buffer_(new uint8_t[kFileBufferBytes]) {}

InputFile::InputFile(InputFile&& other) noexcept {
  *this = std::move(other);
}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    CloseRead();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    position_ = other.position_;
    buffer_start_ = other.buffer_start_;
    buffer_size_ = std::exchange(other.buffer_size_, 0);
    buffer_ = std::move(other.buffer_);
  }
  return *this;
}

InputFile::~InputFile() {
  CloseRead();
}

InputFile InputFile::OpenRead(int dir, const char* path) {
  // Only a regular file can be read as one: a folder would read as zeros of
  // its own size, and opening a pipe without O_NONBLOCK waits for a writer.
  const int fd = openat(dir, path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return InputFile();
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    return InputFile();
  }
  return InputFile(fd, path);
}

void InputFile::CloseRead() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  buffer_size_ = 0;
}

void InputFile::ReadSeek(int64_t offset, int origin) {
  int64_t base = 0;
  if (origin == SEEK_CUR) {
    base = position_;
  } else if (origin == SEEK_END) {
    struct stat status {};
    if (fd_ < 0 || fstat(fd_, &status) != 0) return;
    base = status.st_size;
  } else if (origin != SEEK_SET) {
    return;
  }
  if (offset < -base) return;  // before the start of the file: lseek would refuse it
  position_ = base + offset;
}

// Bytes of the buffer at and after the current position.
std::size_t InputFile::Available() const {
  if (position_ < buffer_start_) return 0;
  const uint64_t skip = static_cast<uint64_t>(position_ - buffer_start_);
  return skip >= buffer_size_ ? 0 : buffer_size_ - static_cast<std::size_t>(skip);
}

// Loads the buffer from the current position. At the end of the file (or on a
// read error) it holds fewer bytes, possibly none.
void InputFile::Refill() {
  buffer_start_ = position_;
  buffer_size_ = 0;
  while (fd_ >= 0 && buffer_size_ < kFileBufferBytes) {
    const ssize_t got = pread(fd_, buffer_.get() + buffer_size_, kFileBufferBytes - buffer_size_,
                              buffer_start_ + static_cast<int64_t>(buffer_size_));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    buffer_size_ += static_cast<std::size_t>(got);
  }
}

void InputFile::ReadBytes(std::span<uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    std::size_t available = Available();
    if (available == 0) {
      if (out.size() - done >= kFileBufferBytes && fd_ >= 0) {
        // A large block goes straight to its destination.
        const ssize_t got = pread(fd_, out.data() + done, out.size() - done, position_);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
        position_ += got;
        continue;
      }
      Refill();
      available = Available();
      if (available == 0) break;
    }
    const std::size_t take = std::min(available, out.size() - done);
    std::memcpy(out.data() + done, buffer_.get() + (position_ - buffer_start_), take);
    done += take;
    position_ += static_cast<int64_t>(take);
  }
  // The end of the file: the rest reads as zeros, and the position still moves
  // by the whole count, as it would past the end.
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(done), out.end(), uint8_t{0});
  position_ += static_cast<int64_t>(out.size() - done);
}

uint8_t InputFile::ReadInt8() {
  uint8_t byte[1];
  ReadBytes(byte);
  return byte[0];
}

int16_t InputFile::ReadInt16() {
  uint8_t b[2];
  ReadBytes(b);
  return static_cast<int16_t>(LoadLe16(b));
}

int32_t InputFile::ReadInt32() {
  uint8_t b[4];
  ReadBytes(b);
  return static_cast<int32_t>(LoadLe32(b));
}

// ---- OutputFile ------------------------------------------------------------

OutputFile::OutputFile(int fd, const char* path)
    : fd_(fd), path_(path), buffer_(new uint8_t[kFileBufferBytes]) {}

OutputFile::OutputFile(OutputFile&& other) noexcept {
  *this = std::move(other);
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) (void)CloseWrite();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    failed_ = std::exchange(other.failed_, false);
    buffer_size_ = std::exchange(other.buffer_size_, 0);
    buffer_ = std::move(other.buffer_);
  }
  return *this;
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) (void)CloseWrite();
}

OutputFile OutputFile::OpenWrite(int dir, const char* path) {
  const int fd = openat(dir, path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  return fd < 0 ? OutputFile() : OutputFile(fd, path);
}

bool OutputFile::CloseWrite() {
  if (fd_ < 0) return !failed_;
  Flush();
  if (close(fd_) != 0 && errno != EINTR) failed_ = true;
  fd_ = -1;
  return !failed_;
}

// Writes the whole block or marks the file failed; a short write is retried
// until the system refuses.
void OutputFile::WriteThrough(std::span<const uint8_t> data) {
  while (!failed_ && !data.empty()) {
    const ssize_t put = write(fd_, data.data(), data.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      failed_ = true;
      break;
    }
    data = data.subspan(static_cast<std::size_t>(put));
  }
}

void OutputFile::Flush() {
  WriteThrough({buffer_.get(), buffer_size_});
  buffer_size_ = 0;
}

void OutputFile::WriteBytes(std::span<const uint8_t> data) {
  if (fd_ < 0 || failed_ || data.empty()) return;
  if (data.size() > kFileBufferBytes - buffer_size_) {
    Flush();
    if (data.size() >= kFileBufferBytes) {
      WriteThrough(data);
      return;
    }
  }
  std::memcpy(buffer_.get() + buffer_size_, data.data(), data.size());
  buffer_size_ += data.size();
}

template <std::size_t N>
void OutputFile::Put(const uint8_t (&bytes)[N]) {
  if (fd_ >= 0 && !failed_ && kFileBufferBytes - buffer_size_ >= N) {
    std::memcpy(buffer_.get() + buffer_size_, bytes, N);
    buffer_size_ += N;
  } else {
    WriteBytes(bytes);
  }
}

void OutputFile::WriteInt8(uint32_t value) {
  Put({static_cast<uint8_t>(value)});
}

void OutputFile::WriteInt16(uint32_t value) {
  uint8_t bytes[2];
  StoreBe16(bytes, 0, static_cast<uint16_t>(value));
  Put(bytes);
}

void OutputFile::WriteInt32(uint32_t value) {
  uint8_t bytes[4];
  StoreBe32(bytes, 0, value);
  Put(bytes);
}

}  // namespace unpack
