/*
 * Keeps the pointer to the current machine and routes port and memory bytes to it; install() must
 * come before the first access.
 */
#include "platform/hardware.h"

#include <cstdio>
#include <cstdlib>

#include "platform/ports.h"
#include "platform/realmode.h"

namespace platform {
namespace {
Hardware* installed = nullptr;
}

void install(Hardware* hw) {
  // Only the pointer is kept, never deleted here: the caller owns the machine.
  installed = hw;
}

Hardware& hardware() {
  if (installed == nullptr) {
    std::fprintf(stderr, "vyxdiag: no machine installed\n");
    std::abort();
  }
  return *installed;
}

}  // namespace platform

namespace dos {

uint8_t inportb(uint16_t port) {
  return platform::hardware().io_read8(port);
}
void outportb(uint16_t port, uint8_t value) {
  platform::hardware().io_write8(port, value);
}
uint8_t peekb(uint16_t seg, uint16_t off) {
  // The machine takes physical addresses, so segment and offset are combined first.
  return platform::hardware().mem_read8(linear(seg, off));
}
void pokeb(uint16_t seg, uint16_t off, uint8_t value) {
  platform::hardware().mem_write8(linear(seg, off), value);
}

}  // namespace dos
