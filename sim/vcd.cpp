// The waveform dump. Each bus keeps the lines as drawn so far. With one
// bus its changes go straight into the file's buffer; with several, each
// bus queues the changes not yet written, and the queues are merged into
// the file in time order once the machine says no earlier report can come
// (settled), so several controllers running in turn still give one
// time-ordered file.
//
// Drawing: a report at time t is drawn at t, or where the bus's drawing
// ends if that is later (the bytes of a transfer are reported at its start
// and drawn over the time they take), so the lines of one bus never go
// back in time. A transfer is drawn when the next report comes, because a
// parity error is reported just after the bytes it spoils; a request is
// drawn as REQ only when no transfer answers it.
#include "sim/vcd.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <deque>
#include <string>
#include <vector>

#include "sim/controller.h"

namespace sim {
namespace {

enum Signal : uint8_t {
  kBsy,
  kSel,
  kAtn,
  kRst,
  kReq,
  kAck,
  kMsg,
  kCd,
  kIo,
  kDb0,  // kDb0 + n is DBn
  kDbp = kDb0 + 8,
  kSignals,
};

constexpr const char* kNames[kSignals] = {"BSY", "SEL", "ATN", "RST", "REQ", "ACK",
                                          "MSG", "C/D", "I/O", "DB0", "DB1", "DB2",
                                          "DB3", "DB4", "DB5", "DB6", "DB7", "DBP"};

// RST has no length in the model: it is held for the SCSI-2 reset hold time.
constexpr uint64_t kResetHoldNs = 25000;
// Selection and reselection take Controller::kSelectNs; their edges fall at
// these tenths of it (arbitration at 0).
constexpr uint64_t kSelTenth = 3, kIdsTenth = 4, kBsyOffTenth = 5, kAnswerTenth = 7,
                   kSelOffTenth = 8;

constexpr bool is_in(Phase phase) {
  return uint8_t(phase) & 1;
}

// The parity line: odd parity over DB0-7 and DBP.
constexpr uint8_t parity_of(uint8_t byte) {
  return (std::popcount(byte) & 1) ? 0 : 1;
}

struct Change {
  uint64_t t;
  uint8_t signal;
  uint8_t value;
};

class VcdWriter final : public BusObserver {
 public:
  VcdWriter(FILE* out, int buses)
      : out_(out), buses_(std::size_t(std::max(buses, 0))), direct_(buses_.size() == 1) {
    for (std::size_t i = 0; i < buses_.size(); ++i) buses_[i].index = int(i);
    header();
  }
  ~VcdWriter() override {
    for (Bus& b : buses_) resolve(b, kNever - 1);
    write_until(kNever);
    drain();
    std::fflush(out_);
  }

  void arbitration(int bus, uint64_t t, int id) override {
    Bus* b = find(bus);
    if (b == nullptr) return;
    resolve(*b, t);
    arbitrate(*b, start(*b, t), id);
  }

  void selection(int bus, uint64_t t, int initiator, int target, bool atn, bool answered) override {
    Bus* b = find(bus);
    if (b == nullptr) return;
    resolve(*b, t);
    uint64_t base = start(*b, t);
    if (!b->line[kBsy]) arbitrate(*b, base, initiator);
    connect(*b, base, id_bits(initiator) | id_bits(target), atn, false, answered);
  }

  void reselection(int bus, uint64_t t, int target, int initiator) override {
    Bus* b = find(bus);
    if (b == nullptr) return;
    resolve(*b, t);
    uint64_t base = start(*b, t);
    if (!b->line[kBsy]) arbitrate(*b, base, target);
    connect(*b, base, id_bits(initiator) | id_bits(target), false, true, true);
  }

  void connection_setting(int bus, uint64_t, uint8_t, uint8_t sync_xfer) override {
    if (Bus* b = find(bus)) b->sync_xfer = sync_xfer;
  }

  void transfer(int bus, uint64_t t, Phase phase, const uint8_t* bytes, std::size_t n) override {
    Bus* b = find(bus);
    if (b == nullptr || n == 0) return;
    draw_transfer(*b, false);
    // The request this transfer answers is drawn with it.
    if (b->request_pending && b->request_phase == phase) b->request_pending = false;
    resolve(*b, t);
    b->transfer_pending = true;
    b->transfer_at = t;
    b->transfer_phase = phase;
    b->transfer_bytes.assign(bytes, bytes + n);
  }

