// Results allocated after WarmHeapFor lie in memory the system has already
// filled: no page of them is missing when they are first touched.
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "base/heap_warmth.hpp"
#include "tests/support/run_program.hpp"

namespace unpack {
namespace {

// How many of the whole pages of [data, data + bytes) are not yet in memory.
std::size_t PagesMissing(const uint8_t* data, std::size_t bytes) {
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto start = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(page - 1);
  std::vector<unsigned char> resident((end - start) / page);
  if (mincore(reinterpret_cast<void*>(start), end - start, resident.data()) != 0) return SIZE_MAX;
  std::size_t missing = 0;
  for (const unsigned char r : resident) missing += (r & 1) == 0;
  return missing;
}

TEST(HeapWarmth, ResultsAfterAWarmingAreAlreadyInMemory) {
  if (test::RunsUnderEmulator()) GTEST_SKIP() << "residency would be the emulator's";
  if (!KeepFreedHeapMemory()) GTEST_SKIP() << "this C library or system fills no memory ahead";
  constexpr std::size_t kResult = 4096;
  std::vector<std::unique_ptr<uint8_t[]>> results;
  std::size_t missing = 0;
  // Three times the warming step, so that the heap is warmed again on the way.
  for (int i = 0; i < 768; ++i) {
    WarmHeapFor(kResult);
    results.emplace_back(new uint8_t[kResult]);  // not touched: no fault of its own yet
    missing += PagesMissing(results.back().get(), kResult);
  }
  EXPECT_EQ(missing, 0u);
}

}  // namespace
}  // namespace unpack
