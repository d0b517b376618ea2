// A child process sent SIGTERM in the middle of write(2) into a pipe, for
// tests of what a signal that ends the program writes out. The moment is
// found without a clock: the test polls /proc until the child is blocked
// in the write.
#pragma once

#include <signal.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace vyx_test {

// Everything up to end of file on `fd`, which is then closed.
inline std::string read_all(int fd) {
  std::string text;
  char chunk[4096];
  for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) text.append(chunk, std::size_t(n));
  close(fd);
  return text;
}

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

struct Interrupted {
  bool seen = false;  // false: /proc could not show the write (the test skips)
  std::string text;   // what came through the pipe
  int status = 0;     // the child's, from waitpid
};

// Waits until `child` is blocked in write(2), sends it SIGTERM, then reads
// the pipe's read end `fd` to its end and reaps the child. Nothing may read
// `fd` before, so that the pipe fills.
inline Interrupted terminate_in_write(pid_t child, int fd) {
  Interrupted r;
  for (long looks = 0; looks < 100000000 && !r.seen; ++looks) {
    const long in = syscall_of(child);
    if (in == -2) break;
    r.seen = in == SYS_write;
  }
  kill(child, r.seen ? SIGTERM : SIGKILL);
  r.text = read_all(fd);
  waitpid(child, &r.status, 0);
  return r;
}

}  // namespace vyx_test