  void request(int bus, uint64_t t, Phase phase) override {
    Bus* b = find(bus);
    if (b == nullptr) return;
    if (b->request_pending && b->request_phase == phase && b->request_at == t) return;
    resolve(*b, t);
    b->request_pending = true;
    b->request_phase = phase;
    b->request_at = t;
    set_phase(*b, start(*b, t), phase);
  }

  void atn(int bus, uint64_t t, bool asserted) override {
    Bus* b = find(bus);
    if (b == nullptr) return;
    resolve(*b, t);
    set(*b, t, kAtn, asserted);
  }

  void ack_released(int bus, uint64_t t) override {
    Bus* b = find(bus);
    if (b == nullptr) return;
    resolve(*b, t);
    set(*b, t, kAck, 0);
  }

  void bus_free(int bus, uint64_t t, bool) override {
    Bus* b = find(bus);
    if (b == nullptr) return;
    resolve(*b, t);
    release_all(*b, start(*b, t));
  }

  void bus_reset(int bus, uint64_t t, int) override {
    Bus* b = find(bus);
    if (b == nullptr) return;
    resolve(*b, t);
    uint64_t base = start(*b, t);
    set(*b, base, kRst, 1);
    release_all(*b, base);
    b->rst_until = base + kResetHoldNs;
  }

  void condition(int bus, uint64_t t, int reg, uint8_t bit) override {
    Bus* b = find(bus);
    if (b == nullptr) return;
    // A parity error: the bytes just moved ended in one with bad parity.
    if (reg == chip::kSist0 && bit == chip::sist0::kParity) draw_transfer(*b, true);
    resolve(*b);
    // A selection time-out: nobody answered; the initiator gives the bus up.
    if (reg == chip::kSist1 && bit == chip::sist1::kSelTimeout && b->selecting) {
      uint64_t base = start(*b, t);
      set(*b, base, kSel, 0);
      set(*b, base, kAtn, 0);
      set_data(*b, base, 0, false);
      b->selecting = false;
    }
  }

  void settled(uint64_t t) override {
    for (Bus& b : buses_) {
      resolve(b);
      // No report before t can come any more.
      if (b.rst_until < t) resolve(b, b.rst_until);
    }
    // Changes at t itself may still be joined by reports at t.
    if (t > 0) write_until(t - 1);
    drain();
    // Whole time steps reach the file as the run goes, so a run ended by
    // a signal still leaves the dump up to its last host access.
    if (wrote_) std::fflush(out_);
    wrote_ = false;
  }

 private:
  struct Bus {
    std::array<uint8_t, kSignals> line{};  // as drawn up to `end`
    uint64_t end = 0;                      // time of the last change drawn
    std::deque<Change> queue;              // drawn, not yet written
    uint8_t sync_xfer = 0;
    bool selecting = false;       // SEL held for a target that has not answered
    uint64_t rst_until = kNever;  // RST asserted, to be released by then
    bool request_pending = false;
    Phase request_phase = Phase::kDataOut;
    uint64_t request_at = 0;
    bool transfer_pending = false;
    Phase transfer_phase = Phase::kDataOut;
    uint64_t transfer_at = 0;
    std::vector<uint8_t> transfer_bytes;
    std::array<uint8_t, kSignals> written{};  // as written to the file
    int index = 0;
  };

  Bus* find(int bus) {
    return bus >= 0 && std::size_t(bus) < buses_.size() ? &buses_[std::size_t(bus)] : nullptr;
  }

  static uint8_t id_bits(int id) { return id >= 0 && id < 8 ? uint8_t(1u << id) : 0; }

  // Where drawing something reported at t begins.
  static uint64_t start(const Bus& b, uint64_t t) { return std::max(t, b.end); }

  void set(Bus& b, uint64_t t, uint8_t signal, uint8_t value) {
    if (b.line[signal] == value) return;
    t = std::max(t, b.end);
    b.line[signal] = value;
    b.end = t;
    if (direct_) {
      emit(b, t, signal, value);
    } else {
      b.queue.push_back({t, signal, value});
    }
  }

  void set_data(Bus& b, uint64_t t, uint8_t byte, bool driven, bool bad_parity = false) {
    for (int i = 0; i < 8; ++i) set(b, t, uint8_t(kDb0 + i), (byte >> i) & 1);
    uint8_t parity = driven ? parity_of(byte) : 0;
    set(b, t, kDbp, bad_parity ? parity ^ 1 : parity);
  }

