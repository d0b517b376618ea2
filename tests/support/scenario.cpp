/*
 * Builds one test's world on the simulated machine and takes it down again. A Scenario owns the
 * machine and a capture of file descriptor 1, installs the machine as the platform's hardware, and
 * resets the program's modules and free memory. A test then attaches targets, picks window or port
 * access, calls bring_up and the program's own functions, and compares the captured text. The
 * destructor unhooks the global state so that another Scenario can follow.
 */
#include "tests/support/scenario.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

#include "COMMANDS/commands.h"
#include "OS/os.h"
#include "PCI/pci.h"
#include "PCIEXP/script.h"
#include "PCIEXP/siop.h"
#include "TOOLS/tools.h"
#include "platform/console.h"
#include "platform/dosrt.h"
#include "platform/hardware.h"
#include "platform/realmode.h"
#include "sim/chip/controller.h"

using dos::far_ptr;

namespace vyx_test {
namespace {

bool scenario_active = false;

// Leaves by exception, so dos::exit unwinds through the program's functions to the test, which can
// check the status.
[[noreturn]] void throw_exit(int status) {
  throw ProgramExit{status};
}

// The heap and the stack region hold whatever earlier scenarios left there;
// zero them (and conventional memory above the data segment) so that every
// scenario starts from the same memory. The statics below the heap are
// restored by the modules' reset functions.
void clear_free_memory() {
  dos::heap_reset();
  // A trial block shows where the heap's first block lands. Clearing starts two bytes below it,
  // and the second reset gives the block back.
  far_ptr<void> first = dos::heap_alloc(2);
  dos::heap_reset();
  uint8_t* mem = dos::memory();
  uint32_t heap_start = dos::linear(dos::kDataSegment, uint16_t(first.off() - 2));
  uint32_t ds_end = dos::linear(dos::kDataSegment, 0xFFFF) + 1;
  std::memset(mem + heap_start, 0, ds_end - heap_start);
  std::memset(mem + ds_end, 0, 0xA0000 - ds_end);
}

}  // namespace

// --- StdoutCapture -----------------------------------------------------------

StdoutCapture::StdoutCapture() {
  // Text buffered before the capture must reach the old descriptor first, or it would turn up in
  // the temporary file.
  std::fflush(stdout);
  file_ = std::tmpfile();
  if (file_ == nullptr) throw std::runtime_error("tmpfile failed");
  saved_fd_ = dup(1);
  dup2(fileno(file_), 1);
}

StdoutCapture::~StdoutCapture() {
  // Flushed while descriptor 1 still names the temporary file, so that captured text does not leak
  // to the real output.
  std::fflush(stdout);
  dup2(saved_fd_, 1);
  close(saved_fd_);
  std::fclose(file_);
}

std::string StdoutCapture::read_from(long pos) {
  std::fflush(stdout);
  struct stat st {};
  fstat(fileno(file_), &st);
  std::string text;
  if (st.st_size > pos) {
    text.resize(std::size_t(st.st_size - pos));
    // Descriptor 1 shares its file offset with file_ after dup2. pread leaves that offset alone,
    // where a seek would move the place of the next write.
    ssize_t n = pread(fileno(file_), text.data(), text.size(), pos);
    text.resize(n > 0 ? std::size_t(n) : 0);
  }
  return text;
}

std::string StdoutCapture::take() {
  std::string text = read_from(taken_);
  taken_ += long(text.size());
  return text;
}

std::string StdoutCapture::all() {
  return read_from(0);
}

// --- Scenario ----------------------------------------------------------------

sim::disk::DiskOptions small_disk() {
  sim::disk::DiskOptions o;
  o.size = 1u << 20;
  return o;
}

sim::disk::DiskOptions quiet_disk() {
  sim::disk::DiskOptions o = small_disk();
  o.unit_attention = false;
  return o;
}

Scenario::Scenario(const sim::ControllerConfig& config, const std::string& input)
    : machine_(std::make_unique<sim::Machine>()), config_(config) {
  // The members exist by now, so throwing destroys them and the inner capture hands descriptor 1
  // back. This object's destructor does not run, so the flag stays set for the Scenario already
  // alive.
  if (scenario_active) throw std::logic_error("one Scenario at a time");
  scenario_active = true;
  controller_ = machine_->add_controller(config);
  platform::install(machine_.get());
  tools_reset();
  pciexp_reset();
  commands_reset();
  pci_reset();
  os_reset();
  clear_free_memory();
  dos::set_exit_handler(throw_exit);
  dos::console_open_string(input);
}

// The body runs before the members are destroyed, so the hardware is uninstalled while the machine
// still exists. The echo goes to stderr, which the capture does not touch.
Scenario::~Scenario() {
  std::string text = capture_.all();
  dos::set_exit_handler(nullptr);
  dos::console_open_string("");
  platform::install(nullptr);
  scenario_active = false;
  if (::testing::Test::HasFailure())
    std::fprintf(stderr, "--- console output of the failed scenario ---\n%s---\n", text.c_str());
}

sim::Controller& Scenario::controller() {
  return machine_->controller(controller_);
}

sim::disk::Disk& Scenario::attach_disk(int id, const sim::disk::DiskOptions& options) {
  std::string error;
  std::unique_ptr<sim::Target> target;
  if (options.image.empty()) {
    auto disk = sim::disk::make_disk(
        options, std::make_unique<sim::disk::MemoryImage>(options.size, !options.readonly), error);
    target = std::move(disk);
  } else {
    target = sim::disk::make_disk(options, error);
  }
  if (!target) throw std::runtime_error("disk: " + error);
  // Taken before the move: moving the unique_ptr leaves the disk at the same address, so the
  // reference holds for as long as the machine keeps the target.
  auto& disk = static_cast<sim::disk::Disk&>(*target);
  machine_->attach(controller_, id, std::move(target));
  return disk;
}

sim::ScriptedTarget& Scenario::attach_scripted(int id,
                                               std::vector<sim::ScriptedTarget::Step> steps) {
  auto target = std::make_unique<sim::ScriptedTarget>(std::move(steps));
  sim::ScriptedTarget& ref = *target;
  machine_->attach(controller_, id, std::move(target));
  return ref;
}

void Scenario::attach(int id, std::unique_ptr<sim::Target> target) {
  machine_->attach(controller_, id, std::move(target));
}

void Scenario::set_input(const std::string& input) {
  dos::console_open_string(input);
}

// Takes effect from the next register access. With io_base 0xE800, register 0x34 is then port
// 0xE834.
void Scenario::use_ports() {
  MEM_MAP = 0;
  TARN_SEG = config_.io_base;
}

// Discarding moves only the mark of output(); all_output() still includes the start-up text.
void Scenario::bring_up() {
  init_siop();
  init_table();
  init_script();
  (void)output();
}

// Fills the table entry directly and attaches no target. A small_disk() would be lastblock 2047
// and blocklength 512.
void Scenario::bring_up_attached(int id, uint32_t lastblock, uint16_t blocklength) {
  bring_up();
  info[id].attached = 1;
  info[id].lastblock = lastblock;
  info[id].blocklength = blocklength;
  info[id].offperiod = 0;
}

std::vector<uint8_t> bytes_at(uint32_t phys, std::size_t n) {
  const uint8_t* p = dos::memory() + phys;
  return std::vector<uint8_t>(p, p + n);
}

}  // namespace vyx_test
