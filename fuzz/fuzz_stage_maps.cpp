// The two map stages over a whole fuzzed map header table and map file.
//
// Input: integers (from the end) the variant [0, 3] and the size of the map
// header table [0, 1023]; then, from the front, the table's bytes; the rest is
// the map file.
//
// Properties: the converted table and map file pass the structural checker,
// and every log line is a progress line of the map stages or a damage report
// naming the table ("header") or the map file ("map N", "map N plane P").
#include <fuzzer/FuzzedDataProvider.h>

#include "base/conversion.hpp"
#include "fuzz/harness.hpp"
#include "maps/maps.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const unpack::fuzz::ScratchTree tree;
  FuzzedDataProvider input(data, size);
  const unpack::Variant& v = unpack::fuzz::ConsumeVariant(input);
  const std::vector<uint8_t> maphead =
      input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange<std::size_t>(0, 1023));
  const std::vector<uint8_t> gamemaps = input.ConsumeRemainingBytes<uint8_t>();
  const std::string ext = std::string(".") + v.EXTENSION;
  tree.PutInput("maphead" + ext, maphead.data(), maphead.size());
  tree.PutInput("gamemaps" + ext, gamemaps.data(), gamemaps.size());
  tree.RemoveOutputs(v);

  std::string& log_text = unpack::fuzz::RunLog();
  unpack::Log log(&log_text);
  unpack::Conversion conversion(v, log, tree.fd);
  unpack::MapTables tables;
  unpack::process_maphead(conversion, tables);
  unpack::process_gamemaps(conversion, tables);

  unpack::fuzz::CheckStageLog(log_text, v, {"maphead", "gamemaps"});
  const unpack::inspect::ConvertedFiles& files = tree.ReadConverted(v);
  FUZZ_CHECK(files.maphead.has_value() && files.gamemaps.has_value());
  unpack::fuzz::CheckStructure(files, v);
  return 0;
}
