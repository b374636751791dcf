// The audio header stage over a whole fuzzed input file. Property: the output
// holds every whole 32-bit word of the input, each with its bytes reversed, and
// nothing else.
#include <cstdint>

#include "audio/audio.hpp"
#include "base/conversion.hpp"
#include "fuzz/harness.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const unpack::fuzz::ScratchTree tree;
  tree.PutInput("audiohed.kra", data, size);
  std::string& log_text = unpack::fuzz::RunLog();
  unpack::Log log(&log_text);
  unpack::Conversion conversion(unpack::variants::kra, log, tree.fd);
  unpack::process_audiohed(conversion);

  const std::vector<uint8_t> out = tree.GetOutput("audiohed.kra");
  FUZZ_CHECK(log_text.empty());
  FUZZ_CHECK(out.size() == size / 4 * 4);
  for (std::size_t i = 0; i < out.size(); ++i) FUZZ_CHECK(out[i] == data[i / 4 * 4 + 3 - i % 4]);
  return 0;
}
