// The text that the kinds' parts of check's summary share.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace unpack::inspect {

// "3 (2 of 64x64, 1 of 32x16)": how many, and of which sizes, the most
// frequent first; of more than three sizes, the smallest and the largest
// ("132 (8x8 to 320x200)").
template <typename Sized>
std::string CountAndSizes(const std::vector<Sized>& items) {
  const auto shown = [](uint64_t w, uint64_t h) {
    return std::to_string(w) + "x" + std::to_string(h);
  };
  std::map<std::pair<uint64_t, uint64_t>, std::size_t> sizes;
  for (const Sized& item : items) ++sizes[{uint64_t(item.width), uint64_t(item.height)}];
  std::string text = std::to_string(items.size());
  if (sizes.empty()) return text;
  if (sizes.size() > 3) {
    const auto area = [](const auto& a, const auto& b) {
      return a.first.first * a.first.second < b.first.first * b.first.second;
    };
    const auto [least, most] = std::minmax_element(sizes.begin(), sizes.end(), area);
    return text + " (" + shown(least->first.first, least->first.second) + " to " +
           shown(most->first.first, most->first.second) + ")";
  }
  std::vector<std::pair<std::size_t, std::pair<uint64_t, uint64_t>>> by_count;
  for (const auto& [size, n] : sizes) by_count.push_back({n, size});
  std::stable_sort(by_count.begin(), by_count.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  text += " (";
  for (std::size_t i = 0; i < by_count.size(); ++i) {
    const auto& [n, size] = by_count[i];
    text += (i == 0 ? "" : ", ") + std::to_string(n) + " of " + shown(size.first, size.second);
  }
  return text + ")";
}

}  // namespace unpack::inspect
