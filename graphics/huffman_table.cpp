// The table-driven Huffman decoder: the bit walk of chunk_decoders.cpp, many
// bits a step.
//
// Format notes (see chunk_decoders.cpp for the code itself): codes are read least
// significant bit first, so the next N bits of the stream, taken as an N-bit
// number with the first bit in bit 0, pick the same path through the
// dictionary whatever follows them. A table of 2^N entries, each the walk of
// its N bits from the head, therefore decodes every code that ends within
// them, and a table of each node's walks over M bits carries on a code that
// does not. Nothing else about the dictionary is assumed: branches outside it,
// cycles and nodes without leaves give entries too, and whatever the tables
// cannot settle (the last bits of the stream, the last bytes of the output, a
// branch outside the dictionary) is left to checked steps and the bit walk,
// which then give exactly what the bit walk gives alone.
//
// A lookup entry is packed in 64 bits, so that one load gives all of it and
// the decoded bytes go out in one unconditional 8-byte store:
//   bits 0-7    bits that the decoded codes take (at most kHuffLookupBits, so
//               the low 6 bits alone hold them); 0 when no code ends in the
//               window (count 0), so that a stuck entry does not move
//   bits 8-55   up to kHuffMostBytesPerLookup decoded bytes, the first in 8-15
//   bits 56-63  count, the number of decoded bytes
// With count 0, bits 24-31 hold the bits the walk took, and either bits 8-15
// the node it reached after all the window's bits and bits 16-23 the number of
// that node's step table, or, when bit 32 is set, bits 8-23 the node outside
// the dictionary that a branch named.
//
// A step table carries a code on from a node, kHuffStepBits bits at a time;
// only the nodes that a long code reaches at a table's end have one. A step is
// packed in 32 bits: bits 0-7 the bits it takes (1 to kHuffStepBits), bits
// 8-15 its kind, and bits 16-31 the decoded byte (a leaf), the node outside the
// dictionary (a bad branch), or the node reached after all its bits and the
// number of its step table (bits 16-23 and 24-31).
#include <cstring>

#include "fileio/byte_order.hpp"
#include "graphics/chunk_decoders.hpp"

