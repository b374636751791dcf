// The readers of the text files an export holds, which a user edits: the
// index (JSON, through nlohmann-json) and the maps (TMX: XML through pugixml,
// layers in CSV, Base64 and Base64 compressed with zlib, gzip or zstd).
//
// Input: the first byte chooses the reader (even: JSON, odd: TMX); the rest is
// the file's text.
//
// Properties: neither reader crashes or reads outside its text. A JSON
// document that does not parse gives one line "line L: ..." with L a line of
// the text; one that parses, written out again by the one JSON writer,
// parses to an equal document (written out only when nested no deeper than
// the writer's recursion takes). A map that parses has two planes of 4096
// words, and a map that does not has at least one reason. Each reader's
// memory follows its text: at most kReaderMemory's K x the input size + C
// bytes at any time (memory_bound.hpp); the libFuzzer limits that fuzz/run
// sets watch what that does not count. FUZZ_SHOW_MEMORY=1 prints each input's
// peak.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "fuzz/harness.hpp"
#include "fuzz/memory_bound.hpp"
#include "inspect/formats/json_text.hpp"
#include "inspect/formats/shown_text.hpp"
#include "inspect/formats/tmx.hpp"

namespace {

using unpack::inspect::Json;

// K and C of the readers' bound: see docs/SAFETY.md for how they were chosen.
constexpr unpack::fuzz::MemoryLimit kReaderMemory{64, std::size_t{1} << 20};

// pugixml's documents are counted too; set before the first one is made.
const bool kPugixmlCounted = [] {
  pugi::set_memory_management_functions(unpack::fuzz::CountedAllocate, unpack::fuzz::CountedFree);
  return true;
}();

void ShowPeak(const char* reader, std::size_t peak, std::size_t size) {
  static const bool show = std::getenv("FUZZ_SHOW_MEMORY") != nullptr;
  if (show) std::fprintf(stderr, "%s: peak %zu bytes for %zu input bytes\n", reader, peak, size);
}

// "line L: " and a reason quoting at most two cut texts of the input.
constexpr std::size_t kMostErrorBytes = 40 + 2 * (unpack::inspect::kShownPathBytes + 40);

std::optional<Json> Parsed(std::string_view text, std::string* error) {
  unpack::fuzz::ArmMemoryBound(kReaderMemory, text.size());
  std::optional<Json> json = unpack::inspect::ParseJson(text, error);
  ShowPeak("json", unpack::fuzz::DisarmMemoryBound(), text.size());
  return json;
}

void CheckJson(std::string_view text) {
  std::string error;
  const std::optional<Json> json = Parsed(text, &error);
  if (!json) {
    // A line number, then a reason whose text from the input is cut (the
    // line is shown with its control bytes escaped when it is printed).
    FUZZ_CHECK(error.rfind("line ", 0) == 0 && error.size() <= kMostErrorBytes);
    const long line = std::stol(error.substr(5));
    FUZZ_CHECK(line >= 1 && line <= 1 + std::count(text.begin(), text.end(), '\n'));
    return;
  }
  // Writing is recursive: a bound on the brackets bounds its depth.
  if (std::count(text.begin(), text.end(), '[') + std::count(text.begin(), text.end(), '{') > 1000)
    return;
  const std::string dumped = unpack::inspect::DumpJson(*json, 2);
  const std::optional<Json> again = unpack::inspect::ParseJson(dumped, &error);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(*again == *json);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] % 2 == 0) {
    CheckJson(text);
    return 0;
  }
  std::vector<std::string> problems;
  unpack::fuzz::ArmMemoryBound(kReaderMemory, text.size());
  const std::optional<unpack::inspect::TmxMap> map = unpack::inspect::ParseTmx(text, &problems);
  ShowPeak("tmx", unpack::fuzz::DisarmMemoryBound(), text.size());
  if (map) {
    FUZZ_CHECK(problems.empty());
    FUZZ_CHECK(map->planes[0].size() == 4096 && map->planes[1].size() == 4096);
  } else {
    FUZZ_CHECK(!problems.empty());
  }
  return 0;
}
