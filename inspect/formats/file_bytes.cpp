/*
 * Reads regular files into memory or in blocks, and writes files so that a failed write leaves no
 * partial file under its name. On the reading side a descriptor is opened by path, by a walk
 * beneath a root or from a held folder, then checked with fstat before any byte is read; the
 * outcome travels as a FileRead. On the writing side the bytes go through WriteAll to a new file,
 * which for a replacement is then renamed over the target. Both writers list their unfinished
 * files in one process-wide table, which a signal handler walks to unlink them. PendingFile
 * expects Write, then optionally Sync, then Commit.
 */
#include "inspect/formats/file_bytes.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <iterator>
#include <mutex>

namespace unpack::inspect {
namespace {

// The default argument is evaluated at the call, so errno is captured before the string built here
// can disturb it. Where another call comes between the failure and the message, callers save errno
// first and pass it.
std::string SystemError(const char* what, int error = errno) {
  return std::string(what) + ": " + std::strerror(error);
}

// Reads the `result->size` bytes the file had, then on to its end. The reads
// ask for one byte more than the file had: a read that comes back short of
// what it asked for has met the end of a regular file, so most files take a
// single read.
void ReadToEnd(int fd, uint64_t limit, std::vector<uint8_t>* bytes, FileRead* result) {
  const auto size = static_cast<std::size_t>(result->size);
  // The extra byte is the probe for the end. For a file of 10 bytes the buffer has 11: a read that
  // gives 10 is short, so the end is known and no second read is made. A read that gives 11 shows
  // that the file grew, and the code below goes on. The limit must have been checked against
  // `size` before this allocation.
  bytes->resize(size + 1);
  std::size_t done = 0;
  bool short_read = false;
  while (done < size) {
    const ssize_t n = ::read(fd, bytes->data() + done, bytes->size() - done);
    if (n < 0 && errno == EINTR) continue;
    // The end came before `size` bytes were in, or the read failed; errno has a meaning only in
    // the second case. What was read so far stays in `bytes`, so a caller must go by the fault and
    // not by whether `bytes` is empty.
    if (n <= 0) {
      *result = {n == 0 ? ReadFault::kShrank : ReadFault::kRead, n == 0 ? 0 : errno, result->size};
      bytes->resize(done);
      return;
    }
    // Compared before `done` moves, against the room this read was offered. Only the last read's
    // answer counts: an early short read merely sends the loop round again while `done` is below
    // `size`.
    short_read = static_cast<std::size_t>(n) < bytes->size() - done;
    done += static_cast<std::size_t>(n);
  }
  bytes->resize(done);
  // An empty file never enters the loop above, so `short_read` is still false and the read below
  // finds its end.
  if (short_read) return;
  // `size` was within the limit, so this holds only when the limit equals `size` and the probe
  // byte was filled. That byte is dropped again and the fault carries the larger count.
  if (done > limit) {
    *result = {ReadFault::kTooLarge, 0, done};
    bytes->resize(size);
    return;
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
    // Checked before the block is appended, so `bytes` never grows past the limit; the fault's
    // size counts the refused block too.
    if (bytes->size() + static_cast<std::size_t>(n) > limit) {
      *result = {ReadFault::kTooLarge, 0, bytes->size() + static_cast<uint64_t>(n)};
      return;
    }
    bytes->insert(bytes->end(), block, block + n);
  }
}

// ---- the temporaries a signal removes ----

constexpr const char* kTempMark = ".romfiles-tmp.";
constexpr std::size_t kSuffixLength = 6;
// 62 characters and the terminating zero, which is why UniqueSuffix divides by 62 and
// IsTemporaryName has to rule out a zero character itself.
constexpr char kSuffixAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
// One list for three uses: the signals that get the handler, the ones blocked while it runs, and
// the ones SignalsHeld blocks. A signal added here is covered by all of them.
constexpr int kCleanedOn[] = {SIGINT, SIGTERM, SIGHUP};

// A slot is free (0), being filled or emptied (1), or holds a temporary's
// path (2); the handler reads only slots that hold one. std::atomic<int> is
// lock-free, and so safe in a signal handler.
struct TempSlot {
  std::atomic<int> state{0};
  // A plain array, guarded by `state`: it is written only in state 1 and read by the handler only
  // in state 2.
  char path[PATH_MAX];
};
// Static storage of a fixed size, so the handler can walk it without allocating or locking.
TempSlot g_temps[64];

// Runs as a signal handler, so it may use nothing but async-signal-safe calls: no strings, no
// locks, no allocation. The paths are used as they were registered, so a relative one depends on
// the working directory staying the same while it is listed.
void RemoveTemporariesAndDie(int signal) {
  for (TempSlot& slot : g_temps) {
    if (slot.state.load() == 2) ::unlink(slot.path);
  }
  ::signal(signal, SIG_DFL);
  ::raise(signal);  // delivered, with its default action, once the handler returns
}

// Installs the handler for the signals still at their default action (one
// that is ignored, as under nohup, stays ignored).
void InstallHandlerOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const int signal : kCleanedOn) {
      struct sigaction old {};
      if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;
      struct sigaction action {};
      action.sa_handler = RemoveTemporariesAndDie;
      sigemptyset(&action.sa_mask);
      // Blocks the other listed signals while the handler runs, so that a SIGTERM during a SIGINT
      // cannot end the process before the walk over the slots is done.
      for (const int other : kCleanedOn) sigaddset(&action.sa_mask, other);
      ::sigaction(signal, &action, nullptr);
    }
  });
}

