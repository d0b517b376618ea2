// Random operator sessions: runs vyxdiag many times, each on a machine and an
// input drawn from a fixed seed, and checks that every run ends cleanly.
//
//   random_sessions [--seed S] [--sessions N] [--first K] [--jobs J]
//                   [--timeout SECONDS] [--keep DIR] [--list] VYXDIAG
//
// Session k (K <= k < K + N) is drawn from seed S and k alone, so any one
// can be run again by itself (--first k --sessions 1). A session is:
//   - a machine: controllers (device ids, decodings, bases, memory type bits,
//     chip faults), disks (sizes, block lengths, images, synchronous offers,
//     disconnections, short INQUIRY, not ready, target faults), the kind of
//     PCI BIOS, sometimes a trace;
//   - now and then a waveform dump (--vcd) into the session's folder or
//     /dev/null, or onto the trace or an image (to be refused); it is drawn
//     apart from the rest, so each session's machine and input are the ones
//     it had before dumps were drawn;
//   - now and then a damaged command line: an argument cut short or with a
//     byte changed, or a stray argument;
//   - now and then an iSCSI URL with a password of every character class,
//     given to iscsi= or, by mistake, to another option (drawn apart, as
//     dumps are);
//   - an input: menu choices and answers in and out of range, numbers too
//     large for their fields, overlong lines and raw random bytes, then the
//     end of input (or a Quit).
// The fault kinds are read from `VYXDIAG --help`, so new ones are drawn too.
//
// A run is clean when it ends by itself within the time-out with status 1
// (the program's end) or 2 (options refused), prints no sanitizer report and
// stays below 512 MiB of memory, and prints no password: neither on standard
// output or error nor in the trace, as typed or as quoted (\xNN). A dump written into the session's
// folder by a run that ended with status 1 must hold its header and never go back in time. Anything
// else (a signal, another status, a hang, "runtime error:") fails the session; its command line,
// input and standard error are kept in DIR (default ./random-sessions) to run again. --list prints
// every session's command line, status and first line of standard error as it ends.
//
// Exit status: 0 when every session was clean, 1 otherwise, 2 for bad
// arguments.
#include <fcntl.h>
#include <getopt.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// --- drawing ----------------------------------------------------------------

// mt19937_64 is the same on every platform; the standard distributions are
// not, so values are drawn by hand from its raw output.
class Draw {
 public:
  Draw(uint64_t seed, uint64_t session) : rng_(seed * 0x9E3779B97F4A7C15ull ^ session) {}
  uint64_t below(uint64_t n) { return n == 0 ? 0 : rng_() % n; }
  bool chance(unsigned percent) { return below(100) < percent; }
  template <class T>
  const T& pick(const std::vector<T>& v) {
    return v[below(v.size())];
  }

 private:
  std::mt19937_64 rng_;
};

std::string hex(uint64_t v) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%llx", (unsigned long long)v);
  return text;
}

// The fault kinds and commands --help lists.
struct Vocabulary {
  std::vector<std::string> target_faults{"parity", "reset", "drop", "stall"};
  std::vector<std::string> fault_commands{"tur", "inquiry", "capacity", "read", "write"};
  std::vector<std::string> chip_faults;
};

// The words after `label` up to the first '.' or the next label, from the
// part of `help` that starts at `section`.
std::vector<std::string> words_after(const std::string& help, const std::string& section,
                                     const std::string& label) {
  std::vector<std::string> words;
  std::size_t at = help.find(section);
  if (at == std::string::npos) return words;
  const std::size_t end = help.find("\n\n", at);
  at = help.find(label, at);
  if (at == std::string::npos || at > end) return words;
  std::istringstream in(help.substr(at + label.size(), end - at - label.size()));
  for (std::string w; in >> w;) {
    if (w.back() == ':') break;  // the next label
    bool last = w.back() == '.';
    if (last) w.pop_back();
    if (!w.empty()) words.push_back(w);
    if (last) break;
  }
  return words;
}

Vocabulary read_vocabulary(const std::string& program) {
  Vocabulary v;
  std::string command = "'" + program + "' --help";
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return v;
  std::string help;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) help.append(buf, n);
  pclose(p);
  auto kinds = words_after(help, "Keys of --target:", "KIND:");
  auto cmds = words_after(help, "Keys of --target:", "CMD:");
  if (!kinds.empty()) v.target_faults = kinds;
  if (!cmds.empty()) v.fault_commands = cmds;
  v.chip_faults = words_after(help, "Keys of --controller:", "KIND:");
  return v;
}

