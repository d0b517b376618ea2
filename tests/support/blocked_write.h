// Waiting, without a clock, until a child process is blocked in write(2),
// for tests that send a signal in the middle of a write.
#pragma once

#include <sys/syscall.h>
#include <sys/types.h>

#include <cstdio>
#include <string>

namespace vyx_test {

// The system call a process is blocked in, from /proc: -1 while it runs,
// -2 when it cannot be seen (no /proc, or not allowed).
inline long syscall_of(pid_t pid) {
  FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/syscall").c_str(), "r");
  if (f == nullptr) return -2;
  long number = -1;
  if (std::fscanf(f, "%ld", &number) != 1) number = -1;
  std::fclose(f);
  return number;
}

// True once `pid` is blocked in write(2); false when /proc cannot show it
// (the caller skips) or after a bounded number of looks.
inline bool blocked_in_write(pid_t pid) {
  for (long looks = 0; looks < 100000000; ++looks) {
    const long in = syscall_of(pid);
    if (in == SYS_write) return true;
    if (in == -2) return false;
  }
  return false;
}

}  // namespace vyx_test
