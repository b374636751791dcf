#include "tools/sampledata/byte_builder.hpp"

namespace unpack::sample {

ByteBuilder& ByteBuilder::u8(uint32_t value) {
  bytes_.push_back(static_cast<uint8_t>(value));
  return *this;
}

ByteBuilder& ByteBuilder::le16(uint32_t value) {
  return u8(value).u8(value >> 8);
}

ByteBuilder& ByteBuilder::le24(uint32_t value) {
  return le16(value).u8(value >> 16);
}

ByteBuilder& ByteBuilder::le32(uint32_t value) {
  return le16(value).le16(value >> 16);
}

ByteBuilder& ByteBuilder::bytes(std::span<const uint8_t> data) {
  bytes_.insert(bytes_.end(), data.begin(), data.end());
  return *this;
}

ByteBuilder& ByteBuilder::zeros(std::size_t count) {
  bytes_.resize(bytes_.size() + count, 0);
  return *this;
}

void ByteBuilder::patch_le32(std::size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes_.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace unpack::sample