// --- one session -------------------------------------------------------------

struct Session {
  std::vector<std::string> args;  // after the program name
  std::string input;
  // Images that exist before the run (a read-only image must), with their
  // first bytes; the rest of each is a sparse megabyte.
  std::vector<std::pair<std::string, std::string>> images;
  std::string dump;      // the --vcd file in the session's folder, if any
  std::string password;  // in some argument's URL, as meant; never to be shown
};

std::string raw_bytes(Draw& d, std::size_t most);

std::string target_keys(Draw& d, const Vocabulary& v, const std::string& dir, int n, Session& s) {
  std::vector<std::string> keys;
  static const std::vector<std::string> sizes = {"16K", "64K", "256K", "1M", "2M", "4M"};
  std::string size = d.pick(sizes);
  if (d.chance(25)) {
    static const std::vector<std::string> blocks = {
        "256", "1024", "2048", "4096", "1", "3", "65535", "65536", "65537", "66048", "1048576"};
    const std::string& block = d.pick(blocks);
    if (std::strtoul(block.c_str(), nullptr, 10) > 4096) size = "4M";
    keys.push_back("block=" + block);
  }
  keys.push_back("size=" + size);
  if (d.chance(20)) {
    const std::string image = dir + "/disk" + std::to_string(n) + ".img";
    keys.push_back("image=" + image);
    if (d.chance(30)) {
      keys.push_back("readonly");
      s.images.emplace_back(image, raw_bytes(d, 4096));
    }
  }
  switch (d.below(5)) {
    case 0:
      keys.push_back("sync=" + std::to_string(1 + d.below(255)) + "/" +
                     std::to_string(d.below(256)));
      break;
    case 1:
      keys.push_back(d.chance(50) ? "sync=reject" : "sync=50/8");
      break;
    case 2:
      if (d.chance(40))
        keys.push_back("sync-reply=" + std::to_string(d.below(256)) + "/" +
                       std::to_string(d.below(256)));
      break;
    default:
      break;
  }
  if (d.chance(25)) keys.push_back("disconnect=" + std::to_string(d.below(4)));
  if (d.chance(15)) keys.push_back("inquiry-length=" + std::to_string(d.below(37)));
  if (d.chance(8)) keys.push_back("ready=no");
  if (d.chance(15)) keys.push_back("unit-attention=no");
  if (d.chance(35)) {
    std::string f = "fault=" + d.pick(v.target_faults);
    if (d.chance(60)) f += ":" + d.pick(v.fault_commands);
    keys.push_back(f);
  }
  std::string text;
  for (const std::string& k : keys) text += (text.empty() ? "" : ",") + k;
  return text;
}

std::string controller_keys(Draw& d, const Vocabulary& v) {
  std::vector<std::string> keys;
  keys.push_back("device=" + std::to_string(1 + d.below(4)));
  static const std::vector<std::string> decodes = {"both", "both", "io", "mem", "none"};
  keys.push_back("decode=" + d.pick(decodes));
  if (d.chance(30)) {
    static const std::vector<uint64_t> ios = {0x4000, 0x4100, 0xd800, 0xe000, 0x1000};
    keys.push_back("io=" + hex(d.pick(ios)));
  }
  if (d.chance(30)) {
    static const std::vector<uint64_t> mems = {0xdfe00, 0xe0000, 0xc8000, 0x100000, 0xfe000000};
    keys.push_back("mem=" + hex(d.pick(mems)));
  }
  if (d.chance(15)) keys.push_back("mem-type=" + std::to_string(d.below(16)));
  if (!v.chip_faults.empty() && d.chance(15)) {
    std::string f = "fault=" + d.pick(v.chip_faults);
    if (d.chance(60)) f += "@" + std::to_string(1 + d.below(6));
    keys.push_back(f);
  }
  std::string text;
  for (const std::string& k : keys) text += (text.empty() ? "" : ",") + k;
  return text;
}

// A number as an operator might type it, in range or far from it.
std::string number(Draw& d, int low, int high) {
  switch (d.below(10)) {
    case 0:
      return std::to_string(-1 - int64_t(d.below(40000)));
    case 1: {
      static const std::vector<std::string> huge = {"65536",      "65546",       "4294967296",
                                                    "4294967301", "99999999999", "32768",
                                                    "-32769",     "2147483648"};
      return d.pick(huge);
    }
    case 2:
      return std::to_string(d.below(70000));
    default:
      return std::to_string(low + int64_t(d.below(uint64_t(high - low + 1))));
  }
}

