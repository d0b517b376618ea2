// The run time's odds and ends: the millisecond delay and program exit.
#pragma once

namespace dos {

void delay(unsigned ms);

// Ends the program with `status`: flushes the console and restores the
// terminal first. Tests install a handler that throws instead.
[[noreturn]] void exit(int status);
using ExitHandler = void (*)(int status);
void set_exit_handler(ExitHandler handler);

}  // namespace dos
