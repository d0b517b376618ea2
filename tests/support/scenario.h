// A scenario for tests that run the program's own functions on the simulated
// machine: one controller (PCI function 0) with the targets a test attaches,
// every program module's state as at program start, the console reading a
// given string, and standard output captured so tests compare exact text.
//
// Only one Scenario may exist at a time (the program's state is global).
// A failing test gets the captured output echoed to standard error.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "sim/disk/disk.h"
#include "sim/machine.h"
#include "tests/support/scripted_target.h"

namespace vyx_test {

// Thrown by dos::exit while a Scenario is active.
struct ProgramExit {
  int status;
};

// Standard output (file descriptor 1) into a temporary file while it lives.
class StdoutCapture {
 public:
  StdoutCapture();
  ~StdoutCapture();
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;

  // Text written since the last take() (or since the capture began).
  std::string take();
  // Everything written since the capture began.
  std::string all();

 private:
  std::string read_from(long pos);
  std::FILE* file_ = nullptr;
  int saved_fd_ = -1;
  long taken_ = 0;
};

// Options of a 1 MiB disk of 512-byte blocks (2048 blocks, last block 2047).
sim::disk::DiskOptions small_disk();
// The same without the unit attention of power-on, so that the first command
// a test sends gets its own answer.
sim::disk::DiskOptions quiet_disk();

class Scenario {
 public:
  // The machine's one controller uses `config`; the program's register
  // globals are left as at start (memory window at 0xD800:0x7E00, where the
  // default controller's window lies). `input` is the whole console input.
  explicit Scenario(const sim::ControllerConfig& config = {}, const std::string& input = "");
  ~Scenario();
  Scenario(const Scenario&) = delete;
  Scenario& operator=(const Scenario&) = delete;

  sim::Machine& machine() { return *machine_; }
  sim::Controller& controller();

  // Puts a disk at `id`, on memory unless options.image names a file.
  sim::disk::Disk& attach_disk(int id, const sim::disk::DiskOptions& options = small_disk());
  // Puts a scripted target at `id`.
  sim::ScriptedTarget& attach_scripted(int id, std::vector<sim::ScriptedTarget::Step> steps = {});
  void attach(int id, std::unique_ptr<sim::Target> target);

  // Replaces the console input (the rest of the old input is dropped).
  void set_input(const std::string& input);
  // Register access through the controller's I/O ports (at its io_base)
  // instead of its window.
  void use_ports();

  // Brings the controller up as start-up does, without the self-test and
  // the probe: init_siop, init_table, init_script. Output is discarded.
  void bring_up();
  // bring_up, then marks `id` attached with the given capacity, as a probe
  // that found it would (offperiod 0).
  void bring_up_attached(int id, uint32_t lastblock, uint16_t blocklength);

  // Console output since the last call.
  std::string output() { return capture_.take(); }
  std::string all_output() { return capture_.all(); }

 private:
  std::unique_ptr<sim::Machine> machine_;
  sim::ControllerConfig config_;
  int controller_ = 0;
  StdoutCapture capture_;
};

// Bytes at physical address `phys` in real-mode memory.
std::vector<uint8_t> bytes_at(uint32_t phys, std::size_t n);

}  // namespace vyx_test
