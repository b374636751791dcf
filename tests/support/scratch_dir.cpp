/*
 * Gives a test its own uniquely named directory and the helpers that build, read and edit whole
 * files in it. The constructor makes the directory and opens a descriptor on it; the destructor
 * closes that and deletes the tree. The text helpers go through the byte helpers, so nothing
 * translates line ends on the way.
 */
#include "tests/support/scratch_dir.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <gtest/gtest.h>

#include "fileio/byte_order.hpp"
#include "tools/sampledata/sample_set.hpp"

namespace unpack::test {

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "unpack-test-XXXXXX").string();
  // mkdtemp overwrites the X's in place, so the pattern has to be a writable string; afterwards it
  // holds the real path.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  // O_CLOEXEC keeps the descriptor from leaking into programs that a test starts.
  fd_ = open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Uses the error_code forms throughout, since an exception leaving a destructor would end the test
// program.
ScratchDir::~ScratchDir() {
  if (fd_ >= 0) close(fd_);
  std::error_code ignored;
  // Make read-only folders left by a test removable again.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // The iterator enters a folder only on the next increment, so the rights added here come in
    // time for it. Links are skipped because permissions() follows them and would change a target
    // outside the tree.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
  }
  std::filesystem::remove_all(path_, ignored);
}

void ScratchDir::MakeLayout() const {
  std::filesystem::create_directories(path_ / "data" / "original");
  std::filesystem::create_directories(path_ / "romfiles");
}

std::filesystem::path ScratchDir::Input(const std::string& base, const Variant& v) const {
  return path_ / "data" / "original" / (base + "." + v.EXTENSION);
}

std::filesystem::path ScratchDir::Output(const std::string& base, const Variant& v) const {
  return path_ / "romfiles" / (base + "." + v.EXTENSION);
}

Bytes ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::filesystem::path& path, const Bytes& bytes) {
  sample::WriteFileBytes(path, bytes);
}

std::string ReadText(const std::filesystem::path& path) {
  const Bytes bytes = ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

void WriteText(const std::filesystem::path& path, const std::string& text) {
  WriteBytes(path, Bytes(text.begin(), text.end()));
}

void ReplaceText(const std::filesystem::path& path, const std::string& from,
                 const std::string& to) {
  std::string text = ReadText(path);
  const std::size_t at = text.find(from);
  // ASSERT_NE returns from this function on failure, so the file is left as it was; the calling
  // test itself runs on.
  ASSERT_NE(at, std::string::npos) << from << " not in " << path;
  WriteText(path, text.replace(at, from.size(), to));
}

void AppendBe16(Bytes& bytes, uint16_t value) {
  // Grows first, then stores at the old end: 3 bytes become 5 and the value goes to offsets 3 and
  // 4.
  bytes.resize(bytes.size() + 2);
  StoreBe16(bytes, bytes.size() - 2, value);
}

void AppendBe32(Bytes& bytes, uint32_t value) {
  bytes.resize(bytes.size() + 4);
  StoreBe32(bytes, bytes.size() - 4, value);
}

void AppendLe16(Bytes& bytes, uint16_t value) {
  bytes.resize(bytes.size() + 2);
  StoreLe16(bytes, bytes.size() - 2, value);
}

void AppendLe32(Bytes& bytes, uint32_t value) {
  bytes.resize(bytes.size() + 4);
  StoreLe32(bytes, bytes.size() - 4, value);
}

}  // namespace unpack::test
