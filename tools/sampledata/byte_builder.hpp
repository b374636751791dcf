// A growing byte buffer with little-endian appends, the byte order of every
// input file.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace unpack::sample {

class ByteBuilder {
 public:
  ByteBuilder& u8(uint32_t value);
  ByteBuilder& le16(uint32_t value);
  ByteBuilder& le24(uint32_t value);
  ByteBuilder& le32(uint32_t value);
  ByteBuilder& bytes(std::span<const uint8_t> data);
  ByteBuilder& zeros(std::size_t count);

  std::size_t size() const { return bytes_.size(); }
  // Makes room for `count` bytes in all, so that appending does not move them.
  void reserve(std::size_t count) { bytes_.reserve(count); }
  // Overwrites a 32-bit value already appended at `offset`.
  void patch_le32(std::size_t offset, uint32_t value);

  const std::vector<uint8_t>& data() const { return bytes_; }
  std::vector<uint8_t> take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace unpack::sample
