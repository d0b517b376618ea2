/*
 * Plays the initiator's side of the bus for one command against a simulated target, and builds the
 * command blocks for it. After selection the target leads: run() asks it for the next request,
 * answers according to the phase, and repeats until the bus goes free, the target stalls or
 * something unexpected happens. Time is a number passed along and only moved forward, so no real
 * waiting takes place. What was seen collects in the Result, with the reason for an abnormal end
 * in its trouble text.
 */
#include "initiator.h"

#include <algorithm>
#include <cstdio>

namespace disk_test {

using sim::Phase;
using sim::Request;

// The block address has 21 bits, the top five sharing byte 1 with b1: lba 0x12345 gives 0x01,
// 0x23, 0x45. Higher address bits are dropped.
std::vector<uint8_t> cdb6(uint8_t op, uint32_t lba, uint8_t len, uint8_t b1) {
  return {op, uint8_t(b1 | ((lba >> 16) & 0x1F)), uint8_t(lba >> 8), uint8_t(lba), len, 0};
}

// Address and length go high byte first: a len of 8000 (0x1F40) becomes 0x1F, 0x40 in bytes 7 and
// 8.
std::vector<uint8_t> cdb10(uint8_t op, uint32_t lba, uint16_t len, uint8_t b1) {
  return {op,           b1, uint8_t(lba >> 24), uint8_t(lba >> 16), uint8_t(lba >> 8),
          uint8_t(lba), 0,  uint8_t(len >> 8),  uint8_t(len),       0};
}

// The end time is set only when the loop is left; the early returns for protocol trouble do not
// fill it in.
Result run(sim::Target& t, const Exchange& x, uint64_t now) {
  Result r;
  if (!t.select(x.atn, now)) {
    r.trouble = "no answer to selection";
    return r;
  }
  bool msg_out_done = false, cdb_done = false, status_seen = false;
  std::size_t out_pos = 0;
  uint8_t last_msg = 0xFF;
  // The bound keeps a target that never frees the bus from hanging the test.
  for (int steps = 0; steps < 100000; ++steps) {
    Request q = t.next(now);
    now = std::max(now, q.at);
    if (q.kind == Request::kStall) {
      r.stalled = true;
      r.log += " stall";
      r.trouble = "stall";
      t.abandon(now);
      break;
    }
    if (q.kind == Request::kBusFree) {
      // The last message gives a bus free its meaning: after DISCONNECT (0x04) a reselection must
      // be pending, otherwise the command is over.
      if (last_msg == 0x04) {
        ++r.disconnects;
        sim::Action a = t.pending(now);
        if (a.kind != sim::Action::kReselect) {
          r.trouble = "disconnected and never came back";
          break;
        }
        r.reselect_delay.push_back(std::max(now, a.at) - q.at);
        now = std::max(now, a.at);
        t.action_done(true, now);
        ++r.reselections;
        r.log += " free resel";
        // Forgets the DISCONNECT, so that a later bus free without a new message counts as a drop.
        last_msg = 0xFF;
        continue;
      }
      r.log += " free";
      if (status_seen && last_msg == 0x00) {
        r.completed = true;
      } else {
        r.dropped = true;
        r.trouble = "bus free without a message";
      }
      break;
    }
    static const char* const kNames[] = {"dout", "din", "cmd", "st", "res4", "res5", "mo", "mi"};
    // Repeated requests for one phase are logged once, except right after a reselection; message
    // bytes are logged below with their values. The name table is indexed by the phase's number,
    // so its order matters.
    if (q.phase != Phase::kMessageIn &&
        (r.phases.empty() || r.phases.back() != q.phase || r.log.ends_with("resel")))
      r.log += std::string(r.log.empty() ? "" : " ") + kNames[int(q.phase)];
    r.phases.push_back(q.phase);
    bool parity = false;
    switch (q.phase) {
      case Phase::kMessageOut: {
        // A further message-out phase is answered with NO OPERATION (0x08).
        std::vector<uint8_t> m = msg_out_done ? std::vector<uint8_t>{0x08} : x.msg_out;
        const std::size_t k = t.receive(m.data(), m.size(), false, now);
        if (!msg_out_done) r.msg_out_taken = k;
        msg_out_done = true;
        break;
      }
      case Phase::kCommand: {
        if (cdb_done || x.cdb.empty()) {
          r.trouble = "command phase twice";
          t.abandon(now);
          return r;
        }
        std::size_t k = t.receive(x.cdb.data(), x.cdb.size(), false, now);
        cdb_done = true;
        if (k != x.cdb.size()) {
          r.trouble = "command block not taken whole";
          t.abandon(now);
          return r;
        }
        break;
      }
      case Phase::kDataIn: {
        // The inner min keeps the unsigned subtraction from wrapping. With no room left the buffer
        // is empty, and the run ends as trouble.
        std::size_t room = x.data_in_max - std::min(x.data_in_max, r.data_in.size());
        std::size_t want = x.block ? std::min(x.block, room) : room;
        std::vector<uint8_t> buf(std::min<std::size_t>(want, 1u << 16));
        std::size_t k = buf.empty() ? 0 : t.send(buf.data(), buf.size(), parity, now);
        r.parity |= parity;
        r.data_in.insert(r.data_in.end(), buf.begin(), buf.begin() + k);
        if (k != 0 && x.after_data_in) x.after_data_in(r.data_in.size());
        if (k == 0) {
          r.trouble = "DATA IN with nothing to send";
          t.abandon(now);
          return r;
        }
        break;
      }
      case Phase::kDataOut: {
        std::size_t left = x.data_out.size() - out_pos;
        std::size_t offer = x.block ? std::min(x.block, left) : left;
        // A target that asks for more than the test supplied gets nothing, which ends the run.
        std::size_t k = offer ? t.receive(x.data_out.data() + out_pos, offer, false, now) : 0;
        out_pos += k;
        r.data_out_taken = out_pos;
        if (k == 0) {
          r.trouble = "DATA OUT with nothing taken";
          t.abandon(now);
          return r;
        }
        break;
      }
      case Phase::kStatus: {
        uint8_t s = 0;
        if (x.before_status) x.before_status();
        if (t.send(&s, 1, parity, now) != 1) {
          r.trouble = "no status byte";
          t.abandon(now);
          return r;
        }
        r.parity |= parity;
        r.status = s;
        status_seen = true;
        break;
      }
      case Phase::kMessageIn: {
        uint8_t m = 0;
        if (t.send(&m, 1, parity, now) != 1) {
          r.trouble = "no message byte";
          t.abandon(now);
          return r;
        }
        r.msg_in.push_back(m);
        char hex[8];
        std::snprintf(hex, sizeof hex, " mi:%02x", m);
        r.log += hex;
        // Records how many data bytes, in either direction, had passed at the disconnection.
        if (m == 0x04) r.disconnect_at.push_back(r.data_in.size() + out_pos);
        last_msg = m;
        t.ack_released(now);
        break;
      }
      default:
        r.trouble = "reserved phase";
        t.abandon(now);
        return r;
    }
  }
  r.end = now;
  return r;
}

}  // namespace disk_test
