// unpack-hold-and-write INPUT_DIR SIZES_DIR TO_DIR: the limit of a converter
// that holds its results. It does only what any such converter must do: reads
// every file of INPUT_DIR whole into fresh memory once (64 KB reads) and holds
// it, then writes, for every file of SIZES_DIR (of which it takes only the
// sizes), as many bytes to TO_DIR (which must exist) in 64 KB writes, taken
// from the held inputs. It makes no memory for results beyond the inputs, so
// a converter whose results outgrow its inputs (expanded graphics, drawn
// sprites) cannot quite reach it. bench/convert times it beside the
// conversion whose inputs and output set it is given.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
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

// The regular files of a folder, by name.
std::vector<std::string> FileNames(const std::string& dir) {
  std::vector<std::string> names;
  std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(dir.c_str()), closedir);
  if (!listing) return names;
  while (const dirent* entry = readdir(listing.get())) {
    if (entry->d_type == DT_REG) names.emplace_back(entry->d_name);
  }
  return names;
}

bool ReadWhole(const std::string& path, std::vector<unsigned char>& bytes) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat status {};
  if (fstat(fd, &status) != 0) {
    close(fd);
    return false;
  }
  bytes.resize(static_cast<std::size_t>(status.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = read(fd, bytes.data() + done, std::min(kBlock, bytes.size() - done));
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  close(fd);
  return done == bytes.size();
}

// Writes `size` bytes to `path` in 64 KB writes, from the held inputs one
// after another, over again as often as needed.
bool WriteFromInputs(const std::string& path, std::size_t size,
                     const std::vector<HeldFile>& inputs) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  std::size_t done = 0;
  bool failed = false;
  while (done < size && !failed) {
    bool any = false;
    for (const HeldFile& input : inputs) {
      for (std::size_t at = 0; at < input.bytes.size() && done < size; any = true) {
        const std::size_t piece = std::min({kBlock, input.bytes.size() - at, size - done});
        const ssize_t put = write(fd, input.bytes.data() + at, piece);
        if (put <= 0) {
          failed = true;
          break;
        }
        at += static_cast<std::size_t>(put);
        done += static_cast<std::size_t>(put);
      }
      if (failed || done == size) break;
    }
    if (!any) break;
  }
  return close(fd) == 0 && done == size;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: unpack-hold-and-write INPUT_DIR SIZES_DIR TO_DIR\n");
    return 2;
  }
  const std::string inputs_dir = argv[1];
  const std::string sizes_dir = argv[2];
  const std::string to = argv[3];
  std::vector<HeldFile> inputs;
  for (const std::string& name : FileNames(inputs_dir)) {
    inputs.push_back({name, {}});
    if (!ReadWhole(inputs_dir + "/" + name, inputs.back().bytes)) return 1;
  }
  for (const std::string& name : FileNames(sizes_dir)) {
    struct stat status {};
    if (stat((sizes_dir + "/" + name).c_str(), &status) != 0) return 1;
    if (!WriteFromInputs(to + "/" + name, static_cast<std::size_t>(status.st_size), inputs)) {
      return 1;
    }
  }
  return 0;
}
