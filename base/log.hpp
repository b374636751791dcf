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
#include <cstdint>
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

  // For the lines printed once per page or chunk: the pieces, texts and
  // numbers, put together with no format to parse and written at once. A
  // number prints as "%d" prints it, a Hex as "%x".
  struct Hex {
    uint32_t value;
  };
  template <typename... Pieces>
  void put(const Pieces&... pieces) {
    Pieced text;
    (text.add(pieces), ...);
    write(text.view());
  }
  // `text` ends in "\n".
  void whole_line(std::string_view text);
  // A whole line of pieces, as `put` takes them; the last ends in "\n".
  template <typename... Pieces>
  void put_whole_line(const Pieces&... pieces) {
    Pieced text;
    (text.add(pieces), ...);
    whole_line(text.view());
  }

 private:
  void write(std::string_view text);
  void emit(std::string_view text);

  // A short text built in place, longer ones in a string.
  class Pieced {
   public:
    void add(std::string_view text);
    void add(const char* text) { add(std::string_view(text)); }
    void add(int32_t number);
    void add(Hex number);
    std::string_view view() const {
      return long_.empty() ? std::string_view(short_, size_) : std::string_view(long_);
    }

   private:
    char short_[192];
    std::size_t size_ = 0;
    std::string long_;
  };

  std::FILE* out_ = nullptr;
  std::string* capture_ = nullptr;
  bool line_open_ = false;
  std::string held_;  // whole lines waiting for the open line to end
};

// `format` filled with `args`, as vsnprintf would print it. A short text is
// held in place, so that the lines printed by the hundred cost no memory of
// their own.
class FormattedText {
 public:
  FormattedText(const char* format, va_list args);
  FormattedText(const FormattedText&) = delete;
  FormattedText& operator=(const FormattedText&) = delete;
  std::string_view view() const {
    return large_.empty() ? std::string_view(small_, size_) : large_;
  }

 private:
  char small_[256];
  std::size_t size_ = 0;
  std::string large_;
};

}  // namespace unpack
