// The page file stage run on one page file in a scratch tree, and the checks
// every page file harness makes of it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "base/conversion.hpp"
#include "fuzz/harness.hpp"
#include "pages/pages.hpp"

namespace unpack::fuzz {

// Converts `vswap` as variant v's page file into `tables`, then holds the
// converted file to the structural checker and the log to the stage's lines,
// and checks that the pages the log shows being read are exactly the pages
// with data in the converted file, none read with more bytes than the file
// holds from its offset on (raised to a multiple of 4).
inline void ConvertAndCheckPageFile(const ScratchTree& tree, const Variant& v,
                                    const std::vector<uint8_t>& vswap, PageTables& tables) {
  tree.PutInput(std::string("vswap.") + v.EXTENSION, vswap.data(), vswap.size());
  tree.RemoveOutputs();

  std::string log_text;
  Log log(&log_text);
  Conversion conversion(v, log, tree.fd);
  process_vswap(conversion, tables);

  const std::vector<LogLine> lines = CheckStageLog(log_text, v, {"vswap"});
  const inspect::ConvertedFiles& files = tree.ReadConverted(v);
  FUZZ_CHECK(files.vswap.has_value());
  CheckStructure(files, v);

  std::set<uint32_t> read;
  for (const LogLine& line : lines) {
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
  const uint32_t count = inspect::Be32(out, 0);
  std::set<uint32_t> with_data;
  for (uint32_t i = 0; i < count; ++i) {
    if (inspect::Be32(out, 12 + 4 * std::size_t{i}) != 0) with_data.insert(i);
  }
  FUZZ_CHECK(read == with_data);
}

}  // namespace unpack::fuzz
