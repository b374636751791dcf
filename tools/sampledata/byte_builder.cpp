/*
 * Appends integers, blocks and runs of zeros to one growing vector, and returns the builder from
 * each append so that calls chain. The multi-byte appends grow the vector first and then store
 * into its new tail, counted back from the end.
 */
#include "tools/sampledata/byte_builder.hpp"

#include <stdexcept>

#include "fileio/byte_order.hpp"

namespace unpack::sample {

ByteBuilder& ByteBuilder::u8(uint32_t value) {
  // Keeps the low 8 bits, so 0x1FF is stored as 0xFF.
  bytes_.push_back(static_cast<uint8_t>(value));
  return *this;
}

ByteBuilder& ByteBuilder::le16(uint32_t value) {
  bytes_.resize(bytes_.size() + 2);
  StoreLe16(bytes_, bytes_.size() - 2, static_cast<uint16_t>(value));
  return *this;
}

ByteBuilder& ByteBuilder::le24(uint32_t value) {
  bytes_.resize(bytes_.size() + 3);
  StoreLe24(bytes_, bytes_.size() - 3, value);
  return *this;
}

ByteBuilder& ByteBuilder::le32(uint32_t value) {
  bytes_.resize(bytes_.size() + 4);
  StoreLe32(bytes_, bytes_.size() - 4, value);
  return *this;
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
  // The size test comes first so that the unsigned subtraction cannot wrap. With 10 bytes, offset
  // 6 passes and 7 throws.
  if (offset > bytes_.size() || bytes_.size() - offset < 4) throw std::out_of_range("patch_le32");
  StoreLe32(bytes_, offset, value);
}

}  // namespace unpack::sample