  // The phase lines change while REQ is false.
  void set_phase(Bus& b, uint64_t t, Phase phase) {
    const uint8_t msg = (uint8_t(phase) >> 2) & 1, cd = (uint8_t(phase) >> 1) & 1;
    if (b.line[kMsg] == msg && b.line[kCd] == cd && b.line[kIo] == (uint8_t(phase) & 1)) return;
    set(b, t, kReq, 0);
    set(b, t, kMsg, msg);
    set(b, t, kCd, cd);
    set(b, t, kIo, uint8_t(phase) & 1);
  }

  void release_all(Bus& b, uint64_t t) {
    for (uint8_t s = 0; s < kSignals; ++s) {
      if (s != kRst) set(b, t, s, 0);
    }
    b.selecting = false;
  }

  // The device `id` wins arbitration: BSY and its id bit. A selection still
  // held for a target that never answered (the chip was reset while it
  // waited without a time-out) ends first.
  void arbitrate(Bus& b, uint64_t t, int id) {
    if (b.selecting) {
      set(b, t, kSel, 0);
      set(b, t, kAtn, 0);
      set(b, t, kIo, 0);
      b.selecting = false;
    }
    set(b, t, kBsy, 1);
    set_data(b, t, id_bits(id), false);
  }

  // Selection (or, with I/O, reselection) after arbitration at `base`:
  // SEL, both ids on the data lines, the winner lets BSY go, and the
  // selected device answers with BSY (unless `answered` is false: then SEL
  // stays until the time-out).
  void connect(Bus& b, uint64_t base, uint8_t ids, bool atn, bool io, bool answered) {
    const uint64_t tenth = Controller::kSelectNs / 10;
    set(b, base + kSelTenth * tenth, kSel, 1);
    set_data(b, base + kIdsTenth * tenth, ids, true);
    if (atn) set(b, base + kIdsTenth * tenth, kAtn, 1);
    if (io) set(b, base + kIdsTenth * tenth, kIo, 1);
    set(b, base + kBsyOffTenth * tenth, kBsy, 0);
    b.selecting = !answered;
    if (!answered) return;
    set(b, base + kAnswerTenth * tenth, kBsy, 1);
    set(b, base + kSelOffTenth * tenth, kSel, 0);
    set_data(b, base + kSelOffTenth * tenth, 0, false);
  }

  // One byte's handshake in the slot [s, s + period): the driving side puts
  // the byte on the data lines (the target before its REQ, the initiator
  // after it), REQ and ACK follow each other a quarter period apart, so each
  // byte is on the lines when ACK rises.
  void handshake(Bus& b, uint64_t s, uint64_t period, Phase phase, uint8_t byte, bool bad_parity,
                 bool last) {
    const uint64_t q = std::max<uint64_t>(period / 4, 1);
    set(b, s, kAck, 0);  // still held after a message-in byte
    if (is_in(phase)) {
      set_data(b, s, byte, true, bad_parity);
      set(b, s + q, kReq, 1);
    } else {
      set(b, s + q / 2, kReq, 1);  // after the phase lines have settled
      set_data(b, s + q, byte, true, bad_parity);
      // ATN goes before the last byte of a message out is acknowledged.
      if (last && phase == Phase::kMessageOut) set(b, s + q, kAtn, 0);
    }
    set(b, s + 2 * q, kAck, 1);
    set(b, s + 3 * q, kReq, 0);
    // ACK stays on the last message-in byte until the script clears it.
    if (!(last && phase == Phase::kMessageIn)) set(b, s + period, kAck, 0);
  }

  void draw_transfer(Bus& b, bool bad_parity) {
    if (!b.transfer_pending) return;
    b.transfer_pending = false;
    const Phase phase = b.transfer_phase;
    const uint64_t period = Controller::byte_ns(uint8_t(phase), b.sync_xfer);
    uint64_t s = start(b, b.transfer_at);
    set_phase(b, s, phase);
    const std::size_t n = b.transfer_bytes.size();
    for (std::size_t i = 0; i < n; ++i, s += period) {
      handshake(b, s, period, phase, b.transfer_bytes[i], bad_parity && i + 1 == n, i + 1 == n);
    }
  }

