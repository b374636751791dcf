// make-sample-data VARIANT DIR [--seed N] [--big] [--shuffled-pages] [--shuffled-maps]
// make-sample-data --fuzz-seeds DIR
// make-sample-data --hostile NAME VARIANT DIR
//
// Writes the sample data set of one variant (kra, krb, gpx or gpy) to
// DIR/data/original/ and creates DIR/romfiles/, ready for the variant's
// unpack-files program to be run in DIR. With --big the set is tens of
// megabytes (large pictures, thousands of pages), for timing conversions.
// With --shuffled-pages the page file stores its pages in a shuffled order
// instead of page order (the page table points at them wherever they lie).
// With --shuffled-maps the map file stores every map header and plane at a
// place of its own in a shuffled order instead of slot order.
// With --fuzz-seeds, writes the seed inputs of every fuzz harness to
// DIR/<harness>/ instead. With --hostile, writes only the hostile page file
// NAME (shared-textures, sprite-bomb or overlapping-sprites, see
// hostile_pages.hpp) as DIR/data/original/vswap.VARIANT and creates
// DIR/romfiles/.
//
// A DIR that ends in data/original (as a user would name where the inputs go)
// stands for the folder two levels up. Each run says what it wrote where.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "tools/sampledata/fuzz_seeds.hpp"
#include "tools/sampledata/hostile_pages.hpp"
#include "tools/sampledata/sample_set.hpp"

namespace {

constexpr const char* kUsage =
    "usage: make-sample-data kra|krb|gpx|gpy DIR [--seed N] [--big] [--shuffled-pages] "
    "[--shuffled-maps]\n"
    "       make-sample-data --fuzz-seeds DIR\n"
    "       make-sample-data --hostile shared-textures|sprite-bomb|overlapping-sprites "
    "VARIANT DIR\n"
    "Writes a sample set of the seven input files to DIR/data/original/ and makes\n"
    "DIR/romfiles/, ready for unpack-files-VARIANT to be run in DIR.\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

int Failed(const std::exception& error) {
  std::fprintf(stderr, "make-sample-data: %s\n", error.what());
  return 1;
}

const unpack::Variant* FindVariant(std::string_view name) {
  for (const unpack::Variant* v : unpack::variants::kAll) {
    if (name == v->name) return v;
  }
  return nullptr;
}

// The folder the set goes in: DIR itself, or the folder DIR lies two levels
// below when DIR is .../data/original.
std::filesystem::path SetRoot(const std::filesystem::path& given) {
  std::filesystem::path path = given.lexically_normal();
  if (!path.has_filename()) path = path.parent_path();
  if (path.filename() != "original" || path.parent_path().filename() != "data") return given;
  const std::filesystem::path root = path.parent_path().parent_path();
  return root.empty() ? "." : root;
}

std::string Slashed(const std::filesystem::path& path) {
  std::string text = path.string();
  if (text.empty() || text.back() != '/') text += '/';
  return text;
}

// What a run wrote where, and how to convert it.
void SayWritten(const unpack::Variant& v, const std::filesystem::path& root, const char* what,
                int files) {
  const std::string inputs = Slashed(root / "data" / "original");
  std::printf("make-sample-data: wrote %s, %d %s, to %s and made %s\n", what, files,
              files == 1 ? "file" : "files", inputs.c_str(), Slashed(root / "romfiles").c_str());
  std::printf("to convert it: cd %s && unpack-files-%s > conversion.log\n", root.c_str(), v.name);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--fuzz-seeds") {
    try {
      unpack::sample::WriteFuzzSeeds(argv[2]);
      std::printf("make-sample-data: wrote the fuzz seeds to %s, a folder for each harness\n",
                  Slashed(argv[2]).c_str());
    } catch (const std::exception& error) {
      return Failed(error);
    }
    return 0;
  }
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc < 3) return Usage();
  const bool hostile = std::string_view(argv[1]) == "--hostile";
  if (hostile && argc != 5) return Usage();
  const unpack::Variant* variant = FindVariant(argv[hostile ? 3 : 1]);
  if (variant == nullptr) return Usage();
  if (hostile) {
    const std::vector<uint8_t> bytes = unpack::sample::HostilePageFile(argv[2]);
    if (bytes.empty()) return Usage();
    const std::filesystem::path dir = SetRoot(argv[4]);
    std::filesystem::create_directories(dir / "data" / "original");
    std::filesystem::create_directories(dir / "romfiles");
    std::ofstream out(dir / "data" / "original" / (std::string("vswap.") + variant->EXTENSION),
                      std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) return 1;
    SayWritten(*variant, dir, "the hostile page file", 1);
    return 0;
  }
  uint64_t seed = 1;
  auto size = unpack::sample::SampleSize::kFull;
  auto page_order = unpack::sample::PageOrder::kPageOrder;
  auto map_order = unpack::sample::MapOrder::kSlotOrder;
  for (int i = 3; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (option == "--big") {
      size = unpack::sample::SampleSize::kBig;
    } else if (option == "--shuffled-pages") {
      page_order = unpack::sample::PageOrder::kShuffled;
    } else if (option == "--shuffled-maps") {
      map_order = unpack::sample::MapOrder::kShuffled;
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
    const std::filesystem::path root = SetRoot(argv[2]);
    unpack::sample::WriteSampleSet(set, *variant, root, page_order, map_order);
    SayWritten(*variant, root, (std::string("the ") + variant->name + " sample set").c_str(), 7);
  } catch (const std::exception& error) {
    return Failed(error);
  }
  return 0;
}