// The slot that holds `path`, or -1 when none is free (the temporary is then
// removed by the next run's RemoveStaleTemporaries only).
int RegisterTemporary(const std::string& path) {
  // The terminator needs a place too, so the longest path taken has PATH_MAX - 1 characters.
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < static_cast<int>(std::size(g_temps)); ++i) {
    // Set anew for each slot, because a failed compare_exchange_strong overwrites it with the
    // state it found. The exchange to 1 claims the slot, so two threads cannot fill the same one.
    int expected = 0;
    if (!g_temps[i].state.compare_exchange_strong(expected, 1)) continue;
    std::memcpy(g_temps[i].path, path.c_str(), path.size() + 1);
    // Must follow the copy: state 2 is what lets the handler read the path, and set earlier it
    // would expose a half-written one.
    g_temps[i].state.store(2);
    return i;
  }
  return -1;
}

// Call this after the file was renamed or unlinked, or was never created. Freed earlier, a signal
// in between would leave the file behind; freed later, the handler's unlink merely fails on a name
// that is gone. A slot of -1 is accepted, so callers need not check what RegisterTemporary gave.
void ForgetTemporary(int slot) {
  if (slot >= 0) g_temps[slot].state.store(0);
}

// Six characters of kSuffixAlphabet, different on each call and in each process.
std::string UniqueSuffix() {
  // Atomic, so calls from several threads at the same clock reading still mix in different values.
  static std::atomic<uint64_t> counter{0};
  static const uint64_t pid = static_cast<uint64_t>(::getpid());
  uint64_t x = (pid << 32) ^ counter.fetch_add(1) ^
               static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  x ^= x >> 33;  // a mix, so that neighbouring calls differ in every character
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  std::string suffix;
  // Writes x in base 62, lowest digit first, always six digits: x = 63 would give 'b', 'b' and
  // then four times 'a', \"bbaaaa\". Names can still collide, so the callers create with O_EXCL
  // and try again on EEXIST.
  for (std::size_t i = 0; i < kSuffixLength; ++i, x /= 62) suffix += kSuffixAlphabet[x % 62];
  return suffix;
}

