// The run time's start-up: the command line becomes a simulated PC, which is
// installed as the program's hardware before main goes on with the program.
#include "platform/startup.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/command_line.h"
#include "app/default_image.h"
#include "app/passwords.h"
#include "app/trace_file.h"
#include "platform/console.h"
#include "platform/hardware.h"
#include "platform/pcibios.h"
#include "runner/run_script.h"
#include "sim/asm/script_file.h"
#include "sim/disk/disk.h"
#include "sim/disk/passthrough_unit.h"
#include "sim/machine.h"
#include "sim/observe/disasm.h"
#include "sim/observe/observer_list.h"
#include "sim/observe/trace.h"
#include "sim/observe/vcd.h"

namespace platform {
namespace {

// Files and directories this start-up created, removed again when it is
// refused, so a refused start leaves nothing behind (no new image, no empty
// trace, no data directory for the default image).
std::vector<std::string> created;
std::vector<std::string> created_dirs;  // parents first

// Bad options: one line, status 2, and nothing has started. `line` is
// shown as it is: one plain line, no password in it.
[[noreturn]] void refuse_with(const std::string& line) {
  for (const std::string& path : created) unlink(path.c_str());
  for (auto dir = created_dirs.rbegin(); dir != created_dirs.rend(); ++dir) rmdir(dir->c_str());
  std::fprintf(stderr, "vyxdiag: %s\n", line.c_str());
  std::exit(2);
}

[[noreturn]] void refuse(const std::string& why) {
  refuse_with(app::printable(app::without_passwords(why)));
}

// A standard descriptor the caller closed (vyxdiag >&-) would be the number
// the first file opened gets: an image would then receive the console's
// output, or be read as the operator's input. Each closed one is opened on
// /dev/null before anything else is opened.
void open_standard_descriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lower ones are open by now, so the lowest free number is fd.
    int null_fd = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (null_fd < 0) _exit(2);  // not even /dev/null: nothing can be said
    if (null_fd != fd) {
      dup2(null_fd, fd);
      close(null_fd);
    }
  }
}

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// The default machine's disk: id 0 on the first controller, offering
// synchronous transfer, on the persistent image.
void add_default_disk(app::RunOptions& run) {
  app::TargetOptions t;
  std::string error;
  if (!app::parse_target("0:sync=50/8", t, error)) refuse(error);
  if (!app::default_image_path(t.disk.image, error, created_dirs)) refuse(error);
  run.controllers.front().targets.push_back(std::move(t));
}

// The part number the program gives each controller, by BIOS order: it
// lists its parts by device id, and those of one device id in BIOS order.
// The trace names each bus by it, as the operator chose the part.
std::vector<int> part_numbers(const std::vector<app::ControllerOptions>& controllers) {
  std::vector<int> parts;
  for (std::size_t c = 0; c < controllers.size(); ++c) {
    int before = 0;
    for (std::size_t o = 0; o < controllers.size(); ++o) {
      const uint16_t mine = controllers[c].config.device_id,
                     other = controllers[o].config.device_id;
      if (other < mine || (other == mine && o < c)) ++before;
    }
    parts.push_back(before);
  }
  return parts;
}

struct Disk {
  int controller;
  int id;
  std::unique_ptr<sim::Target> target;
};

// Opens (or creates) every image before anything runs, so a locked or
// unreadable image stops the start-up with status 2.
std::vector<Disk> open_disks(const app::RunOptions& run) {
  std::vector<Disk> disks;
  for (std::size_t c = 0; c < run.controllers.size(); ++c) {
    for (const app::TargetOptions& t : run.controllers[c].targets) {
      const std::string& image = t.disk.image;
      bool is_new = !image.empty() && !exists(image);
      std::string error;
      std::unique_ptr<sim::Target> target = t.disk.iscsi.empty()
                                                ? sim::disk::make_disk(t.disk, error)
                                                : sim::disk::make_iscsi_disk(t.disk, t.id, error);
      if (target == nullptr) {
        disks.clear();  // release the images' locks before removing any
        refuse(error);
      }
      if (is_new) created.push_back(image);
      disks.push_back({int(c), t.id, std::move(target)});
    }
  }
  return disks;
}

// At exit, after the machine, the trace and the dump are gone: output that
// could not be written (the console's, --help's, the trace, the dump) changes
// the exit status.
void end_with_output_status() {
  const bool console_failed = dos::console_output_failed();
  std::fflush(nullptr);
  if (console_failed || app::trace_write_failed()) _exit(app::kOutputFailedStatus);
}

// Output into a pipe whose reader is gone (vyxdiag | head) ends the program
// by SIGPIPE, as it ends any filter, possibly while the terminal reads single
// keys without echo: put the terminal back first, then die of the signal.
// Where the parent ignores SIGPIPE the write fails instead, and the exit
// status says so (end_with_output_status).
void on_broken_pipe(int sig) {
  dos::console_restore();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

// Ctrl-Z stops the program, maybe in a key wait: the shell gets the
// terminal as it was found, and fg gives the program back the modes it had.
void on_stop(int sig) {
  termios mine;
  bool tty = tcgetattr(STDIN_FILENO, &mine) == 0;
  dos::console_restore();
  std::signal(sig, SIG_DFL);
  sigset_t self;
  sigemptyset(&self);
  sigaddset(&self, sig);
  sigprocmask(SIG_UNBLOCK, &self, nullptr);  // a handler runs with its signal blocked
  std::raise(sig);                           // stops here until SIGCONT
  if (tty) tcsetattr(STDIN_FILENO, TCSANOW, &mine);
  std::signal(sig, on_stop);
}

// A signal the parent set to be ignored stays ignored (a shell without job
// control ignores SIGTSTP for its children: stopping then would hang).
void catch_unless_ignored(int sig, void (*handler)(int)) {
  if (std::signal(sig, handler) == SIG_IGN) std::signal(sig, SIG_IGN);
}

}  // namespace

