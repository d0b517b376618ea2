// The trace's stream when a signal ends the program in the middle of one of
// its writes.
#include "app/trace_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/console.h"
#include "tests/support/blocked_write.h"

namespace {

// In the forked child: the console as the program has it, and the trace
// written into the pipe's write end (the read end closed). Exits 2 if the
// trace cannot be committed.
FILE* trace_in_child(const int (&trace)[2]) {
  close(trace[0]);
  dos::console_open_output();
  dos::console_open(nullptr);
  std::string error;
  FILE* f = app::commit_trace_file(trace[1], "trace.fifo", error);
  if (f == nullptr) _exit(2);
  return f;
}

// The trace goes out as its buffer fills. Into a pipe of one page, the
// first write returns after the signal with a page taken: the signal, which
// writes out what the trace holds, must not send that page again.
TEST(TraceFile, SignalDuringAWriteSendsNoByteTwice) {
  std::string lines;
  for (int n = 0; lines.size() < (64u << 10); ++n)
    lines += "0.001234 [0] COMMAND 28 00 00 00 00 " + std::to_string(n) + " 00 00 0a 00\n";
  int trace[2];
  ASSERT_EQ(pipe(trace), 0);
  if (fcntl(trace[1], F_SETPIPE_SZ, 4096) < 0) GTEST_SKIP() << "the pipe's size cannot be set";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FILE* f = trace_in_child(trace);
    for (std::size_t at = 0; at < lines.size();) {
      const std::size_t end = lines.find('\n', at) + 1;
      std::fwrite(lines.data() + at, 1, end - at, f);
      at = end;
    }
    _exit(0);
  }
  close(trace[1]);
  const vyx_test::Interrupted r = vyx_test::terminate_in_write(child, trace[0]);
  if (!r.seen) GTEST_SKIP() << "cannot see the child's system call in /proc";
  const std::string& traced = r.text;
  EXPECT_TRUE(WIFSIGNALED(r.status) && WTERMSIG(r.status) == SIGTERM);
  ASSERT_LE(traced.size(), lines.size());
  EXPECT_TRUE(traced == lines.substr(0, traced.size())) << traced.size() << " bytes traced";
  EXPECT_GT(traced.size(), 4096u);
}

// The trace is written out in blocks of 64 KiB (and whenever the operator
// is asked something), not in the C library's default pieces: 60 KiB of
// lines stay in the stream until it is written out.
TEST(TraceFile, HoldsLargeBlocks) {
  int trace[2];
  ASSERT_EQ(pipe(trace), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FILE* f = trace_in_child(trace);
    const std::string line(59, 'x');
    for (int n = 0; n < 1024; ++n) std::fprintf(f, "%s\n", line.c_str());
    _exit(0);  // what the stream holds is not written out
  }
  close(trace[1]);
  std::string got;
  char buf[4096];
  for (ssize_t n; (n = read(trace[0], buf, sizeof buf)) > 0;) got.append(buf, std::size_t(n));
  close(trace[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(got.size(), 0u);
}

}  // namespace
