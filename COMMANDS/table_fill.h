// Filling the transfer table for one command: the pieces every command of
// this module shares.
#pragma once

#include <cstdint>

#include "COMMANDS/commands.h"
#include "PCIEXP/script.h"
#include "TOOLS/tools.h"

// Internal to the command layer.
namespace cmd {

// Writes one entry of the transfer table.
inline void set_entry(int entry, uint32_t count, uint32_t address) {
  buffer_table[entry].count = count;
  buffer_table[entry].address = address;
}

template <class T>
void set_entry(int entry, uint32_t count, dos::far_ptr<T> data) {
  set_entry(entry, count, getPhysAddr(data));
}

// The selection word: SCNTL3 value, target id, SYNC_XFER value (high byte of
// `setting`; 0 selects asynchronously).
inline void set_device(int16_t drive, uint16_t setting) {
  buffer_table[device].count =
      uint32_t(scntl3_val) << 24 | uint32_t(uint16_t(drive)) << 16 | setting;
}

// The three entries of a plain command: IDENTIFY with disconnect privilege
// out, the status byte and each message byte in.
void set_plain_messages();

// False (and one line on the console) when `drive` is no SCSI id 0 to 6, so
// `info` is never indexed out of range. The command layer's own guard, for
// any caller; the menu asks first with its own check and wording
// (OS/dialogues.h), so an operator meets this line only from a caller that
// skipped the menu's.
bool drive_in_range(int16_t drive);

dos::far_ptr<uint16_t> offperiod_of(int16_t drive);

// Status report: the target's status byte and last message byte.
void print_status_report();

// After a phase mismatch during a command with a data-in phase of unknown
// length: drop what the FIFO still holds and finish from the current phase.
int16_t resume_after_short_data(int16_t drive);

}  // namespace cmd
