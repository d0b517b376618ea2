// Runs a program twice on piped input and checks that the second run, fed
// many more bytes, does not need more memory than the first: memory must
// not follow the input.
//
//   bounded_run [--as-limit-mib N] SMALL_BYTES LARGE_BYTES MAX_GROWTH_KIB BYTE[/BYTE]...
//               -- PROGRAM [ARG]...
//
// Each run gets SMALL_BYTES or LARGE_BYTES bytes on its standard input, the
// BYTEs (numbers, 0 for NUL; 48/10 is "0\n") over and over, then end of
// input. The test passes when both
// runs end with the same exit status and the larger run's peak resident size
// exceeds the smaller's by at most MAX_GROWTH_KIB. With --as-limit-mib each
// run also has its address space capped at N MiB (not usable under the
// sanitizers, which reserve far more address space than they use).
//
// Exit status: 0 pass, 1 fail (with one line saying why), 2 bad arguments.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Run {
  int status;  // exit status, or 128 + signal
  long max_rss_kib;
};

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= std::size_t(n);
  }
  return true;
}

Run run(char** argv, unsigned long long bytes, const std::string& pattern, long as_limit_mib) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) {
    std::perror("bounded_run: pipe");
    std::exit(1);
  }
  pid_t pid = fork();
  if (pid < 0) {
    std::perror("bounded_run: fork");
    std::exit(1);
  }
  if (pid == 0) {
    dup2(pipe_fds[0], STDIN_FILENO);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd >= 0) dup2(null_fd, STDOUT_FILENO);
    if (as_limit_mib > 0) {
      rlimit limit{rlim_t(as_limit_mib) << 20, rlim_t(as_limit_mib) << 20};
      setrlimit(RLIMIT_AS, &limit);
    }
    execv(argv[0], argv);
    std::perror("bounded_run: exec");
    _exit(127);
  }
  close(pipe_fds[0]);
  signal(SIGPIPE, SIG_IGN);  // a program that stops reading early is fine
  std::vector<char> chunk;
  while (chunk.size() < (1u << 16)) chunk.insert(chunk.end(), pattern.begin(), pattern.end());
  for (unsigned long long left = bytes; left > 0;) {
    std::size_t n = left < chunk.size() ? std::size_t(left) : chunk.size();
    if (!write_all(pipe_fds[1], chunk.data(), n)) break;
    left -= n;
  }
  close(pipe_fds[1]);
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  Run r{};
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.max_rss_kib = usage.ru_maxrss;
  return r;
}

[[noreturn]] void usage() {
  std::fprintf(stderr,
               "usage: bounded_run [--as-limit-mib N] SMALL_BYTES LARGE_BYTES MAX_GROWTH_KIB "
               "BYTE[/BYTE]... -- PROGRAM [ARG]...\n");
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  int i = 1;
  long as_limit_mib = 0;
  if (i + 1 < argc && std::strcmp(argv[i], "--as-limit-mib") == 0) {
    as_limit_mib = std::strtol(argv[i + 1], nullptr, 10);
    i += 2;
  }
  if (argc - i < 6 || std::strcmp(argv[i + 4], "--") != 0) usage();
  const unsigned long long small = std::strtoull(argv[i], nullptr, 10);
  const unsigned long long large = std::strtoull(argv[i + 1], nullptr, 10);
  const long max_growth = std::strtol(argv[i + 2], nullptr, 10);
  std::string pattern;
  for (char* at = argv[i + 3]; *at != '\0';) {
    pattern += char(std::strtoul(at, &at, 10));
    if (*at == '/')
      ++at;
    else if (*at != '\0')
      usage();
  }
  if (pattern.empty()) usage();
  char** program = argv + i + 5;

  const Run a = run(program, small, pattern, as_limit_mib);
  const Run b = run(program, large, pattern, as_limit_mib);
  std::printf("%llu bytes: status %d, peak %ld KiB; %llu bytes: status %d, peak %ld KiB\n", small,
              a.status, a.max_rss_kib, large, b.status, b.max_rss_kib);
  if (a.status != b.status) {
    std::printf("bounded_run: the runs ended differently (%d, %d)\n", a.status, b.status);
    return 1;
  }
  if (b.max_rss_kib - a.max_rss_kib > max_growth) {
    std::printf("bounded_run: memory grew by %ld KiB with the input (at most %ld allowed)\n",
                b.max_rss_kib - a.max_rss_kib, max_growth);
    return 1;
  }
  return 0;
}
