// The byte-stream layer: byte order both ways, reads past the end, seeks,
// lengths, how outputs are opened, and failed writes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/stage_files.hpp"
#include "fileio/byte_order.hpp"
#include "fileio/byte_stream.hpp"
#include "tests/support/scratch_dir.hpp"

namespace unpack {
namespace {

using test::Bytes;
using test::ReadFileBytes;
using test::ScratchDir;

// Writes with one operation and returns the bytes that reached the file.
template <typename Write>
Bytes Written(Write write) {
  ScratchDir dir;
  OutputFile out = OutputFile::OpenWrite(dir.fd(), "out");
  write(out);
  EXPECT_TRUE(out.CloseWrite());
  return ReadFileBytes(dir.path() / "out");
}

InputFile OpenBytes(const ScratchDir& dir, const Bytes& bytes) {
  test::WriteBytes(dir.path() / "in", bytes);
  return InputFile::OpenRead(dir.fd(), "in");
}

TEST(ByteOrder, WritesAreBigEndian) {
  struct Case {
    const char* what;
    int width;
    uint32_t value;
    Bytes bytes;
  };
  const Case cases[] = {
      {"int16", 16, 0x1234, {0x12, 0x34}},
      {"int16 keeps the low 16 bits", 16, 0x123456, {0x34, 0x56}},
      {"int16 of -1", 16, 0xFFFFFFFF, {0xFF, 0xFF}},
      {"int32", 32, 0x123456, {0x00, 0x12, 0x34, 0x56}},
      {"int32 of -1", 32, 0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"int8 keeps the low 8 bits", 8, 0x1FE, {0xFE}},
  };
  for (const Case& c : cases) {
    const Bytes got = Written([&](OutputFile& out) {
      if (c.width == 8) out.WriteInt8(c.value);
      if (c.width == 16) out.WriteInt16(c.value);
      if (c.width == 32) out.WriteInt32(c.value);
    });
    EXPECT_EQ(got, c.bytes) << c.what;
  }
}

// Arrays of words go out in steps of 16 and 8 bytes with a tail of single
// words: every length up to three steps, from the second word too, gives the
// bytes of one StoreBe16 a word.
TEST(ByteOrder, WordArraysAreBigEndianAtEveryLength) {
  std::vector<uint16_t> words(32);
  for (std::size_t i = 0; i < words.size(); ++i)
    words[i] = static_cast<uint16_t>(0x0102 * i + 0x80FF);
  for (std::size_t first : {0, 1}) {
    for (std::size_t count = 0; first + count <= words.size(); ++count) {
      const std::span<const uint16_t> values = std::span(words).subspan(first, count);
      Bytes expected(2 * count + 1, 0xEE);
      for (std::size_t i = 0; i < count; ++i) StoreBe16(expected, 2 * i, values[i]);
      Bytes got(2 * count + 1, 0xEE);  // the byte after the words stays as it is
      StoreBe16s(got, values);
      EXPECT_EQ(got, expected) << count << " words from word " << first;
    }
  }
}

// Each load and store of byte_order.hpp on the bytes 01 .. 08 from byte 1 of
// a buffer: a load that reads from the wrong end or a byte too many, or a
// store that writes a byte outside its own, shows.
TEST(ByteOrder, EveryLoadAndStoreTakesItsBytesInItsOrder) {
  using In = std::span<const uint8_t>;
  using Out = std::span<uint8_t>;
  struct Case {
    const char* what;
    std::size_t width;
    uint64_t value;
    uint64_t (*load)(In);
    void (*store)(Out, uint64_t);  // none for LoadBe24
  };
  const Case cases[] = {
      {"le16", 2, 0x0201, [](In b) -> uint64_t { return LoadLe16(b, 1); },
       [](Out b, uint64_t v) { StoreLe16(b, 1, static_cast<uint16_t>(v)); }},
      {"le24", 3, 0x030201, [](In b) -> uint64_t { return LoadLe24(b, 1); },
       [](Out b, uint64_t v) { StoreLe24(b, 1, static_cast<uint32_t>(v)); }},
      {"le32", 4, 0x04030201, [](In b) -> uint64_t { return LoadLe32(b, 1); },
       [](Out b, uint64_t v) { StoreLe32(b, 1, static_cast<uint32_t>(v)); }},
      {"le64", 8, 0x0807060504030201, [](In b) -> uint64_t { return LoadLe64(b, 1); },
       [](Out b, uint64_t v) { StoreLe64(b, 1, v); }},
      {"be16", 2, 0x0102, [](In b) -> uint64_t { return LoadBe16(b, 1); },
       [](Out b, uint64_t v) { StoreBe16(b, 1, static_cast<uint16_t>(v)); }},
      {"be24", 3, 0x010203, [](In b) -> uint64_t { return LoadBe24(b, 1); }, nullptr},
      {"be32", 4, 0x01020304, [](In b) -> uint64_t { return LoadBe32(b, 1); },
       [](Out b, uint64_t v) { StoreBe32(b, 1, static_cast<uint32_t>(v)); }},
  };
  const Bytes bytes = {0xEE, 1, 2, 3, 4, 5, 6, 7, 8, 0xEE};
  for (const Case& c : cases) {
    EXPECT_EQ(c.load(bytes), c.value) << c.what;
    if (c.store == nullptr) continue;
    Bytes stored(bytes.size(), 0xEE);
    c.store(stored, c.value);
    Bytes expected(bytes.size(), 0xEE);
    std::copy_n(bytes.begin() + 1, c.width, expected.begin() + 1);
    EXPECT_EQ(stored, expected) << c.what;
  }
}

TEST(ByteOrder, ReadsAreLittleEndianAndSigned) {
  struct Case {
    const char* what;
    Bytes bytes;
    int width;
    int32_t value;  // widened as a caller widens it: with sign
  };
  const Case cases[] = {
      {"int16", {0x34, 0x12}, 16, 0x1234},
      {"int16 most negative", {0x00, 0x80}, 16, -32768},
      {"int16 FF FF is -1", {0xFF, 0xFF}, 16, -1},
      {"int32", {0x56, 0x34, 0x12, 0x00}, 32, 0x123456},
      {"int32 of -1", {0xFF, 0xFF, 0xFF, 0xFF}, 32, -1},
      {"int8 is unsigned", {0xFF}, 8, 255},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    InputFile in = OpenBytes(dir, c.bytes);
    int32_t got = 0;
    if (c.width == 8) got = in.ReadInt8();
    if (c.width == 16) got = in.ReadInt16();
    if (c.width == 32) got = in.ReadInt32();
    EXPECT_EQ(got, c.value) << c.what;
  }
}

TEST(Reading, BytesPastTheEndReadAsZero) {
  ScratchDir dir;
  InputFile in = OpenBytes(dir, {0x11, 0x22, 0x33});
  EXPECT_EQ(in.ReadInt16(), 0x2211);
  EXPECT_EQ(in.ReadInt32(), 0x33);  // one byte left, three missing
  EXPECT_EQ(in.ReadInt16(), 0);

  in.ReadSeek(1, SEEK_SET);
  Bytes block(6, 0xEE);
  in.ReadBytes(block);
  EXPECT_EQ(block, (Bytes{0x22, 0x33, 0, 0, 0, 0}));

  in.ReadSeek(1000, SEEK_SET);  // a seek past the end succeeds
  EXPECT_EQ(in.ReadInt32(), 0);
}

TEST(Reading, SeeksAreAbsoluteAndPositionsExact) {
  ScratchDir dir;
  Bytes bytes(200000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 256);
  InputFile in = OpenBytes(dir, bytes);
  // Positions across and beyond the read buffer, in both directions.
  for (const int64_t at :
       {int64_t{150000}, int64_t{3}, int64_t{65535}, int64_t{199998}, int64_t{70000}}) {
    in.ReadSeek(at, SEEK_SET);
    EXPECT_EQ(in.ReadInt8(), bytes[at]) << at;
    EXPECT_EQ(in.position(), at + 1);
  }
  Bytes big(150000);
  in.ReadSeek(10, SEEK_SET);
  in.ReadBytes(big);
  EXPECT_TRUE(std::equal(big.begin(), big.end(), bytes.begin() + 10));
  in.ReadSeek(-5, SEEK_SET);  // before the start: refused, position unchanged
  EXPECT_EQ(in.position(), 150010);
}

// Ranges in any order, back to back, overlapping, at one offset, with gaps,
// past the end: each buffer gets the file's bytes from its offset, zeros past
// the end, whatever it held before; the position stays.
TEST(Reading, RangesInAnyOrderGetTheirOwnBytes) {
  ScratchDir dir;
  Bytes bytes(3000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 13 + i / 256);
  InputFile in = OpenBytes(dir, bytes);
  struct Want {
    int64_t offset;
    std::size_t size;
  };
  const Want wanted[] = {
      {2000, 100}, {0, 8}, {8, 4},  // back to back, out of order
      {5, 8},                       // overlapping the two before it
      {2000, 100},                  // the same offset as the first
      {2050, 10},                   // inside another
      {1500, 7},                    // after a gap
      {2996, 8},                    // running past the end
      {3100, 4},                    // wholly past the end
      {10, 0},                      // empty
  };
  std::vector<Bytes> buffers;
  for (const Want& w : wanted) buffers.emplace_back(w.size, 0xEE);
  std::vector<InputFile::Range> ranges;
  for (std::size_t k = 0; k < buffers.size(); ++k) ranges.push_back({wanted[k].offset, buffers[k]});
  in.ReadSeek(17, SEEK_SET);
  in.ReadRanges(ranges);
  EXPECT_EQ(in.position(), 17);
  for (std::size_t k = 0; k < buffers.size(); ++k) {
    Bytes expected(wanted[k].size, 0);
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const auto at = static_cast<std::size_t>(wanted[k].offset) + i;
      if (at < bytes.size()) expected[i] = bytes[at];
    }
    EXPECT_EQ(buffers[k], expected) << "range " << k;
  }
  EXPECT_EQ(in.ReadInt8(), bytes[17]);
}

// Read calls this process has made (syscr of /proc/self/io), when the system counts them.
std::optional<uint64_t> ReadCallsSoFar() {
  std::ifstream io("/proc/self/io");
  std::string key;
  uint64_t value = 0;
  while (io >> key >> value) {
    if (key == "syscr:") return value;
  }
  return std::nullopt;
}

// A file smaller than the buffer is read whole in one call, with no second
// call to find its end; bytes it gains after it was opened are still read,
// and bytes it loses read as zeros.
TEST(Reading, ASmallFileInOneCallAndChangesAfterOpeningSeen) {
  ScratchDir dir;
  Bytes bytes(1000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 3);
  InputFile in = OpenBytes(dir, bytes);
  Bytes got(bytes.size());
  const std::optional<uint64_t> start = ReadCallsSoFar();  // reading the count takes calls too
  const std::optional<uint64_t> before = ReadCallsSoFar();
  in.ReadBytes(std::span(got).first(10));
  in.ReadBytes(std::span(got).subspan(10));
  const std::optional<uint64_t> after = ReadCallsSoFar();
  EXPECT_EQ(got, bytes);
  if (start && before && after) {
    EXPECT_EQ((*after - *before) - (*before - *start), 1u);
  }

  {
    const int fd = ::open((dir.path() / "in").c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "\x7a\x7b", 2), 2);
    ::close(fd);
  }
  EXPECT_EQ(in.Size(), 1000);  // as it was opened
  EXPECT_EQ(in.ReadInt16(), 0x7b7a);
  EXPECT_EQ(in.ReadInt8(), 0);