// Reads the open file `fd` (closed here): a regular file only, its size held
// to `limit` before anything is allocated, and only when `admit` (if given)
// takes it.
FileRead ReadOpened(int fd, uint64_t limit, std::vector<uint8_t>* bytes,
                    const std::function<bool(const FileRead&)>& admit = nullptr) {
  FileRead result;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    result = {ReadFault::kRead, errno, 0};
  } else if (S_ISDIR(st.st_mode)) {
    result.fault = ReadFault::kDirectory;
  } else if (!S_ISREG(st.st_mode)) {
    result.fault = ReadFault::kNotRegular;
  } else {
    // Size, device and inode are set before `admit` is called, since they are what it decides on.
    // They come from the open descriptor and not from the path, so they describe the very file
    // that is then read.
    result.size = static_cast<uint64_t>(st.st_size);
    result.device = static_cast<uint64_t>(st.st_dev);
    result.inode = static_cast<uint64_t>(st.st_ino);
    if (result.size > limit)
      result.fault = ReadFault::kTooLarge;
    else if (!admit || admit(result))
      ReadToEnd(fd, limit, bytes, &result);
  }
  ::close(fd);
  return result;
}

// Whether `name` in the folder `dir` is a symbolic link itself.
bool IsLink(int dir, const char* name) {
  // Called after a failed open to learn why it failed. The errno alone does not settle it: a link
  // refused through O_NOFOLLOW usually gives ELOOP, but together with O_DIRECTORY it can give
  // ENOTDIR, as a plain file does.
  struct stat st {};
  return ::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// The parts of a relative name, without empty ones and ".".
std::vector<std::string> Parts(const std::string& name) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // \"a//./b\" gives \"a\" and \"b\": the empty part and the \".\" are dropped. A \"..\" is kept,
  // so that LeadsOutside can see it. The last part has no slash after it; `end` is then the name's
  // size, and the next `start` lies past it and ends the loop.
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    std::string part = name.substr(start, end - start);
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
    start = end + 1;
  }
  return parts;
}

// The leading slash has to be looked for in `name`, because Parts drops it: \"/a\" and \"a\" give
// the same parts. A name such as \".\" leaves no part and is refused too. A \"..\" is refused
// wherever it stands, even in \"a/../b\", while a part like \"..a\" passes.
bool LeadsOutside(const std::string& name, const std::vector<std::string>& parts) {
  return name.empty() || name.front() == '/' || parts.empty() ||
         std::find(parts.begin(), parts.end(), "..") != parts.end();
}

}  // namespace

// Follows symbolic links in `path`, unlike the readers beneath a root. Once the open succeeds,
// ReadOpened owns the descriptor and closes it.
FileRead ReadFile(const std::filesystem::path& path, std::vector<uint8_t>* bytes, uint64_t limit) {
  bytes->clear();
  // Without O_NONBLOCK, opening a named pipe would wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {ReadFault::kOpen, errno, 0};
  return ReadOpened(fd, limit, bytes);
}

namespace {

// Opens the relative `name` beneath `root` as ReadFileBeneath does; the
// descriptor, or -1 with the fault in `refused`.
int OpenBeneath(const std::filesystem::path& root, const std::string& name, FileRead* refused) {
  const std::vector<std::string> parts = Parts(name);
  if (LeadsOutside(name, parts)) {
    refused->fault = ReadFault::kOutside;
    return -1;
  }
  // Opened without O_NOFOLLOW: the root itself may be a link, and the rule against links starts
  // with the parts beneath it.
  int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    *refused = {ReadFault::kOpen, errno, 0};
    return -1;
  }
  std::string walked;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    walked += (i > 0 ? "/" : "") + parts[i];
    const bool last = i + 1 == parts.size();
    // A part on the way must be a folder. The last one is opened whatever it is, without waiting
    // on a pipe, and the caller's fstat then tells a folder or a device from a regular file.
    const int flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | (last ? O_NONBLOCK : O_DIRECTORY);
    const int next = ::openat(dir, parts[i].c_str(), flags);
    // Saved at once, because IsLink makes a system call of its own that can change errno.
    const int error = errno;
    if (next < 0) {
      if (IsLink(dir, parts[i].c_str())) {
        refused->fault = ReadFault::kLink;
        // For \"a/b/c\" with `b` a link this gives \"a/b\". When the last part is the link, `link`
        // stays empty, which stands for the file itself.
        if (!last) refused->link = walked;
      } else {
        refused->fault = ReadFault::kOpen;
        refused->error = error;
      }
      ::close(dir);
      return -1;
    }
    ::close(dir);
    // The child takes the parent's place, so one descriptor is held between steps. As each part is
    // opened from a descriptor and not from a path, renaming a folder already passed cannot
    // redirect the walk.
    dir = next;
  }
  return dir;
}

}  // namespace

