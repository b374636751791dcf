#include "fileio/byte_stream.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "fileio/byte_order.hpp"

namespace unpack {

std::optional<int32_t> filelength(int fd) {
  struct stat status {};
  if (fd < 0 || fstat(fd, &status) != 0) return std::nullopt;
  constexpr off_t kLargest = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(std::clamp<off_t>(status.st_size, 0, kLargest));
}

// ---- InputFile -------------------------------------------------------------

std::optional<int64_t> InputFile::Size() const {
  if (fd_ < 0) return std::nullopt;
  return size_;
}

InputFile::InputFile(int fd, const char* path, int64_t size)
    : fd_(fd), path_(path), size_(size), buffer_(new uint8_t[kFileBufferBytes]) {}

InputFile::InputFile(InputFile&& other) noexcept {
  *this = std::move(other);
}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    CloseRead();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    position_ = other.position_;
    size_ = other.size_;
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
  return InputFile(fd, path, static_cast<int64_t>(status.st_size));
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
// read error) it holds fewer bytes, possibly none. A read that reaches the
// size the file had when it was opened ends the refill without another call
// to find the end (a small file is read whole in one call); bytes the file
// gained since come with the next refill.
void InputFile::Refill() {
  buffer_start_ = position_;
  buffer_size_ = 0;
  while (fd_ >= 0 && buffer_size_ < kFileBufferBytes) {
    const ssize_t got = pread(fd_, buffer_.get() + buffer_size_, kFileBufferBytes - buffer_size_,
                              buffer_start_ + static_cast<int64_t>(buffer_size_));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    buffer_size_ += static_cast<std::size_t>(got);
    if (buffer_start_ + static_cast<int64_t>(buffer_size_) >= size_) break;
  }
}

std::size_t InputFile::ReadBytes(std::span<uint8_t> out) {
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
  return done;
}

namespace {

// A piece of the file and the buffer bytes that receive it.
struct Piece {
  int64_t offset;
  uint8_t* into;
  std::size_t size;
};

constexpr std::size_t kMostPiecesPerCall = 1024;  // the smallest IOV_MAX that POSIX allows

// Drops the first `done` bytes of `pieces` after a call moved them: the whole
// pieces they cover, then the start of the next.
void DropDone(std::span<iovec>& pieces, std::size_t done) {
  while (!pieces.empty() && done >= pieces.front().iov_len) {
    done -= pieces.front().iov_len;
    pieces = pieces.subspan(1);
  }
  if (done > 0) {
    pieces.front().iov_base = static_cast<uint8_t*>(pieces.front().iov_base) + done;
    pieces.front().iov_len -= done;
  }
}

// Reads pieces that lie back to back in the file, from pieces[0].offset on,
// with as few calls as the system allows; what it cannot deliver (the end of
// the file, a read error) is 0.
void ReadBackToBack(int fd, std::span<const Piece> pieces) {
  std::vector<iovec> vectors;
  for (std::size_t first = 0; first < pieces.size();) {
    const std::size_t count = std::min(kMostPiecesPerCall, pieces.size() - first);
    vectors.clear();
    for (std::size_t k = first; k < first + count; ++k) {
      vectors.push_back({pieces[k].into, pieces[k].size});
    }
    int64_t offset = pieces[first].offset;
    std::span<iovec> left(vectors);
    while (!left.empty()) {
      const ssize_t got = preadv(fd, left.data(), static_cast<int>(left.size()), offset);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      offset += got;
      DropDone(left, static_cast<std::size_t>(got));
    }
    for (const iovec& rest : left) std::memset(rest.iov_base, 0, rest.iov_len);
    first += count;
  }
}

}  // namespace

void InputFile::ReadRanges(std::span<const Range> ranges) {
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    if (ranges[i].into.empty()) continue;
    if (ranges[i].offset >= 0 && fd_ >= 0) {
      order.push_back(i);
    } else {
      std::fill(ranges[i].into.begin(), ranges[i].into.end(), 0);  // nothing to read there
    }
  }
  std::stable_sort(order.begin(), order.end(), [&ranges](std::size_t a, std::size_t b) {
    return ranges[a].offset < ranges[b].offset;
  });
  // Each byte is read into the first range in file order that holds it; the
  // rest of a range, the part an earlier one holds too, is copied afterwards.
  std::vector<Piece> read;  // in file order, none overlapping
  std::vector<Piece> copy;  // the file bytes at offset, into a buffer
  int64_t covered = 0;      // the file bytes below this are read already
  for (const std::size_t i : order) {
    const Range& range = ranges[i];
    const int64_t end = range.offset + static_cast<int64_t>(range.into.size());
    const int64_t shared_end = std::min(end, std::max(covered, range.offset));
    if (shared_end > range.offset) {
      copy.push_back(
          {range.offset, range.into.data(), static_cast<std::size_t>(shared_end - range.offset)});
    }
    if (end > shared_end) {
      read.push_back({shared_end, range.into.data() + (shared_end - range.offset),
                      static_cast<std::size_t>(end - shared_end)});
    }
    covered = std::max(covered, end);
  }
  for (std::size_t first = 0; first < read.size() && fd_ >= 0;) {
    std::size_t last = first + 1;
    while (last < read.size() &&
           read[last].offset == read[last - 1].offset + static_cast<int64_t>(read[last - 1].size)) {
      ++last;
    }
    ReadBackToBack(fd_, std::span(read).subspan(first, last - first));
    first = last;
  }
  for (const Piece& piece : copy) {
    // The read pieces that hold [offset, offset + size), by binary search.
    auto from = std::upper_bound(read.begin(), read.end(), piece.offset,
                                 [](int64_t offset, const Piece& p) { return offset < p.offset; });
    if (from != read.begin()) --from;
    for (int64_t at = piece.offset;
         at < piece.offset + static_cast<int64_t>(piece.size) && from != read.end(); ++from) {
      const int64_t from_end = from->offset + static_cast<int64_t>(from->size);
      if (from_end <= at) continue;
      const int64_t until = std::min(from_end, piece.offset + static_cast<int64_t>(piece.size));
      std::memcpy(piece.into + (at - piece.offset), from->into + (at - from->offset),
                  static_cast<std::size_t>(until - at));
      at = until;
    }
  }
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
    held_ = std::move(other.held_);
    held_to_ = std::exchange(other.held_to_, 0);
  }
  return *this;
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) (void)CloseWrite();
}

