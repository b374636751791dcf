/*
 * Serialises posts given field by field into a sprite page, working out the offset table from the
 * post counts alone before any list is written.
 */
#include "tools/sampledata/shape_layout.hpp"

#include "tools/sampledata/byte_builder.hpp"

namespace unpack::sample {

std::vector<uint8_t> LayOutShape(uint8_t leftcolumn, uint8_t rightcolumn,
                                 const std::vector<std::vector<PostFields>>& columns,
                                 std::size_t page_bytes) {
  ByteBuilder page;
  page.u8(leftcolumn).u8(0).u8(rightcolumn).u8(0);
  // With two columns of one and zero posts, the lists start at 8 and 16, since 8 + 6 + 2 = 16.
  std::size_t list_at = 4 + 2 * columns.size();
  for (const std::vector<PostFields>& posts : columns) {
    page.le16(static_cast<uint32_t>(list_at));
    list_at += 6 * posts.size() + 2;
  }
  for (const std::vector<PostFields>& posts : columns) {
    for (const PostFields& post : posts) {
      page.u8(post.end2).u8(0).le16(static_cast<uint16_t>(post.sourcebase)).u8(post.start2).u8(0);
    }
    page.le16(0);
  }
  while (page.size() < page_bytes) page.u8(1 + page.size() % 254);
  return page.take();
}

}  // namespace unpack::sample
