// make-sample-data VARIANT DIR [--seed N] [--big] [--shuffled-pages]
// make-sample-data --fuzz-seeds DIR
//
// Writes the sample data set of one variant (kra, krb, gpx or gpy) to
// DIR/data/original/ and creates DIR/romfiles/, ready for the variant's
// unpack-files program to be run in DIR. With --big the set is tens of
// megabytes (large pictures, thousands of pages), for timing conversions.
// With --shuffled-pages the page file stores its pages in a shuffled order
// instead of page order (the page table points at them wherever they lie).
// With --fuzz-seeds, writes the seed inputs of every fuzz harness to
// DIR/<harness>/ instead.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string_view>

#include "tools/sampledata/fuzz_seeds.hpp"
#include "tools/sampledata/sample_set.hpp"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: make-sample-data kra|krb|gpx|gpy DIR [--seed N] [--big] [--shuffled-pages]\n"
               "       make-sample-data --fuzz-seeds DIR\n");
  return 2;
}

int Failed(const std::exception& error) {
  std::fprintf(stderr, "make-sample-data: %s\n", error.what());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--fuzz-seeds") {
    try {
      unpack::sample::WriteFuzzSeeds(argv[2]);
    } catch (const std::exception& error) {
      return Failed(error);
    }
    return 0;
  }
  if (argc < 3) return Usage();
  const unpack::Variant* variant = nullptr;
  for (const unpack::Variant* v : unpack::variants::kAll) {
    if (std::string_view(argv[1]) == v->name) variant = v;
  }
  if (variant == nullptr) return Usage();
  uint64_t seed = 1;
  auto size = unpack::sample::SampleSize::kFull;
  auto page_order = unpack::sample::PageOrder::kPageOrder;
  for (int i = 3; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (option == "--big") {
      size = unpack::sample::SampleSize::kBig;
    } else if (option == "--shuffled-pages") {
      page_order = unpack::sample::PageOrder::kShuffled;
    } else if (option == "--seed" && i + 1 < argc) {
      char* end = nullptr;
      seed = std::strtoull(argv[++i], &end, 10);
      if (*end != '\0') return Usage();
    } else {
      return Usage();
    }
  }
  try {
    const auto set = unpack::sample::MakeSampleSet(*variant, seed, size);
    unpack::sample::WriteSampleSet(set, *variant, argv[2], page_order);
  } catch (const std::exception& error) {
    return Failed(error);
  }
  return 0;
}
