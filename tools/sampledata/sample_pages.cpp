/*
 * Generates the textures, sprites and sounds of a page file and lays them out as one list of
 * stored pages. MakeSamplePages marks an absent page by an empty vector or an empty optional, and
 * LayOutPageFile turns that mark into a length field, compiling the sprites that are present. The
 * content comes from the caller's generator, while the storage order has its own fixed seed and
 * depends on the page count alone.
 */
#include "tools/sampledata/sample_pages.hpp"

#include <algorithm>
#include <cstdlib>

#include "pages/sprite_compiler.hpp"
#include "tools/sampledata/encoded.hpp"

namespace unpack::sample {

std::vector<std::size_t> ShuffledStorageOrder(std::size_t n) {
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  std::mt19937_64 random(0x5107);
  // Swaps within the list keep it a permutation, with each index once. The order std::shuffle
  // gives for a seed can differ between standard libraries.
  std::shuffle(order.begin(), order.end(), random);
  return order;
}

PageFileLayout LayOutPageFile(const PageFileContent& content) {
  PageFileLayout layout;
  // Shared by all three kinds, so the cycle runs on from textures into sprites and sounds; the
  // fifth absent page has 0 again.
  int16_t absent = 0;
  const auto add = [&](std::vector<uint8_t> bytes) {
    StoredPage page{std::move(bytes), 0};
    if (page.bytes.empty()) {
      page.absent_length = absent;
      absent = absent == -3 ? int16_t{0} : static_cast<int16_t>(absent - 1);
    }
    layout.pages.push_back(std::move(page));
  };
  for (const std::vector<uint8_t>& texture : content.textures) add(texture);
  // The count so far is the index of the first sprite, so it must be taken between the two loops.
  // The indices are 16-bit signed, which limits the file to 32767 pages.
  layout.sprite_start = static_cast<int16_t>(layout.pages.size());
  for (const std::optional<SpriteBitmap>& sprite : content.sprites) {
    add(sprite ? Compiled(*sprite) : std::vector<uint8_t>());
  }
  layout.sound_start = static_cast<int16_t>(layout.pages.size());
  for (const std::vector<uint8_t>& sound : content.sounds) add(sound);
  return layout;
}

namespace {

constexpr int kSide = 64;

uint8_t Colour(std::mt19937_64& random) {
  return static_cast<uint8_t>(random() % 255);  // never the transparent 0xFF
}

// A wall-like texture: rows of bricks in two colours with some grain.
std::vector<uint8_t> MakeTexture(std::mt19937_64& random) {
  const uint8_t brick = Colour(random);
  const uint8_t mortar = Colour(random);
  const int height = 8 + static_cast<int>(random() % 9);
  std::vector<uint8_t> texture(SPRITE_BITMAP_BYTES);
  for (int x = 0; x < kSide; ++x) {
    for (int y = 0; y < kSide; ++y) {
      const int row = y / height;
      // Odd rows are shifted by half a brick: upright joints lie at x 0 and 32 in row 0, at 16 and
      // 48 in row 1.
      const bool joint = y % height == 0 || (x + (row % 2) * 16) % 32 == 0;
      const auto grain = static_cast<uint8_t>(random() % 4);
      // Pixels are stored column by column, as in the sprites below. The grain alters just the low
      // two bits of the colour.
      texture[static_cast<std::size_t>(x * kSide + y)] =
          static_cast<uint8_t>((joint ? mortar : brick) ^ grain);
    }
  }
  return texture;
}

// A sprite: an ellipse, a frame or scattered pixels, each with holes, so that
// columns hold one post, several posts or none.
SpriteBitmap MakeSprite(std::mt19937_64& random) {
  SpriteBitmap sprite;
  sprite.fill(kSpriteTransparent);
  const int kind = static_cast<int>(random() % 3);
  // The centre lies within 8 to 55 and the radii within 2 to 31, so a shape can reach past the
  // edge; the loops over the bitmap cut it off there.
  const int cx = 8 + static_cast<int>(random() % 48);
  const int cy = 8 + static_cast<int>(random() % 48);
  const int rx = 2 + static_cast<int>(random() % 30);
  const int ry = 2 + static_cast<int>(random() % 30);
  const uint8_t colour = Colour(random);
  for (int x = 0; x < kSide; ++x) {
    for (int y = 0; y < kSide; ++y) {
      const int dx = x - cx;
      const int dy = y - cy;
      bool drawn = false;
      // The ellipse equation multiplied out, to stay in integers; the products remain in the
      // millions, far inside an int.
      if (kind == 0) drawn = dx * dx * ry * ry + dy * dy * rx * rx <= rx * rx * ry * ry;
      if (kind == 1) {
        drawn = std::abs(dx) <= rx && std::abs(dy) <= ry &&
                (std::abs(dx) >= rx - 1 || std::abs(dy) >= ry - 1);
      }
      if (kind == 2) drawn = random() % 5 == 0;
      if (drawn && random() % 16 != 0) {
        // The remainder keeps a drawn pixel from becoming the transparent 0xFF: 254 + 1 wraps to
        // 0.
        sprite[static_cast<std::size_t>(x * kSide + y)] =
            static_cast<uint8_t>((colour + (x + y) / 8) % 255);
      }
    }
  }
  return sprite;
}

// Unsigned 8-bit samples of a decaying tone; lengths are rarely a multiple of 4.
std::vector<uint8_t> MakeSound(std::mt19937_64& random) {
  // At least one byte, because an empty sound would count as an absent page.
  std::vector<uint8_t> sound(1 + random() % 6000);
  const int period = 4 + static_cast<int>(random() % 60);
  for (std::size_t i = 0; i < sound.size(); ++i) {
    const int phase = static_cast<int>(i % static_cast<std::size_t>(period));
    // A square wave, high for the first half of the period; with the noise of -4 to 4 the samples
    // stay within 52 to 204.
    const int level = phase < period / 2 ? 200 : 56;
    sound[i] = static_cast<uint8_t>(level + static_cast<int>(random() % 9) - 4);
  }
  return sound;
}

}  // namespace

PageFileContent MakeSamplePages(const Variant& variant, std::mt19937_64& random, SampleSize size) {
  const bool big = size == SampleSize::kBig;
  PageFileContent content;
  const auto absent_one_in = [&random](unsigned n) { return random() % n == 0; };
  for (int i = 0; i < (big ? 6000 : 212); ++i) {
    content.textures.push_back(absent_one_in(60) ? std::vector<uint8_t>() : MakeTexture(random));
  }
  // The last 11 entries of the sprite table get no page at all, unlike the absent ones, which keep
  // their place in the list.
  for (int s = 0; s < variant.SPR_TOTAL - 11; ++s) {
    if (absent_one_in(80)) {
      content.sprites.emplace_back();
    } else {
      content.sprites.emplace_back(MakeSprite(random));
    }
  }
  for (int i = 0; i < (big ? 3000 : 260); ++i) {
    content.sounds.push_back(absent_one_in(50) ? std::vector<uint8_t>() : MakeSound(random));
  }
  return content;
}

}  // namespace unpack::sample
