// Parsers for the command line's PCI options. Each returns false with a
// one-line `error` (no program name, no newline) naming the option and the
// fault; `out` changes only on success.
#pragma once

#include <string>
#include <vector>

#include "platform/pcibios.h"
#include "sim/machine.h"

namespace app {

// --controller KEY=VALUE,...: device=1..4 (default 1), io=PORT (I/O base),
// mem=ADDR (memory base), decode=both|io|mem|none (default both). Numbers
// are decimal or 0x hex. Both bases are multiples of 0x100, as the
// controller's base address registers decode them; the memory base lies in
// the adapter space (0xA0000 up) or above, never in conventional RAM. An
// empty list is the default controller.
bool parse_controller(const char* arg, sim::ControllerConfig& out, std::string& error);

// The controllers of one machine, in BIOS order (numbered from 1 in the
// message). Two whose I/O blocks or memory windows coincide would answer the
// same addresses, and the machine lets the first one win, so the program
// would drive another bus than the one chosen: refused. A PC's BIOS never
// assigns two functions one base.
bool check_controllers(const std::vector<sim::ControllerConfig>& controllers, std::string& error);

// --pci-bios 32|16|none|unknown.
bool parse_pci_bios(const char* arg, dos::PciBiosKind& out, std::string& error);

}  // namespace app
