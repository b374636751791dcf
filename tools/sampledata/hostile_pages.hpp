// Hostile page files: small files whose tables make the page file stage do
// the most work or hold the most memory that the format allows. The memory
// bound test, the benchmarks and `make-sample-data --hostile` use them.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace unpack::sample {

// 32767 texture pages, all at offset 6 with the stored length 32767: a
// 196,608-byte file whose converted page file is 1 GiB (5,461 times the input).
std::vector<uint8_t> SharedTexturePages();

// 32767 sprite pages, all at one offset with the stored length 32767, sharing
// one shape whose 64 columns start the same list of 5,438 full-height posts:
// 229,375 bytes. Drawn post by post, each sprite costs 22 M pixel writes.
std::vector<uint8_t> SpriteBomb();

// 32767 sprite pages 6 bytes apart, each of the stored length 32767, over one
// run of full-height posts that repeats every 6 bytes: no two pages share an
// offset, and each draws one column from a list of some 5,350 posts.
std::vector<uint8_t> OverlappingSpritePages();

// The cases above by name ("shared-textures", "sprite-bomb",
// "overlapping-sprites"); empty for another name.
std::vector<uint8_t> HostilePageFile(std::string_view name);
inline constexpr std::string_view kHostilePageFiles[] = {"shared-textures", "sprite-bomb",
                                                         "overlapping-sprites"};

}  // namespace unpack::sample
