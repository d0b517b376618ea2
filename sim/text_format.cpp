/*
 * Runs vsnprintf over the caller's variadic arguments and returns the text as a std::string.
 */
#include "sim/text_format.h"

#include <cstdarg>
#include <cstdio>

namespace sim {

std::string format(const char* fmt, ...) {
  char text[200];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  return text;
}

}  // namespace sim
