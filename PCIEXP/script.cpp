// The script program the controller runs, the tables that describe it, the
// transfer table, and placing both in memory.
#include "PCIEXP/script.h"

#include <cstdio>
#include <cstring>

#include "TOOLS/tools.h"
#include "platform/dosrt.h"

using dos::far_ptr;

far_ptr<_table> buffer_table;
far_ptr<uint32_t> script;

dos::static_array<char, 1> ext_msg;
dos::static_array<char, 3> sync_in;

// The stored script. Jumps, calls and alternative addresses are relative to
// the instruction that follows them, so the image runs at any 4-aligned
// address; only the words init_script patches depend on where it lies.
dos::static_array<uint32_t, kScriptWords> SCRIPT = {
    0x98080000, 0x00000001,  // 0x000 INT done_init                      (entry 0)
    0x47000018, 0x00000248,  // 0x008 SELECT ATN from device, alt 0x258  (selection entry)
    0x878B0000, 0x00000030,  // 0x010 JUMP 0x048 when MESSAGE IN         (phase dispatch)
    0x868A0000, 0x000000F0,  // 0x018 JUMP 0x110 if MESSAGE OUT
    0x828A0000, 0x000000F8,  // 0x020 JUMP 0x120 if COMMAND
    0x808A0000, 0x00000100,  // 0x028 JUMP 0x130 if DATA OUT
    0x818A0000, 0x00000158,  // 0x030 JUMP 0x190 if DATA IN
    0x838A0000, 0x000001E0,  // 0x038 JUMP 0x220 if STATUS
    0x98080000, 0x0000FF01,  // 0x040 INT err1
    0x1F000000, 0x00000008,  // 0x048 MOVE MESSAGE IN, rcvmsg
    0x808C0001, 0x00000030,  // 0x050 JUMP 0x088 if data 0x01 (extended)
    0x808C0004, 0x00000068,  // 0x058 JUMP 0x0C8 if data 0x04 (disconnect)
    0x60000040, 0x00000000,  // 0x060 CLEAR ACK
    0x808C0002, 0xFFFFFFA0,  // 0x068 JUMP 0x010 if data 0x02 (save data pointer)
    0x808C0007, 0xFFFFFF98,  // 0x070 JUMP 0x010 if data 0x07 (message reject)
    0x808C0003, 0xFFFFFF90,  // 0x078 JUMP 0x010 if data 0x03 (restore pointers)
    0x98080000, 0x0000FF02,  // 0x080 INT err2
    0x60000040, 0x00000000,  // 0x088 CLEAR ACK
    0x1F000000, 0x00000028,  // 0x090 MOVE MESSAGE IN, ext_buf
    0x808C0003, 0x00000008,  // 0x098 JUMP 0x0A8 if data 0x03
    0x98080000, 0x0000FF03,  // 0x0A0 INT err3
    0x60000040, 0x00000000,  // 0x0A8 CLEAR ACK
    0x1F000000, 0x00000030,  // 0x0B0 MOVE MESSAGE IN, sync_in
    0x60000040, 0x00000000,  // 0x0B8 CLEAR ACK
    0x80880000, 0xFFFFFF48,  // 0x0C0 JUMP 0x010
    0x7C027F00, 0x00000000,  // 0x0C8 SCSI_CTL2 &= 0x7F (disconnect expected)
    0x60000040, 0x00000000,  // 0x0D0 CLEAR ACK
    0x48000000, 0x00000000,  // 0x0D8 WAIT DISCONNECT
    0x54000000, 0x00000178,  // 0x0E0 WAIT RESELECT, alt 0x260
    0x9F030000, 0x0000FF04,  // 0x0E8 INT err4 when not MESSAGE IN
    0x1F000000, 0x00000008,  // 0x0F0 MOVE MESSAGE IN, rcvmsg (IDENTIFY)
    0x60000040, 0x00000000,  // 0x0F8 CLEAR ACK
    0x98080000, 0x0000FF09,  // 0x100 INT err9
    0x80880000, 0xFFFFFF00,  // 0x108 JUMP 0x010
    0x1E000000, 0x00000000,  // 0x110 MOVE MESSAGE OUT, sendmsg
    0x80880000, 0xFFFFFEF0,  // 0x118 JUMP 0x010
    0x1A000000, 0x00000010,  // 0x120 MOVE COMMAND, cmd_adr
    0x80880000, 0xFFFFFEE0,  // 0x128 JUMP 0x010
    0x18000000, 0x00000038,  // 0x130 MOVE DATA OUT, entry in word 77
    0x7C38DF00, 0x00000000,  // 0x138 DMA_MODE &= 0xDF
    0x7A381000, 0x00000000,  // 0x140 DMA_MODE |= 0x10 (destination in I/O space)
    0xC0000004, 0x00000000, 0x000DFE34,  // 0x148 MEMORY MOVE 4, out_offset -> scratch_adr
    0x7C38CF00, 0x00000000,              // 0x154 DMA_MODE &= 0xCF
    0x88880000, 0x0000008C,              // 0x15C CALL 0x1F0
    0x7A382000, 0x00000000,              // 0x164 DMA_MODE |= 0x20 (source in I/O space)
    0x7C38EF00, 0x00000000,              // 0x16C DMA_MODE &= 0xEF
    0xC0000004, 0x000DFE34, 0x00000000,  // 0x174 MEMORY MOVE 4, scratch_adr -> out_offset
    0x7C38CF00, 0x00000000,              // 0x180 DMA_MODE &= 0xCF
    0x80880000, 0xFFFFFE80,              // 0x188 JUMP 0x010
    0x19000000, 0x00000038,              // 0x190 MOVE DATA IN, entry in word 101
    0x7C38DF00, 0x00000000,              // 0x198 DMA_MODE &= 0xDF
    0x7A381000, 0x00000000,              // 0x1A0 DMA_MODE |= 0x10
    0xC0000004, 0x00000000, 0x000DFE34,  // 0x1A8 MEMORY MOVE 4, in_offset -> scratch_adr
    0x7C38CF00, 0x00000000,              // 0x1B4 DMA_MODE &= 0xCF
    0x88880000, 0x0000002C,              // 0x1BC CALL 0x1F0
    0x7A382000, 0x00000000,              // 0x1C4 DMA_MODE |= 0x20
    0x7C38EF00, 0x00000000,              // 0x1CC DMA_MODE &= 0xEF
    0xC0000004, 0x000DFE34, 0x00000000,  // 0x1D4 MEMORY MOVE 4, scratch_adr -> in_offset
    0x7C38CF00, 0x00000000,              // 0x1E0 DMA_MODE &= 0xCF
    0x80880000, 0xFFFFFE20,              // 0x1E8 JUMP 0x010
    0x7E340800, 0x00000000,              // 0x1F0 SCRATCHA0 += 0x08         (counter step)
    0x72340000, 0x00000000,              // 0x1F8 SCSI_FIRST_BYTE = SCRATCHA0 | 0
    0x808C0000, 0x00000008,              // 0x200 JUMP 0x210 if data 0x00
    0x90080000, 0x00000000,              // 0x208 RETURN
    0x7E350100, 0x00000000,              // 0x210 SCRATCHA1 += 0x01
    0x90080000, 0x00000000,              // 0x218 RETURN
    0x1B000000, 0x00000020,              // 0x220 MOVE STATUS, status_adr
    0x9F030000, 0x0000FF05,              // 0x228 INT err5 when not MESSAGE IN
    0x1F000000, 0x00000008,              // 0x230 MOVE MESSAGE IN, rcvmsg
    0x7C027F00, 0x00000000,              // 0x238 SCSI_CTL2 &= 0x7F
    0x60000040, 0x00000000,              // 0x240 CLEAR ACK
    0x48000000, 0x00000000,              // 0x248 WAIT DISCONNECT
    0x98080000, 0x00000000,              // 0x250 INT ok
    0x98080000, 0x0000FF06,              // 0x258 INT err6
    0x98080000, 0x0000FF07,              // 0x260 INT err7
};