namespace unpack {
namespace {

constexpr uint32_t kWindowMask = (1u << kHuffLookupBits) - 1;
constexpr uint32_t kStepMask = (1u << kHuffStepBits) - 1;
static_assert(kHuffStepBits <= 8 && kHuffNodes <= 256);
constexpr uint32_t kMostBytes = kHuffMostBytesPerLookup;

// What a child names, read through its low 16 bits.
struct Child {
  uint32_t value;
  bool leaf() const { return value < 256; }
  bool inside() const { return value - 256 < kHuffNodes; }  // a branch to a node of the table
  uint32_t node() const { return value - 256; }
};

Child Take(const HuffNode& node, bool one) {
  return {static_cast<uint16_t>(one ? node.child1 : node.child0)};
}

// ---- Lookup entries ----------------------------------------------------------

constexpr uint64_t kBadBranchFlag = uint64_t{1} << 32;

uint32_t EntryBits(uint64_t entry) {
  return static_cast<uint32_t>(entry & 0xFF);
}
uint32_t EntryCount(uint64_t entry) {
  return static_cast<uint32_t>(entry >> 56);
}
uint64_t EntryBytes(uint64_t entry) {
  return entry >> 8;
}  // the first byte in bits 0-7
uint32_t EntryWalkBits(uint64_t entry) {
  return static_cast<uint32_t>(entry >> 24) & 0xFF;
}
bool EntryBadBranch(uint64_t entry) {
  return (entry & kBadBranchFlag) != 0;
}
uint32_t EntryNode(uint64_t entry) {  // the node reached, or the bad branch's
  return static_cast<uint32_t>(entry >> 8) & (EntryBadBranch(entry) ? 0xFFFF : 0xFF);
}
uint32_t EntryStepTable(uint64_t entry) {
  return static_cast<uint32_t>(entry >> 16) & 0xFF;
}

// The codes that a window's first bits complete, from the head.
struct Walk {
  uint32_t count = 0;
  uint64_t bytes = 0;      // the decoded bytes, the first in bits 0-7
  uint32_t code_bits = 0;  // bits the decoded bytes take
};

uint64_t Decoded(const Walk& walk) {
  return walk.code_bits | walk.bytes << 8 | uint64_t{walk.count} << 56;
}
uint64_t LongCode(uint32_t node) {  // its step table's number is set later
  return uint64_t{node} << 8 | uint64_t{kHuffLookupBits} << 24;
}
uint64_t BadBranch(uint32_t node, uint32_t bits) {
  return uint64_t{node} << 8 | uint64_t{bits} << 24 | kBadBranchFlag;
}

// Every entry of `table` whose index has the low `low_bits` bits `low` gets
// `entry`; the table has 1 << `bits` entries.
template <typename Entry>
void FillAll(std::span<Entry> table, uint32_t bits, uint32_t low, uint32_t low_bits, Entry entry) {
  for (uint32_t high = 0; high < 1u << (bits - low_bits); ++high)
    table[low | high << low_bits] = entry;
}

// The first code of every window, found by walking all windows at once, one
// bit further a level (the windows that share their first `depth` bits,
// `prefix`, share their walk so far), packed as a First: a leaf, a branch
// outside the dictionary, or the node that the window's bits leave the walk
// at, and the bits taken to get there.
enum FirstKind : uint32_t { kFirstLeaf, kFirstBadBranch, kFirstNone };

uint64_t First(FirstKind kind, uint32_t bits, uint32_t value) {
  return uint64_t{value} | uint64_t{bits} << 16 | uint64_t{kind} << 24;
}
uint32_t FirstValue(uint64_t first) {
  return static_cast<uint32_t>(first) & 0xFFFF;
}
uint32_t FirstBits(uint64_t first) {
  return static_cast<uint32_t>(first >> 16) & 0xFF;
}
FirstKind FirstKindOf(uint64_t first) {
  return static_cast<FirstKind>(first >> 24);
}

void FillFirstCodes(std::span<const HuffNode, kHuffNodes> dictionary, std::span<uint64_t> lookup,
                    uint32_t depth, uint32_t prefix, uint32_t node) {
  for (const uint32_t bit : {0u, 1u}) {
    const uint32_t window = prefix | bit << depth;
    const Child child = Take(dictionary[node], bit != 0);
    if (child.leaf()) {
      FillAll(lookup, kHuffLookupBits, window, depth + 1,
              First(kFirstLeaf, depth + 1, child.value));
    } else if (!child.inside()) {
      FillAll(lookup, kHuffLookupBits, window, depth + 1,
              First(kFirstBadBranch, depth + 1, child.node()));
    } else if (depth + 1 == kHuffLookupBits) {
      lookup[window] = First(kFirstNone, kHuffLookupBits, child.node());
    } else {
      FillFirstCodes(dictionary, lookup, depth + 1, window, child.node());
    }
  }
}

// Turns the first codes into lookup entries: the codes of window x are its
// first code, then the first code of x without that code's bits, as long as
// it ends inside the window, and so on. The window without its first bits is
// a smaller index whose first code is still there when the windows are taken
// from the top down.
void JoinFirstCodes(std::span<uint64_t> lookup) {
  for (std::size_t x = lookup.size(); x-- > 0;) {
    const uint64_t first = lookup[x];
    Walk walk;
    for (uint32_t taken = 0; walk.count < kMostBytes;) {
      const uint64_t next = lookup[x >> taken];
      if (FirstKindOf(next) != kFirstLeaf || FirstBits(next) > kHuffLookupBits - taken) break;
      walk.bytes |= uint64_t{FirstValue(next)} << 8 * walk.count;
      ++walk.count;
      taken += FirstBits(next);
      walk.code_bits = taken;
    }
    if (walk.count > 0) {
      lookup[x] = Decoded(walk);
    } else if (FirstKindOf(first) == kFirstBadBranch) {
      lookup[x] = BadBranch(FirstValue(first), FirstBits(first));
    } else {
      lookup[x] = LongCode(FirstValue(first));
    }
  }
}

// ---- Steps -------------------------------------------------------------------

enum StepKind : uint32_t { kStepNode, kStepLeaf, kStepBadBranch };

uint32_t Step(uint32_t bits, StepKind kind, uint32_t value) {
  return bits | uint32_t{kind} << 8 | value << 16;
}
uint32_t StepBits(uint32_t step) {
  return step & 0xFF;
}
StepKind StepKindOf(uint32_t step) {
  return static_cast<StepKind>((step >> 8) & 0xFF);
}
uint32_t StepValue(uint32_t step) {
  return step >> 16;
}  // the byte or the bad node
uint32_t StepNode(uint32_t step) {
  return (step >> 16) & 0xFF;
}
uint32_t StepTable(uint32_t step) {
  return step >> 24;
}

// Numbers the step tables of the nodes that need one, in the order they are
// first needed.
class StepTables {
 public:
  explicit StepTables(std::vector<uint32_t>& steps) : steps_(steps) { number_.fill(kNone); }