  ASSERT_EQ(::truncate((dir.path() / "in").c_str(), 4), 0);
  InputFile cut = InputFile::OpenRead(dir.fd(), "in");
  ASSERT_EQ(::truncate((dir.path() / "in").c_str(), 2), 0);
  EXPECT_EQ(cut.ReadInt32(), LoadLe16(bytes));  // two bytes left, two read as 0
}

TEST(Reading, LengthFromStatusWithoutMovingThePosition) {
  ScratchDir dir;
  InputFile in = OpenBytes(dir, Bytes(10, 1));
  in.ReadSeek(4, SEEK_SET);
  EXPECT_EQ(in.ReadLength(), 10);
  EXPECT_EQ(in.position(), 4);

  InputFile empty = OpenBytes(dir, {});
  EXPECT_EQ(empty.ReadLength(), 0);
  EXPECT_EQ(filelength(-1), std::nullopt);

  // A stage prints the failure and takes the length as 0.
  std::string log_text;
  Log log(&log_text);
  Conversion c(variants::kra, log);
  EXPECT_EQ(ReadLength(c, empty), 0);
  EXPECT_EQ(log_text, "");
  EXPECT_EQ(ReadLength(c, InputFile()), 0);
  EXPECT_EQ(log_text, "error getting filelength\n");
}

