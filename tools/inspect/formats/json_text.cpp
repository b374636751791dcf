#include "tools/inspect/formats/json_text.hpp"

#include <algorithm>
#include <limits>

namespace unpack::inspect {
namespace {

// The length of the well-formed UTF-8 sequence at the start of `text`, or 0.
std::size_t Utf8Length(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  // The lowest and highest second byte each lead allows (no overlong forms,
  // no surrogates, nothing past U+10FFFF); every later byte is 80 to BF.
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  }
  if (length == 0 || text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

// Where a document that does not parse stops: the parser's byte count and
// its words. Every value is taken and dropped; only the error is kept.
struct ErrorPlace : nlohmann::json_sax<Json> {
  std::size_t byte = 0;
  std::string what;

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
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t length = Utf8Length(bytes.substr(i));
    if (length > 0) {
      text.append(bytes.substr(i, length));
      i += length;
      continue;
    }
    const auto byte = static_cast<unsigned char>(bytes[i++]);
    text.push_back(static_cast<char>(0xC0 | byte >> 6));
    text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
  }
  return text;
}

std::string DumpJson(const Json& json, int indent) {
  return json.dump(indent, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::optional<Json> ParseJson(std::string_view text, std::string* error) {
  Json json = Json::parse(text, nullptr, false);
  if (!json.is_discarded()) return json;
  ErrorPlace place;
  Json::sax_parse(text, &place);
  // The byte counts from 1 and is one past the text at its end.
  const std::size_t stop = std::min(place.byte > 0 ? place.byte - 1 : 0, text.size());
  const auto line =
      1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(stop), '\n');
  *error = "line " + std::to_string(line) + ": " + std::string(Reason(place.what));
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
