// --run-script: a script of one's own on the simulated chip. The script is
// placed in host memory, the chip is reset and set up as the program's own
// start-up sets it up, and the script runs from its entry until it stops;
// what stopped it, the registers and the dumps are printed.
#pragma once

#include <cstdio>
#include <string>

#include "runner/script_options.h"
#include "sim/asm/assembler.h"
#include "sim/machine.h"

namespace runner {

// Exit statuses: stopped at an interrupt instruction, stopped otherwise.
constexpr int kStoppedAtInt = 0;
constexpr int kStoppedOtherwise = 4;

// The options with every label looked up in `program`, checked against
// the host memory: where the script starts, what is preset and dumped.
struct Plan {
  const sim::assembler::Program* program = nullptr;
  uint32_t entry = 0;  // script offset
  struct Preset {
    int reg, width;
    uint32_t value;
  };
  std::vector<Preset> presets;
  struct Dump {
    uint32_t address, length;
  };
  std::vector<Dump> dumps;
  uint64_t limit_ns = 0;
  std::size_t controller = 0;  // the machine's controller it runs on
};

// False with one line in `error` when an option names what the script
// does not have, or a range lies outside the host's RAM.
bool make_plan(const ScriptOptions& options, const sim::assembler::Program& program, Plan& plan,
               std::string& error);

// False with one line in `error` when the program could not reach the
// registers of controller `index` (no I/O decoding, no window below 1 MiB).
bool reachable(const sim::ControllerConfig& config, std::size_t index, std::string& error);

// Runs the plan on its controller of `machine`, which is installed as the
// program's hardware; prints on standard output and returns the exit
// status.
int run_script(sim::Machine& machine, const Plan& plan);

}  // namespace runner
