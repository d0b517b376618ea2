// SCSI-2's bus timing as the simulated bus keeps it: the standard's delays,
// the moments of a selection, and where the edges of one byte's handshake
// fall in its time. The controller times the bus from these and the
// waveform dump draws the same moments, so the two cannot disagree.
#pragma once

#include <algorithm>
#include <cstdint>

#include "sim/chip/chip_registers.h"

namespace sim::bus_timing {

// --- the standard's delays (minimums unless said otherwise)
constexpr uint64_t kArbitrationDelayNs = 2400;  // BSY and own id to looking at the ids
constexpr uint64_t kBusClearDelayNs = 800;      // maximum: release all after bus free or SEL
constexpr uint64_t kBusFreeDelayNs = 800;       // BSY and SEL false before arbitration
constexpr uint64_t kBusSettleDelayNs = 400;     // after the phase lines (or SEL) change
constexpr uint64_t kDataReleaseDelayNs = 400;   // maximum: initiator off the data after I/O
constexpr uint64_t kDeskewDelayNs = 45;
constexpr uint64_t kCableSkewDelayNs = 10;
constexpr uint64_t kHoldTimeNs = 45;
constexpr uint64_t kAssertionPeriodNs = 90;  // synchronous REQ/ACK asserted
constexpr uint64_t kNegationPeriodNs = 90;   // synchronous REQ/ACK negated
// With a negotiated transfer period below 200 ns (factor < 50).
constexpr uint64_t kFastAssertionPeriodNs = 30;
constexpr uint64_t kFastNegationPeriodNs = 30;
constexpr uint64_t kFastHoldTimeNs = 10;
constexpr uint64_t kFastDeskewDelayNs = 20;
constexpr uint64_t kFastCableSkewDelayNs = 5;
constexpr uint64_t kFastPeriodLimitNs = 200;
constexpr uint64_t kResetHoldNs = 25000;
constexpr uint64_t kSelectionAbortNs = 200000;  // maximum
constexpr uint64_t kSelectionTimeoutNs = 250000000;

// --- a selection or reselection, from the start of arbitration
// SEL once arbitration is won.
constexpr uint64_t kSelAt = kArbitrationDelayNs;
// Both ids (and ATN, or I/O for a reselection) after bus clear and settle.
constexpr uint64_t kIdsAt = kSelAt + kBusClearDelayNs + kBusSettleDelayNs;
// The winner lets BSY go two deskew delays later.
constexpr uint64_t kBsyOffAt = kIdsAt + 2 * kDeskewDelayNs;
// The selected device answers with BSY a bus settle delay after that (the
// standard only bounds it by the selection abort time).
constexpr uint64_t kAnswerAt = kBsyOffAt + kBusSettleDelayNs;
// SEL and the data lines released two deskew delays after the answer.
constexpr uint64_t kSelOffAt = kAnswerAt + 2 * kDeskewDelayNs;
// The connection is the target's from here on.
constexpr uint64_t kSelectNs = kSelOffAt;

// A selection nobody answered: after the time-out the initiator releases
// the data lines and ATN at once and SEL this much later.
constexpr uint64_t kSelectionReleaseNs = kSelectionAbortNs + 2 * kDeskewDelayNs;

// The target changes the phase lines a bus settle delay after ACK (or SEL)
// is released and asserts REQ a bus settle delay after that.
constexpr uint64_t kPhaseChangeAfterNs = kBusSettleDelayNs;
constexpr uint64_t kReqAfterPhaseNs = kBusSettleDelayNs;
// A REQ in the same phase follows an ACK the script released this much
// later: a deskew delay to see ACK go, then the next byte's setup.
constexpr uint64_t kReqAfterAckNs = 2 * kDeskewDelayNs + kCableSkewDelayNs;
// After a phase change that turns I/O true the initiator lets the data
// lines go this much later (within the data release delay).
constexpr uint64_t kDataReleaseNs = 2 * kDeskewDelayNs;

// --- one byte
constexpr uint64_t kAsyncByteNs = 250;
constexpr uint64_t kSyncBasePeriodNs = 160;
constexpr uint64_t kSyncPeriodStepNs = 40;

// The slowest synchronous period the chip runs, period code 15 (760 ns) as
// an SDTR transfer period factor (4 ns units): a target that asks for a
// slower one cannot be run synchronously.
constexpr uint64_t kSlowestSyncFactor = (kSyncBasePeriodNs + kSyncPeriodStepNs * 15) / 4;

// One byte's handshake in `phase` at the SYNC_XFER value `setting`: data
// phases with a non-zero offset (bits 3-0) take 160 + 40 x (bits 7-4) ns,
// every other byte kAsyncByteNs.
constexpr bool synchronous(uint8_t phase, uint8_t setting) {
  return phase <= 1 && (setting & chip::sync_xfer::kOffset) != 0;
}
constexpr uint64_t byte_ns(uint8_t phase, uint8_t setting) {
  if (synchronous(phase, setting))
    return kSyncBasePeriodNs +
           kSyncPeriodStepNs * uint64_t(setting >> chip::sync_xfer::kPeriodShift);
  return kAsyncByteNs;
}

// The edges of one byte, from its REQ rising. Data is put on the lines at
// `data` (before REQ when the target drives them), ACK rises at `ack_on`
// and falls at `ack_off`, REQ falls at `req_off`. The next byte's REQ
// rises one byte time after this one's.
struct ByteEdges {
  int64_t data;
  uint64_t ack_on, req_off, ack_off;
};

// Asynchronous: fully interlocked in quarters of the byte time, the data
// valid a deskew plus cable skew before its strobe (REQ in, ACK out).
// Synchronous: REQ and ACK each asserted for the larger of the assertion
// period and half of what the setup leaves, and negated for the rest,
// which keeps the negation period and the hold time for every period the
// chip can be set to.
constexpr ByteEdges byte_edges(bool in, bool sync, uint64_t period) {
  const bool fast = period < kFastPeriodLimitNs;
  const uint64_t setup =
      fast ? kFastDeskewDelayNs + kFastCableSkewDelayNs : kDeskewDelayNs + kCableSkewDelayNs;
  if (!sync) {
    const uint64_t q = period / 4;
    return {in ? -int64_t(setup) : int64_t(q - setup), q, 2 * q, 3 * q};
  }
  const uint64_t width =
      std::max(fast ? kFastAssertionPeriodNs : kAssertionPeriodNs, (period - setup) / 2);
  if (in) return {-int64_t(setup), period - setup - width, width, period - setup};
  return {0, setup, width, setup + width};
}

}  // namespace sim::bus_timing