  uint32_t number(uint32_t node) {
    if (number_[node] == kNone) {
      number_[node] = static_cast<uint32_t>(queue_.size());
      queue_.push_back(node);
      steps_.resize(queue_.size() << kHuffStepBits);
    }
    return number_[node];
  }
  // Each node given a number, in order, until the table of every node its
  // steps reach is built too.
  template <typename Build>
  void build_each(Build build) {
    for (std::size_t i = 0; i < queue_.size(); ++i) build(queue_[i], static_cast<uint32_t>(i));
  }

 private:
  static constexpr uint32_t kNone = ~0u;
  std::vector<uint32_t>& steps_;
  std::array<uint32_t, kHuffNodes> number_{};
  std::vector<uint32_t> queue_;
};

// The step table of one node, filled as FillFirstCodes fills the lookup: the
// indices that share their first `depth` bits share the walk so far.
void FillSteps(std::span<const HuffNode, kHuffNodes> dictionary, StepTables& tables,
               std::vector<uint32_t>& steps, uint32_t table, uint32_t depth, uint32_t prefix,
               uint32_t node) {
  for (const uint32_t bit : {0u, 1u}) {
    const uint32_t index = prefix | bit << depth;
    const Child child = Take(dictionary[node], bit != 0);
    uint32_t step;
    if (child.leaf()) {
      step = Step(depth + 1, kStepLeaf, child.value);
    } else if (!child.inside()) {
      step = Step(depth + 1, kStepBadBranch, child.node());
    } else if (depth + 1 < kHuffStepBits) {
      FillSteps(dictionary, tables, steps, table, depth + 1, index, child.node());
      continue;
    } else {
      const uint32_t next = tables.number(child.node());  // may grow `steps`
      step = Step(kHuffStepBits, kStepNode, child.node() | next << 8);
    }
    FillAll(std::span(steps).subspan(std::size_t{table} << kHuffStepBits, 1u << kHuffStepBits),
            kHuffStepBits, index, depth + 1, step);
  }
}

// ---- Reading the stream --------------------------------------------------------

uint64_t LoadLittleEndian64(const uint8_t* bytes) {
  return LoadLe64({bytes, 8});
}

// Writes the low byte of `word` first.
void StoreLittleEndian64(uint8_t* bytes, uint64_t word) {
  StoreLe64({bytes, 8}, 0, word);
}

// The compressed bytes as a stream of bits addressed by their position, which
// ends at `size_bits` (the end of the bytes unless set earlier); bits past the
// bytes read as 0 (callers check positions against `size_bits`).
class BitSource {
 public:
  explicit BitSource(std::span<const uint8_t> bytes)
      : BitSource(bytes, uint64_t{bytes.size()} * 8) {}
  BitSource(std::span<const uint8_t> bytes, uint64_t size_bits)
      : bytes_(bytes),
        size_bits_(size_bits),
        tail_at_(bytes.size() - std::min(bytes.size(), std::size_t{8})) {
    std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(tail_at_), bytes.end(), tail_.begin());
  }

  uint64_t size_bits() const { return size_bits_; }

  bool bit(uint64_t position) const { return ((bytes_[position >> 3] >> (position & 7)) & 1) != 0; }

  // The bits from `position` (at most at the end of the bytes) that `mask`
  // keeps (at most 57), the first in bit 0. The last 8 bytes are read from a
  // copy followed by zeros.
  uint32_t window(uint64_t position, uint32_t mask) const {
    const std::size_t first = static_cast<std::size_t>(position >> 3);
    const uint8_t* const from =
        first < tail_at_ ? bytes_.data() + first : tail_.data() + (first - tail_at_);
    return static_cast<uint32_t>(LoadLittleEndian64(from) >> (position & 7)) & mask;
  }

