// --controller KEY=VALUE,...: one controller (a PCI function) and the disks
// on its SCSI bus.
#pragma once

#include <string>
#include <vector>

#include "app/key_list.h"
#include "app/target_options.h"
#include "sim/machine.h"

namespace app {

struct ControllerOptions {
  sim::ControllerConfig config;
  bool io_given = false;  // io= was given; otherwise assign_bases picks one
  bool mem_given = false;
  std::vector<TargetOptions> targets;
};

// The keys of --controller, in the order --help lists them.
std::span<const Key<ControllerOptions>> controller_keys();

// Parses the key list (empty: the default controller). Both bases are
// multiples of 0x100, as the controller's base address registers decode
// them; the memory base lies in the adapter space (0xA0000 up) or above,
// never in conventional RAM. On failure returns false with one line in
// `error`, "--controller ARG: WHY"; `out` is then unchanged.
bool parse_controller(const char* arg, ControllerOptions& out, std::string& error);

// Gives the controllers of one machine (in BIOS order) their bases, as a
// PC's BIOS assigns them: a base given with io= or mem= stays, and every
// other controller gets the next free one, counting down from the default
// (I/O 0xd800, memory 0xdfe00). Two given bases that coincide would answer
// the same addresses, so the program would drive another bus than the one
// chosen: refused, with one line in `error` numbering the controllers from 1.
bool assign_bases(std::vector<ControllerOptions>& controllers, std::string& error);

}  // namespace app
