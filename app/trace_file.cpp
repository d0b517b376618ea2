#include "app/trace_file.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "app/gzip_stream.h"
#include "app/passwords.h"
#include "platform/console.h"

namespace app {
namespace {

constexpr std::size_t kTraceBuffer = 64 << 10;

// What a name refers to: the device and inode of a file that exists, else
// the absolute path it would be created at.
struct FileIdentity {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  std::string path;

  bool operator==(const FileIdentity& o) const {
    if (exists != o.exists) return false;
    return exists ? dev == o.dev && ino == o.ino : path == o.path;
  }
};

FileIdentity identity(const std::string& path) {
  FileIdentity id;
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    id.exists = true;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    return id;
  }
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "."
                          : slash == 0               ? "/"
                                                     : path.substr(0, slash);
  char* real = realpath(dir.c_str(), nullptr);
  id.path = real != nullptr ? std::string(real) + "/" + path.substr(slash + 1) : path;
  std::free(real);
  return id;
}

// What an output option writes, for messages.
const char* noun(const char* option) {
  return std::strcmp(option, "--vcd") == 0 ? "dump" : "trace";
}

// The output file's writes: what cannot be written is dropped, not retried,
// and the first failure is reported.
struct TraceSink {
  int fd = -1;
  std::string path;
  const char* option = "--trace";
  bool failed = false;
  bool pipe = false;          // a fifo or socket, whose reader may go away
  bool after_screen = false;  // the program's standard error: the screen goes out first
  FILE* stream = nullptr;     // the stream that writes here, when a signal writes it out
};
TraceSink sinks[2];  // the trace and the dump
// The trace's stream buffer: the C library takes a size only with the
// buffer itself, and would otherwise write out in pieces of 8 KiB.
char trace_buffers[std::size(sinks)][kTraceBuffer];
std::size_t committed = 0;
bool on_stderr = false;

// write(2), except that a reader gone from a fifo or socket is EPIPE
// only: SIGPIPE is held back while the write runs and a SIGPIPE it raised
// is taken off again, so the session goes on as after any failed write.
ssize_t write_sink(const TraceSink& s, const char* data, std::size_t size) {
  if (!s.pipe) return write(s.fd, data, size);
  sigset_t pipe_signal, before;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
  ssize_t n = write(s.fd, data, size);
  const int error = errno;
  if (n < 0 && error == EPIPE && !sigismember(&before, SIGPIPE)) {
    const timespec now{};
    while (sigtimedwait(&pipe_signal, nullptr, &now) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  errno = error;
  return n;
}

ssize_t write_trace(void* cookie, const char* data, std::size_t size) {
  TraceSink& s = *static_cast<TraceSink*>(cookie);
  const dos::EndingSignalsHeld held;
  if (s.after_screen) std::fflush(stdout);
  for (std::size_t done = 0; !s.failed && done < size;) {
    ssize_t n = write_sink(s, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      s.failed = true;
      std::fprintf(stderr, "vyxdiag: %s %s: %s; the %s stops here\n", s.option, s.path.c_str(),
                   std::strerror(n < 0 ? errno : ENOSPC), noun(s.option));
      break;
    }
    done += std::size_t(n);
  }
  if (s.stream != nullptr) dos::console_wrote(s.stream, data);
  return ssize_t(size);
}

}  // namespace

bool trace_is_no_image(const RunOptions& run, std::string& error) {
  return output_is_no_image(run, run.trace_path, "--trace", error);
}

bool output_is_no_image(const RunOptions& run, const std::string& path, const char* option,
                        std::string& error) {
  const FileIdentity output = identity(path);
  for (const ControllerOptions& c : run.controllers) {
    for (const TargetOptions& t : c.targets) {
      if (t.disk.image.empty() || !(identity(t.disk.image) == output)) continue;
      error = std::string(option) + ": " + path + " is the image of the disk at id " +
              std::to_string(t.id) + "; a " + noun(option) + " there would overwrite it";
      return false;
    }
  }
  return true;
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat st;
  if (stat(a.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return false;
  return identity(a) == identity(b);
}

namespace {

// Which of the program's standard descriptors (0, 1, 2) `fd` is the same
// file as, or -1. A device whose bytes go nowhere (/dev/null) is nobody's:
// any number of outputs may share it. A terminal is the same terminal.
int standard_descriptor_of(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0 || (S_ISCHR(st.st_mode) && !isatty(fd))) return -1;
  for (int standard : {STDERR_FILENO, STDIN_FILENO, STDOUT_FILENO}) {
    struct stat other;
    if (fstat(standard, &other) == 0 && other.st_dev == st.st_dev && other.st_ino == st.st_ino)
      return standard;
  }
  return -1;
}

}  // namespace

int open_trace_file(const std::string& path, bool& created, std::string& error,
                    const char* option) {
  // Without blocking: a FIFO with no reader would hold the open forever.
  constexpr int kFlags = O_WRONLY | O_CLOEXEC | O_NONBLOCK;
  int fd = open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0666);
  created = fd >= 0;
  if (fd < 0 && errno == EEXIST) fd = open(path.c_str(), kFlags);
  if (fd < 0) {
    struct stat st;
    if (errno == ENXIO && stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode))
      error = std::string(option) + ": " + path +
              " is a FIFO that nothing reads; start its reader first";
    else
      error = std::string(option) + ": cannot write " + path + ": " + std::strerror(errno);
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // Images are held with flock; the lock taken here also keeps the trace
  // from being opened as an image while the run writes it. Images are
  // plain files: a device such as /dev/null is not locked, so that several
  // runs (or a trace and a dump) may all write there.
  struct stat st;
  const bool plain = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (plain && flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    close(fd);
    error = std::string(option) + ": " + path + " is in use by another program";
    return -1;
  }
  // The program's own standard input or output (/dev/stdout, /dev/fd/0, or
  // the file the shell redirected them to) would be cut and overwritten.
  // Its standard error is written as --trace - writes it, through the
  // descriptor itself: appended to what is there, never cut, sharing its
  // offset with the program's messages, and not locked (the lock would
  // stay with the shell's descriptor).
  const int standard = standard_descriptor_of(fd);
  if (standard == STDIN_FILENO || standard == STDOUT_FILENO) {
    close(fd);
    const bool input = standard == STDIN_FILENO;
    error = std::string(option) + ": " + path + " is the program's standard " +
            (input ? "input" : "output") + "; a " + noun(option) + " there would overwrite " +
            (input ? "what it reads" : "the console's text") +
            (std::strcmp(option, "--trace") == 0 ? " (- writes it to standard error)" : "");
    return -1;
  }
  if (standard == STDERR_FILENO) {
    close(fd);
    fd = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (fd < 0) error = std::string(option) + ": " + path + ": " + std::strerror(errno);
  }
  return fd;
}

FILE* commit_trace_file(int fd, const std::string& path, std::string& error, const char* option,
                        bool with_console) {
  if (committed == std::size(sinks)) {
    error = std::string(option) + ": too many output files";
    return nullptr;
  }
  const bool on_stderr = standard_descriptor_of(fd) == STDERR_FILENO;
  if (!on_stderr && ftruncate(fd, 0) != 0) {
    // a pipe or a device: nothing to cut
  }
  char* const buffer = trace_buffers[committed];
  TraceSink& sink = sinks[committed++];
  struct stat st;
  const bool pipe = fstat(fd, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
  sink = TraceSink{fd, printable(without_passwords(path)), option, false, pipe, on_stderr};
  FILE* f = nullptr;
  if (std::strcmp(option, "--vcd") == 0 && wants_gzip(path)) {
    f = open_gzip_stream(&sink, write_trace, error);
    if (f == nullptr) error = std::string(option) + ": " + sink.path + ": " + error;
    return f;
  }
  cookie_io_functions_t io{};
  io.write = write_trace;
  f = fopencookie(&sink, "w", io);
  if (f == nullptr) {
    error = std::string(option) + ": " + std::strerror(errno);
    return nullptr;
  }
  if (on_stderr) {
    // Among the screen's lines, as standard error is.
    std::setvbuf(f, nullptr, _IOLBF, 0);
  } else if (with_console) {
    // The trace goes out in large blocks, and whole whenever the operator
    // is asked something; a signal that ends the run writes out what it holds.
    std::setvbuf(f, buffer, _IOFBF, kTraceBuffer);
    sink.stream = f;
    dos::console_add_output(f, fd);
  }
  return f;
}

FILE* trace_on_stderr() {
  on_stderr = true;
  return stderr;
}

bool trace_write_failed() {
  // A trace on standard error that failed cannot be reported, only seen in
  // the status.
  return sinks[0].failed || sinks[1].failed || (on_stderr && std::ferror(stderr));
}

}  // namespace app
