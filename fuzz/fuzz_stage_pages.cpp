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

#include "fuzz/harness.hpp"
#include "fuzz/page_stage_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const unpack::fuzz::ScratchTree tree;
  FuzzedDataProvider input(data, size);
  const unpack::Variant& v = unpack::fuzz::ConsumeVariant(input);
  const std::vector<uint8_t> vswap = input.ConsumeRemainingBytes<uint8_t>();
  unpack::PageTables tables;
  unpack::fuzz::ConvertAndCheckPageFile(tree, v, vswap, tables);
  return 0;
}