TEST(Opening, MissingFilesAndDirectoriesGiveNoHandle) {
  ScratchDir dir;
  EXPECT_FALSE(InputFile::OpenRead(dir.fd(), "missing").is_open());
  EXPECT_FALSE(OutputFile::OpenWrite(dir.fd(), "no/such/dir/out").is_open());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "no"));
}

TEST(Opening, OutputIsTruncatedInPlace) {
  ScratchDir dir;
  test::WriteBytes(dir.path() / "target", Bytes(100, 7));
  chmod((dir.path() / "target").c_str(), 0640);
  std::filesystem::create_symlink("target", dir.path() / "link");

  OutputFile out = OutputFile::OpenWrite(dir.fd(), "link");
  out.WriteInt16(0xABCD);
  ASSERT_TRUE(out.CloseWrite());

  EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "link"));
  EXPECT_EQ(ReadFileBytes(dir.path() / "target"), (Bytes{0xAB, 0xCD}));
  struct stat status {};
  ASSERT_EQ(stat((dir.path() / "target").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
}

TEST(Opening, NewOutputHasMode0666LessTheUmask) {
  ScratchDir dir;
  const mode_t old_mask = umask(022);
  OutputFile out = OutputFile::OpenWrite(dir.fd(), "new");
  umask(old_mask);
  ASSERT_TRUE(out.CloseWrite());
  struct stat status {};
  ASSERT_EQ(stat((dir.path() / "new").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0644u);
}

TEST(Writing, LargeAndSmallWritesKeepTheirOrder) {
  Bytes big(kFileBufferBytes * 2 + 17);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i % 251);
  Bytes expected;
  const Bytes got = Written([&](OutputFile& out) {
    for (int round = 0; round < 3; ++round) {
      out.WriteInt32(0x01020304u + round);
      expected.insert(expected.end(), {1, 2, 3, static_cast<uint8_t>(4 + round)});
      out.WriteBytes(big);
      expected.insert(expected.end(), big.begin(), big.end());
      for (int i = 0; i < 40000; ++i) out.WriteInt16(static_cast<uint32_t>(i));
      for (int i = 0; i < 40000; ++i) test::AppendBe16(expected, static_cast<uint16_t>(i));
      out.WriteInt8(round);  // so that the words below start at an odd place in the buffer
      expected.push_back(static_cast<uint8_t>(round));
      std::vector<uint16_t> words(40001);
      for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<uint16_t>(i * 7 + round);
      out.WriteInt16s(words);
      for (const uint16_t word : words) test::AppendBe16(expected, word);
    }
  });
  EXPECT_EQ(got, expected);
}

// Held blocks are written from where they lie, gathered with the buffered
// bytes around them: more of them than one gathered call takes, small ones
// (copied), and large copied blocks between them must all keep their order.
TEST(Writing, HeldBlocksKeepTheirPlace) {
  std::vector<Bytes> blocks;
  for (int i = 0; i < 2500; ++i) {
    blocks.emplace_back(i % 7 == 0 ? 100 : 4096, static_cast<uint8_t>(i * 13));
  }
  const Bytes big(kFileBufferBytes + 5, 0x5A);
  Bytes expected;
  const Bytes got = Written([&](OutputFile& out) {
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      out.WriteInt32(static_cast<uint32_t>(i));
      test::AppendBe32(expected, static_cast<uint32_t>(i));
      out.WriteHeld(blocks[i]);
      expected.insert(expected.end(), blocks[i].begin(), blocks[i].end());
      if (i % 997 == 0) {
        out.WriteBytes(big);
        expected.insert(expected.end(), big.begin(), big.end());
      }
    }
  });
  EXPECT_EQ(got, expected);
}

TEST(Writing, AFullDeviceIsReportedAtTheLatestOnClose) {
  ScratchDir dir;
  std::filesystem::create_symlink("/dev/full", dir.path() / "full");
  OutputFile out = OutputFile::OpenWrite(dir.fd(), "full");
  ASSERT_TRUE(out.is_open());
  out.WriteInt32(1);
  EXPECT_FALSE(out.CloseWrite());

  OutputFile big = OutputFile::OpenWrite(dir.fd(), "full");
  big.WriteBytes(Bytes(kFileBufferBytes * 3));
  EXPECT_TRUE(big.failed());  // a block larger than the buffer is written at once
  EXPECT_FALSE(big.CloseWrite());

  OutputFile held = OutputFile::OpenWrite(dir.fd(), "full");
  const Bytes page(4096, 1);
  held.WriteHeld(page);
  EXPECT_FALSE(held.CloseWrite());
}

}  // namespace
}  // namespace unpack
