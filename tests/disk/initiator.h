// A tiny initiator for driving one target through whole commands, as the
// controller's script would: IDENTIFY (and optionally more) in one
// message-out block, the command, the data, status and COMMAND COMPLETE,
// following disconnections and reselections.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sim/bus/scsi.h"

namespace disk_test {

struct Exchange {
  std::vector<uint8_t> msg_out{0xC0};  // sent in one block after selection with ATN
  bool atn = true;
  std::vector<uint8_t> cdb;
  std::vector<uint8_t> data_out;  // offered in DATA OUT
  std::size_t data_in_max = 1u << 24;
  std::size_t block = 0;                // move data in blocks of this many bytes (0: all at once)
  std::function<void()> before_status;  // called when the target asks for STATUS
  std::function<void(std::size_t)> after_data_in;  // called with the bytes in after each move
};

struct Result {
  bool completed = false;  // status and COMMAND COMPLETE seen, then bus free
  int status = -1;
  std::vector<uint8_t> data_in;
  std::size_t data_out_taken = 0;
  std::size_t msg_out_taken = 0;  // bytes of the first message-out block taken
  std::vector<uint8_t> msg_in;    // every message-in byte, in order
  std::vector<sim::Phase> phases;
  // The connection as text: "mo cmd din st mi:00 free", with "resel" at a
  // reselection; data phases appear once per run of moves.
  std::string log;
  int disconnects = 0;
  std::vector<std::size_t> disconnect_at;  // data bytes moved at each DISCONNECT
  std::vector<uint64_t> reselect_delay;    // bus free to reselection, ns
  int reselections = 0;
  bool parity = false;
  bool stalled = false;
  bool dropped = false;  // bus free without a message
  std::string trouble;   // what went wrong, when not completed
  uint64_t end = 0;      // virtual time at the end
};

Result run(sim::Target& target, const Exchange& x, uint64_t start = 0);

// Shorthands for command blocks.
std::vector<uint8_t> cdb6(uint8_t op, uint32_t lba, uint8_t len, uint8_t b1 = 0);
std::vector<uint8_t> cdb10(uint8_t op, uint32_t lba, uint16_t len, uint8_t b1 = 0);

}  // namespace disk_test
