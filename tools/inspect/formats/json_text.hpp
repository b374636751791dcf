// JSON through nlohmann-json: the one writer of the tool's JSON (an export's
// index.json, check --json) and the reader of an index. Objects keep their
// members in the order they were made or read.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace unpack::inspect {

using Json = nlohmann::ordered_json;

// `bytes` as the text of a JSON string, always valid UTF-8: UTF-8 sequences
// as they are, and every other byte (0x80 to 0xFF) as the character of its
// value, U+0080 to U+00FF, so that no byte is dropped. For text that comes
// from a file (a map's name) or the command line (a folder).
std::string JsonString(std::string_view bytes);

// The text of `json` and a newline: `indent` spaces a level, or all on one
// line with -1. Never throws: a string that is not UTF-8 (none should be:
// see JsonString) has each bad byte written as U+FFFD.
std::string DumpJson(const Json& json, int indent);

// Parses a whole document; nullopt with "line L: what" in `error`, L the line
// of the byte where the parser stopped and `what` the library's words.
std::optional<Json> ParseJson(std::string_view text, std::string* error);

// Readers of a parsed document: nullptr or nullopt for a value that is absent
// or of another type.
const Json* Member(const Json* object, std::string_view key);
const std::string* StringOf(const Json* value);
const Json::array_t* ArrayOf(const Json* value);
std::optional<int64_t> IntOf(const Json* value);  // whole numbers of 64 bits
bool IsTrue(const Json* value);

}  // namespace unpack::inspect
