// The command line of vyxdiag: what machine to build and what to do.
//
//   vyxdiag [OPTION]...
//
// Parsing only: nothing is opened or created here, so a bad option is found
// before anything starts. The start-up (startup.cpp) acts on the result.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/pcibios.h"
#include "sim/disk/options.h"
#include "sim/machine.h"

namespace app {

struct TargetSpec {
  int id = 0;
  sim::disk::DiskOptions disk;
};

// One controller (a PCI function) and the targets on its SCSI bus.
struct ControllerSpec {
  sim::ControllerConfig config;
  std::vector<TargetSpec> targets;
};

struct RunOptions {
  enum class Action { kRun, kHelp, kVersion, kDisassemble };
  Action action = Action::kRun;

  // In BIOS order; never empty after a successful parse (one default
  // controller when no --controller was given).
  std::vector<ControllerSpec> controllers;
  bool any_target = false;  // some --target was given: no default disk

  dos::PciBiosKind pci_bios = dos::PciBiosKind::k32;
  std::string trace_path;  // empty: no trace; "-": standard error
  bool trace_script = false;
  bool trace_registers = false;
  bool realtime = false;
  std::string disassemble_path;
};

// Parses argv. On failure returns false with one line in `error` (no
// program name, no newline). Targets go on the bus of the last --controller
// before them, or of the first controller when none precedes them.
bool parse_command_line(int argc, char** argv, RunOptions& out, std::string& error);

// The --help text and the --version line.
void print_help(FILE* out);
void print_version(FILE* out);

}  // namespace app
