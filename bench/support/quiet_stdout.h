// Standard output into /dev/null while a QuietStdout lives, so a benchmark
// loop times the program's printing without a terminal or a pipe behind it.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace vyx_bench {

class QuietStdout {
 public:
  QuietStdout() {
    std::fflush(stdout);
    saved_ = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
  }
  ~QuietStdout() {
    std::fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
  }
  QuietStdout(const QuietStdout&) = delete;
  QuietStdout& operator=(const QuietStdout&) = delete;

 private:
  int saved_;
};

}  // namespace vyx_bench
