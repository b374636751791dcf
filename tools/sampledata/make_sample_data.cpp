// make-sample-data VARIANT DIR [--seed N]
// make-sample-data --fuzz-seeds DIR
//
// Writes the sample data set of one variant (kra, krb, gpx or gpy) to
// DIR/data/original/ and creates DIR/romfiles/, ready for the variant's
// unpack-files program to be run in DIR. With --fuzz-seeds, writes the seed
// inputs of every fuzz harness to DIR/<harness>/ instead.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string_view>

#include "tools/sampledata/fuzz_seeds.hpp"
#include "tools/sampledata/sample_set.hpp"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: make-sample-data kra|krb|gpx|gpy DIR [--seed N]\n"
               "       make-sample-data --fuzz-seeds DIR\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--fuzz-seeds") {
    try {
      unpack::sample::WriteFuzzSeeds(argv[2]);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "make-sample-data: %s\n", error.what());
      return 1;
    }
    return 0;
  }
  if (argc != 3 && argc != 5) return Usage();
  const unpack::Variant* variant = nullptr;
  for (const unpack::Variant* v : unpack::variants::kAll) {
    if (std::string_view(argv[1]) == v->name) variant = v;
  }
  if (variant == nullptr) return Usage();
  uint64_t seed = 1;
  if (argc == 5) {
    if (std::string_view(argv[3]) != "--seed") return Usage();
    char* end = nullptr;
    seed = std::strtoull(argv[4], &end, 10);
    if (*end != '\0') return Usage();
  }
  try {
    const auto set = unpack::sample::MakeSampleSet(*variant, seed);
    unpack::sample::WriteSampleSet(set, *variant, argv[2]);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make-sample-data: %s\n", error.what());
    return 1;
  }
  return 0;
}
