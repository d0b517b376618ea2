// The settings of one simulated disk. The command line fills them from
// --target (app/target_options.cpp); the disk library reads nothing else.
#pragma once

#include <cstdint>
#include <string>

namespace sim::disk {

// Commands a fault can be tied to ("fault=KIND:COMMAND").
enum class FaultCommand : uint8_t {
  kAny,  // every command where the fault can happen
  kTestUnitReady,
  kInquiry,
  kCapacity,
  kRead,
  kWrite,
  kModeSense,
  kRequestSense,
  kFormat,
  kNone,  // a command no fault can be tied to
};

enum class Fault : uint8_t {
  kNone,
  kParity,         // bad parity on a data-in byte
  kReset,          // asserts bus reset during the command
  kDrop,           // frees the bus mid-command without a message
  kStall,          // stops handshaking mid-data while connected
  kReservedPhase,  // enters phase 4 after the command
  kEarlyComplete,  // COMMAND COMPLETE before status
  kExtLength,      // answers SDTR with a 2-byte extended message
  kReselectPhase,  // after reselecting, DATA IN instead of MESSAGE IN
  kStatusPhase,    // after status, DATA IN instead of MESSAGE IN
  kSelectHost,     // selects the controller while it arbitrates
  kHang,           // disconnects and never reselects
  // Each of these leaves the initiator's block move in one phase while the
  // target has gone on to another (a phase mismatch):
  kShortMsgOut,   // takes only the first byte of a longer message out, then COMMAND
  kCommandRetry,  // after the first command byte, RESTORE POINTERS and the command again
  kShortData,     // ends the data halfway through its first block, then STATUS
  kShortSdtr,     // its SDTR reply stops after EXTENDED MESSAGE, then COMMAND
  // Disconnects, then selects the controller (as another initiator would)
  // instead of reselecting it.
  kReselectAsSelect,
};

enum class SyncMode : uint8_t {
  kNo,      // does not offer synchronous transfer; SDTR is rejected
  kOffer,   // offers it within `sync_factor` / `sync_offset`
  kReject,  // claims it in INQUIRY data but rejects SDTR
  kFixed,   // offers it and answers every SDTR with exactly `sync_factor` / `sync_offset`
};

struct DiskOptions {
  std::string image;            // empty: an in-memory medium
  std::string iscsi;            // libiscsi URL: a pass-through unit instead of an image
  unsigned iscsi_timeout = 10;  // seconds the real target may take to answer
  uint64_t size = 64ull << 20;  // bytes of a new image
  uint32_t block = 512;         // block length in bytes
  bool readonly = false;
  SyncMode sync = SyncMode::kNo;
  uint8_t sync_factor = 0;       // fastest period the target accepts (factor, x 4 ns)
  uint8_t sync_offset = 0;       // largest REQ/ACK offset it accepts (kFixed: its answer)
  unsigned disconnect = 0;       // disconnections per READ or WRITE when allowed
  unsigned inquiry_length = 36;  // bytes of INQUIRY data it sends at most
  bool ready = true;
  bool unit_attention = true;  // unit attention after power-on and reset
  Fault fault = Fault::kNone;
  FaultCommand fault_command = FaultCommand::kAny;
};

}  // namespace sim::disk