 private:
  std::span<const uint8_t> bytes_;
  uint64_t size_bits_;
  std::size_t tail_at_;  // where the copied bytes begin
  std::array<uint8_t, 16> tail_{};
};

// ---- The fast loop -------------------------------------------------------------

constexpr std::size_t kLoadBytes = 8;
constexpr int kLookupsPerRefill = 4;  // 4 x 12 bits fit the 56 bits a refill leaves at least
constexpr std::size_t kStoreBytes = 8;
// Output room that a round of lookups needs: every store stays inside it.
constexpr std::size_t kOutputMargin = (kLookupsPerRefill - 1) * kMostBytes + kStoreBytes;
static_assert(kLookupsPerRefill * kHuffLookupBits <= 56);
// Output of a round, at most.
constexpr std::ptrdiff_t kRoundBytes = kLookupsPerRefill * kMostBytes;
// A refill moves on 7 bytes at most, and a round that ends at a long code takes
// a second one: what a round's loads need, and how far it moves on.
constexpr std::size_t kRoundLoadBytes = 7 + kLoadBytes;
constexpr std::ptrdiff_t kRoundAdvance = 2 * 7;
static_assert(kMostBytes + 1 <= kStoreBytes);

// A 64-bit buffer of the stream's next bits, the first in bit 0, refilled by
// whole bytes from `next` while 8 bytes from it lie inside the source. Only
// the low 6 bits of `count` mean anything, so a lookup entry, whose low bits
// are the bits it takes, is taken off whole.
struct BitBuffer {
  const uint8_t* next;  // the byte the next load starts at
  uint64_t bits = 0;
  uint64_t count = 0;  // bits of `bits` counted, from bit 0 up: count & 63

  uint32_t available() const { return static_cast<uint32_t>(count & 63); }
  // Tops the buffer up to 56 bits or more. The bits above those counted are
  // the next bits of the stream already, so topping up again sets them to what
  // they hold, and after a refill all 64 bits are the stream's.
  [[gnu::always_inline]] void refill() {
    bits |= LoadLittleEndian64(next) << (count & 63);
    next += 7 - ((count >> 3) & 7);
    count |= 56;
  }
  void consume(uint32_t taken) {
    bits >>= taken;
    count -= taken;
  }
  void consume_entry(uint64_t entry) {  // takes EntryBits(entry)
    bits >>= entry & 63;
    count -= entry;
  }
};

// The rest of a code that the window left at `entry`, kHuffStepBits a step,
// from a buffer of at least kHuffLookupBits bits. Writes the byte and takes
// the code's bits when the code ends within the buffer; gives false, taking
// nothing, when it does not or a branch leaves the dictionary.
[[gnu::always_inline]] inline bool StepLongCode(uint64_t entry, const uint32_t* steps,
                                                BitBuffer& in, uint8_t*& out) {
  if (EntryBadBranch(entry)) return false;
  uint32_t table = EntryStepTable(entry);
  uint64_t bits = in.bits >> kHuffLookupBits;
  uint32_t left = in.available() - kHuffLookupBits;
  while (left >= kHuffStepBits) {
    const uint32_t step = steps[table << kHuffStepBits | (static_cast<uint32_t>(bits) & kStepMask)];
    bits >>= StepBits(step);
    left -= StepBits(step);
    const StepKind kind = StepKindOf(step);
    if (kind == kStepLeaf) {
      *out++ = static_cast<uint8_t>(StepValue(step));
      in.bits = bits;
      in.count = left;
      return true;
    }
    if (kind == kStepBadBranch) return false;
    table = StepTable(step);
  }
  return false;
}

// One decoder of the fast loop: its bit buffer, the output it writes to, which
// it fills up to `out_end` less kOutputMargin at most, and the end of the
// source bytes that its loads may read.
struct Stream {
  BitBuffer in;
  uint8_t* out;
  uint8_t* out_end;
  const uint8_t* load_end;

  Stream(const uint8_t* source, uint64_t position, uint8_t* out_, uint8_t* out_end_,
         const uint8_t* load_end_)
      : in{source + (position >> 3)}, out(out_), out_end(out_end_), load_end(load_end_) {}

