// The two graphics stages over a whole fuzzed graphics header, dictionary and
// data file.
//
// Input: integers (from the end) the variant [0, 3], the size of the header
// [0, 1023] and the size of the dictionary [0, 2047]; then, from the front,
// the header's bytes and the dictionary's; the rest is the graphics data.
//
// Properties: the converted header and data pass the structural checker; the
// log holds one "Chunk N expanded ..." line for every chunk, in index order,
// and otherwise only progress lines and damage reports that name one of the
// three inputs; all chunks together expand to no more than 8 times the size of
// the graphics data.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>

#include "base/conversion.hpp"
#include "fuzz/harness.hpp"
#include "graphics/graphics.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const unpack::fuzz::ScratchTree tree;
  FuzzedDataProvider input(data, size);
  const unpack::Variant& v = unpack::fuzz::ConsumeVariant(input);
  const auto head_size = input.ConsumeIntegralInRange<std::size_t>(0, 1023);
  const auto dict_size = input.ConsumeIntegralInRange<std::size_t>(0, 2047);
  const std::vector<uint8_t> vgahead = input.ConsumeBytes<uint8_t>(head_size);
  const std::vector<uint8_t> vgadict = input.ConsumeBytes<uint8_t>(dict_size);
  const std::vector<uint8_t> vgagraph = input.ConsumeRemainingBytes<uint8_t>();
  const std::string ext = std::string(".") + v.EXTENSION;
  tree.PutInput("vgahead" + ext, vgahead.data(), vgahead.size());
  tree.PutInput("vgadict" + ext, vgadict.data(), vgadict.size());
  tree.PutInput("vgagraph" + ext, vgagraph.data(), vgagraph.size());
  tree.RemoveOutputs(v);

  std::string& log_text = unpack::fuzz::RunLog();
  unpack::Log log(&log_text);
  unpack::Conversion conversion(v, log, tree.fd);
  unpack::GraphicsTables tables;
  // Each run starts with the decoding table that the run before left. The
  // stage builds it again only for a dictionary that differs, as it does when
  // a dictionary changes mid-conversion; the mutator mostly leaves the
  // dictionary as it was, and the build was a sixth of a run.
  static unpack::HuffTable last_table;
  tables.grhufftable = std::move(last_table);
  unpack::process_vgahead(conversion, tables);
  unpack::process_vgagraph(conversion, tables);
  last_table = std::move(tables.grhufftable);

  const std::vector<unpack::fuzz::LineView>& lines =
      unpack::fuzz::CheckStageLog(log_text, v, {"vgahead", "vgadict", "vgagraph"});
  int64_t next_chunk = 0;
  for (const unpack::fuzz::LineView& line : lines) {
    int64_t chunk[1];
    if (!unpack::fuzz::MatchesPattern(line.text, "Chunk %d expanded", chunk, true)) continue;
    FUZZ_CHECK(chunk[0] == next_chunk);
    ++next_chunk;
  }
  FUZZ_CHECK(next_chunk == v.GRCHUNK_TOTAL);

  const unpack::inspect::ConvertedFiles& files = tree.ReadConverted(v);
  FUZZ_CHECK(files.vgahead.has_value() && files.vgagraph.has_value());
  unpack::fuzz::CheckStructure(files, v);
  FUZZ_CHECK(files.vgagraph->size() <= 8 * vgagraph.size());
  return 0;
}
