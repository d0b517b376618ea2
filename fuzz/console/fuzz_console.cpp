// The console's readers on any bytes, called in any order. Every call must
// end, give a result its contract allows, and never let a number wrap into
// a smaller one; the sanitizers watch memory.
//
// Input: u8 n (0-63), then n operation bytes, then the console's text.
// Operation byte % 7: 0 "%d", 1 "%d,%U,%u", 2 "%d,%d,%d", 3 getchar,
// 4 discard, 5 getch, 6 kbhit.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/console.h"
#include "tests/support/empty_hardware.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// A formatted read's count: EOF, or 0 to the number of fields.
void check_count(int n, int fields) {
  check(n == EOF || (n >= 0 && n <= fields));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static vyx_test::EmptyHardware machine;  // never waits forever
  platform::install(&machine);
  const size_t ops = size == 0 ? 0 : std::min<size_t>(data[0] % 64, size - 1);
  const uint8_t* op = data + 1;
  const size_t text_at = 1 + ops;
  dos::console_open_string(
      std::string(reinterpret_cast<const char*>(data) + std::min(text_at, size),
                  size - std::min(text_at, size)));
  bool ended = false;  // some read has seen the end of input
  for (size_t i = 0; i < ops; ++i) {
    int16_t a = 7, b = 7;
    int16_t c = 7;
    uint32_t u = 7;
    uint16_t w = 7;
    int n = 0;
    switch (op[i] % 7) {
      case 0:
        n = dos::scanf_d(a);
        check_count(n, 1);
        if (n < 1) check(a == 7);
        break;
      case 1:
        n = dos::scanf_d_U_u(a, u, w);
        check_count(n, 3);
        if (n < 3) check(w == 7);
        if (n < 2) check(u == 7);
        break;
      case 2:
        n = dos::scanf_d_d_d(a, b, c);
        check_count(n, 3);
        if (n < 3) check(c == 7);
        break;
      case 3:
        n = dos::getchar();
        check(n == EOF || (n >= 0 && n <= 255));
        break;
      case 4:
        dos::flush_input();
        break;
      case 5:
        n = dos::getch();
        check(n == EOF || (n >= 0 && n <= 255));
        break;
      case 6:
        (void)dos::kbhit();
        break;
    }
    // Once the input has ended, it stays ended for the key reader.
    if (n == EOF && op[i] % 7 == 5) ended = true;
    if (ended) check(dos::kbhit());
  }
  platform::install(nullptr);
  return 0;
}