  bool refillable() const { return load_end - in.next >= static_cast<std::ptrdiff_t>(kLoadBytes); }
  bool room() const {
    return out_end - out >= static_cast<std::ptrdiff_t>(kOutputMargin) &&
           load_end - in.next >= static_cast<std::ptrdiff_t>(kRoundLoadBytes);
  }
  // How many rounds in a row have room, each taking two refills at most.
  std::ptrdiff_t rounds() const {
    if (!room()) return 0;
    const std::ptrdiff_t out_left = out_end - out - static_cast<std::ptrdiff_t>(kOutputMargin);
    const std::ptrdiff_t load_left =
        load_end - in.next - static_cast<std::ptrdiff_t>(kRoundLoadBytes);
    return 1 + std::min(out_left / kRoundBytes, load_left / kRoundAdvance);
  }
  // Only when room(): the first refill, then the bits before `position`.
  void start(uint64_t position) {
    in.refill();
    in.consume(static_cast<uint32_t>(position & 7));
  }
  uint64_t position(const uint8_t* source) const {
    return uint64_t{static_cast<std::size_t>(in.next - source)} * 8 - in.available();
  }
};

// Only when room(): one refill and kLookupsPerRefill lookups with no test
// between them, the first lookup reading the bits that the last round left
// (16 at least are the stream's), so that it does not wait for the refill. A
// stuck entry (no code ends in its window) takes no bits, so the lookups after
// it meet it again and the round ends where it stands. Gives the last entry.
[[gnu::always_inline]] inline uint64_t Lookups(Stream& s, const uint64_t* lookup) {
  uint64_t entry = lookup[s.in.bits & kWindowMask];
  s.in.refill();
#pragma GCC unroll 4
  for (int k = 0; k < kLookupsPerRefill; ++k) {
    if (k > 0) entry = lookup[s.in.bits & kWindowMask];
    StoreLittleEndian64(s.out, EntryBytes(entry));
    s.out += EntryCount(entry);
    s.in.consume_entry(entry);
  }
  return entry;
}

// What finishing a long code came to.
enum class Finish {
  kFinished,
  kFinishedAfterRefill,  // the round took a third refill, not counted in rounds()
  kNotFinished,          // standing at its first bit: the fast loop has to stop
};

// After lookups that ended stuck at `entry`: the long code finished by steps
// from the bits that the round left (20 at least are counted) or, when they
// are too few, after a refill, which only the last counted round cannot take.
// Then the buffer is refilled for the next round.
[[gnu::always_inline]] inline Finish FinishLongCode(Stream& s, uint64_t entry,
                                                    const uint32_t* steps) {
  Finish finished = Finish::kFinished;
  if (!StepLongCode(entry, steps, s.in, s.out)) {
    if (s.load_end - s.in.next < static_cast<std::ptrdiff_t>(kRoundLoadBytes)) {
      return Finish::kNotFinished;
    }
    s.in.refill();
    if (!StepLongCode(entry, steps, s.in, s.out)) return Finish::kNotFinished;
    finished = Finish::kFinishedAfterRefill;
  }
  s.in.refill();
  return finished;
}

// Only when room(): one round, a long code at its end finished. Gives false
// when the long code stopped it.
[[gnu::always_inline]] inline bool Round(Stream& s, const uint64_t* lookup, const uint32_t* steps) {
  const uint64_t last = Lookups(s, lookup);
  return EntryCount(last) != 0 || FinishLongCode(s, last, steps) != Finish::kNotFinished;
}

// Rounds of `stream` while it has room. Gives false when a long code stopped
// it. The loops work on copies, which stay in registers.
[[gnu::always_inline]] inline bool RunAlone(Stream& stream, const uint64_t* lookup,
                                            const uint32_t* steps) {
  Stream s = stream;
  bool going = true;
  for (std::ptrdiff_t rounds = 0; going && (rounds = s.rounds()) > 0;) {
    for (; rounds > 0; --rounds) {
      const uint64_t last = Lookups(s, lookup);
      if (EntryCount(last) != 0) continue;
      const Finish finished = FinishLongCode(s, last, steps);
      going = finished != Finish::kNotFinished;
      if (finished != Finish::kFinished) break;
    }
  }
  stream = s;
  return going;
}

enum class Stopped { kRoom, kFirst, kSecond };

// Rounds of both streams by turns while both have room: what stopped them.
// The rounds that both have room for are counted first, so that a round
// tests nothing but whether a long code ended it.
[[gnu::always_inline]] inline Stopped RunSideBySide(Stream& first, Stream& second,
                                                    const uint64_t* lookup, const uint32_t* steps) {
  Stream a = first;
  Stream b = second;
  Stopped stopped = Stopped::kRoom;
  for (std::ptrdiff_t rounds = 0;
       stopped == Stopped::kRoom && (rounds = std::min(a.rounds(), b.rounds())) > 0;) {
    for (; rounds > 0; --rounds) {
      const uint64_t a_last = Lookups(a, lookup);
      const uint64_t b_last = Lookups(b, lookup);
      Finish a_finished = Finish::kFinished;
      Finish b_finished = Finish::kFinished;
      if (EntryCount(a_last) == 0) [[unlikely]]
        a_finished = FinishLongCode(a, a_last, steps);
      if (a_finished == Finish::kNotFinished) {
        stopped = Stopped::kFirst;
        break;
      }
      if (EntryCount(b_last) == 0) [[unlikely]]
        b_finished = FinishLongCode(b, b_last, steps);
      if (b_finished == Finish::kNotFinished) stopped = Stopped::kSecond;
      if (a_finished != Finish::kFinished || b_finished != Finish::kFinished) break;
    }
  }
  first = a;
  second = b;
  return stopped;
}

// ---- The loops for the host --------------------------------------------------
//
// The fast loops are built for every host and, on x86-64, once more for hosts
// with BMI2, whose shifts by a count in any register (shrx, shlx) need no move
// of the count into cl and leave the flags alone: some 10% faster.

struct FastLoops {
  bool (*alone)(Stream&, const uint64_t*, const uint32_t*);
  Stopped (*side_by_side)(Stream&, Stream&, const uint64_t*, const uint32_t*);
};

[[gnu::noinline]] bool AloneForAnyHost(Stream& s, const uint64_t* lookup, const uint32_t* steps) {
  return RunAlone(s, lookup, steps);
}
[[gnu::noinline]] Stopped SideBySideForAnyHost(Stream& first, Stream& second,
                                               const uint64_t* lookup, const uint32_t* steps) {
  return RunSideBySide(first, second, lookup, steps);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define UNPACK_HUFFMAN_BMI2 1
[[gnu::noinline, gnu::target("bmi2")]] bool AloneWithBmi2(Stream& s, const uint64_t* lookup,
                                                          const uint32_t* steps) {
  return RunAlone(s, lookup, steps);
}
[[gnu::noinline, gnu::target("bmi2")]] Stopped SideBySideWithBmi2(Stream& first, Stream& second,
                                                                  const uint64_t* lookup,
                                                                  const uint32_t* steps) {
  return RunSideBySide(first, second, lookup, steps);
}

bool HostHasBmi2() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("bmi2") != 0;
  }();
  return has;
}
#endif

