#include "platform/console.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>

#include "platform/hardware.h"

namespace dos {
namespace {

// The signals that end the program: on_signal writes out what the streams
// hold, then dies of the signal.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// While a stream writes out its buffer (EndingSignalsHeld), such a signal
// is only noted in `signal_waiting`, and raised again when the hold ends.
volatile sig_atomic_t holds = 0;
volatile sig_atomic_t signal_waiting = 0;

// Where the characters come from: a piped stream, a terminal or a string.
struct Input {
  FILE* file = nullptr;  // pipe or file (also the terminal's stream)
  bool tty = false;      // file is a terminal: raw fd reads with termios modes
  bool from_string = false;
  std::string text;  // string input
  std::size_t text_pos = 0;
  bool at_eof = false;
};

Input input;
std::string line;  // the line reader's buffer: rest of the last line
std::size_t line_pos = 0;

// A line keeps at most this many characters before its newline; the rest up
// to the newline is read and dropped, so an endless line costs no memory.
// Every answer the program asks for is a few numbers: far shorter.
constexpr std::size_t kLineMax = 255;
// The kept prefix of the last line ends inside a number whose digits go on
// beyond it: that number is read as too large, not as its first digits.
bool cut_in_number = false;

// --- output ---

// Standard output is the console's screen. The first write to it that fails
// (a full disk, a pipe whose reader has gone while SIGPIPE is ignored) is
// reported on standard error; the session goes on, as the input says, and
// the exit status tells.
bool output_failed = false;

// Streams written beside the screen (the trace), flushed with it.
struct Output {
  FILE* stream;
  int fd;
};
Output extra_outputs[4];
std::size_t extra_count = 0;

void flush_screen() {
  const EndingSignalsHeld held;
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  if (output_failed || (flushed && !std::ferror(stdout))) return;
  output_failed = true;
  const int error = !flushed && errno != 0 ? errno : EIO;
  std::fprintf(stderr, "vyxdiag: cannot write standard output: %s\n", std::strerror(error));
}

// Before input is read: the screen and the trace, whole.
void flush_output() {
  const EndingSignalsHeld held;
  for (std::size_t i = 0; i < extra_count; ++i) std::fflush(extra_outputs[i].stream);
  flush_screen();
}

// Where no terminal reads standard output, it goes out in large blocks: a
// menu Read then costs two writes, not one per few kilobytes of its dump.
// The screen is whole whenever the operator is asked something, since every
// read of input flushes it first.
char screen_buffer[1 << 20];

// Standard error shows what happened in the order it happened: whatever
// the screen holds goes out before each message, so `2>&1` and a terminal
// see both streams as they were written. Unbuffered, as standard error is.
ssize_t write_stderr(void*, const char* data, std::size_t size) {
  {
    const EndingSignalsHeld held;
    std::fflush(stdout);
  }
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = write(STDERR_FILENO, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    done += std::size_t(n);
  }
  return ssize_t(size);
}

// The bytes a stream holds, written to `fd` from a signal handler: only
// write(2) is allowed there, so the buffer is read as the C library keeps
// it. A stream in the middle of a copy shows the part already complete.
void write_pending(FILE* stream, int fd) {
#if defined(__GLIBC__)
  const char* from = stream->_IO_write_base;
  const char* to = stream->_IO_write_ptr;
  while (from != nullptr && from < to) {
    const ssize_t n = write(fd, from, std::size_t(to - from));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    from += n;
  }
#else
  (void)stream;
  (void)fd;
#endif
}

// --- terminal modes ---

enum class TtyMode { kAsFound, kLine, kKey };
bool saved_valid = false;
termios saved{};
TtyMode mode = TtyMode::kAsFound;

void set_mode(TtyMode want) {
  if (!input.tty || !saved_valid || mode == want) return;
  termios t = saved;
  if (want == TtyMode::kLine) {
    t.c_lflag |= ICANON | ECHO;
  } else if (want == TtyMode::kKey) {
    t.c_lflag &= ~tcflag_t(ICANON | ECHO);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
  }
  tcsetattr(fileno(input.file), TCSANOW, &t);
  mode = want;
}

// A signal that ends the program (Ctrl-C, a kill, a hang-up) leaves the
// terminal as it was found and loses nothing already printed or traced.
void on_signal(int sig) {
  if (holds > 0) {
    if (signal_waiting == 0) signal_waiting = sig;
    return;
  }
  const int saved_errno = errno;
  std::signal(SIGPIPE, SIG_IGN);  // a reader gone: the signal that came still decides
  for (std::size_t i = 0; i < extra_count; ++i)
    write_pending(extra_outputs[i].stream, extra_outputs[i].fd);
  write_pending(stdout, STDOUT_FILENO);
  if (input.tty && saved_valid) tcsetattr(fileno(input.file), TCSANOW, &saved);
  errno = saved_errno;
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

// A signal the parent set to be ignored stays ignored (nohup).
void catch_unless_ignored(int sig) {
  if (std::signal(sig, on_signal) == SIG_IGN) std::signal(sig, SIG_IGN);
}

// --- raw sources ---

int source_getc() {
  if (input.at_eof) return EOF;
  if (input.from_string) {
    if (input.text_pos >= input.text.size()) {
      input.at_eof = true;
      return EOF;
    }
    return static_cast<unsigned char>(input.text[input.text_pos++]);
  }
  if (input.file == nullptr) return EOF;
  if (input.tty) {
    unsigned char c;
    ssize_t n = read(fileno(input.file), &c, 1);
    if (n == 1) return c;
    input.at_eof = true;
    return EOF;
  }
  int c = std::fgetc(input.file);
  if (c == EOF) input.at_eof = true;
  return c;
}

bool is_space(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool is_digit(int c) {
  return c >= '0' && c <= '9';
}

// Fetches the next whole line (with its newline, if it has one) into the
// line buffer. False at end of input.
bool fetch_line() {
  flush_output();
  set_mode(TtyMode::kLine);
  line.clear();
  line_pos = 0;
  cut_in_number = false;
  bool cut = false;
  for (;;) {
    int c = source_getc();
    if (c == EOF) break;
    if (c == '\n') {
      line.push_back('\n');
      break;
    }
    if (line.size() < kLineMax) {
      line.push_back(static_cast<char>(c));
    } else if (!cut) {
      cut = true;
      cut_in_number = is_digit(c) && is_digit(static_cast<unsigned char>(line.back()));
    }
  }
  return !line.empty();
}

// The next character of the line reader without consuming it.
int peek() {
  if (line_pos >= line.size() && !fetch_line()) return EOF;
  return static_cast<unsigned char>(line[line_pos]);
}

enum class Scan { kOk, kMismatch, kEof };

// A number as typed: its sign and its magnitude, held at kHuge once it
// passes every variable's range (the digits go on being read).
struct Number {
  bool negative = false;
  uint64_t magnitude = 0;
};
constexpr uint64_t kHuge = uint64_t(1) << 33;

// One "%d"/"%u"/"%U" conversion: skips white space, reads an optional sign
// and digits.
Scan scan_number(Number& value) {
  int c;
  while (is_space(c = peek())) ++line_pos;
  if (c == EOF) return Scan::kEof;
  bool negative = false;
  if (c == '-' || c == '+') {
    negative = c == '-';
    ++line_pos;  // a sign alone is a prefix of a number: consumed, then no match
    c = line_pos < line.size() ? static_cast<unsigned char>(line[line_pos]) : EOF;
  }
  if (!is_digit(c)) return Scan::kMismatch;
  uint64_t v = 0;
  while (line_pos < line.size() && is_digit(static_cast<unsigned char>(line[line_pos]))) {
    v = std::min(v * 10u + uint64_t(line[line_pos] - '0'), kHuge);
    ++line_pos;
  }
  if (cut_in_number && line_pos == kLineMax) v = kHuge;
  value = {negative, v};
  return Scan::kOk;
}

// The value stored into each kind of variable. One that fits is read as it
// stands; one that does not becomes the variable's extreme on its side,
// which is out of range at every prompt that has a range. It never wraps
// back into range: drive 65536 is no drive 0, and -65535 blocks are not 1.
// A negative number does not fit an unsigned variable: it becomes the
// largest value, which is what C makes of -1 there.
int16_t as_int16(const Number& n) {
  if (n.negative) return n.magnitude >= 32768 ? INT16_MIN : int16_t(-int32_t(n.magnitude));
  return n.magnitude > INT16_MAX ? INT16_MAX : int16_t(n.magnitude);
}
uint16_t as_uint16(const Number& n) {
  if (n.negative && n.magnitude > 0) return UINT16_MAX;
  return n.magnitude > UINT16_MAX ? UINT16_MAX : uint16_t(n.magnitude);
}
uint32_t as_uint32(const Number& n) {
  if (n.negative && n.magnitude > 0) return UINT32_MAX;
  return n.magnitude > UINT32_MAX ? UINT32_MAX : uint32_t(n.magnitude);
}

// A literal character of the format: must be the next character; white
// space is not skipped before it.
bool scan_literal(char want) {
  int c = peek();
  if (c != static_cast<unsigned char>(want)) return false;
  ++line_pos;
  return true;
}

// Runs a format of numbers separated by one literal character.
// `fields` receives the values; `converted` tells how many were stored.
int scan_list(Number* fields, int count, char separator) {
  int converted = 0;
  for (int i = 0; i < count; ++i) {
    if (i > 0 && !scan_literal(separator)) return converted;
    Number v;
    Scan s = scan_number(v);
    if (s == Scan::kEof) return converted == 0 ? EOF : converted;
    if (s == Scan::kMismatch) return converted;
    fields[i] = v;
    ++converted;
  }
  return converted;
}

}  // namespace

int scanf_d(int16_t& a) {
  Number f[1];
  int n = scan_list(f, 1, ',');
  if (n >= 1) a = as_int16(f[0]);
  return n;
}

int scanf_d_U_u(int16_t& a, uint32_t& b, uint16_t& c) {
  Number f[3];
  int n = scan_list(f, 3, ',');
  if (n >= 1) a = as_int16(f[0]);
  if (n >= 2) b = as_uint32(f[1]);
  if (n >= 3) c = as_uint16(f[2]);
  return n;
}

int scanf_d_d_d(int16_t& a, int16_t& b, int16_t& c) {
  Number f[3];
  int n = scan_list(f, 3, ',');
  if (n >= 1) a = as_int16(f[0]);
  if (n >= 2) b = as_int16(f[1]);
  if (n >= 3) c = as_int16(f[2]);
  return n;
}

int getchar() {
  int c = peek();
  if (c != EOF) ++line_pos;
  return c;
}

void flush_input() {
  line.clear();
  line_pos = 0;
  // On a terminal, what was typed ahead and not yet read waits in the
  // terminal's input queue: it goes too, so that nothing typed before a
  // question can answer it. On a pipe the rest of the stream is the
  // operator's script and stays.
  if (input.tty) tcflush(fileno(input.file), TCIFLUSH);
}

int toupper(int c) {
  return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
}

int getch() {
  flush_output();
  set_mode(TtyMode::kKey);
  return source_getc();
}

bool kbhit() {
  if (input.at_eof) return true;
  if (input.tty) {
    flush_screen();  // the operator sees what a key would answer
    set_mode(TtyMode::kKey);
    pollfd p{fileno(input.file), POLLIN, 0};
    if (poll(&p, 1, 0) > 0) return true;
    // Nothing can happen without the operator: do not burn the processor.
    if (platform::hardware().idle_forever()) {
      timespec ts{0, 1000000};
      nanosleep(&ts, nullptr);
    }
    return false;
  }
  // Piped input holds the operator's whole session; a key is "pressed" only
  // when the machine would otherwise wait forever, which keeps runs
  // deterministic.
  return platform::hardware().idle_forever();
}

void console_open(FILE* in) {
  console_restore();
  input = Input{};
  input.file = in;
  flush_input();
  if (in != nullptr && isatty(fileno(in)) && tcgetattr(fileno(in), &saved) == 0) {
    input.tty = true;
    saved_valid = true;
    mode = TtyMode::kAsFound;
    std::atexit(console_restore);
  }
  for (int sig : kEndingSignals) catch_unless_ignored(sig);
}

void console_open_output() {
  if (!isatty(STDOUT_FILENO)) std::setvbuf(stdout, screen_buffer, _IOFBF, sizeof screen_buffer);
  cookie_io_functions_t io{};
  io.write = write_stderr;
  if (FILE* ordered = fopencookie(nullptr, "w", io)) {
    std::setvbuf(ordered, nullptr, _IONBF, 0);
    stderr = ordered;
  }
}

void console_add_output(FILE* stream, int fd) {
  if (extra_count < std::size(extra_outputs)) extra_outputs[extra_count++] = {stream, fd};
}

void console_open_string(const std::string& text) {
  console_restore();
  input = Input{};
  input.from_string = true;
  input.text = text;
  flush_input();
}

EndingSignalsHeld::EndingSignalsHeld() {
  holds = holds + 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

EndingSignalsHeld::~EndingSignalsHeld() {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  holds = holds - 1;
  if (holds == 0 && signal_waiting != 0) {
    const int sig = signal_waiting;
    signal_waiting = 0;
    std::raise(sig);
  }
}

void console_wrote(FILE* stream, const char* data) {
#if defined(__GLIBC__)
  if (stream->_IO_write_base == data) stream->_IO_write_ptr = stream->_IO_write_base;
#else
  (void)stream;
  (void)data;
#endif
}

void console_write(const char* text, std::size_t size) {
  const EndingSignalsHeld held;
  std::fwrite(text, 1, size, stdout);
}

bool console_output_failed() {
  flush_output();
  return output_failed;
}

void console_restore() {
  if (input.tty && saved_valid && mode != TtyMode::kAsFound) {
    tcsetattr(fileno(input.file), TCSANOW, &saved);
    mode = TtyMode::kAsFound;
  }
}

}  // namespace dos
