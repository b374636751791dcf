// The readers of the text files an export holds, which a user edits: the
// index (JSON) and the maps (TMX, XML).
//
// Input: the first byte chooses the reader (even: JSON, odd: TMX); the rest is
// the file's text.
//
// Properties: neither reader crashes, reads outside its text or recurses
// without bound. A JSON document that parses, written out again, parses to
// the same text. A map that parses has two planes of 4096 words, and a map
// that does not has at least one reason.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/harness.hpp"
#include "tools/romfiles/json.hpp"
#include "tools/romfiles/tmx.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] % 2 == 0) {
    std::string error;
    const std::optional<unpack::inspect::Json> json = unpack::inspect::ParseJson(text, &error);
    if (!json) {
      FUZZ_CHECK(!error.empty());
      return 0;
    }
    const std::string dumped = json->Dump();
    const std::optional<unpack::inspect::Json> again = unpack::inspect::ParseJson(dumped, &error);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(again->Dump() == dumped);
    return 0;
  }
  std::vector<std::string> problems;
  const std::optional<unpack::inspect::TmxMap> map = unpack::inspect::ParseTmx(text, &problems);
  if (map) {
    FUZZ_CHECK(problems.empty());
    FUZZ_CHECK(map->planes[0].size() == 4096 && map->planes[1].size() == 4096);
  } else {
    FUZZ_CHECK(!problems.empty());
  }
  return 0;
}