FastLoops LoopsFor(const HuffTable& table) {
#if defined(UNPACK_HUFFMAN_BMI2)
  if (table.host_instructions && HostHasBmi2()) return {AloneWithBmi2, SideBySideWithBmi2};
#else
  (void)table;
#endif
  return {AloneForAnyHost, SideBySideForAnyHost};
}

// Decodes from bit `position` on while the next 8-byte load lies inside the
// source and a round fits the output; anything else is left at its first bit
// for the checked steps. Gives false once the buffers leave no room for it: it
// then never has again.
bool DecodeWhileFar(std::span<const uint8_t> source, std::span<uint8_t> dest,
                    const HuffTable& table, uint64_t& position, std::size_t& produced) {
  Stream s(source.data(), position, dest.data() + produced, dest.data() + dest.size(),
           source.data() + source.size());
  if (!s.room()) return false;
  s.start(position);
  (void)LoopsFor(table).alone(s, table.lookup.data(), table.steps.data());
  position = s.position(source.data());
  produced = static_cast<std::size_t>(s.out - dest.data());
  return s.room();
}

// ---- Checked steps -------------------------------------------------------------

// Whole lookups from bit `position`, while their codes end inside the stream
// and a store of 8 bytes fits the output.
void DecodeLookupsChecked(const BitSource& bits, std::span<uint8_t> out, const HuffTable& table,
                          uint64_t& position, std::size_t& produced) {
  const uint64_t end = bits.size_bits();
  while (position < end && out.size() - produced >= kStoreBytes) {
    const uint64_t entry = table.lookup[bits.window(position, kWindowMask)];
    if (EntryCount(entry) == 0 || EntryBits(entry) > end - position) return;
    StoreLittleEndian64(out.data() + produced, EntryBytes(entry));
    produced += EntryCount(entry);
    position += EntryBits(entry);
  }
}

// The last bytes of the output, fewer than a store: the whole lookups of
// DecodeLookupsChecked into a local buffer with a store's room past them, then
// the bytes that fit. Stops at its first bit a code that is not decoded whole.
void DecodeLastLookups(const BitSource& bits, std::span<uint8_t> out, const HuffTable& table,
                       uint64_t& position, std::size_t& produced) {
  const std::size_t wanted = out.size() - produced;
  std::array<uint8_t, 2 * kStoreBytes> decoded{};
  std::size_t count = 0;  // lookups go on while fewer than `wanted` are decoded
  DecodeLookupsChecked(bits, std::span(decoded).first(wanted + kStoreBytes - 1), table, position,
                       count);
  // Past `wanted` the output is full and the position no longer counts.
  const std::size_t kept = std::min(count, wanted);
  std::copy_n(decoded.begin(), kept, out.begin() + static_cast<std::ptrdiff_t>(produced));
  produced += kept;
}