void startup(int argc, char** argv) {
  open_standard_descriptors();
  dos::console_open_output();
  // A file-size limit (ulimit -f) would kill the program at the first write
  // past it, leaving a new image empty: ignored, that write fails with
  // EFBIG like any other, and a WRITE, the trace or the dump reports it.
  std::signal(SIGXFSZ, SIG_IGN);
  // Registered before anything else exists, so it runs last of all.
  std::atexit(end_with_output_status);
  app::RunOptions run;
  std::string error;
  if (!app::parse_command_line(argc, argv, run, error)) refuse_with(error);

  switch (run.action) {
    case app::RunOptions::Action::kHelp:
      app::print_help(stdout);
      std::exit(0);
    case app::RunOptions::Action::kVersion:
      app::print_version(stdout);
      std::exit(0);
    case app::RunOptions::Action::kDisassemble:
      std::exit(sim::disassemble_file(run.disassemble_path.c_str(), stdout,
                                      app::without_passwords(run.disassemble_path).c_str()));
    case app::RunOptions::Action::kAssemble:
      std::exit(sim::assembler::assemble_file(run.assemble_path.c_str(), stdout,
                                              app::without_passwords(run.assemble_path).c_str()));
    case app::RunOptions::Action::kRun:
    case app::RunOptions::Action::kRunScript:
      break;
  }

  // A script of one's own: read, assembled and checked before anything
  // starts, so a bad one leaves nothing behind.
  static sim::assembler::Program script;
  runner::Plan plan;
  const bool run_script = run.action == app::RunOptions::Action::kRunScript;
  if (run_script) {
    const std::string shown = app::without_passwords(run.script.path);
    if (!sim::assembler::load_script(run.script.path.c_str(), script, shown.c_str())) std::exit(2);
    if (!runner::make_plan(run.script, script, plan, error)) refuse(error);
    if (!runner::reachable(run.controllers[plan.controller].config, plan.controller, error))
      refuse(error);
  }

  if (!run.any_target) add_default_disk(run);
  int trace_fd = -1;
  if (!run.trace_path.empty() && run.trace_path != "-") {
    bool is_new = false;
    if (!app::trace_is_no_image(run, error)) refuse(error);
    trace_fd = app::open_trace_file(run.trace_path, is_new, error);
    if (trace_fd < 0) refuse(error);
    if (is_new) created.push_back(run.trace_path);
  }
  int vcd_fd = -1;
  if (!run.vcd_path.empty()) {
    if (trace_fd >= 0 && app::same_file(run.trace_path, run.vcd_path))
      refuse("--vcd: " + run.vcd_path + " is the trace file as well");
    bool is_new = false;
    if (!app::output_is_no_image(run, run.vcd_path, "--vcd", error)) refuse(error);
    vcd_fd = app::open_trace_file(run.vcd_path, is_new, error, "--vcd");
    if (vcd_fd < 0) refuse(error);
    if (is_new) created.push_back(run.vcd_path);
  }
  std::vector<Disk> disks = open_disks(run);
  FILE* trace_file = run.trace_path == "-" ? app::trace_on_stderr() : nullptr;
  if (trace_fd >= 0) trace_file = app::commit_trace_file(trace_fd, run.trace_path, error);
  if (trace_fd >= 0 && trace_file == nullptr) refuse(error);
  // The dump flushes itself whenever the machine has caught up with its clock.
  FILE* vcd_file = nullptr;
  if (vcd_fd >= 0) vcd_file = app::commit_trace_file(vcd_fd, run.vcd_path, error, "--vcd", false);
  if (vcd_fd >= 0 && vcd_file == nullptr) refuse(error);
  created.clear();
  created_dirs.clear();
  // All live until the process ends: the program uses the machine up to
  // its last instruction, and the machine reports to the trace and the
  // dump, which writes its end when it is destroyed at exit.
  static std::unique_ptr<sim::BusObserver> trace;
  static std::unique_ptr<sim::BusObserver> vcd;
  static sim::ObserverList both;
  static sim::Machine machine;
  if (trace_file != nullptr) {
    trace = sim::make_bus_trace(trace_file, run.trace_script, run.trace_registers,
                                part_numbers(run.controllers));
  }
  if (vcd_file != nullptr)
    vcd = sim::make_vcd_writer(vcd_file, int(run.controllers.size()), run.vcd_from,
                               part_numbers(run.controllers));
  if (trace != nullptr && vcd != nullptr) {
    both.add(trace.get());
    both.add(vcd.get());
    machine.set_observer(&both);
  } else if (trace != nullptr || vcd != nullptr) {
    machine.set_observer(trace != nullptr ? trace.get() : vcd.get());
  }
  for (const app::ControllerOptions& c : run.controllers) machine.add_controller(c.config);
  for (Disk& d : disks) machine.attach(d.controller, d.id, std::move(d.target));
  machine.set_realtime(run.realtime);
  dos::set_pci_bios_kind(run.pci_bios);

  install(&machine);
  if (run_script) std::exit(runner::run_script(machine, plan));
  dos::console_open(stdin);
  catch_unless_ignored(SIGPIPE, on_broken_pipe);
  catch_unless_ignored(SIGTSTP, on_stop);
}

}  // namespace platform
