// What the fuzz harnesses share.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "base/variants.hpp"
#include "fileio/byte_order.hpp"
#include "fuzz/log_lines.hpp"
#include "inspect/set/check.hpp"

namespace unpack::fuzz {

// Every harness links default_flags.cpp, whose LLVMFuzzerInitialize puts the
// harnesses' own defaults for libFuzzer's flags before the user's.

// The variant a stage harness converts, taken from the input.
inline const Variant& ConsumeVariant(FuzzedDataProvider& input) {
  return *variants::kAll[input.ConsumeIntegralInRange<std::size_t>(0, variants::kAll.size() - 1)];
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
// and reused by every input. `fd` is an open descriptor of it. It lies in
// memory (/dev/shm) where the machine has that, else under /tmp.
struct ScratchTree {
  std::string path;
  int fd = -1;

  ScratchTree() {
    const bool in_memory = access("/dev/shm", W_OK | X_OK) == 0;
    std::string pattern = std::string(in_memory ? "/dev/shm" : "/tmp") + "/unpack-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path = pattern;
    fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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

  // Writes (or, with `present` false, removes) data/original/<name>. The file
  // is written over in place and cut to its new size, so that its inode and
  // memory serve input after input.
  void PutInput(const std::string& name, const uint8_t* data, std::size_t size,
                bool present = true) const {
    const std::string relative = "data/original/" + name;
    if (!present) {
      unlinkat(fd, relative.c_str(), 0);
      return;
    }
    const int out = openat(fd, relative.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (out < 0) std::abort();
    for (std::size_t done = 0; done < size;) {
      const ssize_t put = write(out, data + done, size - done);
      if (put <= 0) std::abort();
      done += static_cast<std::size_t>(put);
    }
    if (ftruncate(out, static_cast<off_t>(size)) != 0) std::abort();
    close(out);
  }

  std::vector<uint8_t> GetOutput(const std::string& name) const {
    std::vector<uint8_t> bytes;
    (void)ReadOutput(name, bytes);
    return bytes;
  }

  // Reads romfiles/<name> into `bytes`, reusing its memory; false when the
  // file does not exist.
  bool ReadOutput(const std::string& name, std::vector<uint8_t>& bytes) const {
    const int in = openat(fd, ("romfiles/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    struct stat status {};
    if (fstat(in, &status) != 0) std::abort();
    bytes.resize(static_cast<std::size_t>(status.st_size));
    std::size_t done = 0;
    for (ssize_t got;
         done < bytes.size() && (got = read(in, bytes.data() + done, bytes.size() - done)) > 0;) {
      done += static_cast<std::size_t>(got);
    }
    close(in);
    bytes.resize(done);
    return true;
  }

  // Removes the converted files of `v`, so that an input sees only what its
  // own run wrote (ReadConverted reads no other variant's).
  void RemoveOutputs(const Variant& v) const {
    for (std::string_view base : inspect::kFileBases) {
      unlinkat(fd, ("romfiles/" + std::string(base) + "." + v.EXTENSION).c_str(), 0);
    }
  }

  // The converted files of `v` that exist. The result is held by the tree and
  // reused by the next call, so that no input costs fresh memory for them.
  const inspect::ConvertedFiles& ReadConverted(const Variant& v) const {
    std::optional<std::vector<uint8_t>>* by_base[] = {&converted_.audiohed, &converted_.maphead,
                                                      &converted_.gamemaps, &converted_.vgahead,
                                                      &converted_.vgagraph, &converted_.vswap};
    for (std::size_t i = 0; i < std::size(inspect::kFileBases); ++i) {
      std::optional<std::vector<uint8_t>>& file = *by_base[i];
      std::vector<uint8_t> bytes = file ? std::move(*file) : std::move(spare_[i]);
      if (ReadOutput(std::string(inspect::kFileBases[i]) + "." + v.EXTENSION, bytes)) {
        file = std::move(bytes);
      } else {
        file.reset();
        spare_[i] = std::move(bytes);  // its memory, for the next input
      }
    }
    return converted_;
  }

 private:
  mutable inspect::ConvertedFiles converted_;
  mutable std::vector<uint8_t> spare_[std::size(inspect::kFileBases)];
};

// Whether `problem` is the checker's sign of another variant's files converted
// by this variant's program: a picture size table (chunk 0) of exactly another
// variant's PIC_TOTAL entries. The converter reads the table's first
// 4 x PIC_TOTAL bytes and rightly says nothing of the rest, so a fuzzed length
// prefix may make one; it is no fault of the structure.
inline bool IsAnotherVariantsPictureTable(const inspect::Problem& problem,
                                          const inspect::ConvertedFiles& files, const Variant& v) {
  if (problem.item != "chunk 0" ||
      !problem.file.ends_with(std::string("vgagraph.") + v.EXTENSION) || !files.vgahead ||
      files.vgahead->size() < 8) {
    return false;
  }
  const uint32_t length = LoadBe32(*files.vgahead, 4) - LoadBe32(*files.vgahead, 0);
  for (const Variant* other : variants::kAll) {
    if (other->PIC_TOTAL != v.PIC_TOTAL && length == 4 * static_cast<uint32_t>(other->PIC_TOTAL)) {
      return true;
    }
  }
  return false;
}

// The converted files pass the structural checker: no problem at all (notes,
// content that the checker cannot draw, are not problems), but for the sign of
// another variant above.
inline void CheckStructure(const inspect::ConvertedFiles& files, const Variant& v) {
  const inspect::CheckResult result = inspect::CheckConvertedFiles(files, v);
  bool structural = false;
  for (const inspect::Problem& problem : result.problems) {
    if (IsAnotherVariantsPictureTable(problem, files, v)) continue;
    std::fprintf(stderr, "structural problem: %s\n", inspect::FormatProblem(problem).c_str());
    structural = true;
  }
  FUZZ_CHECK(!structural);
}

// The string a stage run's log is captured in: one for every run of the
// process, given out empty with the memory of the runs before.
inline std::string& RunLog() {
  static std::string text;
  text.clear();
  return text;
}

// Every line of a stage's log is a progress line or a damage report that names
// one of `inputs` (base names); the log ends its last line. With FUZZ_SHOW_LOG
// set in the environment the log is shown on standard error, to study an input.
// Gives the lines, classified, viewed in `log`; they are held for the next
// call to reuse.
inline const std::vector<LineView>& CheckStageLog(const std::string& log, const Variant& v,
                                                  std::initializer_list<std::string_view> inputs) {
  if (std::getenv("FUZZ_SHOW_LOG") != nullptr) std::fputs(log.c_str(), stderr);
  static std::vector<LineView> lines;
  ClassifyLogViews(log, v, lines);
  for (const LineView& line : lines) {
    bool named = false;
    for (std::string_view input : inputs) named = named || line.input == input;
    const bool allowed =
        line.kind == LineKind::kProgress || (line.kind == LineKind::kDamage && named);
    if (!allowed) {
      std::fprintf(stderr, "log line not allowed: \"%.*s\"\n", static_cast<int>(line.text.size()),
                   line.text.data());
    }
    FUZZ_CHECK(allowed);
  }
  FUZZ_CHECK(log.empty() || log.back() == '\n');
  return lines;
}

}  // namespace unpack::fuzz