  // Draws what was held back: a transfer with good parity, a request that
  // no transfer answered (the target waits with REQ asserted), and the end
  // of RST once its hold time is over or the bus is used again, whichever
  // comes first (`t`: the time of the report that comes now).
  void resolve(Bus& b, uint64_t t = kNever) {
    if (b.rst_until != kNever && t != kNever) {
      set(b, std::min(t, b.rst_until), kRst, 0);
      b.rst_until = kNever;
    }
    draw_transfer(b, false);
    if (b.request_pending) {
      b.request_pending = false;
      const uint64_t period = Controller::byte_ns(uint8_t(b.request_phase), b.sync_xfer);
      set(b, start(b, b.request_at) + std::max<uint64_t>(period / 4, 1), kReq, 1);
    }
  }

  // --- the file

  void header() {
    out("$version vyxdiag SCSI bus waveforms $end\n$timescale 1 ns $end\n");
    ids_.resize(buses_.size() * kSignals);
    for (std::size_t bus = 0; bus < buses_.size(); ++bus) {
      out("$scope module scsi" + std::to_string(bus) + " $end\n");
      for (int s = 0; s < kSignals; ++s) {
        std::string& id = ids_[bus * kSignals + std::size_t(s)];
        // Identifiers from the printable characters '!' to '~', base 94.
        for (std::size_t k = bus * kSignals + std::size_t(s);; k = k / 94 - 1) {
          id.insert(id.begin(), char('!' + k % 94));
          if (k < 94) break;
        }
        out("$var wire 1 " + id + " " + kNames[s] + " $end\n");
      }
      out("$upscope $end\n");
    }
    out("$enddefinitions $end\n#0\n$dumpvars\n");
    for (const std::string& id : ids_) out("0" + id + "\n");
    out("$end\n");
    drain();
  }

  // Writes every queued change up to time `limit`, all buses merged in
  // time order (the lower bus first at equal times).
  void write_until(uint64_t limit) {
    for (;;) {
      Bus* next = nullptr;
      for (Bus& b : buses_) {
        if (!b.queue.empty() && b.queue.front().t <= limit &&
            (next == nullptr || b.queue.front().t < next->queue.front().t))
          next = &b;
      }
      if (next == nullptr) return;
      // The rest of this bus's changes until another bus has an earlier one.
      uint64_t until = limit;
      for (Bus& b : buses_) {
        if (&b != next && !b.queue.empty()) until = std::min(until, b.queue.front().t);
      }
      while (!next->queue.empty() && next->queue.front().t <= until) {
        const Change& c = next->queue.front();
        emit(*next, c.t, c.signal, c.value);
        next->queue.pop_front();
      }
    }
  }

  // One change into the file's buffer.
  void emit(Bus& b, uint64_t t, uint8_t signal, uint8_t value) {
    if (b.written[signal] == value) return;
    b.written[signal] = value;
    // A bus that reports before a time already settled (which the machine
    // never does) is drawn late rather than make the file go back in time.
    t = std::max(t, time_);
    if (used_ > sizeof buf_ - 64) drain();
    if (t != time_) {
      time_ = t;
      buf_[used_++] = '#';
      used_ = std::size_t(std::to_chars(buf_ + used_, buf_ + sizeof buf_, t).ptr - buf_);
      buf_[used_++] = '\n';
    }
    buf_[used_++] = char('0' + value);
    for (char ch : ids_[std::size_t(b.index) * kSignals + signal]) buf_[used_++] = ch;
    buf_[used_++] = '\n';
  }

  void out(const std::string& text) {
    drain();
    std::fwrite(text.data(), 1, text.size(), out_);
    wrote_ = true;
  }

  void drain() {
    if (used_ == 0) return;
    std::fwrite(buf_, 1, used_, out_);
    used_ = 0;
    wrote_ = true;
  }

  FILE* out_;
  std::vector<Bus> buses_;
  std::vector<std::string> ids_;
  const bool direct_;  // one bus: changes go straight to the file
  char buf_[1 << 16];
  std::size_t used_ = 0;
  uint64_t time_ = 0;  // of the last time step written
  bool wrote_ = false;
};

}  // namespace

std::unique_ptr<BusObserver> make_vcd_writer(FILE* out, int buses) {
  return std::make_unique<VcdWriter>(out, buses);
}

}  // namespace sim