FileRead ReadFileBeneath(const std::filesystem::path& root, const std::string& name,
                         std::vector<uint8_t>* bytes, uint64_t limit,
                         const std::function<bool(const FileRead&)>& admit) {
  bytes->clear();
  FileRead refused;
  const int fd = OpenBeneath(root, name, &refused);
  return fd < 0 ? refused : ReadOpened(fd, limit, bytes, admit);
}

// `each` may have been given blocks before a fault turns up, so a caller must drop what it
// gathered when the result is not ok. On success `size` is the size at opening, while `each` gets
// whatever the reads give up to the end.
FileRead ScanFileBeneath(const std::filesystem::path& root, const std::string& name, uint64_t limit,
                         const std::function<void(std::span<const uint8_t>)>& each) {
  FileRead result;
  const int fd = OpenBeneath(root, name, &result);
  if (fd < 0) return result;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    result = {ReadFault::kRead, errno, 0};
  } else if (!S_ISREG(st.st_mode)) {
    result.fault = S_ISDIR(st.st_mode) ? ReadFault::kDirectory : ReadFault::kNotRegular;
  } else if (static_cast<uint64_t>(st.st_size) > limit) {
    result = {ReadFault::kTooLarge, 0, static_cast<uint64_t>(st.st_size)};
  } else {
    result.size = static_cast<uint64_t>(st.st_size);
    std::vector<uint8_t> block(std::size_t{1} << 16);
    uint64_t done = 0;
    for (;;) {
      const ssize_t n = ::read(fd, block.data(), block.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) result = {ReadFault::kRead, errno, result.size};
      // Ends the loop for both the end of the file and a failed read, whose fault was set just
      // above.
      if (n <= 0) break;
      done += static_cast<uint64_t>(n);
      // The block that crosses the limit is not handed on. With a limit of 100000 and a file that
      // grew, the first 65536 bytes are given to `each`; a second full block makes 131072, which
      // becomes the fault's size.
      if (done > limit) {
        result = {ReadFault::kTooLarge, 0, done};
        break;
      }
      // The span is good for this call alone: the next read overwrites the block.
      each(std::span(block.data(), static_cast<std::size_t>(n)));
    }
  }
  ::close(fd);
  return result;
}

// Refused folders are held with a descriptor of -1 and have nothing to close. Every reference
// FolderOf gave is dangling after this.
void FolderReader::CloseAll() {
  for (const auto& [path, folder] : held_) {
    if (folder.fd >= 0) ::close(folder.fd);
  }
  held_.clear();
}

