// The page file stage over a whole fuzzed page file.
//
// Input: an integer (from the end) the variant [0, 3]; the rest is the page
// file.
//
// Properties: the converted page file passes the structural checker; every
// log line is a progress line of the stage or a damage report naming the page
// file ("header", "page N", "sprite N"); the pages that the log shows being
// read are exactly the pages that have data in the converted file; and no page
// is read with more bytes than the file holds from its offset on (raised to a
// multiple of 4).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <set>

#include "base/conversion.hpp"
#include "fuzz/harness.hpp"
#include "pages/pages.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const unpack::fuzz::ScratchTree tree;
  FuzzedDataProvider input(data, size);
  const unpack::Variant& v = unpack::fuzz::ConsumeVariant(input);
  const std::vector<uint8_t> vswap = input.ConsumeRemainingBytes<uint8_t>();
  tree.PutInput(std::string("vswap.") + v.EXTENSION, vswap.data(), vswap.size());
  tree.RemoveOutputs();

  std::string log_text;
  unpack::Log log(&log_text);
  unpack::Conversion conversion(v, log, tree.fd);
  unpack::PageTables tables;
  unpack::process_vswap(conversion, tables);

  unpack::fuzz::CheckStageLog(log_text, v, {"vswap"});
  const unpack::inspect::ConvertedFiles files = tree.ReadConverted(v);
  FUZZ_CHECK(files.vswap.has_value());
  unpack::fuzz::CheckStructure(files, v);

  std::set<uint32_t> read;
  for (const unpack::fuzz::LogLine& line : unpack::fuzz::ClassifyLog(log_text, v)) {
    int page = -1;
    unsigned offset = 0;
    int length = 0;
    if (std::sscanf(line.text.c_str(), "Reading chunk %d (%x:%d)", &page, &offset, &length) != 3) {
      continue;
    }
    read.insert(static_cast<uint32_t>(page));
    FUZZ_CHECK(offset < vswap.size() &&
               length <= static_cast<int>((vswap.size() - offset + 3) & ~3u));
  }
  const std::vector<uint8_t>& out = *files.vswap;
  const uint32_t count = unpack::inspect::Be32(out, 0);
  std::set<uint32_t> with_data;
  for (uint32_t i = 0; i < count; ++i) {
    if (unpack::inspect::Be32(out, 12 + 4 * std::size_t{i}) != 0) with_data.insert(i);
  }
  FUZZ_CHECK(read == with_data);
  return 0;
}
