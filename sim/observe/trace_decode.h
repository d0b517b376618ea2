// Decoding of what goes over the bus into the trace's words: messages,
// command blocks, status bytes and the data that answers a command.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sim::trace {

// Text of one controller condition, e.g. "SIST1 0x04 selection time-out".
std::string describe_condition(int reg, uint8_t bit);

// "synchronous, period 200 ns, offset 8" or "asynchronous" for a SYNC_XFER value.
std::string describe_sync_xfer(uint8_t sync_xfer);

// A command block, e.g. "READ(6) block 74565, length 2".
std::string describe_command(const uint8_t* cdb, std::size_t n);

// A status byte, e.g. "CHECK CONDITION".
std::string describe_status(uint8_t status);

// What DATA IN bytes say in answer to `opcode` ("" when nothing is decoded):
// sense key, ASC and ASCQ after REQUEST SENSE; capacity after READ CAPACITY.
std::string describe_data_in(uint8_t opcode, const uint8_t* bytes, std::size_t n);

// Messages arrive a byte or a few at a time (the script reads an extended
// message in three moves), so the decoder keeps the message under way from
// one transfer to the next. Each transfer gives one or more pieces: the
// bytes of one message that it carried and their meaning.
class MessageDecoder {
 public:
  // `from_target`: MESSAGE IN, where an IDENTIFY carries no disconnect privilege.
  explicit MessageDecoder(bool from_target) : from_target_(from_target) {}
  struct Piece {
    std::vector<uint8_t> bytes;
    std::string text;
  };
  std::vector<Piece> feed(const uint8_t* bytes, std::size_t n);
  // Forgets a message under way (new connection, other phase).
  void reset() { message_.clear(); }

 private:
  // Bytes the message in progress needs in all; 0 while its length is not known yet.
  std::size_t needed() const;
  std::string describe(std::size_t first, bool complete) const;
  bool from_target_;
  std::vector<uint8_t> message_;
};

}  // namespace sim::trace