// Works by recursion towards the root: for the parts a, b, f and a count of 2 it looks up \"a/b\",
// then \"a\", then \"\", and opens downwards from the first one held. Failures are stored like
// open folders, so a later file beneath one is refused without another open.
const FolderReader::Folder& FolderReader::FolderOf(const std::vector<std::string>& parts,
                                                   std::size_t count) {
  std::string path;
  for (std::size_t i = 0; i < count; ++i) path += (i > 0 ? "/" : "") + parts[i];
  if (const auto found = held_.find(path); found != held_.end()) return found->second;
  Folder folder;
  if (count == 0) {
    folder.fd = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder.fd < 0) folder.refused = {ReadFault::kOpen, errno, 0};
  } else if (const Folder& parent = FolderOf(parts, count - 1); parent.fd < 0) {
    // The parent's refusal is passed down unchanged, so `link` still names the folder that is the
    // link and not one beneath it.
    folder.refused = parent.refused;
  } else {
    const char* part = parts[count - 1].c_str();
    folder.fd = ::openat(parent.fd, part, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_DIRECTORY);
    const int error = errno;
    if (folder.fd < 0 && IsLink(parent.fd, part)) {
      folder.refused.fault = ReadFault::kLink;
      folder.refused.link = path;
    } else if (folder.fd < 0) {
      folder.refused = {ReadFault::kOpen, error, 0};
    }
  }
  // A std::map leaves its elements in place when others are added, so references to folders
  // already held stay good through the recursion.
  return held_.emplace(std::move(path), std::move(folder)).first->second;
}

FileRead FolderReader::Read(const std::string& name, std::vector<uint8_t>* bytes, uint64_t limit,
                            const std::function<bool(const FileRead&)>& admit) {
  const std::vector<std::string> parts = Parts(name);
  // ReadFileBeneath gives the kOutside fault for a name that leads outside, and walks a very deep
  // one without holding its folders.
  if (LeadsOutside(name, parts) || parts.size() > kMostHeld)
    return ReadFileBeneath(root_, name, bytes, limit, admit);
  bytes->clear();
  // A name of n parts needs at most n folders, the root and n - 1 beneath it. All are counted as
  // new: with 62 held, a name of three parts makes 65 and closes everything. This has to happen
  // before FolderOf, which keeps a reference to the parent while it opens the child.
  if (held_.size() + parts.size() > kMostHeld) CloseAll();
  const Folder& folder = FolderOf(parts, parts.size() - 1);
  if (folder.fd < 0) return folder.refused;
  const char* file = parts.back().c_str();
  const int fd = ::openat(folder.fd, file, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd >= 0) return ReadOpened(fd, limit, bytes, admit);
  FileRead refused;
  // Taken before IsLink can change errno; for a link it is set back to 0 below, so that the result
  // matches what ReadFileBeneath gives.
  refused.error = errno;
  refused.fault = IsLink(folder.fd, file) ? ReadFault::kLink : ReadFault::kOpen;
  if (refused.fault == ReadFault::kLink) refused.error = 0;
  return refused;
}

std::string ReadFaultText(const FileRead& read, FaultWords words, std::string_view too_large) {
  const bool named = words == FaultWords::kNamed;
  switch (read.fault) {
    case ReadFault::kNone:
      return "";
    case ReadFault::kOpen:
      if (named) return std::strerror(read.error);
      // A missing file gets its own word, as it is the one open failure told apart for items; any
      // other keeps the system's reason behind \"cannot open\".
      return read.error == ENOENT ? "missing" : SystemError("cannot open", read.error);
    case ReadFault::kDirectory:
      if (named) return std::strerror(EISDIR);
      return "not a regular file";
    case ReadFault::kNotRegular:
      return "not a regular file";
    case ReadFault::kTooLarge:
      return std::to_string(read.size) + " bytes, " + std::string(too_large);
    case ReadFault::kShrank:
      return named ? "the file shrank while it was read" : "shorter than its size";
    case ReadFault::kLink:
      return named ? "not a regular file" : "a symbolic link";
    case ReadFault::kOutside:
      return named ? "not a regular file" : "a name that leads out of its folder";
    case ReadFault::kRead:
      break;
  }
  return named ? std::strerror(read.error) : SystemError("read failed", read.error);
}

// When the text is not empty, `bytes` may still hold the part that was read before the fault.
std::string ReadWhole(const std::filesystem::path& path, std::vector<uint8_t>* bytes,
                      uint64_t limit) {
  return ReadFaultText(ReadFile(path, bytes, limit), FaultWords::kItem);
}

