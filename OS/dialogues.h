// Shared between the menu loop and its dialogues (not part of the module's
// interface).
#pragma once

#include <cstdint>

// The menu's variables. They belong to one run of os_start and are never
// reset between passes: an answer that leaves a field out keeps the value an
// earlier dialogue left there.
struct menu_vars {
  int16_t i = 0;        // menu choice; the register display's row counter
  int16_t drive = 0;    // SCSI id, index into info
  uint32_t block = 0;   // first logical block of Read and Write
  uint16_t number = 0;  // block count of Read and Write, Mode sense length
  int16_t page = 0;     // mode page control and code
  int16_t error = 0;    // the last command's error number
  char yn = 0;          // answer to the confirmation question
};

// The drive question. False when the command must not run: end of input, or
// a drive number outside 0 to 6 (refused with a line of its own).
bool ask_drive(menu_vars& v);
// True for 0 to 6; otherwise writes the operator's refusal line. The command
// layer has a guard of its own (cmd::drive_in_range, COMMANDS/table_fill.h)
// with a line that names the drive: that one protects `info` from any
// caller, this one answers the drive question in the menu's words.
bool drive_in_range(int16_t drive);

void dialogue_read(menu_vars& v);
void dialogue_write(menu_vars& v);
void dialogue_mode_sense(menu_vars& v);
void dialogue_request_sense(menu_vars& v);
void dialogue_sync_neg(menu_vars& v);
void dialogue_format_unit(menu_vars& v);
void dialogue_prepare_dos(menu_vars& v);