std::string raw_bytes(Draw& d, std::size_t most) {
  std::string s;
  for (std::size_t n = d.below(most + 1); n > 0; --n) s.push_back(char(d.below(256)));
  return s;
}

std::string answer_line(Draw& d) {
  switch (d.below(12)) {
    case 0:
      return raw_bytes(d, 40) + "\n";
    case 1:
      return std::string(256 + d.below(3000), char('0' + d.below(10))) + "\n";
    case 2:
      return "\n";
    default:
      return number(d, 0, 6) + "\n";
  }
}

std::string draw_input(Draw& d) {
  std::string in = d.chance(90) ? number(d, 0, 2) + "\n" : answer_line(d);
  in += d.chance(80) ? "\n" : raw_bytes(d, 3);  // the key after the probe
  for (int steps = int(d.below(30)); steps > 0; --steps) {
    const int choice = int(d.below(14));
    if (choice >= 12) {
      in += d.chance(50) ? raw_bytes(d, 64) : answer_line(d);
      continue;
    }
    in += (d.chance(90) ? std::to_string(choice) : number(d, 0, 11)) + "\n";
    switch (choice) {
      case 1:
      case 5:
      case 6:
        in += answer_line(d);
        break;
      case 2:
      case 3:
        in += number(d, 0, 6) + "," + number(d, 0, 4000) + "," + number(d, 0, 12) + "\n";
        break;
      case 4:
        in += number(d, 0, 6) + "," + number(d, 0, 0x7F) + "," + number(d, 0, 5120) + "\n";
        break;
      case 7:
      case 9:
        in += answer_line(d);
        in += d.chance(60) ? "y\n" : answer_line(d);
        break;
      case 10:
        in += d.chance(70) ? "k" : raw_bytes(d, 2);
        break;
      default:
        break;
    }
  }
  if (d.chance(50)) in += "0\n";
  return in;
}

// Now and then --vcd, from a draw of its own (see the top of the file).
void draw_dump(uint64_t seed, uint64_t k, const std::string& dir, Session& s) {
  Draw d(seed ^ 0x56434400ull, k);
  if (!d.chance(12)) return;
  std::string path = dir + "/dump.vcd";
  const auto trace = std::find(s.args.begin(), s.args.end(), "--trace");
  if (d.chance(35)) {
    path = "/dev/null";
  } else if (d.chance(15) && trace != s.args.end() && trace + 1 != s.args.end()) {
    path = trace[1];  // one file for both: refused
  } else if (d.chance(15) && !s.images.empty()) {
    path = s.images.front().first;  // a disk's image: refused, left whole
  } else {
    s.dump = path;
  }
  s.args.push_back("--vcd");
  s.args.push_back(path);
}

// Now and then an iSCSI URL with a password, from a draw of its own (see
// the top of the file). The target behind it cannot be reached (port 1).
void draw_password(uint64_t seed, uint64_t k, const std::string& dir, Session& s) {
  Draw d(seed ^ 0x50415353ull, k);
  if (!d.chance(10)) return;
  static const std::vector<std::string> classes = {
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ", "0123456789",
      "@?&,%:/=#;!*+$'\"\\ []{}<>|~^`.-_", "\x01\x07\x09\x0a\x0d\x1b\x7f",
      "\xc3\xa9\xe2\x82\xac\xff"};
  std::string password;
  for (uint64_t n = 10 + d.below(11); n > 0; --n) {
    const std::string& from = d.pick(classes);
    password += from[d.below(from.size())];
  }
  const std::string where = "127.0.0.1:1/iqn.2026-12.test:disk/1";
  static const std::vector<std::string> options = {
      "iscsi", "iscsi",   "image",         "--controller", "--pci-bios",
      "--vcd", "--trace", "--disassemble", "--assemble",   "--run-script"};
  const std::string& option = d.pick(options);
  const bool list = option == "iscsi" || option == "image" || option == "--controller";
  // In a list a comma is written twice, as the help says, or (now and
  // then) once, as a hasty operator would.
  std::string written = password;
  if (list && d.chance(70)) {
    written.clear();
    for (char c : password) written += c == ',' ? std::string(",,") : std::string(1, c);
  }
  std::string url;
  switch (d.below(4)) {
    case 0:
      url = "iscsi://u%pw@" + where + "?target_user=t&target_password=" + written;
      break;
    case 1:
      url = "iscsi:/alice%" + written + "@" + where;
      break;
    default:
      url = "iscsi://alice%" + written + "@" + where;
      break;
  }
  if (option == "iscsi" || option == "image") {
    s.args.push_back("--target");
    s.args.push_back(std::to_string(d.below(7)) + ":" + option + "=" + url);
  } else {
    s.args.push_back(option);
    s.args.push_back(option == "--trace" ? dir + "/" + url : url);
  }
  if (option == "--disassemble" || option == "--assemble")
    s.dump.clear();  // the run turns text into text, no machine runs
  s.password = password;
}

