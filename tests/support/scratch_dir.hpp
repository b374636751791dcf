// Scratch directories and whole-file helpers for tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/variants.hpp"

namespace unpack::test {

using Bytes = std::vector<uint8_t>;

// A fresh directory under the system's temporary folder, removed with all it
// holds when the object goes. `fd()` is an open descriptor of it.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  int fd() const { return fd_; }

  // Creates data/original/ and romfiles/.
  void MakeLayout() const;
  // The path of data/original/<base>.<EXT> and romfiles/<base>.<EXT>.
  std::filesystem::path Input(const std::string& base, const Variant& v) const;
  std::filesystem::path Output(const std::string& base, const Variant& v) const;

 private:
  std::filesystem::path path_;
  int fd_ = -1;
};

Bytes ReadFileBytes(const std::filesystem::path& path);
// Appends `value` as 2 or 4 big-endian bytes, as the converter writes it.
void AppendBe16(Bytes& bytes, uint16_t value);
void AppendBe32(Bytes& bytes, uint32_t value);
void AppendLe16(Bytes& bytes, uint16_t value);
void AppendLe32(Bytes& bytes, uint32_t value);
void WriteBytes(const std::filesystem::path& path, const Bytes& bytes);
// A file's bytes as text, and text as a file's bytes.
std::string ReadText(const std::filesystem::path& path);
void WriteText(const std::filesystem::path& path, const std::string& text);
// Replaces the first `from` in the file by `to`; a test failure when the file
// lacks `from`.
void ReplaceText(const std::filesystem::path& path, const std::string& from, const std::string& to);

// Whether this build runs under AddressSanitizer, whose shadow memory and red
// zones no memory bound of a test allows for.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
inline constexpr bool kSanitized = __has_feature(address_sanitizer);
#else
inline constexpr bool kSanitized = false;
#endif

}  // namespace unpack::test