std::optional<FileId> IdOf(int dir, const char* path) {
  struct stat status {};
  if (fstatat(dir, path, &status, 0) != 0) return std::nullopt;
  return FileId{static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
}

OutputFile OutputFile::OpenWrite(int dir, const char* path, std::span<const FileId> keep,
                                 std::size_t* kept) {
  // Not cut when it opens: it may be a file that must be kept. Not waiting:
  // a pipe without a reader would keep a blocking open waiting for one, and
  // fails at once this way.
  const int fd = openat(dir, path, O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return OutputFile();
  struct stat status {};
  // A file or a device (/dev/null, /dev/full) takes the bytes as a file
  // would; a pipe with a reader, or a socket, would carry them off instead.
  // The writes then block as usual.
  if (fstat(fd, &status) != 0 || !(S_ISREG(status.st_mode) || S_ISCHR(status.st_mode)) ||
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    close(fd);
    return OutputFile();
  }
  const FileId id{static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
  for (std::size_t i = 0; i < keep.size(); ++i) {
    if (keep[i] != id) continue;
    close(fd);
    if (kept != nullptr) *kept = i;
    return OutputFile();
  }
  // An empty file is left alone: cutting it to 0 would change nothing, yet some
  // file systems then write it back to disk as soon as it closes.
  if (status.st_size != 0 && ftruncate(fd, 0) != 0 && S_ISREG(status.st_mode)) {
    close(fd);
    return OutputFile();
  }
  return OutputFile(fd, path);
}

bool OutputFile::CloseWrite() {
  if (fd_ < 0) return !failed_;
  Flush();
  if (close(fd_) != 0 && errno != EINTR) failed_ = true;
  fd_ = -1;
  return !failed_;
}

// Writes the pieces in order, as few calls as the system takes, or marks the
// file failed; a short write goes on from the byte it stopped at, until the
// system refuses.
void OutputFile::WriteGathered(std::span<iovec> pieces) {
  while (!failed_ && !pieces.empty()) {
    const int count = static_cast<int>(std::min<std::size_t>(pieces.size(), IOV_MAX));
    const ssize_t put = writev(fd_, pieces.data(), count);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      failed_ = true;
      break;
    }
    DropDone(pieces, static_cast<std::size_t>(put));
  }
}

// Makes the buffered bytes not yet held the next piece to write, then `data`.
void OutputFile::Hold(std::span<const uint8_t> data) {
  if (buffer_size_ != held_to_) {
    held_.push_back({buffer_.get() + held_to_, buffer_size_ - held_to_});
    held_to_ = buffer_size_;
  }
  if (!data.empty())
    held_.push_back({const_cast<uint8_t*>(data.data()), data.size()});  // only read
}

void OutputFile::Flush() {
  Hold({});
  WriteGathered(held_);
  held_.clear();
  buffer_size_ = 0;
  held_to_ = 0;
}

void OutputFile::WriteBytes(std::span<const uint8_t> data) {
  if (fd_ < 0 || failed_ || data.empty()) return;
  if (data.size() >= kFileBufferBytes) {  // written from where it lies, at once
    Hold(data);
    return Flush();
  }
  if (data.size() > kFileBufferBytes - buffer_size_) Flush();
  std::memcpy(buffer_.get() + buffer_size_, data.data(), data.size());
  buffer_size_ += data.size();
}

// Below this size a block is cheaper copied than gathered.
constexpr std::size_t kSmallestHeld = 512;
// Pieces gathered before a flush: as many as one call takes.
constexpr std::size_t kMostHeld = IOV_MAX - 1;

void OutputFile::WriteHeld(std::span<const uint8_t> data) {
  if (data.size() < kSmallestHeld) return WriteBytes(data);
  if (fd_ < 0 || failed_) return;
  Hold(data);
  if (held_.size() >= kMostHeld) Flush();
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

void OutputFile::WriteInt16s(std::span<const uint16_t> values) {
  while (fd_ >= 0 && !failed_ && !values.empty()) {
    if (kFileBufferBytes - buffer_size_ < 2) Flush();
    const std::size_t count = std::min(values.size(), (kFileBufferBytes - buffer_size_) / 2);
    StoreBe16s({buffer_.get() + buffer_size_, 2 * count}, values.first(count));
    buffer_size_ += 2 * count;
    values = values.subspan(count);
  }
}

}  // namespace unpack
