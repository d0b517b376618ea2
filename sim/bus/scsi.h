// The SCSI bus as the targets see it. A target knows nothing of the
// controller: the bus selects it, asks what it requests next and moves bytes
// of the phase it is in. Times are virtual nanoseconds.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sim {

// Information phases, coded as the bus lines MSG, C/D, I/O give them.
enum class Phase : uint8_t {
  kDataOut = 0,
  kDataIn = 1,
  kCommand = 2,
  kStatus = 3,
  kReserved4 = 4,
  kReserved5 = 5,
  kMessageOut = 6,
  kMessageIn = 7,
};

constexpr int kInitiatorId = 7;

// Length of a command block by its group (the opcode's top three bits), as
// SCSI-2 gives it: 6 bytes for group 0, 10 for groups 1 and 2, 12 for group
// 5, and 16 for group 4 (reserved in SCSI-2, 16-byte commands since). 0 for
// the groups with no length of their own: 3 (reserved), 6 and 7 (vendor
// specific).
constexpr int command_length_of_group(uint8_t opcode) {
  constexpr int kLength[8] = {6, 10, 10, 0, 16, 12, 0, 0};
  return kLength[opcode >> 5];
}

// What a connected target does next.
struct Request {
  enum Kind : uint8_t {
    kPhase,    // REQ asserted in `phase` from time `at` on
    kBusFree,  // the target released the bus at `at` (disconnect)
    kStall,    // the target stopped handshaking and will not go on by itself
  };
  Kind kind = kStall;
  Phase phase = Phase::kDataOut;
  uint64_t at = 0;
};

// What a target not connected to the bus does on its own.
struct Action {
  enum Kind : uint8_t {
    kNone,
    kReselect,    // arbitrate and reselect the initiator at `at`
    kSelectHost,  // act as another initiator and select the controller (id 7) at `at`
    kBusReset,    // assert RST at `at`
  };
  Kind kind = kNone;
  uint64_t at = 0;
};

class Target {
 public:
  virtual ~Target() = default;

  // The initiator selects this target, with ATN or without. False: the
  // target does not answer (the selection times out).
  virtual bool select(bool atn, uint64_t now) = 0;

  // While connected: the next request. Called again after every transfer
  // and after `ack_released`.
  virtual Request next(uint64_t now) = 0;

  // Target to initiator (DATA IN, STATUS, MESSAGE IN): up to `n` bytes of the
  // current phase into `dst`; returns how many the target sent before it
  // wants another phase (0 when it has nothing more in this phase). In
  // MESSAGE IN the target sends one byte and then waits for ACK to be
  // released before its next request. `bad_parity` is set when a byte went
  // out with wrong parity.
  virtual std::size_t send(uint8_t* dst, std::size_t n, bool& bad_parity, uint64_t now) = 0;

  // Initiator to target (DATA OUT, COMMAND, MESSAGE OUT): offers `n` bytes;
  // returns how many the target took before it wants another phase. `atn`
  // tells whether the initiator still asserts ATN after these bytes.
  virtual std::size_t receive(const uint8_t* src, std::size_t n, bool atn, uint64_t now) = 0;

  // ACK released after a MESSAGE IN byte (CLEAR ACK).
  virtual void ack_released(uint64_t now) = 0;

  // ATN asserted or negated by the initiator outside a transfer (a SET or
  // CLEAR ATN of the script, or the chip refusing a message it was sent),
  // while this target is connected. ATN asserted in MESSAGE IN asks the
  // target for a MESSAGE OUT phase once ACK of the message's last byte goes.
  virtual void attention(bool atn, uint64_t now) { (void)atn, (void)now; }

  // While not connected: what the target will do by itself, and when.
  virtual Action pending(uint64_t now) = 0;
  // The bus carried out the pending action (the reselection or the selection
  // of the controller succeeded and the target is now connected, or the
  // reset was driven). False: the bus was busy; the target tries again later.
  virtual void action_done(bool ok, uint64_t now) = 0;

  // RST seen on the bus: every target drops its connection and state.
  virtual void bus_reset(uint64_t now) = 0;

  // The initiator stopped handling the connection (its script ended while the
  // target was still connected): the target gives up and frees the bus.
  virtual void abandon(uint64_t now) = 0;

  // The synchronous setting the initiator uses for this connection, for the
  // target's bookkeeping (timing is the bus's business). 0 = asynchronous.
  virtual void transfer_setting(uint8_t sync_xfer, uint64_t now) { (void)sync_xfer, (void)now; }
};

}  // namespace sim
