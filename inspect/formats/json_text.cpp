#include "inspect/formats/json_text.hpp"

#include <algorithm>
#include <iterator>
#include <limits>
#include <set>
#include <vector>

#include "inspect/formats/shown_text.hpp"

namespace unpack::inspect {
namespace {

bool IsUtf8(std::string_view text) {
  for (std::size_t i = 0, length; i < text.size(); i += length) {
    length = Utf8SequenceLength(text.substr(i));
    if (length == 0) return false;
  }
  return true;
}

std::string Utf8Key(const std::string& key) {
  return IsUtf8(key) ? key : JsonString(key);
}

// `json` with every string and key that is not valid UTF-8 as its shown text.
Json ShownStrings(const Json& json) {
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

// Reads a document once before it is built, keeping only what a fault needs:
// where the parser stopped and its words, or the first value the tool does
// not take (a key given twice in one object, an integer outside 64 bits, more
// values or deeper nesting than an index can need). Returning false stops
// the parser at once.
struct Screen : nlohmann::json_sax<Json> {
  std::size_t byte = 0;  // parse errors: where the parser stopped
  std::string what;      // the library's words, or ours with `ours`
  bool ours = false;
  std::size_t values = 0;
  std::vector<std::set<std::string>> keys;  // of each open object; an array has none
  std::vector<bool> in_object;              // of each open object or array
  std::string last_key;

  bool Fault(std::string text) {
    what = std::move(text);
    ours = true;
    return false;
  }
  bool Value() {
    if (++values > kJsonMostValues)
      return Fault("more than " + std::to_string(kJsonMostValues) + " values");
    return true;
  }
  bool Open(bool object) {
    if (in_object.size() >= kJsonMostDepth)
      return Fault("nested deeper than " + std::to_string(kJsonMostDepth) + " levels");
    in_object.push_back(object);
    if (object) keys.emplace_back();
    return Value();
  }
  bool Close() {
    if (in_object.back()) keys.pop_back();
    in_object.pop_back();
    return true;
  }
  bool OutOfRange(const std::string& number) {
    return Fault("the integer " + CutText(number) +
                 (last_key.empty() ? "" : " of \"" + CutText(last_key) + "\"") +
                 " is outside the 64-bit range");
  }

  bool null() override { return Value(); }
  bool boolean(bool) override { return Value(); }
  bool number_integer(number_integer_t) override { return Value(); }
  bool number_unsigned(number_unsigned_t n) override {
    if (n > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
      return OutOfRange(std::to_string(n));
    return Value();
  }
  bool number_float(number_float_t, const string_t& text) override {
    // The library reads an integer past 64 bits as a floating-point number.
    if (text.find_first_of(".eE") == std::string::npos) return OutOfRange(text);
    return Value();
  }
  bool string(string_t&) override { return Value(); }
  bool binary(binary_t&) override { return Value(); }
  bool start_object(std::size_t) override { return Open(true); }
  bool key(string_t& key) override {
    if (!keys.back().insert(key).second)
      return Fault("the key \"" + CutText(key) + "\" is given twice in one object");
    last_key = key;
    return true;
  }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override { return Open(false); }
  bool end_array() override { return Close(); }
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

namespace {

// A character iterator over a text that counts the bytes the parser has
// taken, so that a fault of the screen names its line too.
struct Counted {
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  const char* at = nullptr;
  std::size_t* taken = nullptr;

  reference operator*() const { return *at; }
  Counted& operator++() {
    ++at;
    ++*taken;
    return *this;
  }
  Counted operator++(int) {
    Counted before = *this;
    ++*this;
    return before;
  }
  bool operator==(const Counted& other) const { return at == other.at; }
};

// The line of the byte `byte` counts (from 1) in `text`.
std::size_t LineOf(std::string_view text, std::size_t byte) {
  const std::size_t stop = std::min(byte > 0 ? byte - 1 : 0, text.size());
  return 1 + static_cast<std::size_t>(
                 std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(stop), '\n'));
}

// The screen, and the document built from the values it lets through, in
// one reading of the text.
struct ScreenAndBuild {
  Screen screen;
  nlohmann::detail::json_sax_dom_parser<Json> dom;

  explicit ScreenAndBuild(Json* document) : dom(*document, false) {}

  bool null() { return screen.null() && dom.null(); }
  bool boolean(bool b) { return screen.boolean(b) && dom.boolean(b); }
  bool number_integer(Json::number_integer_t n) {
    return screen.number_integer(n) && dom.number_integer(n);
  }
  bool number_unsigned(Json::number_unsigned_t n) {
    return screen.number_unsigned(n) && dom.number_unsigned(n);
  }
  bool number_float(Json::number_float_t n, const Json::string_t& text) {
    return screen.number_float(n, text) && dom.number_float(n, text);
  }
  bool string(Json::string_t& text) { return screen.string(text) && dom.string(text); }
  bool binary(Json::binary_t& bytes) { return screen.binary(bytes) && dom.binary(bytes); }
  bool start_object(std::size_t n) { return screen.start_object(n) && dom.start_object(n); }
  bool key(Json::string_t& key) { return screen.key(key) && dom.key(key); }
  bool end_object() { return screen.end_object() && dom.end_object(); }
  bool start_array(std::size_t n) { return screen.start_array(n) && dom.start_array(n); }
  bool end_array() { return screen.end_array() && dom.end_array(); }
  bool parse_error(std::size_t position, const std::string& token,
                   const nlohmann::detail::exception& error) {
    return screen.parse_error(position, token, error);
  }
};

}  // namespace

// The document, or nullopt with `error` set to "line L: " and the reason:
// the library's, L where it stopped, or the screen's, L the line of the last
// byte taken (a number's is the byte after it, on its line).
std::optional<Json> ParseJson(std::string_view text, std::string* error) {
  Json document;
  ScreenAndBuild handler(&document);
  std::size_t taken = 0;
  if (Json::sax_parse(Counted{text.data(), &taken}, Counted{text.data() + text.size(), &taken},
                      &handler)) {
    error->clear();
    return document;
  }
  const Screen& screen = handler.screen;
  const std::size_t line = screen.ours ? LineOf(text, taken) : LineOf(text, screen.byte);
  *error = "line " + std::to_string(line) + ": " +
           (screen.ours ? screen.what : CutText(Reason(screen.what), kShownPathBytes));
  return std::nullopt;
}

const Json* Member(const Json* object, std::string_view key) {
  if (object == nullptr || !object->is_object()) return nullptr;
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
