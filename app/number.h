// The one number syntax of the command line: decimal, or hex after 0x/0X;
// digits only, no sign, no blanks, nothing after them.
#pragma once

#include <cstdint>
#include <string>

namespace app {

// Reads `text` as a whole number no larger than `max`. False (and `out`
// unchanged) for anything else, `nullptr` and the empty text included.
bool parse_number(const char* text, uint64_t max, uint64_t& out);

// A number with an optional binary suffix K, M or G (either case), no
// larger than `max` once scaled.
bool parse_size(const char* text, uint64_t max, uint64_t& out);

// For a key's row: a number from `min` to `max` into `out`, or false with
// the refusal "is not a number from MIN to MAX" in `why`.
template <class T>
bool apply_number(const char* value, uint64_t min, uint64_t max, T& out, std::string& why) {
  uint64_t n = 0;
  if (!parse_number(value, max, n) || n < min) {
    why = "is not a number from " + std::to_string(min) + " to " + std::to_string(max);
    return false;
  }
  out = static_cast<T>(n);
  return true;
}

}  // namespace app