// One code from bit `position`, each table step taken only when its bits lie
// inside the stream and its bytes inside the output, the rest bit by bit.
HuffResult DecodeOneChecked(const BitSource& bits, std::span<uint8_t> out, const HuffTable& table,
                            uint64_t& position, std::size_t& produced) {
  HuffResult result;
  const uint64_t end = bits.size_bits();
  uint32_t node = kHuffHead;
  const uint64_t entry = table.lookup[bits.window(position, kWindowMask)];
  if (EntryCount(entry) > 0) {
    if (EntryBits(entry) <= end - position && EntryCount(entry) <= out.size() - produced) {
      for (uint64_t bytes = EntryBytes(entry), n = EntryCount(entry); n > 0; --n, bytes >>= 8) {
        out[produced++] = static_cast<uint8_t>(bytes);
      }
      position += EntryBits(entry);
      return result;
    }
  } else if (EntryWalkBits(entry) <= end - position) {
    if (EntryBadBranch(entry)) {
      result.fault = HuffFault::kBadBranch;
      result.bad_node = static_cast<int32_t>(EntryNode(entry));
      return result;
    }
    node = EntryNode(entry);
    uint32_t steps = EntryStepTable(entry);
    position += kHuffLookupBits;
    for (;;) {
      const uint32_t step = table.steps[steps << kHuffStepBits | bits.window(position, kStepMask)];
      if (StepBits(step) > end - position) break;
      position += StepBits(step);
      if (StepKindOf(step) == kStepLeaf) {
        out[produced++] = static_cast<uint8_t>(StepValue(step));
        return result;
      }
      if (StepKindOf(step) == kStepBadBranch) {
        result.fault = HuffFault::kBadBranch;
        result.bad_node = static_cast<int32_t>(StepValue(step));
        return result;
      }
      node = StepNode(step);
      steps = StepTable(step);
    }
  }
  // The rest of the code a bit at a time.
  for (;;) {
    if (position >= end) {
      result.fault = HuffFault::kSourceEnded;
      return result;
    }
    const Child child = Take(table.dictionary[node], bits.bit(position++));
    if (child.leaf()) {
      out[produced++] = static_cast<uint8_t>(child.value);
      return result;
    }
    if (!child.inside()) {
      result.fault = HuffFault::kBadBranch;
      result.bad_node = static_cast<int32_t>(child.node());
      return result;
    }
    node = child.node();
  }
}

// ---- Two decoders at once ------------------------------------------------------
//
// Each lookup waits for the one before it, so one decoder leaves the machine
// mostly idle. A long chunk is therefore decoded by two at once: the first
// from the start, the second from the middle of the source, as if a code began
// there, into the middle of the output. A code seldom begins there, but a
// prefix code falls into step with the true code boundaries within a few
// codes. The second decoder notes a checkpoint, its bit position after a few
// rounds, and keeps what it decodes from there; the first may write up to the
// kept bytes, and when it runs out of room they move to the end of the output.
// Arriving near the checkpoint, the first decoder steps code by code onto it.
// When it meets it exactly, that is a true code boundary at which the second
// decoder stood at the head, so all it kept is right: the kept bytes move to
// where the first decoder's end, and decoding goes on from where the second
// stopped. Otherwise they are dropped and the first decoder goes on alone.
// Either way the result is the single decoder's.

constexpr std::size_t kSplitLeastSourceBytes = 256;
constexpr int kRoundsBeforeCheckpoint = 4;

struct Split {
  uint64_t position;
  std::size_t produced;
};

