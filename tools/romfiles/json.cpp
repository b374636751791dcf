/*
 * Builds, writes and parses JSON values held as trees. A value carries a type tag, which its
 * factory sets and its accessors check. Dump walks the tree recursively and appends to one shared
 * string. ParseJson runs a recursive-descent parser whose methods share one position in the text,
 * each going on where the last one stopped; a failure passes up as nullopt to Document, which adds
 * the line number.
 */
#include "tools/romfiles/json.hpp"

#include <cstdio>

namespace unpack::inspect {

Json Json::Bool(bool value) {
  Json j;
  j.type_ = Type::kBool;
  j.bool_ = value;
  return j;
}
Json Json::Int(int64_t value) {
  Json j;
  j.type_ = Type::kInt;
  j.int_ = value;
  return j;
}
Json Json::String(std::string value) {
  Json j;
  j.type_ = Type::kString;
  j.string_ = std::move(value);
  return j;
}
Json Json::Array() {
  Json j;
  j.type_ = Type::kArray;
  return j;
}
Json Json::Object() {
  Json j;
  j.type_ = Type::kObject;
  return j;
}

std::optional<int64_t> Json::as_int() const {
  if (type_ != Type::kInt) return std::nullopt;
  return int_;
}
std::optional<bool> Json::as_bool() const {
  if (type_ != Type::kBool) return std::nullopt;
  return bool_;
}
const std::string* Json::as_string() const {
  return type_ == Type::kString ? &string_ : nullptr;
}
const std::vector<Json>* Json::as_array() const {
  return type_ == Type::kArray ? &items_ : nullptr;
}
// Searches in insertion order, so the first of several members with the same name is found.
const Json* Json::get(std::string_view key) const {
  if (type_ != Type::kObject) return nullptr;
  for (const auto& [name, value] : members_) {
    if (name == key) return &value;
  }
  return nullptr;
}

// The reference points into the vector, so a later push may leave it dangling. The type is not
// checked: call this on an array, since the items of another type are neither dumped nor given by
// as_array.
Json& Json::push(Json value) {
  items_.push_back(std::move(value));
  return items_.back();
}
// Appends even when the key is already there, and Dump then writes both members. The reference
// holds only until the next set on this object.
Json& Json::set(std::string key, Json value) {
  members_.emplace_back(std::move(key), std::move(value));
  return members_.back().second;
}

namespace {

void Quote(std::string_view text, std::string* out) {
  out->push_back('"');
  for (const char c : text) {
    // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass for control
    // characters without this cast.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out->push_back('\\');
      out->push_back(c);
    } else if (byte < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      out->append(escape);
    } else {
      out->push_back(c);
    }
  }
  out->push_back('"');
}

bool HoldsContainers(const std::vector<Json>& items) {
  for (const Json& item : items) {
    if (item.type() == Json::Type::kArray || item.type() == Json::Type::kObject) return true;
  }
  return false;
}

}  // namespace

// `indent` is the column of this value's closing bracket when it spans lines; its children sit two
// further in. The caller has already placed the opening position, so nothing is padded here before
// the value itself.
void Json::DumpTo(std::string* out, int indent) const {
  const std::string pad(static_cast<std::size_t>(indent + 2), ' ');
  switch (type_) {
    case Type::kNull:
      out->append("null");
      return;
    case Type::kBool:
      out->append(bool_ ? "true" : "false");
      return;
    case Type::kInt:
      out->append(std::to_string(int_));
      return;
    case Type::kString:
      Quote(string_, out);
      return;
    case Type::kArray: {
      // Only an array that holds containers is broken over lines: [1,2] stays on one line, while
      // [[1],[2]] puts each inner array on its own.
      const bool lines = HoldsContainers(items_);
      out->push_back('[');
      for (std::size_t i = 0; i < items_.size(); ++i) {
        if (i > 0) out->push_back(',');
        if (lines) out->append("\n" + pad);
        items_[i].DumpTo(out, indent + 2);
      }
      if (lines && !items_.empty())
        out->append("\n" + std::string(static_cast<std::size_t>(indent), ' '));
      out->push_back(']');
      return;
    }
    case Type::kObject: {
      bool lines = false;
      for (const auto& member : members_) {
        lines =
            lines || member.second.type_ == Type::kArray || member.second.type_ == Type::kObject;
      }
      out->push_back('{');
      for (std::size_t i = 0; i < members_.size(); ++i) {
        // On one line a space follows the comma; over several lines the newline takes its place.
        if (i > 0) out->append(lines ? "," : ", ");
        if (lines) out->append("\n" + pad);
        Quote(members_[i].first, out);
        out->append(": ");
        members_[i].second.DumpTo(out, indent + 2);
      }
      if (lines && !members_.empty())
        out->append("\n" + std::string(static_cast<std::size_t>(indent), ' '));
      out->push_back('}');
      return;
    }
  }
}

std::string Json::Dump() const {
  std::string out;
  DumpTo(&out, 0);
  out.push_back('\n');
  return out;
}

namespace {

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  std::optional<Json> Document(std::string* error) {
    std::optional<Json> value = Value(0);
    Skip();
    // Value stops right after the value it read, so anything but whitespace left here makes the
    // document invalid.
    if (value && at_ != text_.size()) value = Fail("text after the document");
    if (!value) *error = "line " + std::to_string(Line()) + ": " + error_;
    return value;
  }

 private:
  static constexpr int kMaxDepth = 64;

