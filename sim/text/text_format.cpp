#include "sim/text/text_format.h"

#include <cstdarg>
#include <cstdio>

namespace sim {

std::string format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  va_list again;
  va_copy(again, args);
  // Most lines fit the small buffer; a longer text is formatted again at
  // its full length, never cut.
  char small[200];
  const int n = std::vsnprintf(small, sizeof small, fmt, args);
  va_end(args);
  std::string text;
  if (n < 0) {
    text = "(format error)";
  } else if (std::size_t(n) < sizeof small) {
    text.assign(small, std::size_t(n));
  } else {
    text.resize(std::size_t(n));
    std::vsnprintf(text.data(), text.size() + 1, fmt, again);
  }
  va_end(again);
  return text;
}

std::string printable(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F)
      out += format("\\x%02x", c);
    else
      out += char(c);
  }
  return out;
}

}  // namespace sim
