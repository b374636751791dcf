// JSON through nlohmann-json: the one writer of the tool's JSON (an export's
// index.json, check --json) and the reader of an index. Objects keep their
// members in the order they were made or read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace unpack::inspect {

using Json = nlohmann::ordered_json;

// `bytes` as the text of a JSON string: EscapedText (shown_text.hpp), whole:
// valid UTF-8 with every byte that is not, every control character and
// every backslash escaped as \xNN or \\. For text that comes from a file (a
// map's name, a problem's file name) or the command line (a folder).
std::string JsonString(std::string_view bytes);

// The text of `json` and a newline: `indent` spaces a level, or all on one
// line with -1. Never throws: a string that is not UTF-8 (none should be:
// see JsonString) is written as its shown text.
std::string DumpJson(const Json& json, int indent);

// The most values and the deepest nesting ParseJson takes: an export's index
// holds under 300,000 values (32,767 pages of 8 each at most), 4 levels deep;
// the largest such document takes about 40 MB once built.
inline constexpr std::size_t kJsonMostValues = std::size_t{1} << 19;
inline constexpr std::size_t kJsonMostDepth = 64;

// Parses a whole document; nullopt with "line L: what" in `error`, L the line
// of the byte where the parser stopped and `what` the library's words. A
// document is refused before it is built, with one such line, when an object
// gives a key twice (readers differ on which one counts), an integer lies
// outside 64 bits, or it has more values or deeper nesting than above, so
// that what it takes in memory follows its length.
std::optional<Json> ParseJson(std::string_view text, std::string* error);

// Readers of a parsed document: nullptr or nullopt for a value that is absent
// or of another type.
const Json* Member(const Json* object, std::string_view key);
const std::string* StringOf(const Json* value);
const Json::array_t* ArrayOf(const Json* value);
std::optional<int64_t> IntOf(const Json* value);  // whole numbers of 64 bits, signed
bool IsTrue(const Json* value);

}  // namespace unpack::inspect
