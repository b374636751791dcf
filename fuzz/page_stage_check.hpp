// The page file stage run on one page file in a scratch tree, and the checks
// every page file harness makes of it.
#pragma once

#include <algorithm>
#include <cstdint>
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
  tree.RemoveOutputs(v);

  std::string& log_text = RunLog();
  Log log(&log_text);
  Conversion conversion(v, log, tree.fd);
  process_vswap(conversion, tables);

  const std::vector<LineView>& lines = CheckStageLog(log_text, v, {"vswap"});
  const inspect::ConvertedFiles& files = tree.ReadConverted(v);
  FUZZ_CHECK(files.vswap.has_value());
  CheckStructure(files, v);

  // Page numbers, sorted, with no repeats: those read and those with data.
  std::vector<int64_t> read;
  for (const LineView& line : lines) {
    int64_t numbers[3];  // page, offset, length
    if (!MatchesPattern(line.text, "Reading chunk %d (%x:%d)", numbers, true)) continue;
    const auto [page, offset, length] = numbers;
    read.push_back(page);
    FUZZ_CHECK(offset < static_cast<int64_t>(vswap.size()) &&
               length <= static_cast<int64_t>((vswap.size() - offset + 3) & ~std::size_t{3}));
  }
  std::sort(read.begin(), read.end());
  read.erase(std::unique(read.begin(), read.end()), read.end());
  const inspect::PageFileView out(*files.vswap);
  const auto header = out.Header();
  FUZZ_CHECK(header.ok());
  const auto offsets = out.Offsets(header->page_count);
  FUZZ_CHECK(offsets.ok());
  std::vector<int64_t> with_data;
  for (std::size_t i = 0; i < offsets->size(); ++i) {
    if ((*offsets)[i] != 0) with_data.push_back(static_cast<int64_t>(i));
  }
  FUZZ_CHECK(read == with_data);
}

}  // namespace unpack::fuzz