const uint32_t INSTRUCTIONS = 75;
const uint32_t PATCHES = 0;

const char* const External_Names[3] = {"dsa_storage", "in_offset", "out_offset"};
const uint32_t E_in_offset_Used[2] = {107, 119};
const uint32_t E_out_offset_Used[2] = {83, 95};

const char* const Absolute_Names[19] = {
    "cmd_adr", "data_adr",    "device",  "done_init",  "err2",   "err1",    "err3",
    "err4",    "err5",        "err6",    "err7",       "err9",   "ext_buf", "ok",
    "rcvmsg",  "scratch_adr", "sendmsg", "status_adr", "sync_in"};

const uint32_t A_ok_Used[1] = {149};
const uint32_t A_sendmsg_Used[1] = {69};
const uint32_t A_done_init_Used[1] = {1};
const uint32_t A_rcvmsg_Used[3] = {19, 61, 141};
const uint32_t A_cmd_adr_Used[1] = {73};
const uint32_t A_device_Used[1] = {2};
const uint32_t A_status_adr_Used[1] = {137};
const uint32_t A_ext_buf_Used[1] = {37};
const uint32_t A_sync_in_Used[1] = {45};
const uint32_t A_data_adr_Used[2] = {77, 101};
const uint32_t A_err1_Used[1] = {17};
const uint32_t A_err2_Used[1] = {33};
const uint32_t A_err3_Used[1] = {41};
const uint32_t A_err4_Used[1] = {59};
const uint32_t A_err5_Used[1] = {139};
const uint32_t A_err6_Used[1] = {151};
const uint32_t A_err7_Used[1] = {153};
const uint32_t A_err9_Used[1] = {65};
const uint32_t A_scratch_adr_Used[4] = {84, 94, 108, 118};

