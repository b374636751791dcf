// A small JSON reader and writer for the export index: objects keep their
// keys in order, numbers are 64-bit integers (the index holds no fractions).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace unpack::inspect {

class Json {
 public:
  enum class Type { kNull, kBool, kInt, kString, kArray, kObject };

  Json() = default;
  static Json Bool(bool value);
  static Json Int(int64_t value);
  static Json String(std::string value);
  static Json Array();
  static Json Object();

  Type type() const { return type_; }
  bool is_null() const { return type_ == Type::kNull; }

  // Accessors give nullptr / nullopt for a value of another type.
  std::optional<int64_t> as_int() const;
  std::optional<bool> as_bool() const;
  const std::string* as_string() const;
  const std::vector<Json>* as_array() const;
  const Json* get(std::string_view key) const;  // an object's member, or nullptr

  Json& push(Json value);                  // appends to an array
  Json& set(std::string key, Json value);  // adds a member to an object
  // Chained member setters for the writer.
  Json& with(std::string key, int64_t value) {
    set(std::move(key), Int(value));
    return *this;
  }
  Json& with(std::string key, std::string value) {
    set(std::move(key), String(std::move(value)));
    return *this;
  }
  Json& with(std::string key, const char* value) {
    return with(std::move(key), std::string(value));
  }
  Json& with_bool(std::string key, bool value) {
    set(std::move(key), Bool(value));
    return *this;
  }
  Json& with(std::string key, Json value) {
    set(std::move(key), std::move(value));
    return *this;
  }

  // Text with one array element or member per line where it holds containers.
  std::string Dump() const;

 private:
  void DumpTo(std::string* out, int indent) const;
  Type type_ = Type::kNull;
  bool bool_ = false;
  int64_t int_ = 0;
  std::string string_;
  std::vector<Json> items_;
  std::vector<std::pair<std::string, Json>> members_;
};

// Parses a whole document; nullopt with "line L: what" in `error`.
std::optional<Json> ParseJson(std::string_view text, std::string* error);

}  // namespace unpack::inspect
