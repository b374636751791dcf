// unpack-hold-and-write FROM_DIR TO_DIR: copies every file of FROM_DIR into
// TO_DIR (which must exist) the way the converter moves its bytes: each file
// read whole into fresh memory in 64 KB reads, all of them held, then each
// written in 64 KB writes. bench/convert times it beside `cp -r` as the limit
// of a program that holds its whole output in memory before writing it.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kBlock = 64 * 1024;

struct HeldFile {
  std::string name;
  std::vector<unsigned char> bytes;
};

bool ReadWhole(const std::string& path, std::vector<unsigned char>& bytes) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const off_t size = lseek(fd, 0, SEEK_END);
  bytes.resize(static_cast<std::size_t>(std::max<off_t>(size, 0)));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = pread(fd, bytes.data() + done, std::min(kBlock, bytes.size() - done),
                              static_cast<off_t>(done));
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  close(fd);
  return done == bytes.size();
}

bool WriteWhole(const std::string& path, const std::vector<unsigned char>& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = write(fd, bytes.data() + done, std::min(kBlock, bytes.size() - done));
    if (put <= 0) break;
    done += static_cast<std::size_t>(put);
  }
  return close(fd) == 0 && done == bytes.size();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: unpack-hold-and-write FROM_DIR TO_DIR\n");
    return 2;
  }
  const std::string from = argv[1];
  const std::string to = argv[2];
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(from.c_str()), closedir);
  if (!dir) return 1;
  std::vector<HeldFile> files;
  while (const dirent* entry = readdir(dir.get())) {
    if (entry->d_type != DT_REG) continue;
    files.push_back({entry->d_name, {}});
    if (!ReadWhole(from + "/" + entry->d_name, files.back().bytes)) return 1;
  }
  for (const HeldFile& file : files) {
    if (!WriteWhole(to + "/" + file.name, file.bytes)) return 1;
  }
  return 0;
}
