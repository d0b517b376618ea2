// The command line's one number syntax.
#include "app/number.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Runs tables of texts through app::parse_number and app::parse_size, each with its own upper
// limit, and checks the result together with the output variable. Both tests share one row type,
// whose value counts only when ok is true; on refusal the output must keep what it held before.
struct Case {
  const char* text;
  uint64_t max;
  bool ok;
  uint64_t value;
};

TEST(ParseNumber, DecimalOrHexDigitsOnlyWithinTheLimit) {
  // 007 is decimal, not octal. 18446744073709551616 is 2^64, which would wrap to 0 if the limit
  // were checked after the arithmetic.
  const Case cases[] = {
      {"0", 10, true, 0},
      {"255", 255, true, 255},
      {"256", 255, false, 0},
      {"0x1f", 255, true, 31},
      {"0XFF", 255, true, 255},
      {"0x100", 255, false, 0},
      {"007", 10, true, 7},
      {"18446744073709551615", UINT64_MAX, true, UINT64_MAX},
      {"18446744073709551616", UINT64_MAX, false, 0},
      {"99999999999999999999999", UINT64_MAX, false, 0},
      {"9", 4, false, 0},  // one digit already past the limit
      {"", 10, false, 0},
      {"0x", 10, false, 0},
      {"+1", 10, false, 0},
      {"-1", 10, false, 0},
      {" 1", 10, false, 0},
      {"1 ", 10, false, 0},
      {"12ab", 0xFFFF, false, 0},
      {"0x1g", 0xFFFF, false, 0},
  };
  for (const Case& c : cases) {
    // No row yields 12345, so a write during a refusal shows.
    uint64_t out = 12345;
    EXPECT_EQ(app::parse_number(c.text, c.max, out), c.ok) << c.text;
    EXPECT_EQ(out, c.ok ? c.value : 12345) << c.text;
  }
  uint64_t out = 1;
  EXPECT_FALSE(app::parse_number(nullptr, 10, out));
}

TEST(ParseSize, BinarySuffixesScaledWithinTheLimit) {
  // The limit applies to the scaled size: 2K is 2048 and fails at 2047. 17179869183 is 2^34 - 1,
  // the largest count of G that fits in 64 bits.
  const Case cases[] = {
      {"4096", UINT64_MAX, true, 4096},
      {"100K", UINT64_MAX, true, 100u << 10},
      {"3m", UINT64_MAX, true, 3u << 20},
      {"2G", UINT64_MAX, true, 2ull << 30},
      {"0x10k", UINT64_MAX, true, 16u << 10},
      {"17179869183G", UINT64_MAX, true, 17179869183ull << 30},
      {"17179869184G", UINT64_MAX, false, 0},  // 2^64 bytes
      {"99999999999G", UINT64_MAX, false, 0},
      {"2K", 2047, false, 0},
      {"K", UINT64_MAX, false, 0},
      {"12X", UINT64_MAX, false, 0},
      {"1KB", UINT64_MAX, false, 0},
      {"", UINT64_MAX, false, 0},
  };
  for (const Case& c : cases) {
    uint64_t out = 12345;
    EXPECT_EQ(app::parse_size(c.text, c.max, out), c.ok) << c.text;
    EXPECT_EQ(out, c.ok ? c.value : 12345) << c.text;
  }
}

}  // namespace
