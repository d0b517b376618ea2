// The script program the controller runs, its name and use-site tables, the
// transfer table and the two set-up operations that place them in memory.
#pragma once

#include <cstdint>

#include "platform/realmode.h"

// One transfer-table entry as the controller reads it at DSA + offset.
struct _table {
  uint32_t count;
  uint32_t address;
};

// Entry offsets of the transfer table (also the script's absolute symbols).
enum : uint32_t {
  sendmsg_off = 0x00,
  rcvmsg_off = 0x08,
  cmd_adr_off = 0x10,
  device_off = 0x18,
  status_adr_off = 0x20,
  ext_buf_off = 0x28,
  sync_in_off = 0x30,
  data_adr_off = 0x38,
};
// Entry index of each named entry (offset / 8).
enum : int {
  sendmsg = 0,
  rcvmsg = 1,
  cmd_adr = 2,
  device = 3,
  status_adr = 4,
  ext_buf = 5,
  sync_in_entry = 6,
  data_adr = 7
};
constexpr int kDataEntries = 11;   // data entries 0x38 to 0x88
constexpr int kTableEntries = 18;  // 144 bytes

extern dos::far_ptr<_table> buffer_table;

constexpr int kScriptWords = 154;
extern dos::static_array<uint32_t, kScriptWords> SCRIPT;  // the stored script
extern dos::far_ptr<uint32_t> script;                     // the copy the controller runs
// Words holding the table offset of the DATA OUT and DATA IN moves: the
// data-entry counter, stepped by the script, put back by start_script.
constexpr int kOutOffsetWordIndex = 77;
constexpr int kInOffsetWordIndex = 101;

extern const uint32_t INSTRUCTIONS;
extern const uint32_t PATCHES;
extern const char* const External_Names[3];
extern const uint32_t E_in_offset_Used[2];
extern const uint32_t E_out_offset_Used[2];
extern const char* const Absolute_Names[19];
extern const uint32_t A_ok_Used[1];
extern const uint32_t A_sendmsg_Used[1];
extern const uint32_t A_done_init_Used[1];
extern const uint32_t A_rcvmsg_Used[3];
extern const uint32_t A_cmd_adr_Used[1];
extern const uint32_t A_device_Used[1];
extern const uint32_t A_status_adr_Used[1];
extern const uint32_t A_ext_buf_Used[1];
extern const uint32_t A_sync_in_Used[1];
extern const uint32_t A_data_adr_Used[2];
extern const uint32_t A_err1_Used[1];
extern const uint32_t A_err2_Used[1];
extern const uint32_t A_err3_Used[1];
extern const uint32_t A_err4_Used[1];
extern const uint32_t A_err5_Used[1];
extern const uint32_t A_err6_Used[1];
extern const uint32_t A_err7_Used[1];
extern const uint32_t A_err9_Used[1];
extern const uint32_t A_scratch_adr_Used[4];

// Script-side globals the controller writes by physical address.
extern dos::static_array<char, 1> ext_msg;
extern dos::static_array<char, 3> sync_in;

// Allocates the transfer table, points DSA at it and fills the ext_buf and
// sync_in entries.
void init_table();
// Places the script (in place when SCRIPT is 4-aligned, else in a heap copy)
// and patches it with patch_script.
void init_script();
// Fills the words of `script` that depend on where it lies and on the
// register-access mode: out_offset, in_offset and the scratch address.
void patch_script();
// Puts this file's state back as at program start (tests; pciexp_reset).
void script_reset();
