// The settings of one controller as the machine builds it: its PCI
// identity and bases, what the BIOS left decoded, the watchdog's limit and
// the faults it is to show. The command line fills them from --controller.
#pragma once

#include <cstdint>

#include "sim/chip/controller_faults.h"

namespace sim {

struct ControllerConfig {
  uint16_t device_id = 1;     // PCI device id 1 to 4
  uint16_t io_base = 0xD800;  // I/O base (256 ports)
  uint32_t mem_base = 0xDFE00;
  // The memory base register's low four bits as the function reports them
  // (memory indicator, type, prefetchable); no part of the address.
  uint8_t mem_type_bits = 0;
  bool io_decode = true;  // command-register bits the BIOS left set
  bool mem_decode = true;
  bool bus_master = true;
  // Instructions one run may execute without a bus event before the
  // watchdog stops it (DSTAT 0x02); 64 times as many in all, bus events or
  // not.
  uint32_t watchdog_instructions = 1u << 20;
  // Faults the chip shows on chosen starts of its script processor.
  ChipFaultPlan faults{};
};

}  // namespace sim