Session draw_session(uint64_t seed, uint64_t k, const Vocabulary& v, const std::string& dir) {
  Draw d(seed, k);
  Session s;
  if (d.chance(15)) {
    static const std::vector<std::string> kinds = {"32", "16", "none", "unknown"};
    s.args.push_back("--pci-bios");
    s.args.push_back(d.pick(kinds));
  }
  const int controllers = d.chance(65) ? 0 : int(1 + d.below(3));
  int disks = 0;
  for (int c = 0; c < std::max(controllers, 1); ++c) {
    if (controllers > 0) {
      s.args.push_back("--controller");
      s.args.push_back(controller_keys(d, v));
    }
    // Distinct ids on one bus, now and then one that is no SCSI id of a
    // target (7, 8) or given twice.
    std::vector<int> ids = {0, 1, 2, 3, 4, 5, 6};
    for (int t = int(d.below(4)); t > 0; --t) {
      int id = ids.empty() ? 0 : ids[d.below(ids.size())];
      if (d.chance(2)) id = int(7 + d.below(2));
      if (!d.chance(2)) ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
      s.args.push_back("--target");
      s.args.push_back(std::to_string(id) + ":" + target_keys(d, v, dir, disks++, s));
    }
  }
  if (d.chance(8)) {
    s.args.push_back("--trace");
    s.args.push_back(dir + "/trace.txt");
    if (d.chance(50)) s.args.push_back("--trace-script");
    if (d.chance(30)) s.args.push_back("--trace-registers");
  }
  // Now and then a command line a hostile user might type: one argument
  // cut short or with a byte changed (any byte but NUL, which argv cannot
  // hold), or one more argument that is no option at all.
  // Arguments with a path are left alone: damaged, a path could name a file
  // outside the session's folder.
  if (!s.args.empty() && d.chance(6)) {
    std::string& a = s.args[d.below(s.args.size())];
    if (a.find('/') != std::string::npos) {
      // left as it is
    } else if (d.chance(30)) {
      a.resize(d.below(a.size() + 1));
    } else if (!a.empty()) {
      a[d.below(a.size())] = char(1 + d.below(255));
    }
  }
  if (d.chance(1)) s.args.push_back(raw_bytes(d, 8) + "x");
  for (std::string& a : s.args) a.erase(std::remove(a.begin(), a.end(), '\0'), a.end());
  s.input = draw_input(d);
  draw_dump(seed, k, dir, s);
  draw_password(seed, k, dir, s);
  return s;
}

// --- running -----------------------------------------------------------------

// What is wrong with a dump a clean run wrote, or "" when nothing is.
std::string dump_trouble(const std::string& dump) {
  if (dump.find("$enddefinitions $end\n") == std::string::npos) return "the dump has no header";
  std::istringstream lines(dump);
  unsigned long long last = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] != '#') continue;
    const unsigned long long t = std::strtoull(line.c_str() + 1, nullptr, 10);
    if (t < last) return "the dump goes back in time at " + line;
    last = t;
  }
  return "";
}

// No session needs more: the machine's memory, a few small disks and the
// sanitizers' own. More means memory follows something it must not.
constexpr long kMostMemoryKiB = 512 * 1024;

struct Running {
  pid_t pid;
  uint64_t k;
  std::string dir;
  Session session;
  std::time_t deadline;
  bool timed_out = false;
};

bool write_file(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary);
  out << data;
  return bool(out);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void remove_tree(const std::string& dir) {
  std::string command = "rm -rf '" + dir + "'";
  if (std::system(command.c_str()) != 0)
    std::fprintf(stderr, "random_sessions: cannot remove %s\n", dir.c_str());
}

