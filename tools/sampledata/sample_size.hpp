// How much sample content to make: a set of the size the game has, or a big
// one (tens of megabytes: large pictures and thousands of pages) for timing
// whole conversions.
#pragma once

namespace unpack::sample {

enum class SampleSize { kFull, kBig };

}  // namespace unpack::sample
