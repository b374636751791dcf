// The two decoders of a stored map plane. A plane is compressed twice: a
// run-length layer over 16-bit words (RLEW) and, over that, a layer of word
// copies with near and far back-references (near/far). Undoing them takes
// CAL_NearfarExpand on the stored bytes, then CA_RLEWexpand on its output.
//
// Both work only on the buffers they are given: they open no file, print
// nothing, allocate nothing and keep no state. Words are host-order values in
// memory; only the near/far input is a byte stream.
//
// Both take the size of their input and the capacity of their output and never
// step outside either, whatever the stream says. A damaged stream stops the
// decoding (a copy that asks for too many words is clipped to the words still
// to be produced); every word not produced is set to 0, and the result tells
// the caller how many words were produced and what was wrong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace unpack {

inline constexpr uint8_t NEAR_COPY_TAG = 0xA7;
inline constexpr uint8_t FAR_COPY_TAG = 0xA8;

enum class NearfarFault : uint8_t {
  kNone,
  kInputEnds,       // the stream ends before the output is complete
  kCopyPastEnd,     // a copy asks for more words than remain (clipped)
  kNearDistance,    // a near copy points at no word already produced
  kFarOffset,       // a far copy starts at no word already produced
  kOutputTooSmall,  // the destination holds fewer words than length asks for
};

enum class RlewFault : uint8_t {
  kNone,
  kInputEnds,       // the stream ends before the output is complete
  kRunPastEnd,      // a run (or a literal) reaches past the end of the output
  kOutputTooSmall,  // the destination holds fewer words than length asks for
};

struct [[nodiscard]] NearfarResult {
  std::size_t words;  // words produced from the start of the destination
  NearfarFault fault;
  bool ok() const { return fault == NearfarFault::kNone; }
};

struct [[nodiscard]] RlewResult {
  std::size_t words;
  RlewFault fault;
  bool ok() const { return fault == RlewFault::kNone; }
};

// What a fault means, for a report; empty for kNone.
const char* NearfarFaultText(NearfarFault fault);
const char* RlewFaultText(RlewFault fault);

// Expands `length` bytes (only the low 16 bits count, halved with the
// remainder dropped) of words into `dest` from the near/far stream `source`.
NearfarResult CAL_NearfarExpand(std::span<const uint8_t> source, std::span<uint16_t> dest,
                                uint16_t length);

// Expands `length` bytes (halved, truncated toward zero; a negative length asks
// for nothing) of words into `dest` from the RLEW stream `source`, whose runs
// open with `tag`.
RlewResult CA_RLEWexpand(std::span<const uint16_t> source, std::span<uint16_t> dest, int32_t length,
                         uint16_t tag);

}  // namespace unpack