  // The nullopt_t result converts to whichever optional the calling method returns. The first
  // reason recorded is kept.
  std::nullopt_t Fail(std::string what) {
    if (error_.empty()) error_ = std::move(what);
    return std::nullopt;
  }
  int Line() const {
    int line = 1;
    for (std::size_t i = 0; i < at_ && i < text_.size(); ++i) line += text_[i] == '\n';
    return line;
  }
  void Skip() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\r' || text_[at_] == '\t')) {
      ++at_;
    }
  }
  // Skips whitespace before comparing, which is what allows it around brackets, commas and colons.
  // On a mismatch the character itself is left for the next method.
  bool Take(char c) {
    Skip();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  // Does not look at what follows the word: "truex" gives true and leaves the x, which the caller
  // then rejects.
  bool Word(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  std::optional<Json> Value(int depth) {
    // Bounds the recursion, and with it the stack that nested input can use. The root has depth 0,
    // so a value at depth 65 is refused.
    if (depth > kMaxDepth) return Fail("nested too deeply");
    Skip();
    if (at_ >= text_.size()) return Fail("unexpected end");
    const char c = text_[at_];
    if (c == '{') return ObjectValue(depth);
    if (c == '[') return ArrayValue(depth);
    if (c == '"') {
      std::optional<std::string> text = StringValue();
      if (!text) return std::nullopt;
      return Json::String(std::move(*text));
    }
    if (Word("true")) return Json::Bool(true);
    if (Word("false")) return Json::Bool(false);
    if (Word("null")) return Json();
    if (c == '-' || (c >= '0' && c <= '9')) return Number();
    return Fail(std::string("unexpected '") + c + "'");
  }

  // Gathers the digits unsigned and applies the sign last: "-12" goes through 1 and 12 to -12. A
  // lone minus leaves the position at `first` and fails.
  std::optional<Json> Number() {
    const bool negative = text_[at_] == '-';
    if (negative) ++at_;
    uint64_t value = 0;
    const std::size_t first = at_;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
      if (value > (uint64_t{1} << 62)) return Fail("number too large");
      value = value * 10 + static_cast<uint64_t>(text_[at_++] - '0');
    }
    if (at_ == first) return Fail("a number without digits");
    if (at_ < text_.size() && (text_[at_] == '.' || text_[at_] == 'e' || text_[at_] == 'E')) {
      return Fail("a number that is not a whole number");
    }
    const auto signed_value = static_cast<int64_t>(value);
    return Json::Int(negative ? -signed_value : signed_value);
  }

  // Needs the position on the opening quote, which it steps over unchecked. Serves both string
  // values and member names.
  std::optional<std::string> StringValue() {
    ++at_;  // the opening quote
    std::string out;
    while (at_ < text_.size() && text_[at_] != '"') {
      char c = text_[at_++];
      if (static_cast<unsigned char>(c) < 0x20) return Fail("a control character in a string");
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      // A backslash at the very end leaves the loop and is reported below as a missing closing
      // quote.
      if (at_ >= text_.size()) break;
      c = text_[at_++];
      switch (c) {
        case '"':
        case '\\':
        case '/':
          out.push_back(c);
          break;
        case 'b':
          out.push_back('\b');
          break;
        case 'f':
          out.push_back('\f');
          break;
        case 'n':
          out.push_back('\n');
          break;
        case 'r':
          out.push_back('\r');
          break;
        case 't':
          out.push_back('\t');
          break;
        case 'u': {
          // Checked once here so that the loop can take four characters without testing for the
          // end.
          if (at_ + 4 > text_.size()) return Fail("a short \\u escape");
          unsigned code = 0;
          for (int i = 0; i < 4; ++i) {
            const char h = text_[at_++];
            code <<= 4;
            if (h >= '0' && h <= '9')
              code |= static_cast<unsigned>(h - '0');
            else if (h >= 'a' && h <= 'f')
              code |= static_cast<unsigned>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F')
              code |= static_cast<unsigned>(h - 'A' + 10);
            else
              return Fail("a bad \\u escape");
          }
          if (code < 0x80) {
            out.push_back(static_cast<char>(code));
          } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xC0 | code >> 6));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
          } else {
            out.push_back(static_cast<char>(0xE0 | code >> 12));
            out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
          }
          break;
        }
        default:
          return Fail(std::string("a bad escape \\") + c);
      }
    }
    if (at_ >= text_.size()) return Fail("a string without its closing quote");
    ++at_;
    return out;
  }

  std::optional<Json> ArrayValue(int depth) {
    ++at_;
    Json array = Json::Array();
    // The empty array is settled first, so after a comma a value must follow: "[1,]" fails on the
    // bracket.
    if (Take(']')) return array;
    do {
      std::optional<Json> item = Value(depth + 1);
      if (!item) return std::nullopt;
      array.push(std::move(*item));
    } while (Take(','));
    if (!Take(']')) return Fail("expected ',' or ']'");
    return array;
  }

  std::optional<Json> ObjectValue(int depth) {
    ++at_;
    Json object = Json::Object();
    if (Take('}')) return object;
    do {
      Skip();
      // StringValue would swallow any character here as its quote, so the quote is tested first.
      if (at_ >= text_.size() || text_[at_] != '"') return Fail("expected a member name");
      std::optional<std::string> key = StringValue();
      if (!key) return std::nullopt;
      if (!Take(':')) return Fail("expected ':'");
      std::optional<Json> value = Value(depth + 1);
      if (!value) return std::nullopt;
      object.set(std::move(*key), std::move(*value));
    } while (Take(','));
    if (!Take('}')) return Fail("expected ',' or '}'");
    return object;
  }

  // A view of the caller's text, which must last through the parse; the resulting values own
  // copies of their strings.
  std::string_view text_;
  std::size_t at_ = 0;
  std::string error_;
};

}  // namespace

// `error` is written only on failure, so test the result rather than the string.
std::optional<Json> ParseJson(std::string_view text, std::string* error) {
  return Parser(text).Document(error);
}

}  // namespace unpack::inspect