namespace {

constexpr uint32_t kScriptBytes = kScriptWords * 4;  // 616

// The DMA_MODE OR operations that switch a counter memory move to I/O space:
// destination (OR 0x10) before the move to SCRATCHA, source (OR 0x20) before
// the move back, for the DATA OUT and the DATA IN paths.
constexpr uint32_t kIoSpaceOrWords[4] = {80, 89, 104, 113};
constexpr uint32_t kOrNothing = 0x7A380000;  // DMA_MODE = DMA_MODE OR 0x00

}  // namespace

void init_table() {
  buffer_table = my_malloc(144).as<_table>();
  if ((buffer_table.off() & 3) != 0) {
    std::printf("buffer_table not word aligned.  Fix program.\n");
    std::printf("buffer_table address = %s\n", dos::far_text(buffer_table).c_str());
    dos::exit(1);
  }
  std::printf("buffer_table address = %s\n", dos::far_text(buffer_table).c_str());
  write_long_reg(DSA, getPhysAddr(buffer_table));
  buffer_table[ext_buf].count = 1;
  buffer_table[ext_buf].address = getPhysAddr(ext_msg.ptr());
  buffer_table[sync_in_entry].count = 3;
  buffer_table[sync_in_entry].address = getPhysAddr(sync_in.ptr());
}

void patch_script() {
  const uint32_t base = getPhysAddr(script);
  for (uint32_t n : E_out_offset_Used) script[n] = base + kOutOffsetWordIndex * 4;
  for (uint32_t n : E_in_offset_Used) script[n] = base + kInOffsetWordIndex * 4;

  uint32_t scratch;
  if (MEM_MAP == 1) {
    // Memory-window mode: TARN_SEG is not the register block's I/O base, so
    // an I/O-space address formed from it would miss SCRATCHA. Address
    // SCRATCHA0 where the host reaches it, in the chip's memory window (same
    // 16-bit offset sum as read_reg), and keep the counter moves in memory
    // space: the controller's DMA reaches its own window there.
    scratch = dos::linear(seg, uint16_t(off + SCRATCHA0));
    for (uint32_t n : kIoSpaceOrWords) script[n] = kOrNothing;
  } else {
    // Port mode: the I/O port of SCRATCHA0, for the moves switched to I/O space.
    scratch = uint16_t(TARN_SEG + SCRATCHA0);
  }
  for (uint32_t n : A_scratch_adr_Used) script[n] = scratch;
}

void init_script() {
  if ((SCRIPT.ptr().off() & 3) == 0) {
    script = SCRIPT.ptr();
  } else {
    script = my_malloc(kScriptBytes).as<uint32_t>();
    if ((script.off() & 3) != 0) {
      std::printf("script not word aligned.  Fix program.\n");
      dos::exit(1);
    }
    std::memcpy(script.host(), SCRIPT.data(), kScriptBytes);
  }
  std::printf("SCRIPT address = %s\nsize = %d\n", dos::far_text(script).c_str(), int(kScriptBytes));
  patch_script();
}

void script_reset() {
  buffer_table = {};
  script = {};
  SCRIPT.reset();
  ext_msg.reset();
  sync_in.reset();
}
