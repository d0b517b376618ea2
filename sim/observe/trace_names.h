// Name tables of the bus trace and the disassembler: plain data, each an array
// of {value, name} ending in a {0, nullptr} sentinel, read by name_of().
// Commands are named by the command table (sim/scsi/commands.h).
#pragma once

#include <cstdint>

namespace sim::names {

struct Name {
  uint32_t value;
  const char* name;
};

// The name of `value` in `table`, or nullptr when the table has none.
const char* name_of(const Name* table, uint32_t value);

// Bus phases by the code on MSG, C/D, I/O.
extern const Name kPhases[];
// Messages by their first byte (0x80 and up are IDENTIFY, not listed).
extern const Name kMessages[];
// Extended messages by their code (the byte after the length).
extern const Name kExtendedMessages[];
// Status bytes.
extern const Name kStatus[];
// Sense keys.
extern const Name kSenseKeys[];
// Additional sense codes, keyed by ASC << 8 | ASCQ.
extern const Name kAdditionalSense[];
// Page control of MODE SENSE (byte 2 bits 7-6).
extern const Name kPageControl[];
// Controller conditions, keyed by register offset << 8 | bit (chip_registers.h).
extern const Name kConditions[];

}  // namespace sim::names
