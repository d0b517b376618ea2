/*
 * Sends delays to the installed machine and ends the program in a fixed order.
 */
#include "platform/dosrt.h"

#include <cstdio>
#include <cstdlib>

#include "platform/console.h"
#include "platform/hardware.h"

namespace dos {
namespace {
ExitHandler exit_handler = nullptr;
}

void delay(unsigned ms) {
  platform::hardware().delay_ms(ms);
}

void set_exit_handler(ExitHandler handler) {
  exit_handler = handler;
}

void exit(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  // A handler that throws skips the steps below; one that returns lets them run.
  if (exit_handler != nullptr) exit_handler(status);
  console_restore();
  std::exit(status);
}

}  // namespace dos
