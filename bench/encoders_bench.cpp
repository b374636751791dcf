// unpack-bench-encoders: the throughput, in MB/s of input, of the graphics
// encoders that import runs (byte counting, Huffman coding, the planar
// reorder and the whole graphics file) on the graphics chunks of the big
// sample set of the kra variant, some 15 MB. Google Benchmark options apply
// (--benchmark_filter, --benchmark_repetitions, ...).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <random>
#include <span>
#include <vector>

#include "base/converted_layout.hpp"
#include "base/variants.hpp"
#include "graphics/chunk_encoders.hpp"
#include "graphics/vgagraph_writer.hpp"
#include "pages/sprite_compiler.hpp"
#include "tools/sampledata/sample_graphics.hpp"
#include "tools/sampledata/sample_set.hpp"

namespace unpack::bench {
namespace {

const Variant& kVariant = variants::gpx;

// The big set's chunks as the converter writes them (pictures and tiles
// linear), and each as the graphics file stores it before coding.
struct Chunks {
  // As the converter writes them; the input of Planar and Graphics.
  std::vector<std::vector<uint8_t>> linear;
  // Index for index with linear. Count and Huffman read these, since coding works on the bytes as
  // stored.
  std::vector<std::vector<uint8_t>> stored;
  std::vector<PicSize> sizes;  // of every chunk; 0 x 0 where no picture
  HuffmanTree tree;
  int64_t bytes = 0;
};

// The static is built on the first call and shared read-only afterwards. main calls this before
// any benchmark runs, so building the set is never part of a timing.
const Chunks& BigChunks() {
  static const Chunks chunks = [] {
    Chunks c;
    // The fixed seed makes the same chunks on every run, so figures of different runs can be
    // compared.
    std::mt19937_64 random(1);
    c.linear = sample::MakeGraphicsChunks(kVariant, random, sample::SampleSize::kBig);
    // Starting from a copy gives each output its size and leaves chunks that are neither tiles nor
    // pictures as they are.
    c.stored = c.linear;
    c.sizes.resize(c.linear.size());
    const auto tiles = static_cast<std::size_t>(kVariant.TILE8_CHUNK);
    (void)PlanariseTiles(c.linear[tiles], c.stored[tiles]);
    // Chunk 0 holds the picture sizes, counted from the first picture: chunk PIC_FIRST + 2 takes
    // entry 2. The loop ends before TILE8_CHUNK, so the tiles keep 0 x 0 and Planar passes them
    // over.
    for (int32_t i = kVariant.PIC_FIRST; i < kVariant.TILE8_CHUNK; ++i) {
      const auto at = static_cast<std::size_t>(i);
      c.sizes[at] = PictureSizeAt(c.linear[0], static_cast<std::size_t>(i - kVariant.PIC_FIRST))
                        .value_or(PicSize{});
      // A picture that can't be reordered goes back to 0 x 0, the mark by which Planar skips it.
      if (!Planarise(c.linear[at], c.stored[at], c.sizes[at].width, c.sizes[at].height).ok())
        c.sizes[at] = {};
    }
    // One tree serves all chunks, so the counts of every chunk must be summed before it is built.
    HuffCounts total{};
    for (const std::vector<uint8_t>& chunk : c.stored) {
      const HuffCounts counts = CountBytes(chunk);
      for (std::size_t b = 0; b < 256; ++b) total[b] += counts[b];
      c.bytes += static_cast<int64_t>(chunk.size());
    }
    c.tree = BuildHuffmanTree(total);
    return c;
  }();
  return chunks;
}

void Count(benchmark::State& state) {
  const Chunks& c = BigChunks();
  for (auto _ : state) {
    for (const std::vector<uint8_t>& chunk : c.stored) benchmark::DoNotOptimize(CountBytes(chunk));
  }
  // Bytes per pass times passes: 10 passes over 15,000,000 bytes report 150,000,000, which the
  // library divides by the time.
  state.SetBytesProcessed(state.iterations() * c.bytes);
}

void Huffman(benchmark::State& state) {
  const Chunks& c = BigChunks();
  // Each buffer gets the exact coded length up front, which keeps counting and allocation out of
  // the timed loop.
  std::vector<std::vector<uint8_t>> out;
  for (const std::vector<uint8_t>& chunk : c.stored)
    out.emplace_back(HuffCodedBytes(CountBytes(chunk), c.tree));
  for (auto _ : state) {
    for (std::size_t i = 0; i < out.size(); ++i)
      benchmark::DoNotOptimize(HuffmanEncode(c.stored[i], c.tree, out[i]));
    // Makes the compiler treat the buffers as read, so the writes to them can't be dropped.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * c.bytes);
}

void Planar(benchmark::State& state) {
  const Chunks& c = BigChunks();
  // The shared chunks are const, so the reorder writes to copies that already have the right
  // sizes.
  std::vector<std::vector<uint8_t>> out = c.stored;
  int64_t bytes = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    // Only pictures count as input; this test must match the skip in the timed loop or the
    // throughput comes out wrong.
    if (c.sizes[i].width > 0) bytes += static_cast<int64_t>(out[i].size());
  }
  for (auto _ : state) {
    for (std::size_t i = 0; i < out.size(); ++i) {
      if (c.sizes[i].width == 0) continue;
      benchmark::DoNotOptimize(Planarise(c.linear[i], out[i], c.sizes[i].width, c.sizes[i].height));
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}

// The sprites of the full-size sample set, compiled as import compiles them.
void Sprites(benchmark::State& state) {
  // Static because the library may call this function several times while it settles on an
  // iteration count.
  static const std::vector<SpriteBitmap> sprites = [] {
    std::vector<SpriteBitmap> all;
    for (const std::optional<SpriteBitmap>& sprite : sample::MakeSampleSet(kVariant).pages.sprites)
      if (sprite) all.push_back(*sprite);
    return all;
  }();
  // One buffer of the largest compiled size serves every sprite, each overwriting the last.
  std::vector<uint8_t> page(kCompiledSpriteMostBytes);
  for (auto _ : state) {
    for (const SpriteBitmap& sprite : sprites)
      benchmark::DoNotOptimize(CompileSprite(sprite, page));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(sprites.size()) *
                          static_cast<int64_t>(SPRITE_BITMAP_BYTES));
}

void Graphics(benchmark::State& state) {
  const Chunks& c = BigChunks();
  for (auto _ : state) benchmark::DoNotOptimize(EncodeGraphics(c.linear, kVariant));
  // Summed from the linear chunks, the real input here, where c.bytes holds the stored sizes.
  int64_t bytes = 0;
  for (const std::vector<uint8_t>& chunk : c.linear) bytes += static_cast<int64_t>(chunk.size());
  state.SetBytesProcessed(state.iterations() * bytes);
}

}  // namespace
}  // namespace unpack::bench

int main(int argc, char** argv) {
  using namespace unpack::bench;
  // Initialize removes the options it knows from argv, so it must run before the check for
  // leftovers.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::size_t longest = 0;
  for (const std::vector<bool>& code : BigChunks().tree.codes)
    longest = std::max(longest, code.size());
  std::printf("graphics chunks of the big gpx set: %.1f MB stored, codes of up to %zu bits\n",
              static_cast<double>(BigChunks().bytes) / 1e6, longest);
  benchmark::RegisterBenchmark("encoders/count", Count);
  benchmark::RegisterBenchmark("encoders/huffman", Huffman);
  benchmark::RegisterBenchmark("encoders/planarise", Planar);
  benchmark::RegisterBenchmark("encoders/graphics", Graphics);
  benchmark::RegisterBenchmark("encoders/sprites", Sprites);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