Split DecodeSplit(std::span<const uint8_t> source, std::span<uint8_t> out, const HuffTable& table) {
  const uint8_t* const source_end = source.data() + source.size();
  uint8_t* const out_end = out.data() + out.size();
  const uint64_t second_start = uint64_t{source.size() / 2} * 8;
  // The second decoder's bytes go where they would lie if every part of the
  // source coded as many bytes a bit.
  uint8_t* const second_out = out.data() + out.size() / 2;
  Stream second(source.data(), second_start, second_out, out_end, source_end);
  const uint64_t* const lookup = table.lookup.data();
  const uint32_t* const steps = table.steps.data();

  if (!second.room()) return {0, 0};
  second.start(second_start);
  for (int round = 0; round < kRoundsBeforeCheckpoint; ++round) {
    if (!second.room() || !Round(second, lookup, steps)) return {0, 0};
  }
  const uint64_t checkpoint = second.position(source.data());
  // The second decoder's bytes from the checkpoint on, kept for the merge; the
  // first decoder may write up to them.
  uint8_t* kept = second.out;

  // Side by side while the first decoder's rounds stay before the checkpoint:
  // a round leaves `next` before load_end, and the position is never after it.
  const uint8_t* const first_load_end = source.data() + checkpoint / 8 + 1;
  Stream first(source.data(), 0, out.data(), kept, first_load_end);
  if (!first.room()) return {0, 0};
  first.start(0);
  const FastLoops loops = LoopsFor(table);
  const bool first_stuck = loops.side_by_side(first, second, lookup, steps) == Stopped::kFirst;
  // The second decoder is done. When the first runs out of room before the
  // checkpoint, the kept bytes move to the end of the output to give it more.
  const auto make_room = [&] {
    if (out_end == second.out) return false;
    const std::size_t shift = static_cast<std::size_t>(out_end - second.out);
    std::memmove(kept + shift, kept, static_cast<std::size_t>(second.out - kept));
    kept += shift;
    second.out += shift;
    first.out_end = kept;
    return true;
  };
  if (!first_stuck && first.refillable() && make_room()) (void)loops.alone(first, lookup, steps);
  uint64_t position = first.position(source.data());
  std::size_t produced = static_cast<std::size_t>(first.out - out.data());

  // Code by code onto the checkpoint, inside the first decoder's output.
  const BitSource up_to_checkpoint(source, checkpoint);
  while (position < checkpoint) {
    if (produced == static_cast<std::size_t>(kept - out.data()) && !make_room()) break;
    const std::span<uint8_t> first_out = out.first(static_cast<std::size_t>(kept - out.data()));
    DecodeLookupsChecked(up_to_checkpoint, first_out, table, position, produced);
    if (position == checkpoint || produced == first_out.size()) continue;
    const Split before{position, produced};
    if (DecodeOneChecked(up_to_checkpoint, first_out, table, position, produced).fault !=
        HuffFault::kNone) {
      return before;
    }
  }
  if (position != checkpoint) return {position, produced};
  const std::size_t moved = static_cast<std::size_t>(second.out - kept);
  std::memmove(out.data() + produced, kept, moved);
  return {second.position(source.data()), produced + moved};
}

}  // namespace

HuffTable BuildHuffTable(std::span<const HuffNode, kHuffNodes> dictionary) {
  HuffTable table;
  std::copy(dictionary.begin(), dictionary.end(), table.dictionary.begin());
  table.lookup.resize(std::size_t{1} << kHuffLookupBits);
  FillFirstCodes(dictionary, table.lookup, 0, 0, kHuffHead);
  JoinFirstCodes(table.lookup);
  StepTables tables(table.steps);
  for (uint64_t& entry : table.lookup) {
    if (EntryCount(entry) == 0 && !EntryBadBranch(entry)) {
      entry |= uint64_t{tables.number(EntryNode(entry))} << 16;
    }
  }
  tables.build_each([&](uint32_t node, uint32_t number) {
    FillSteps(dictionary, tables, table.steps, number, 0, 0, node);
  });
  return table;
}

HuffResult CAL_HuffExpand(std::span<const uint8_t> source, std::span<uint8_t> dest, int32_t length,
                          const HuffTable& table) {
  if (table.lookup.empty() || length < 0 || static_cast<std::size_t>(length) > dest.size()) {
    return CAL_HuffExpandBitwise(source, dest, length, table.dictionary);
  }
  const std::span<uint8_t> out = dest.first(static_cast<std::size_t>(length));
  const BitSource bits(source);
  std::size_t produced = 0;
  uint64_t position = 0;
  if (source.size() >= kSplitLeastSourceBytes) {
    const Split split = DecodeSplit(source, out, table);
    position = split.position;
    produced = split.produced;
  }
  HuffResult result;
  bool far = true;  // far enough from both ends for the fast loop
  while (produced < out.size() && result.fault == HuffFault::kNone) {
    if (far) far = DecodeWhileFar(source, out, table, position, produced);
    if (produced == out.size()) break;
    DecodeLookupsChecked(bits, out, table, position, produced);
    if (out.size() - produced < kStoreBytes)
      DecodeLastLookups(bits, out, table, position, produced);
    if (produced == out.size()) break;
    result = DecodeOneChecked(bits, out, table, position, produced);
  }
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(produced), out.end(), uint8_t{0});
  result.produced = static_cast<int32_t>(produced);
  return result;
}

}  // namespace unpack
