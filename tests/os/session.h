// A fresh simulated PC for each run of the menu: one controller at the
// default register window, disks on memory, the program's modules as at
// start, input from a string and standard output captured.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/chip/observer.h"
#include "sim/machine.h"

namespace ostest {

// The menu as the operator sees it, followed by the newline written after it.
extern const std::string kMenu;

// One command block that reached a target.
struct Command {
  int target;
  std::vector<uint8_t> bytes;
};

// Notes the command blocks sent on the bus, in order.
class CommandLog : public sim::BusObserver {
 public:
  std::vector<Command> commands;
  void selection(int, uint64_t, int, int target, bool, bool answered) override {
    if (answered) selected_ = target;
  }
  void reselection(int, uint64_t, int target, int) override { selected_ = target; }
  void transfer(int, uint64_t, sim::Phase phase, const uint8_t* bytes, std::size_t n) override {
    if (phase == sim::Phase::kCommand) commands.push_back({selected_, {bytes, bytes + n}});
  }

 private:
  int selected_ = -1;
};

struct DiskSpec {
  int id;
  uint64_t blocks;
  uint32_t block_length = 512;
  uint8_t fill = 0;  // what the medium holds before the run
};

class Session : public ::testing::Test {
 protected:
  void TearDown() override;

  // The disks of the machines the next runs use (default: a 2048-block disk
  // at id 0).
  void disks(const std::vector<DiskSpec>& wanted) { specs_ = wanted; }
  // The whole menu session on a fresh machine: what os_start wrote from the
  // first menu on. The key the probe waits for at the end of the start-up is
  // given before `input`. Start-up output is kept in `startup`.
  std::string run(const std::string& input);
  // Start-up only (init_system), for driving the modules directly.
  void start();
  // Output of `body` run with standard output captured.
  template <class F>
  std::string captured(F body) {
    ::testing::internal::CaptureStdout();
    body();
    return ::testing::internal::GetCapturedStdout();
  }

  // Commands sent after the start-up finished.
  std::vector<Command> menu_commands() const;
  // Block `lba` of the disk at `id` as the medium now holds it.
  std::vector<uint8_t> block(int id, uint64_t lba) const;

  std::string startup;

 private:
  // A fresh machine with the disks, every module back to its start.
  void fresh();

  std::vector<DiskSpec> specs_ = {{0, 2048}};
  std::unique_ptr<sim::Machine> machine_;
  CommandLog log_;
  std::size_t startup_commands_ = 0;
  struct Medium {
    int id;
    uint32_t block_length;
    std::vector<uint8_t>* bytes;
  };
  std::vector<Medium> media_;
};

// Number of non-overlapping occurrences of `what` in `text`.
int count(const std::string& text, const std::string& what);
// True when `text` ends with `tail`.
bool ends_with(const std::string& text, const std::string& tail);
// `text` against a mask where each '%' stands for one lower-case hex digit
// and every other character for itself.
bool matches(const std::string& text, const std::string& mask);
// The dump of the first `n` bytes of the data buffer as it now holds them.
std::string dump_of_buffer(uint16_t n);

}  // namespace ostest