pid_t start(const std::string& program, const Running& r) {
  const std::string input = r.dir + "/input";
  if (!write_file(input, r.session.input)) return -1;
  for (const auto& [path, head] : r.session.images) {
    if (!write_file(path, head) || truncate(path.c_str(), 1 << 20) != 0) return -1;
  }
  pid_t pid = fork();
  if (pid != 0) return pid;
  setpgid(0, 0);
  if (chdir(r.dir.c_str()) != 0) _exit(120);
  int in = open(input.c_str(), O_RDONLY);
  const std::string out_path = r.session.password.empty() ? "/dev/null" : r.dir + "/stdout";
  int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  int err = open((r.dir + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (in < 0 || out < 0 || err < 0) _exit(121);
  dup2(in, 0);
  dup2(out, 1);
  dup2(err, 2);
  setenv("HOME", r.dir.c_str(), 1);
  setenv("XDG_DATA_HOME", (r.dir + "/data").c_str(), 1);
  setenv("UBSAN_OPTIONS", "halt_on_error=1:abort_on_error=1:print_stacktrace=1", 0);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : r.session.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execv(program.c_str(), argv.data());
  _exit(127);
}

// Why a finished run is not clean, or "" when it is.
std::string judge(int status, const Running& r, const std::string& err) {
  if (r.timed_out) return "no end within the time-out";
  if (WIFSIGNALED(status)) return std::string("killed by signal ") + strsignal(WTERMSIG(status));
  const int code = WEXITSTATUS(status);
  for (const char* report : {"runtime error:", "AddressSanitizer", "LeakSanitizer"})
    if (err.find(report) != std::string::npos)
      return std::string("sanitizer report (") + report + ")";
  if (code != 1 && code != 2) return "exit status " + std::to_string(code);
  return "";
}

// "" unless `shown` holds the password as typed or as a message quotes it
// (each control character as \xNN).
std::string password_trouble(const std::string& password, const std::string& shown) {
  std::string escaped;
  for (unsigned char c : password) {
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02x", c);
    escaped += c < 0x20 || c == 0x7F ? std::string(hex) : std::string(1, char(c));
  }
  if (shown.find(password) != std::string::npos || shown.find(escaped) != std::string::npos)
    return "the password shows";
  return "";
}

std::string quoted(const std::string& a) {
  std::string q = "'";
  for (char c : a) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

const char kUsage[] =
    "usage: random_sessions [--seed S] [--sessions N] [--first K] [--jobs J]\n"
    "                       [--timeout SECONDS] [--keep DIR] [--list] VYXDIAG\n"
    "Runs N random operator sessions (K to K+N-1 of seed S, default 1, 100, 0)\n"
    "against VYXDIAG, J at a time (default 4), each given SECONDS to end\n"
    "(default 30). Failed sessions are kept in DIR (default ./random-sessions);\n"
    "--list prints every session as it ends. Exit status 0 when all were clean.\n";

[[noreturn]] void usage(FILE* to, int status) {
  std::fputs(kUsage, to);
  std::exit(status);
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t seed = 1, sessions = 100, first = 0;
  long jobs = 4, timeout = 30;
  std::string keep = "random-sessions";
  bool list = false;
  static const option kOptions[] = {
      {"seed", required_argument, nullptr, 's'},
      {"sessions", required_argument, nullptr, 'n'},
      {"first", required_argument, nullptr, 'f'},
      {"jobs", required_argument, nullptr, 'j'},
      {"timeout", required_argument, nullptr, 't'},
      {"keep", required_argument, nullptr, 'k'},
      {"list", no_argument, nullptr, 'l'},
      {"help", no_argument, nullptr, 'h'},
      {nullptr, 0, nullptr, 0},
  };
  for (int c; (c = getopt_long(argc, argv, "", kOptions, nullptr)) != -1;) {
    switch (c) {
      case 's':
        seed = std::strtoull(optarg, nullptr, 10);
        break;
      case 'n':
        sessions = std::strtoull(optarg, nullptr, 10);
        break;
      case 'f':
        first = std::strtoull(optarg, nullptr, 10);
        break;
      case 'j':
        jobs = std::max(1L, std::strtol(optarg, nullptr, 10));
        break;
      case 't':
        timeout = std::max(1L, std::strtol(optarg, nullptr, 10));
        break;
      case 'k':
        keep = optarg;
        break;
      case 'l':
        list = true;
        break;
      case 'h':
        usage(stdout, 0);
      default:
        usage(stderr, 2);
    }
  }
  if (optind + 1 != argc) usage(stderr, 2);
  const int i = optind;
  char* real = realpath(argv[i], nullptr);
  if (real == nullptr) {
    std::fprintf(stderr, "random_sessions: %s: %s\n", argv[i], std::strerror(errno));
    return 2;
  }
  const std::string program = real;
  std::free(real);
  const Vocabulary vocabulary = read_vocabulary(program);

  char base_template[] = "/tmp/vyx-sessions.XXXXXX";
  if (mkdtemp(base_template) == nullptr) {
    std::perror("random_sessions: mkdtemp");
    return 1;
  }
  const std::string base = base_template;

  // SIGCHLD is taken with sigtimedwait: the loop sleeps until a run ends or
  // the next deadline comes, never polls.
  sigset_t chld;
  sigemptyset(&chld);
  sigaddset(&chld, SIGCHLD);
  sigprocmask(SIG_BLOCK, &chld, nullptr);

  std::vector<Running> running;
  std::map<int, uint64_t> statuses;
  uint64_t next = first, failed = 0;
  const uint64_t end = first + sessions;
  while (next < end || !running.empty()) {
    while (next < end && long(running.size()) < jobs) {
      Running r;
      r.k = next++;
      r.dir = base + "/" + std::to_string(r.k);
      mkdir(r.dir.c_str(), 0700);
      r.session = draw_session(seed, r.k, vocabulary, r.dir);
      r.deadline = std::time(nullptr) + timeout;
      r.pid = start(program, r);
      if (r.pid < 0) {
        std::perror("random_sessions: start");
        return 1;
      }
      running.push_back(std::move(r));
    }
    timespec wait{1, 0};
    sigtimedwait(&chld, nullptr, &wait);
    const std::time_t now = std::time(nullptr);
    for (std::size_t j = 0; j < running.size();) {
      Running& r = running[j];
      int status = 0;
      rusage usage{};
      pid_t done = wait4(r.pid, &status, WNOHANG, &usage);
      if (done == 0) {
        if (now >= r.deadline && !r.timed_out) {
          r.timed_out = true;
          kill(-r.pid, SIGKILL);
        }
        ++j;
        continue;
      }
      const std::string err = read_file(r.dir + "/stderr");
      std::string why = judge(status, r, err);
      if (why.empty() && usage.ru_maxrss > kMostMemoryKiB)
        why = "used " + std::to_string(usage.ru_maxrss / 1024) + " MiB";
      if (why.empty() && !r.session.password.empty())
        why = password_trouble(r.session.password, read_file(r.dir + "/stdout") + err +
                                                       read_file(r.dir + "/trace.txt"));
      if (why.empty() && !r.session.dump.empty() && WIFEXITED(status) && WEXITSTATUS(status) == 1)
        why = dump_trouble(read_file(r.session.dump));
      if (WIFEXITED(status)) ++statuses[WEXITSTATUS(status)];
      if (list) {
        std::string command;
        for (const std::string& a : r.session.args) command += " " + a;
        std::printf("session %llu: status %d:%s: %s\n", (unsigned long long)r.k,
                    WIFEXITED(status) ? WEXITSTATUS(status) : -1, command.c_str(),
                    err.substr(0, err.find('\n')).c_str());
      }
      if (!why.empty()) {
        ++failed;
        mkdir(keep.c_str(), 0700);
        const std::string stem = keep + "/session-" + std::to_string(r.k);
        std::string command = quoted(program);
        for (const std::string& a : r.session.args) command += " " + quoted(a);
        write_file(stem + ".input", r.session.input);
        write_file(stem + ".stderr", err);
        write_file(stem + ".command", command + " <" + stem + ".input\n");
        std::printf("session %llu: %s; kept as %s.*\n", (unsigned long long)r.k, why.c_str(),
                    stem.c_str());
      }
      remove_tree(r.dir);
      running.erase(running.begin() + long(j));
    }
  }
  remove_tree(base);

  std::printf("random_sessions: seed %llu, sessions %llu to %llu: %llu clean, %llu failed",
              (unsigned long long)seed, (unsigned long long)first, (unsigned long long)(end - 1),
              (unsigned long long)(sessions - failed), (unsigned long long)failed);
  for (const auto& [code, count] : statuses)
    std::printf("%sstatus %d: %llu", code == statuses.begin()->first ? " (" : ", ", code,
                (unsigned long long)count);
  std::printf("%s\n", statuses.empty() ? "" : ")");
  return failed == 0 ? 0 : 1;
}
