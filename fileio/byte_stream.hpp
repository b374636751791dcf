// Byte-stream file access: every stage opens, reads, writes and closes its
// files through these two classes.
//
// Byte order: every multi-byte integer read is taken little-endian, every
// multi-byte integer written is put big-endian; raw byte blocks pass through
// unchanged in both directions.
//
// Both directions are buffered. The bytes that reach a file, and the positions
// that ReadSeek sets, are exactly those of one system call per operation; only
// the number of system calls changes (it grows with bytes / buffer size).
//
// Reads never fail: a byte past the end of the file (or one that the system
// cannot deliver) reads as 0, so no caller ever sees stale memory. Writes
// remember the first failure (disk full, I/O error, a short write); later writes
// to that file are dropped, and CloseWrite reports the failure to the caller.
#pragma once

#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace unpack {

// Size in bytes of a file from its status information; the position does not
// move. None when the status query fails (the caller reports it). Sizes of 2^31
// bytes or more are clipped to the largest int32_t.
std::optional<int32_t> filelength(int fd);

inline constexpr std::size_t kFileBufferBytes = 64 * 1024;

class InputFile {
 public:
  InputFile() = default;
  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  // Opens an existing file for reading only, relative to the directory `dir`
  // (AT_FDCWD for the working directory). Anything but a regular file (a
  // folder, a pipe, a device) does not open. Creates nothing, prints nothing.
  static InputFile OpenRead(int dir, const char* path);

  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // The path it was opened with, kept after it is closed, for messages about
  // the file; empty for a file that never opened.
  const char* path() const { return path_.c_str(); }

  void CloseRead();

  // Sets the position to offset bytes from the origin (SEEK_SET, SEEK_CUR or
  // SEEK_END). A position before the start of the file leaves it unchanged; one
  // past the end is allowed and the reads that follow give zeros.
  void ReadSeek(int64_t offset, int origin);
  int64_t position() const { return position_; }

  std::optional<int32_t> ReadLength() const { return filelength(fd_); }
  // The whole size, 2^31 bytes or more included, as the file had it when it
  // was opened (no call to the system); none for a file that is not open.
  std::optional<int64_t> Size() const;

  uint8_t ReadInt8();
  int16_t ReadInt16();
  int32_t ReadInt32();
  // Fills `out` from the current position; bytes past the end are 0. Gives
  // the bytes that came from the file, which may differ from what its size
  // said (a file that grew, or one under /proc, whose size is 0).
  std::size_t ReadBytes(std::span<uint8_t> out);

  // Fills each range's buffer with the file's bytes from its offset, in any
  // order the ranges come in. Every byte of every buffer is written: bytes past
  // the end of the file, and ranges at a negative offset or of a file that is
  // not open, are 0, so buffers need no filling first. Every byte of the file
  // is read from the system at most once and straight into a buffer: the
  // ranges are read in file order, those that lie back to back or overlap in
  // one call, and a byte that several ranges hold (two pages at one offset,
  // the bytes after one page that begin the next) is copied from the buffer
  // that read it. The position does not move.
  struct Range {
    int64_t offset;
    std::span<uint8_t> into;
  };
  void ReadRanges(std::span<const Range> ranges);

 private:
  InputFile(int fd, const char* path, int64_t size);
  void Refill();
  std::size_t Available() const;

  int fd_ = -1;
  std::string path_;
  int64_t position_ = 0;      // position as the caller sees it
  int64_t size_ = 0;          // the file's size when it was opened
  int64_t buffer_start_ = 0;  // file position of buffer_[0]
  std::size_t buffer_size_ = 0;
  std::unique_ptr<uint8_t[]> buffer_;
};

// A file as the system knows it, whatever the path it is reached by.
struct FileId {
  uint64_t device;
  uint64_t inode;
  bool operator==(const FileId&) const = default;
};

// The file that `path` names, relative to the directory `dir`, links
// followed; none when it cannot be reached.
std::optional<FileId> IdOf(int dir, const char* path);

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  // Opens for writing only, creating the file (mode 0666 less the umask) or
  // cutting an existing one to length 0 in place, so that its permissions stay
  // and a symbolic link stays a link. Only a regular file or a character
  // device (/dev/null) opens; a pipe, with a reader or without, does not, and
  // is not waited for. Prints nothing. When the file it opens is one of `keep`
  // (by device and inode: a link to it, or a folder linked to its folder), it
  // is closed again untouched, the result is not open, and `kept` (when given)
  // is set to its index in `keep`.
  static OutputFile OpenWrite(int dir, const char* path, std::span<const FileId> keep = {},
                              std::size_t* kept = nullptr);

  bool is_open() const { return fd_ >= 0; }
  // The path it was opened with, kept after it is closed.
  const char* path() const { return path_.c_str(); }
  // True once a write, a flush or the close has failed or come up short.
  bool failed() const { return failed_; }

  // Flushes and closes. Returns false when any byte failed to reach the file.
  [[nodiscard]] bool CloseWrite();

  void WriteInt8(uint32_t value);
  void WriteInt16(uint32_t value);  // the low 16 bits, high byte first
  void WriteInt32(uint32_t value);  // high byte first
  // Every value as WriteInt16 would write it, in order, at the cost of a copy.
  void WriteInt16s(std::span<const uint16_t> values);
  void WriteBytes(std::span<const uint8_t> data);
  // Writes `data` as WriteBytes would, but without copying it: the file keeps
  // a pointer to it and gathers it with the bytes around it into few calls.
  // The bytes must stay as they are until the file is closed.
  void WriteHeld(std::span<const uint8_t> data);

 private:
  OutputFile(int fd, const char* path);
  void Flush();
  void WriteGathered(std::span<iovec> pieces);
  void Hold(std::span<const uint8_t> data);
  template <std::size_t N>
  void Put(const uint8_t (&bytes)[N]);

  int fd_ = -1;
  std::string path_;
  bool failed_ = false;
  std::size_t buffer_size_ = 0;
  std::unique_ptr<uint8_t[]> buffer_;
  // What the next flush writes before buffer_[held_to_, buffer_size_): pieces
  // of the buffer and data given to WriteHeld, in order.
  std::vector<iovec> held_;
  std::size_t held_to_ = 0;
};

}  // namespace unpack