std::string WriteAll(int fd, std::span<const uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return SystemError("write failed");
    // Without this, a write that takes nothing would repeat the loop for ever.
    if (n == 0) return "write failed: nothing written";
    done += static_cast<std::size_t>(n);
  }
  return "";
}

std::string WriteAll(int fd, FileParts parts, const PartSeen& seen) {
  std::vector<iovec> batch;
  // Each round gathers at most IOV_MAX parts, the most one writev accepts, and writes them out
  // fully before the next round, which keeps the parts in order.
  for (std::size_t next = 0; next < parts.size();) {
    batch.clear();
    for (; next < parts.size() && batch.size() < IOV_MAX; ++next) {
      // Empty parts must stay out of the batch. If only empty ones were left at its end, writev
      // would give 0, which is taken below for a failure. `seen` is not called for them either.
      if (parts[next].empty()) continue;
      // Called before the bytes are written, so after a failed write `seen` has had parts that
      // never reached the file.
      if (seen) seen(parts[next]);
      // The cast is needed because iovec has no const form; writev only reads through the pointer.
      batch.push_back({const_cast<uint8_t*>(parts[next].data()), parts[next].size()});
    }
    // Past a short write, the rest of the batch: the part it stopped in cut
    // to what is left of it.
    for (std::size_t first = 0; first < batch.size();) {
      const ssize_t n = ::writev(fd, batch.data() + first, static_cast<int>(batch.size() - first));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return SystemError("write failed");
      if (n == 0) return "write failed: nothing written";
      // For parts of 100, 50 and 30 bytes and a write of 120, the first is used up, and the second
      // moves on by 20 and keeps 30. The next writev starts there, with 60 bytes to go.
      for (auto left = static_cast<std::size_t>(n); left > 0;) {
        const std::size_t taken = std::min(left, batch[first].iov_len);
        batch[first].iov_base = static_cast<uint8_t*>(batch[first].iov_base) + taken;
        batch[first].iov_len -= taken;
        left -= taken;
        if (batch[first].iov_len == 0) ++first;
      }
    }
  }
  return "";
}

std::string PendingFile::Write(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                               bool start_sync) {
  const std::span<const uint8_t> parts[] = {bytes};
  return Write(path, parts, start_sync);
}

std::string PendingFile::Write(const std::filesystem::path& path, FileParts parts, bool start_sync,
                               const PartSeen& seen) {
  // An earlier temporary that was not committed is removed first, so one object can serve several
  // files in turn and never holds two.
  Discard();
  path_ = path;
  // A dot, up to 200 bytes of the name, the 14 of kTempMark and the 6 of the suffix make at most
  // 221, below the usual NAME_MAX of 255.
  std::string name = path.filename().string().substr(0, 200);  // the temporary's within NAME_MAX
  const std::filesystem::path dir = path.parent_path();
  InstallHandlerOnce();
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    std::string temp = (dir / ("." + name + kTempMark + UniqueSuffix())).string();
    // In the registry before it exists, so that no signal finds it unlisted.
    slot_ = RegisterTemporary(temp);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      // Set only once the file exists and is ours, so Discard cannot unlink a file that someone
      // else has under that name.
      temp_ = std::move(temp);
      break;
    }
    const int error = errno;
    ForgetTemporary(slot_);
    slot_ = -1;
    // Only a name already taken is worth another suffix; other errors would come back. The count
    // stops the loop after 101 tries.
    if (error != EEXIST || attempt == 100)
      return SystemError("cannot create a temporary file", error);
  }
  std::string error = WriteAll(fd, parts, seen);
  // With `start_sync`, the write-back starts now, so that Sync() later waits less.
  if (error.empty() && start_sync) ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  // Some file systems report a failed write only at close, so its result counts too. An earlier
  // error is kept, being nearer the cause.
  if (::close(fd) != 0 && error.empty()) error = SystemError("write failed");
  if (!error.empty()) Discard();
  return error;
}

