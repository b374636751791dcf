// The memory bound's own check, run by CTest: blocks freed while the bound is
// armed are taken off the count (allocating and freeing the same 32 KiB a
// hundred times stays within 64 KiB), and the first allocation that takes the
// bytes held past K x input size + C aborts with its size. CTest looks for
// both lines.
#include <cstdio>
#include <memory>
#include <vector>

#include "fuzz/memory_bound.hpp"

int main() {
  constexpr std::size_t kBlock = 24 * 1024;
  unpack::fuzz::ArmMemoryBound({16, 0}, 4096);  // 64 KiB
  for (int i = 0; i < 100; ++i) {
    const auto block = std::make_unique<char[]>(32 * 1024);
    block[0] = 1;
  }
  std::printf("freed blocks are taken off the count\n");
  std::fflush(stdout);
  std::vector<std::unique_ptr<char[]>> held;
  for (int i = 0; i < 3; ++i) held.push_back(std::make_unique<char[]>(kBlock));
  unpack::fuzz::DisarmMemoryBound();
  std::printf("three blocks of %zu bytes held within 64 KiB\n", kBlock);
  return 0;
}
