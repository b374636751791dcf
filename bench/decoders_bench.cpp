// unpack-bench: each decoder's throughput in MB/s of output on the sample data
// set of the kra variant, beside its plain reference (and, for the map
// decoders, a memcpy of the same output), all in one run; the summary at the
// end gives the ratios (the medians with --benchmark_repetitions=N). Google
// Benchmark options apply (--benchmark_filter, --benchmark_min_time, ...).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <span>
#include <string>

#include "bench/bench_data.hpp"
#include "bench/previous_huffman.hpp"
#include "bench/reference_decoders.hpp"
#include "fileio/byte_order.hpp"
#include "maps/maps_tables.hpp"
#include "maps/plane_decoders.hpp"
#include "pages/sprite_shape.hpp"

namespace unpack::bench {
namespace {

const SampleInputs& Inputs() {
  static const SampleInputs inputs = LoadSampleInputs(variants::kra);
  return inputs;
}

// Output buffers, one per input, allocated once.
template <typename T>
std::vector<std::vector<T>> Buffers(const std::vector<std::size_t>& sizes) {
  std::vector<std::vector<T>> buffers;
  for (const std::size_t size : sizes) buffers.emplace_back(size);
  return buffers;
}

std::vector<std::size_t> NearfarWords() {
  std::vector<std::size_t> words;
  for (const MapPlaneStreams& plane : Inputs().planes) words.push_back(plane.expanded_bytes / 2);
  return words;
}

std::vector<std::size_t> PlaneWords() {
  return std::vector<std::size_t>(Inputs().planes.size(), kMapPlaneWords);
}

template <typename T>
int64_t TotalBytes(const std::vector<std::vector<T>>& buffers) {
  int64_t total = 0;
  for (const std::vector<T>& buffer : buffers)
    total += static_cast<int64_t>(buffer.size() * sizeof(T));
  return total;
}

// ---- Map planes ------------------------------------------------------------

void Nearfar(benchmark::State& state) {
  auto out = Buffers<uint16_t>(NearfarWords());
  for (auto _ : state) {
    for (std::size_t i = 0; i < out.size(); ++i) {
      const MapPlaneStreams& plane = Inputs().planes[i];
      benchmark::DoNotOptimize(CAL_NearfarExpand(plane.nearfar, out[i], plane.expanded_bytes));
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * TotalBytes(out));
}

void NearfarRef(benchmark::State& state) {
  auto out = Buffers<uint16_t>(NearfarWords());
  for (auto _ : state) {
    for (std::size_t i = 0; i < out.size(); ++i) {
      benchmark::DoNotOptimize(NearfarReference(Inputs().planes[i].nearfar, out[i]));
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * TotalBytes(out));
}

void Rlew(benchmark::State& state) {
  auto out = Buffers<uint16_t>(PlaneWords());
  const uint16_t tag = Inputs().rlew_tag;
  for (auto _ : state) {
    for (std::size_t i = 0; i < out.size(); ++i) {
      benchmark::DoNotOptimize(
          CA_RLEWexpand(Inputs().planes[i].rlew, out[i], MAP_PLANE_BYTES, tag));
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * TotalBytes(out));
}

void RlewRef(benchmark::State& state) {
  auto out = Buffers<uint16_t>(PlaneWords());
  const uint16_t tag = Inputs().rlew_tag;
  for (auto _ : state) {
    for (std::size_t i = 0; i < out.size(); ++i) {
      benchmark::DoNotOptimize(RlewReference(Inputs().planes[i].rlew, out[i], tag));
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * TotalBytes(out));
}

// The copy limit: the same output buffers filled by memcpy.
void Memcpy(benchmark::State& state, const std::vector<std::size_t>& words) {
  auto out = Buffers<uint16_t>(words);
  const auto in = Buffers<uint16_t>(words);
  for (auto _ : state) {
    for (std::size_t i = 0; i < out.size(); ++i) {
      std::memcpy(out[i].data(), in[i].data(), out[i].size() * sizeof(uint16_t));
      benchmark::DoNotOptimize(out[i].data());
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * TotalBytes(out));
}

// ---- Graphics --------------------------------------------------------------

const LongCodeInputs& LongCodes() {
  static const LongCodeInputs inputs = MakeLongCodeInputs();
  return inputs;
}

// One set of Huffman-coded chunks and its dictionary.
struct HuffSet {
  const HuffDictionary& dictionary;
  const std::vector<HuffChunk>& chunks;
};
HuffSet SampleChunks() {
  return {Inputs().dictionary, Inputs().chunks};
}
HuffSet LongCodeChunks() {
  return {LongCodes().dictionary, LongCodes().chunks};
}

std::vector<std::size_t> ChunkBytes(const HuffSet& set) {
  std::vector<std::size_t> sizes;
  for (const HuffChunk& chunk : set.chunks) sizes.push_back(static_cast<std::size_t>(chunk.length));
  return sizes;
}

// Every chunk of the set decoded by `decode`(chunk, out) once a round.
template <typename Decode>
void DecodeChunks(benchmark::State& state, const HuffSet& set, Decode decode) {
  auto out = Buffers<uint8_t>(ChunkBytes(set));
  for (auto _ : state) {
    for (std::size_t i = 0; i < out.size(); ++i)
      benchmark::DoNotOptimize(decode(set.chunks[i], out[i]));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * TotalBytes(out));
}

void Huffman(benchmark::State& state, HuffSet set) {
  const HuffTable table = BuildHuffTable(set.dictionary);
  DecodeChunks(state, set, [&table](const HuffChunk& chunk, std::vector<uint8_t>& out) {
    return CAL_HuffExpand(chunk.huffman, out, chunk.length, table);
  });
}

void HuffmanPrevious(benchmark::State& state, HuffSet set) {
  const TenBitTable table = BuildTenBitTable(set.dictionary);
  DecodeChunks(state, set, [&table](const HuffChunk& chunk, std::vector<uint8_t>& out) {
    return HuffExpandTenBit(chunk.huffman, out, chunk.length, table);
  });
}

void HuffmanRef(benchmark::State& state, HuffSet set) {
  DecodeChunks(state, set, [&set](const HuffChunk& chunk, std::vector<uint8_t>& out) {
    return CAL_HuffExpandBitwise(chunk.huffman, out, chunk.length, set.dictionary);
  });
}

// The table decoder's floor: its lookups alone, two streams by turns as the
// decoder runs them, with no end tested. Each stream takes an entry's bits
// (bits 0-5 of the entry) from a 64-bit buffer topped up every four lookups,
// and counts the bytes the entry stands for (bits 56-63); a stuck entry (a
// long code) skips the window. With `kStore`, each lookup also writes its
// bytes in one 8-byte store, as the decoder does. The output "decoded" is the
// count of bytes: what the decoder would reach if nothing else cost anything.
// Bytes past the coded bytes that the streams' 8-byte loads may read.
constexpr std::size_t kLoadRoom = 16;

template <bool kStore>
struct LookupStream {
  const uint8_t* next;
  uint8_t* out;
  uint64_t bits = 0;
  uint64_t count = 0;

  [[gnu::always_inline]] void Round(const uint64_t* lookup) {
    constexpr uint64_t kWindow = (uint64_t{1} << kHuffLookupBits) - 1;
    uint64_t entry = lookup[bits & kWindow];
    bits |= LoadLe64({next, 8}) << (count & 63);
    next += 7 - ((count >> 3) & 7);
    count |= 56;
    for (int k = 0; k < 4; ++k) {
      if (k > 0) entry = lookup[bits & kWindow];
      bits >>= entry & 63;
      count -= entry;
      if constexpr (kStore) StoreLe64({out, 8}, 0, entry >> 8);
      out += entry >> 56;
    }
    if (entry >> 56 == 0) [[unlikely]] {
      bits >>= kHuffLookupBits;
      count -= kHuffLookupBits;
    }
  }
};

// Rounds of two streams over `source`, which ends in kLoadRoom bytes of room
// for loads: the first from its start, the second from its middle, until either
// reaches the end of its half. Each writes (or only counts) into its half of
// `out`. Gives the bytes they stand for.
template <bool kStore>
[[gnu::always_inline]] inline int64_t Lookups(std::span<const uint8_t> source,
                                              std::span<uint8_t> out, const uint64_t* lookup) {
  const uint8_t* end = source.data() + source.size() - kLoadRoom;
  const uint8_t* middle = source.data() + (source.size() - kLoadRoom) / 2;
  uint8_t* second_out = out.data() + out.size() / 2;
  LookupStream<kStore> a{source.data(), out.data()};
  LookupStream<kStore> b{middle, second_out};
  while (a.next < middle && b.next < end) {
    a.Round(lookup);
    b.Round(lookup);
  }
  return (a.out - out.data()) + (b.out - second_out);
}

using LookupLoop = int64_t (*)(std::span<const uint8_t>, std::span<uint8_t>, const uint64_t*);

template <bool kStore>
int64_t LookupsForAnyHost(std::span<const uint8_t> source, std::span<uint8_t> out,
                          const uint64_t* lookup) {
  return Lookups<kStore>(source, out, lookup);
}

#if defined(__x86_64__)
// Built for BMI2 as the decoder's own loops are, on hosts that have it.
template <bool kStore>
[[gnu::target("bmi2")]] int64_t LookupsWithBmi2(std::span<const uint8_t> source,
                                                std::span<uint8_t> out, const uint64_t* lookup) {
  return Lookups<kStore>(source, out, lookup);
}
#endif

template <bool kStore>
void HuffmanLookups(benchmark::State& state) {
  const HuffTable table = BuildHuffTable(Inputs().dictionary);
  std::vector<uint8_t> source;  // every chunk's coded bytes, then room for a load
  int64_t length = 0;
  for (const HuffChunk& chunk : Inputs().chunks) {
    source.insert(source.end(), chunk.huffman.begin(), chunk.huffman.end());
    length += chunk.length;
  }
  source.resize(source.size() + kLoadRoom);
  // Each half room for twice the sample output and a last store.
  std::vector<uint8_t> out(2 * (2 * static_cast<std::size_t>(length) + 8));
  LookupLoop lookups = LookupsForAnyHost<kStore>;
#if defined(__x86_64__)
  if (__builtin_cpu_supports("bmi2")) lookups = LookupsWithBmi2<kStore>;
#endif
  int64_t bytes = 0;
  for (auto _ : state) {
    bytes += lookups(source, out, table.lookup.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(bytes);
}

void HuffmanTableBuild(benchmark::State& state, HuffSet set) {
  for (auto _ : state) benchmark::DoNotOptimize(BuildHuffTable(set.dictionary));
}

void HuffmanPreviousTableBuild(benchmark::State& state, HuffSet set) {
  for (auto _ : state) benchmark::DoNotOptimize(BuildTenBitTable(set.dictionary));
}

// The reorder's cost does not depend on the pixels, so each round reorders
// what the last one left.
std::vector<std::vector<uint8_t>> PictureCopies() {
  std::vector<std::vector<uint8_t>> copies;
  for (const PlanarPicture& picture : Inputs().pictures) copies.push_back(picture.bytes);
  return copies;
}

void Deplanarise(benchmark::State& state) {
  auto pictures = PictureCopies();
  for (auto _ : state) {
    for (std::size_t i = 0; i < pictures.size(); ++i) {
      const PlanarPicture& picture = Inputs().pictures[i];
      benchmark::DoNotOptimize(VL_DeModeXize(pictures[i], picture.width, picture.height));
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * TotalBytes(pictures));
}

void DeplanariseRef(benchmark::State& state) {
  auto pictures = PictureCopies();
  for (auto _ : state) {
    for (std::size_t i = 0; i < pictures.size(); ++i) {
      const PlanarPicture& picture = Inputs().pictures[i];
      DeplanariseReference(pictures[i], picture.width, picture.height);
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * TotalBytes(pictures));
}

// ---- Sprites ---------------------------------------------------------------

void Sprites(benchmark::State& state) {
  SpriteBitmap bitmap;
  for (auto _ : state) {
    for (const std::vector<uint8_t>& page : Inputs().sprite_pages) {
      bitmap.fill(0xFF);
      benchmark::DoNotOptimize(DrawCompiledShape(page, bitmap));
      benchmark::ClobberMemory();
    }
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(Inputs().sprite_pages.size() * SPRITE_BITMAP_BYTES));
}

void SpritesRef(benchmark::State& state) {
  SpriteBitmap bitmap;
  for (auto _ : state) {
    for (const std::vector<uint8_t>& page : Inputs().sprite_pages) {
      bitmap.fill(0xFF);
      DrawShapeReference(page, bitmap);
      benchmark::ClobberMemory();
    }
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(Inputs().sprite_pages.size() * SPRITE_BITMAP_BYTES));
}

// ---- Checks and summary ----------------------------------------------------

// Before anything is timed: every decoder and its reference give the sample
// content on the sample data.
bool OutputsAgree() {
  const SampleInputs& in = Inputs();
  bool agree = true;
  const auto check = [&agree](bool same, const char* what) {
    if (!same) std::fprintf(stderr, "unpack-bench: %s: decoder and reference differ\n", what);
    agree = agree && same;
  };
  for (const MapPlaneStreams& plane : in.planes) {
    std::vector<uint16_t> a(plane.expanded_bytes / 2), b(a.size());
    (void)CAL_NearfarExpand(plane.nearfar, a, plane.expanded_bytes);
    NearfarReference(plane.nearfar, b);
    check(a == b, "near/far");
    std::vector<uint16_t> c(kMapPlaneWords), d(kMapPlaneWords);
    (void)CA_RLEWexpand(plane.rlew, c, MAP_PLANE_BYTES, in.rlew_tag);
    RlewReference(plane.rlew, d, in.rlew_tag);
    check(c == d, "RLEW");
    check(std::equal(a.begin() + 1, a.end(), plane.rlew.begin(), plane.rlew.end()),
          "near/far expansion against the RLEW stream");
  }
  for (const HuffSet& set : {SampleChunks(), LongCodeChunks()}) {
    const HuffTable table = BuildHuffTable(set.dictionary);
    const TenBitTable previous = BuildTenBitTable(set.dictionary);
    for (const HuffChunk& chunk : set.chunks) {
      std::vector<uint8_t> a(static_cast<std::size_t>(chunk.length)), b(a.size()), c(a.size());
      (void)CAL_HuffExpand(chunk.huffman, a, chunk.length, table);
      (void)CAL_HuffExpandBitwise(chunk.huffman, b, chunk.length, set.dictionary);
      (void)HuffExpandTenBit(chunk.huffman, c, chunk.length, previous);
      check(a == b && c == b, "Huffman");
    }
  }
  for (const PlanarPicture& picture : in.pictures) {
    std::vector<uint8_t> a = picture.bytes, b = picture.bytes;
    (void)VL_DeModeXize(a, picture.width, picture.height);
    DeplanariseReference(b, picture.width, picture.height);
    check(a == b, "de-planarising");
  }
  for (std::size_t s = 0; s < in.sprite_pages.size(); ++s) {
    SpriteBitmap a, b;
    a.fill(0xFF);
    b.fill(0xFF);
    (void)DrawCompiledShape(in.sprite_pages[s], a);
    DrawShapeReference(in.sprite_pages[s], b);
    check(a == in.sprites[s] && b == in.sprites[s], "sprite drawing");
  }
  return agree;
}

// The console report, and each benchmark's MB/s kept for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // With --benchmark_repetitions the median stands for the benchmark.
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.error_occurred || (run.run_type == Run::RT_Aggregate && !median)) continue;
      const std::string name = run.run_name.str();
      microseconds_[name] =
          run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e6;
      const auto rate = run.counters.find("bytes_per_second");
      if (rate == run.counters.end()) continue;
      megabytes_per_second_[name] = rate->second.value / 1e6;
    }
  }

  double Microseconds(const std::string& name) const {
    const auto found = microseconds_.find(name);
    return found == microseconds_.end() ? 0 : found->second;
  }

  double Rate(const std::string& name) const {
    const auto found = megabytes_per_second_.find(name);
    return found == megabytes_per_second_.end() ? 0 : found->second;
  }

  // One line a decoder: its MB/s, its reference's, how many times faster it
  // is, and, where measured, the memcpy of the same output and how many times
  // slower than that copy the decoder is.
  void PrintSummary() const {
    std::printf("\n%-16s %12s %12s %10s %12s %10s\n", "output MB/s", "decoder", "reference",
                "speed-up", "memcpy", "x memcpy");
    for (const char* group : {"nearfar", "rlew", "huffman", "deplanarise", "sprites"}) {
      const double decoder = Rate(std::string(group) + "/decoder");
      const double reference = Rate(std::string(group) + "/reference");
      const double copy = Rate(std::string(group) + "/memcpy");
      if (decoder == 0) continue;
      std::printf("%-16s %12.0f %12.0f %10.1f", group, decoder, reference,
                  reference > 0 ? decoder / reference : 0.0);
      if (copy > 0) std::printf(" %12.0f %10.1f", copy, copy / decoder);
      std::printf("\n");
    }
    // The Huffman decoder beside the table decoder it replaced, on both sets.
    std::printf("\n%-16s %12s %12s %10s %12s %12s %10s\n", "Huffman", "decoder", "previous",
                "x previous", "bit walk", "x bit walk", "build us");
    for (const char* set : {"huffman", "huffman-long"}) {
      const double decoder = Rate(std::string(set) + "/decoder");
      const double previous = Rate(std::string(set) + "/previous");
      const double walk = Rate(std::string(set) + "/reference");
      if (decoder == 0 || previous == 0 || walk == 0) continue;
      std::printf("%-16s %12.0f %12.0f %10.2f %12.0f %12.1f %10.1f\n", set, decoder, previous,
                  decoder / previous, walk, decoder / walk,
                  Microseconds(std::string(set) + "/table-build"));
    }
    std::printf("(previous table: build %.1f us; long-code set: %.1f bits a code on average)\n",
                Microseconds("huffman/previous-table-build"), LongCodes().mean_code_bits);
    const double alone = Rate("huffman/lookups-alone");
    const double stored = Rate("huffman/lookups-stored");
    if (alone > 0 && stored > 0 && Rate("huffman/decoder") > 0) {
      std::printf(
          "(the decoder's lookups alone, two streams: %.0f MB/s; with their stores: %.0f "
          "MB/s; the decoder: %.2f of the lookups alone)\n",
          alone, stored, Rate("huffman/decoder") / alone);
    }
  }

 private:
  std::map<std::string, double> megabytes_per_second_;
  std::map<std::string, double> microseconds_;
};

}  // namespace
}  // namespace unpack::bench

int main(int argc, char** argv) {
  using namespace unpack::bench;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (!OutputsAgree()) return 1;

  benchmark::RegisterBenchmark("nearfar/decoder", Nearfar);
  benchmark::RegisterBenchmark("nearfar/reference", NearfarRef);
  benchmark::RegisterBenchmark("nearfar/memcpy", Memcpy, NearfarWords());
  benchmark::RegisterBenchmark("rlew/decoder", Rlew);
  benchmark::RegisterBenchmark("rlew/reference", RlewRef);
  benchmark::RegisterBenchmark("rlew/memcpy", Memcpy, PlaneWords());
  for (const auto& [name, set] :
       {std::pair{"huffman", SampleChunks()}, std::pair{"huffman-long", LongCodeChunks()}}) {
    const std::string group = name;
    benchmark::RegisterBenchmark((group + "/decoder").c_str(), Huffman, set);
    benchmark::RegisterBenchmark((group + "/previous").c_str(), HuffmanPrevious, set);
    benchmark::RegisterBenchmark((group + "/reference").c_str(), HuffmanRef, set);
    benchmark::RegisterBenchmark((group + "/table-build").c_str(), HuffmanTableBuild, set);
  }
  benchmark::RegisterBenchmark("huffman/previous-table-build", HuffmanPreviousTableBuild,
                               SampleChunks());
  benchmark::RegisterBenchmark("huffman/lookups-alone", HuffmanLookups<false>);
  benchmark::RegisterBenchmark("huffman/lookups-stored", HuffmanLookups<true>);
  benchmark::RegisterBenchmark("deplanarise/decoder", Deplanarise);
  benchmark::RegisterBenchmark("deplanarise/reference", DeplanariseRef);
  benchmark::RegisterBenchmark("sprites/decoder", Sprites);
  benchmark::RegisterBenchmark("sprites/reference", SpritesRef);

  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintSummary();
  benchmark::Shutdown();
  return 0;
}
