// What the fuzz harnesses share.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace unpack::fuzz {

// A harness's own defaults for libFuzzer's flags, placed before the user's
// flags so that those still win: a run never inherits the 1200 s timeout or the
// 2048 MB memory limit. Call from LLVMFuzzerInitialize.
inline void AddDefaultFlags(int* argc, char*** argv) {
  static std::vector<char*> args;
  static char timeout[] = "-timeout=10";
  static char rss[] = "-rss_limit_mb=1024";
  static char malloc_limit[] = "-malloc_limit_mb=512";
  args.assign(*argv, *argv + *argc);
  args.insert(args.begin() + 1, {timeout, rss, malloc_limit});
  args.push_back(nullptr);
  *argc = static_cast<int>(args.size()) - 1;
  *argv = args.data();
}

// Stops the run with a message when a property does not hold; libFuzzer (and
// the replay driver) then report the input.
#define FUZZ_CHECK(condition)                                                               \
  do {                                                                                      \
    if (!(condition)) {                                                                     \
      std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                         \
    }                                                                                       \
  } while (0)

// A scratch directory with data/original/ and romfiles/, made once per process
// and reused by every input. `fd` is an open descriptor of it.
struct ScratchTree {
  std::string path;
  int fd = -1;

  ScratchTree() {
    char pattern[] = "/tmp/unpack-fuzz-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    path = pattern;
    fd = open(pattern, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    mkdirat(fd, "data", 0777);
    mkdirat(fd, "data/original", 0777);
    mkdirat(fd, "romfiles", 0777);
  }

  ~ScratchTree() {
    close(fd);
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  ScratchTree(const ScratchTree&) = delete;
  ScratchTree& operator=(const ScratchTree&) = delete;

  // Writes (or, with `present` false, removes) data/original/<name>.
  void PutInput(const std::string& name, const uint8_t* data, std::size_t size,
                bool present = true) const {
    const std::string relative = "data/original/" + name;
    unlinkat(fd, relative.c_str(), 0);
    if (!present) return;
    const int out = openat(fd, relative.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) std::abort();
    for (std::size_t done = 0; done < size;) {
      const ssize_t put = write(out, data + done, size - done);
      if (put <= 0) std::abort();
      done += static_cast<std::size_t>(put);
    }
    close(out);
  }

  std::vector<uint8_t> GetOutput(const std::string& name) const {
    std::vector<uint8_t> bytes;
    const int in = openat(fd, ("romfiles/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return bytes;
    uint8_t chunk[65536];
    for (ssize_t got; (got = read(in, chunk, sizeof chunk)) > 0;)
      bytes.insert(bytes.end(), chunk, chunk + got);
    close(in);
    return bytes;
  }
};

}  // namespace unpack::fuzz
