// The program's log: progress and failure lines, all on standard output, in
// program order. A format is printed exactly as it reads (one that ends in
// "\n" ends its line, one that does not leaves the line open); `line` prints a
// text and ends the line. Tests capture the log in a string instead.
//
// A line that must stand on its own (a damage report, see Report in
// stage_files.hpp) is printed by `whole_line`: at once when no line is open,
// otherwise held and printed right after the write that ends the open line.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>

namespace unpack {

class Log {
 public:
  explicit Log(std::FILE* out) : out_(out) {}
  explicit Log(std::string* capture) : capture_(capture) {}
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;
  ~Log();  // prints what is still held

  void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void line(std::string_view text);
  // `text` ends in "\n".
  void whole_line(std::string_view text);

 private:
  void write(std::string_view text);
  void emit(std::string_view text);

  std::FILE* out_ = nullptr;
  std::string* capture_ = nullptr;
  bool line_open_ = false;
  std::string held_;  // whole lines waiting for the open line to end
};

// `format` filled with `args`, as vsnprintf would print it.
std::string FormatV(const char* format, va_list args);

}  // namespace unpack
