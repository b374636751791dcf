// Text from files, shown: names and values that a file holds (map names, file
// names, an index's strings, XML attribute values), made fit for a terminal
// and for JSON, so that no byte can move the cursor, retitle a window or
// forge a line, and no shown character can be taken for another.
//
// Well-formed UTF-8 is shown as it is, but for three things, each shown as
// text of plain ASCII:
//   - every byte that is no part of a well-formed sequence (a stray
//     continuation byte, a sequence cut short, an overlong form such as C0 80,
//     a surrogate such as ED A0 80, anything past U+10FFFF such as F5 80 80
//     80) as \xNN, NN its value in lower-case hexadecimal;
//   - every control character, C0 (U+0000 to U+001F), DEL and C1 (U+0080 to
//     U+009F), as \xNN of each of its bytes (U+0085 as \xc2\x85), and so the
//     characters that break a line or turn the order of the text after them
//     (U+2028, U+2029, the marks U+200E and U+200F, the embeddings,
//     overrides and isolates U+202A to U+202E and U+2066 to U+2069);
//   - a backslash as \\.
// Reading \\ as a backslash and \xNN as the byte NN gives the bytes back, so
// two different texts are never shown the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace unpack::inspect {

// The bytes of a name that are shown: a longer one is cut there. The names
// a set or an export gives are under 30 bytes ("sprites/sprite-000.png", a
// map's 16), so any name of ours or a user's shows whole; a hostile one
// keeps its line to about three lines of a terminal.
inline constexpr std::size_t kShownBytes = 200;
// The same for a path, and for each part of a problem line: a path a user
// types or a set lies in shows whole, a hostile one (up to PATH_MAX, 4096
// bytes) is cut to a quarter.
inline constexpr std::size_t kShownPathBytes = 1000;

// A number in a message, in decimal: one form for every count, index and size.
template <typename Integer>
std::string Num(Integer value) {
  return std::to_string(value);
}

// A map's name: its bytes up to the first zero byte.
std::string_view NameBytes(std::span<const uint8_t> name);
// The same as printable ASCII, each other byte '?': how an export's index.json
// and TMX files give a map's name.
std::string PrintableName(std::span<const uint8_t> name);

// The length of the well-formed UTF-8 sequence at the start of `text`, or 0
// when there is none (an empty text too).
std::size_t Utf8SequenceLength(std::string_view text);

// `bytes` as shown text, whole: valid UTF-8 of printable characters only.
std::string EscapedText(std::string_view bytes);

// The first `most` bytes of `bytes` (a sequence is not split), as they are,
// then "... (N bytes)" with the whole length N when there are more: for text
// put into a message that is shown later.
std::string CutText(std::string_view bytes, std::size_t most = kShownBytes);

// CutText's text shown: the form of every name printed.
std::string ShownText(std::string_view bytes, std::size_t most = kShownBytes);

}  // namespace unpack::inspect