// Goes between Write and Commit, so that the data is on the disk before the name points to it.
// Write has closed its descriptor, but fsync works on the file itself, so a new read-only
// descriptor does.
std::string PendingFile::Sync() {
  const int fd = ::open(temp_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  std::string error = fd < 0 || ::fsync(fd) != 0 ? SystemError("write failed") : "";
  if (fd >= 0) ::close(fd);
  if (!error.empty()) Discard();
  return error;
}

std::string PendingFile::Commit() {
  if (temp_.empty()) return "cannot replace the file: nothing written";
  // The temporary lies in the same folder as the target, so the rename stays within one file
  // system and replaces the old file in one step: a reader finds either the old file or the new
  // one.
  if (::rename(temp_.c_str(), path_.c_str()) != 0) {
    const std::string error = SystemError("cannot replace the file");
    Discard();
    return error;
  }
  ForgetTemporary(slot_);
  slot_ = -1;
  temp_.clear();
  return "";
}

void PendingFile::Discard() {
  // Makes a second call harmless, and the destructor's call after a Commit as well, which clears
  // `temp_`.
  if (temp_.empty()) return;
  ::unlink(temp_.c_str());
  ForgetTemporary(slot_);
  slot_ = -1;
  temp_.clear();
}

std::string WriteWhole(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  PendingFile file;
  std::string error = file.Write(path, bytes);
  return error.empty() ? file.Commit() : error;
}

OutputFolder::~OutputFolder() {
  for (const auto& [path, fd] : folders_) ::close(fd);
}

// The folder must exist already; nothing here creates one. A failure is not remembered, so a later
// call tries again. The descriptor stays owned by `folders_` and may be closed by the next call
// that opens a folder, so use it before asking for another.
int OutputFolder::FolderOf(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : name.substr(0, slash);
  if (const auto found = folders_.find(folder); found != folders_.end()) return found->second;
  int fd = -1;
  if (folder.empty()) {
    fd = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } else {
    const int root = FolderOf("");
    if (root < 0) return -1;
    fd = ::openat(root, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  if (fd < 0) return -1;
  // The new descriptor is not in the map yet, so it survives the clearing. The root is closed with
  // the rest and opened again when next needed.
  if (folders_.size() >= 64) {  // at most 64 held: past that, held afresh
    for (const auto& [path, held] : folders_) ::close(held);
    folders_.clear();
  }
  folders_.emplace(folder, fd);
  return fd;
}

std::string OutputFolder::Write(const std::string& name, std::span<const uint8_t> bytes) {
  const int dir = FolderOf(name);
  if (dir < 0) return SystemError("cannot create a temporary file");
  const std::size_t slash = name.rfind('/');
  const std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
  const std::string path = (root_ / name).string();
  if (fresh_) {
    std::string error = WriteNamed(dir, file, path, bytes);
    // \"exists\" is a signal between these two methods and not a reason for the caller: it leads
    // on to the temporary and the rename below.
    if (error != "exists") return error;
  }
  return WriteReplacing(dir, file, path, bytes);
}

std::string OutputFolder::Replace(const std::string& name, std::span<const uint8_t> bytes) {
  const int dir = FolderOf(name);
  if (dir < 0) return SystemError("cannot create a temporary file");
  const std::size_t slash = name.rfind('/');
  return WriteReplacing(dir, slash == std::string::npos ? name : name.substr(slash + 1),
                        (root_ / name).string(), bytes);
}

// The file created under its own name; "exists" when the name is taken.
std::string OutputFolder::WriteNamed(int dir, const std::string& file, const std::string& path,
                                     std::span<const uint8_t> bytes) {
  InstallHandlerOnce();
  const int slot = RegisterTemporary(path);
  const int fd =
      ::openat(dir, file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    const int error = errno;
    ForgetTemporary(slot);
    return error == EEXIST ? "exists" : SystemError("cannot create the file", error);
  }
  std::string error = WriteAll(fd, bytes);
  if (::close(fd) != 0 && error.empty()) error = SystemError("write failed");
  // O_EXCL has shown that this call created the file, so the name removed is its own.
  if (!error.empty()) ::unlinkat(dir, file.c_str(), 0);
  ForgetTemporary(slot);
  return error;
}

std::string OutputFolder::WriteReplacing(int dir, const std::string& file, const std::string& path,
                                         std::span<const uint8_t> bytes) {
  InstallHandlerOnce();
  const std::string stem = "." + file.substr(0, 200) + kTempMark;  // within NAME_MAX
  // `path` ends in `file`, so this cuts off the folder with its slash: \"/out/maps/x.bin\" has 15
  // characters and \"x.bin\" 5, which leaves \"/out/maps/\". The handler unlinks by path and needs
  // the folder, while the calls here work relative to `dir`.
  const std::size_t cut = path.size() - file.size();
  int fd = -1, slot = -1;
  std::string temp;
  for (int attempt = 0; fd < 0; ++attempt) {
    temp = stem + UniqueSuffix();
    slot = RegisterTemporary(path.substr(0, cut) + temp);  // listed before it exists
    fd = ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) break;
    const int error = errno;
    ForgetTemporary(slot);
    if (error != EEXIST || attempt == 100)
      return SystemError("cannot create a temporary file", error);
  }
  std::string error = WriteAll(fd, bytes);
  if (::close(fd) != 0 && error.empty()) error = SystemError("write failed");
  if (error.empty() && ::renameat(dir, temp.c_str(), dir, file.c_str()) != 0)
    error = SystemError("cannot replace the file");
  // Covers a failed write, close or rename alike; after a successful rename the temporary's name
  // is gone. The slot is freed after this, so a signal in between still finds the file listed.
  if (!error.empty()) ::unlinkat(dir, temp.c_str(), 0);
  ForgetTemporary(slot);
  return error;
}

bool IsTemporaryName(std::string_view name) {
  // The last mark counts, since the file's own name may contain the mark as well.
  const std::size_t mark = name.rfind(kTempMark);
  if (name.size() < 2 || name[0] != '.' || mark == std::string_view::npos) return false;
  const std::string_view suffix = name.substr(mark + std::strlen(kTempMark));
  // strchr also finds the terminating zero of the alphabet, so a zero character would pass without
  // the second test.
  return suffix.size() == kSuffixLength && std::all_of(suffix.begin(), suffix.end(), [](char c) {
           return std::strchr(kSuffixAlphabet, c) != nullptr && c != 0;
         });
}

// Goes by the name alone and cannot tell whose temporary it is, so call it before this run creates
// its own in `dir`. A folder that cannot be opened counts as having none.
int RemoveStaleTemporaries(const std::filesystem::path& dir) {
  DIR* folder = ::opendir(dir.c_str());
  if (folder == nullptr) return 0;
  int removed = 0;
  const int dir_fd = ::dirfd(folder);
  while (const dirent* entry = ::readdir(folder)) {
    struct stat st {};
    if (!IsTemporaryName(entry->d_name) ||
        ::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
      continue;
    // A file that cannot be removed is passed over and not counted.
    if (::unlinkat(dir_fd, entry->d_name, 0) == 0) ++removed;
  }
  ::closedir(folder);
  return removed;
}

bool IsFileOrLink(const std::filesystem::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode));
}

// The mask belongs to the calling thread, so the object must be destroyed on the thread that made
// it.
SignalsHeld::SignalsHeld() {
  sigset_t held;
  sigemptyset(&held);
  for (const int signal : kCleanedOn) sigaddset(&held, signal);
  ::pthread_sigmask(SIG_BLOCK, &held, &old_);
}

// Puts the earlier mask back instead of unblocking, so that of two nested objects the inner one
// does not release what the outer still holds.
SignalsHeld::~SignalsHeld() {
  ::pthread_sigmask(SIG_SETMASK, &old_, nullptr);
}

}  // namespace unpack::inspect
