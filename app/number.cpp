/*
 * Reads number text digit by digit, refusing it before the value can pass the caller's limit.
 * parse_number and parse_size both go through parse_digits and write their result only on success.
 */
#include "app/number.h"

#include <cstring>
#include <string>

namespace app {
namespace {

int digit_value(char c, int base) {
  int d = c >= '0' && c <= '9'   ? c - '0'
          : c >= 'a' && c <= 'f' ? c - 'a' + 10
          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                 : 99;
  return d < base ? d : -1;
}

// The digits of [text, end), each step checked against `max`, so no number
// can wrap however long it is.
bool parse_digits(const char* text, const char* end, uint64_t max, uint64_t& out) {
  int base = 10;
  if (end - text > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text += 2;
  }
  if (text == end) return false;
  uint64_t v = 0;
  for (; text != end; ++text) {
    int d = digit_value(*text, base);
    // Tests v * base + d > max without wrapping: for max 255 and v 25, a 6 is refused because (255
    // - 6) / 10 is 24.
    if (d < 0 || uint64_t(d) > max || v > (max - uint64_t(d)) / uint64_t(base)) return false;
    v = v * uint64_t(base) + uint64_t(d);
  }
  out = v;
  return true;
}

}  // namespace

bool parse_number(const char* text, uint64_t max, uint64_t& out) {
  if (text == nullptr) return false;
  return parse_digits(text, text + std::strlen(text), max, out);
}

bool parse_size(const char* text, uint64_t max, uint64_t& out) {
  if (text == nullptr) return false;
  const char* end = text + std::strlen(text);
  int shift = 0;
  if (end != text) {
    switch (end[-1]) {
      case 'K':
      case 'k':
        shift = 10;
        break;
      case 'M':
      case 'm':
        shift = 20;
        break;
      case 'G':
      case 'g':
        shift = 30;
        break;
      default:
        break;
    }
  }
  // K, M and G are no hex digits, so dropping one never shortens a hex number; a suffix alone
  // leaves no digits and is refused.
  if (shift != 0) --end;
  uint64_t v = 0;
  // Scaling the limit down keeps the shift below from overflowing: with max 4095, 4K is refused
  // because 4095 >> 10 is 3.
  if (!parse_digits(text, end, max >> shift, v)) return false;
  out = v << shift;
  return true;
}

}  // namespace app
