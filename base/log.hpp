// The program's log: progress and failure lines, all on standard output, in
// program order. A format is printed exactly as it reads (one that ends in
// "\n" ends its line, one that does not leaves the line open); `line` prints a
// text and ends the line. Tests capture the log in a string instead.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace unpack {

class Log {
 public:
  explicit Log(std::FILE* out) : out_(out) {}
  explicit Log(std::string* capture) : capture_(capture) {}

  void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void line(std::string_view text);

 private:
  void write(std::string_view text);

  std::FILE* out_ = nullptr;
  std::string* capture_ = nullptr;
};

}  // namespace unpack
