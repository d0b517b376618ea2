// The SCSI command layer: per-target table, fixed command blocks and the
// commands, each run through the script.
#pragma once

#include <cstdint>

#include "platform/realmode.h"

struct _info {
  int16_t attached;
  uint32_t lastblock;
  uint16_t blocklength;
  uint16_t offperiod;
};
constexpr int kTargets = 7;  // SCSI ids 0 to 6
extern dos::static_array<_info, kTargets> info;

extern dos::static_array<unsigned char, 1> status;
extern dos::static_array<unsigned char, 1> msg_in;

extern dos::static_array<unsigned char, 1> identify_msg;
extern dos::static_array<unsigned char, 6> test_unit_ready_cmd;
extern dos::static_array<unsigned char, 6> inquiry_cmd;
extern dos::static_array<unsigned char, 10> read_capacity_cmd;
extern dos::static_array<unsigned char, 6> sync_msg;
extern dos::static_array<unsigned char, 6> format_unit_cmd;
extern dos::static_array<unsigned char, 6> request_sense_cmd;
extern const unsigned char scntl3_val;

// Result numbers of the command layer beside start_script's. None of the
// refusals puts anything on the bus. 58 to 62 print one line saying why; 56
// and 57 print nothing, as they always have: the number alone is the answer,
// and the caller reports it (the menu's "error = 56").
enum : int16_t {
  kNotAttached = 56,     // the probe did not attach the target
  kRangeRefused = 57,    // no blocks, or blocks past the last one
  kBadDrive = 58,        // not a SCSI id from 0 to 6
  kTooManyBlocks = 59,   // more blocks than the table's 11 data entries
  kBufferTooSmall = 60,  // more bytes than the caller's buffer holds
  kBadLength = 61,       // mode-sense length negative or beyond the buffer
  kNoBlockLength = 62,   // the stored block length is 0 (none read, 0, or 65536 or more)
};

int16_t test_unit_ready(int16_t drive);
int16_t drive_info(int16_t drive, dos::far_ptr<unsigned char> buffer);
void get_drive_info();
// `buffer_size` is the number of bytes `buffer` holds: a request that needs
// more is refused (kBufferTooSmall), so data never runs past the buffer.
int16_t d_rw(int16_t read_cmd, int16_t drive, uint32_t block, uint16_t number,
             dos::far_ptr<unsigned char> buffer, uint16_t buffer_size);
int16_t sync_neg(int16_t drive);
// `buffer_size` as for d_rw: a length beyond it is refused (kBadLength).
int16_t d_mode_sense(int16_t drive, int16_t page, int16_t length,
                     dos::far_ptr<unsigned char> buffer, uint16_t buffer_size);
int16_t request_sense(int16_t drive, dos::far_ptr<unsigned char> buffer);
int16_t format_unit(int16_t drive);

// Puts the module's state back as at program start (tests).
void commands_reset();
