/*
 * Turns a Json document into text and text into a document, and picks typed values out of one.
 * DumpJson first writes strictly, and only when that throws does it write the copy ShownStrings
 * makes. ParseJson likewise parses once without exceptions, and runs the parser a second time,
 * with ErrorPlace listening, only to learn where and why a text failed. The readers take null, so
 * they nest: StringOf(Member(...)) gives null when the member is absent.
 */
#include "tools/inspect/formats/json_text.hpp"

#include <algorithm>
#include <limits>

#include "tools/inspect/formats/shown_text.hpp"

namespace unpack::inspect {
namespace {

bool IsUtf8(std::string_view text) {
  for (std::size_t i = 0, length; i < text.size(); i += length) {
    length = Utf8SequenceLength(text.substr(i));
    // Stopping here also keeps the loop finite, since a length of 0 would not move `i`.
    if (length == 0) return false;
  }
  return true;
}

std::string Utf8Key(const std::string& key) {
  return IsUtf8(key) ? key : JsonString(key);
}

// `json` with every string and key that is not valid UTF-8 as its shown text.
Json ShownStrings(const Json& json) {
  // Builds a new value from the leaves up and leaves `json` as it was; numbers, booleans and null
  // are copied unchanged.
  if (json.is_string()) {
    const std::string& text = json.get_ref<const std::string&>();
    return IsUtf8(text) ? json : Json(JsonString(text));
  }
  if (json.is_array()) {
    Json out = Json::array();
    for (const Json& item : json) out.push_back(ShownStrings(item));
    return out;
  }
  if (!json.is_object()) return json;
  Json out = Json::object();
  for (const auto& [key, value] : json.items()) out[Utf8Key(key)] = ShownStrings(value);
  return out;
}

// Where a document that does not parse stops: the parser's byte count and
// its words. Every value is taken and dropped; only the error is kept.
struct ErrorPlace : nlohmann::json_sax<Json> {
  std::size_t byte = 0;
  std::string what;

  // True tells the parser to go on; a false from one of these would end the parse before the error
  // is reached.
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception& error) override {
    byte = position;
    what = error.what();
    return false;
  }
};

// The parser's words without "[json.exception.NAME] " and "parse error at
// line L, column C: ".
std::string_view Reason(std::string_view what) {
  if (what.starts_with('[') && what.find("] ") != std::string_view::npos)
    what.remove_prefix(what.find("] ") + 2);
  if (what.starts_with("parse error") && what.find(": ") != std::string_view::npos)
    what.remove_prefix(what.find(": ") + 2);
  return what;
}

}  // namespace

std::string JsonString(std::string_view bytes) {
  return EscapedText(bytes);
}

std::string DumpJson(const Json& json, int indent) {
  try {
    return json.dump(indent, ' ', false, Json::error_handler_t::strict) + "\n";
  } catch (const Json::type_error&) {  // a string that is not UTF-8: none should be
    return ShownStrings(json).dump(indent, ' ', false, Json::error_handler_t::replace) + "\n";
  }
}

std::optional<Json> ParseJson(std::string_view text, std::string* error) {
  // With exceptions off, a failed parse gives a discarded value, which carries neither place nor
  // words.
  Json json = Json::parse(text, nullptr, false);
  if (!json.is_discarded()) return json;
  ErrorPlace place;
  Json::sax_parse(text, &place);
  // The byte counts from 1 and is one past the text at its end.
  const std::size_t stop = std::min(place.byte > 0 ? place.byte - 1 : 0, text.size());
  // Counts the newlines before the stop. In "{\n  x" the parser stops at byte 5, the x, so `stop`
  // is 4, one newline lies before it and the line is 2.
  const auto line =
      1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(stop), '\n');
  *error = "line " + std::to_string(line) + ": " + std::string(Reason(place.what));
  return std::nullopt;
}

const Json* Member(const Json* object, std::string_view key) {
  if (object == nullptr || !object->is_object()) return nullptr;
  // The pointer given back leads into the document, so it holds only while that lives and is not
  // changed.
  const auto found = object->find(std::string(key));
  return found == object->end() ? nullptr : &*found;
}

const std::string* StringOf(const Json* value) {
  return value != nullptr && value->is_string() ? value->get_ptr<const std::string*>() : nullptr;
}

const Json::array_t* ArrayOf(const Json* value) {
  return value != nullptr && value->is_array() ? value->get_ptr<const Json::array_t*>() : nullptr;
}

std::optional<int64_t> IntOf(const Json* value) {
  if (value == nullptr || !value->is_number_integer()) return std::nullopt;
  // The library keeps unsigned numbers apart, and one above the int64_t maximum would come out
  // negative: 9223372036854775808 gives nullopt.
  if (value->is_number_unsigned() &&
      value->get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    return std::nullopt;
  }
  return value->get<int64_t>();
}

bool IsTrue(const Json* value) {
  return value != nullptr && value->is_boolean() && value->get<bool>();
}

}  // namespace unpack::inspect
