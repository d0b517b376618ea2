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
// back in time. The moments within an event (a selection, a byte, a phase
// change) are those of bus_timing.h, which the controller's timing leaves
// room for. A transfer is drawn when the next report comes, because a
// parity error is reported just after the bytes it spoils; a request is
// drawn as REQ only when no transfer answers it.
//
// Values: the control lines read as the wired-OR bus gives them (1 =
// asserted); the data lines and DBP are `z` while nobody drives them and
// `x` while a target drives a byte the dump never learns (a request in an
// input phase that no transfer answers).
#include "sim/observe/vcd.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <deque>
#include <string>
#include <vector>

#include "sim/bus/scsi_bus.h"
#include "sim/chip/bus_timing.h"
#include "sim/chip/chip_registers.h"
#include "sim/disk/faults.h"

namespace sim {
namespace {

using namespace bus_timing;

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

// Line values, as written: "01zx"[value].
constexpr uint8_t kZ = 2, kX = 3;
constexpr char kValueChar[4] = {'0', '1', 'z', 'x'};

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
  VcdWriter(FILE* out, int buses, const VcdFrom& from, std::vector<int> labels)
      : out_(out),
        buses_(std::size_t(std::max(buses, 0))),
        labels_(std::move(labels)),
        direct_(buses_.size() == 1),
        from_(from),
        triggered_(from.kind == VcdFrom::Kind::kStart) {
    for (std::size_t i = 0; i < buses_.size(); ++i) {
      buses_[i].index = int(i);
      for (int s = kDb0; s <= kDbp; ++s)
        buses_[i].line[std::size_t(s)] = buses_[i].written[std::size_t(s)] = kZ;
    }
    header();
  }
  ~VcdWriter() override {
    for (Bus& b : buses_) resolve(b);
    write_until(kNever);
    if (!triggered_) fire(kNever);  // it never came: the lines as they ended
    // One step past the last change, so that readers which sample the
    // file give that change a moment too.
    out("#" + std::to_string(time_ + 1) + "\n");
    drain();
    std::fflush(out_);
  }

  void arbitration(int bus, uint64_t t, int id) override {
    Bus* b = find(bus);
    if (b == nullptr) return;
    resolve(*b);
    connection_begins(*b, start(*b, t), true);
    arbitrate(*b, start(*b, t), id);
  }

  void selection(int bus, uint64_t t, int initiator, int target, bool atn, bool answered) override {
    Bus* b = find(bus);
    if (b == nullptr) return;
    resolve(*b);
    uint64_t base = start(*b, t);
    if (!b->line[kBsy]) {
      connection_begins(*b, base, true);
      arbitrate(*b, base, initiator);
    }
    connect(*b, base, id_bits(initiator) | id_bits(target), atn, false, answered);
  }

  void reselection(int bus, uint64_t t, int target, int initiator) override {
    Bus* b = find(bus);
    if (b == nullptr) return;
    resolve(*b);
    uint64_t base = start(*b, t);
    connection_begins(*b, base, false);  // a reselection brings no command
    if (!b->line[kBsy]) arbitrate(*b, base, target);
    connect(*b, base, id_bits(initiator) | id_bits(target), false, true, true);
  }

  void connection_setting(int bus, uint64_t, uint8_t, uint8_t sync_xfer) override {
    if (Bus* b = find(bus)) b->sync_xfer = sync_xfer;
  }

  void transfer(int bus, uint64_t t, Phase phase, const uint8_t* bytes, std::size_t n) override {
    Bus* b = find(bus);
    if (b == nullptr || n == 0) return;
    // ATN reported gone at the start of a message out goes within its last byte.
    const bool drops_atn = b->atn_off_pending && b->atn_off_at == t && phase == Phase::kMessageOut;
    if (drops_atn) b->atn_off_pending = false;
    draw_transfer(*b, false);
    // The request this transfer answers is drawn with it.
    if (b->request_pending && b->request_phase == phase) b->request_pending = false;
    resolve(*b);
    if (phase == Phase::kCommand && !triggered_ && !b->command_seen) command_seen(*b, bytes[0]);
    b->transfer_pending = true;
    b->transfer_at = t;
    b->transfer_phase = phase;
    b->transfer_drops_atn = drops_atn;
    b->transfer_bytes.assign(bytes, bytes + n);
  }

  void request(int bus, uint64_t t, Phase phase) override {
    Bus* b = find(bus);
    if (b == nullptr) return;
    if (b->request_pending && b->request_phase == phase && b->request_at == t) return;
    resolve(*b);
    b->request_pending = true;
    b->request_phase = phase;
    b->request_at = t;
    set_phase(*b, start(*b, t), phase);
  }

  void atn(int bus, uint64_t t, bool asserted) override {
    Bus* b = find(bus);
    if (b == nullptr) return;
    resolve(*b);
    if (asserted) {
      set(*b, t, kAtn, 1);
      return;
    }
    // Held back: it may belong to the message-out bytes reported next.
    b->atn_off_pending = true;
    b->atn_off_at = t;
  }

  void ack_released(int bus, uint64_t t) override {
    Bus* b = find(bus);
    if (b == nullptr) return;
    resolve(*b);
    set(*b, t, kAck, 0);
  }

  void bus_free(int bus, uint64_t t, bool) override {
    Bus* b = find(bus);
    if (b == nullptr) return;
    resolve(*b);
    release_all(*b, start(*b, t));
    connection_begins(*b, 0, false);
  }

  void bus_reset(int bus, uint64_t t, int) override {
    Bus* b = find(bus);
    if (b == nullptr) return;
    resolve(*b);
    uint64_t base = start(*b, t);
    connection_begins(*b, 0, false);
    if (!triggered_ && from_.kind == VcdFrom::Kind::kReset) fire(base);
    set(*b, base, kRst, 1);
    release_all(*b, base);
  }

  void bus_reset_end(int bus, uint64_t t) override {
    Bus* b = find(bus);
    if (b == nullptr) return;
    resolve(*b);
    set(*b, t, kRst, 0);
  }

  void condition(int bus, uint64_t t, int reg, uint8_t bit) override {
    Bus* b = find(bus);
    if (b == nullptr) return;
    // A parity error: the bytes just moved ended in one with bad parity.
    if (reg == chip::kSist0 && bit == chip::sist0::kParity) draw_transfer(*b, true);
    resolve(*b);
    // A selection time-out: nobody answered. The initiator lets the data
    // lines and ATN go, and SEL a selection abort time later.
    if (reg == chip::kSist1 && bit == chip::sist1::kSelTimeout && b->selecting) {
      uint64_t base = start(*b, t);
      set(*b, base, kAtn, 0);
      release_data(*b, base);
      set(*b, base + kSelectionReleaseNs, kSel, 0);
      b->selecting = false;
      connection_begins(*b, 0, false);
    }
  }

  void settled(uint64_t t) override {
    for (Bus& b : buses_) resolve(b);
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
    bool selecting = false;  // SEL held for a target that has not answered
    bool request_pending = false;
    Phase request_phase = Phase::kDataOut;
    uint64_t request_at = 0;
    bool transfer_pending = false;
    bool transfer_drops_atn = false;
    Phase transfer_phase = Phase::kDataOut;
    uint64_t transfer_at = 0;
    std::vector<uint8_t> transfer_bytes;
    bool atn_off_pending = false;
    uint64_t atn_off_at = 0;
    std::array<uint8_t, kSignals> written{};  // as written to the file
    int index = 0;
    // The window: where a trigger on this bus would begin it (kNever: none
    // can come before the next connection), and whether the connection's
    // command went by.
    uint64_t keep_from = kNever;
    bool command_seen = false;
  };

  // A change held back while the window waits for its trigger.
  struct Held {
    uint64_t t;
    int bus;
    uint8_t signal;
    uint8_t value;
  };

  // A connection begins at `t` (or, with `may_trigger` false, the bus has
  // none that can bring the trigger): what it draws is held from `t` on.
  void connection_begins(Bus& b, uint64_t t, bool may_trigger) {
    b.command_seen = false;
    const bool commands =
        from_.kind == VcdFrom::Kind::kCommand || from_.kind == VcdFrom::Kind::kNth;
    b.keep_from = !triggered_ && may_trigger && commands ? t : kNever;
    find_cutoff();
  }

  // The first command of the connection: the trigger, or nothing to wait
  // for on this bus until the next connection.
  void command_seen(Bus& b, uint8_t opcode) {
    b.command_seen = true;
    ++commands_;
    const bool hit =
        from_.kind == VcdFrom::Kind::kNth
            ? commands_ == from_.nth
            : from_.kind == VcdFrom::Kind::kCommand && disk::fault_command(opcode) == from_.command;
    if (hit) {
      fire(b.keep_from == kNever ? b.end : b.keep_from);
    } else {
      b.keep_from = kNever;
      find_cutoff();
    }
  }

  void find_cutoff() {
    cutoff_ = kNever;
    for (const Bus& b : buses_) cutoff_ = std::min(cutoff_, b.keep_from);
  }

  // Before the trigger: a change is held as long as a trigger could still
  // begin the window before it, else it only updates the lines' state.
  void hold(Bus& b, uint64_t t, uint8_t signal, uint8_t value) {
    held_.push_back({t, b.index, signal, value});
    last_held_ = std::max(last_held_, t);
    while (!held_.empty() && held_.front().t < cutoff_) {
      const Held& h = held_.front();
      buses_[std::size_t(h.bus)].written[h.signal] = h.value;
      held_.pop_front();
    }
  }

  // The trigger: the window begins at `from` with every line's state, then
  // what was held from there on.
  void fire(uint64_t from) {
    // What the other buses have queued before `from` belongs to the state.
    if (from != kNever && from > 0) write_until(from - 1);
    triggered_ = true;
    for (Bus& b : buses_) b.keep_from = kNever;
    cutoff_ = kNever;
    std::deque<Held> later;
    for (const Held& h : held_) {
      if (h.t < from) {
        buses_[std::size_t(h.bus)].written[h.signal] = h.value;
      } else {
        later.push_back(h);
      }
    }
    held_.clear();
    if (from == kNever) from = last_held_;
    time_ = from;
    std::string state = "#" + std::to_string(from) + "\n$dumpvars\n";
    for (const Bus& b : buses_) {
      for (int s = 0; s < kSignals; ++s)
        state += kValueChar[b.written[std::size_t(s)] & 3] +
                 ids_[std::size_t(b.index) * kSignals + std::size_t(s)] + "\n";
    }
    out(state + "$end\n");
    for (const Held& h : later) {
      Bus& b = buses_[std::size_t(h.bus)];
      b.written[h.signal] = uint8_t(h.value ^ 1);  // so that emit writes it
      emit(b, h.t, h.signal, h.value);
    }
  }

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

  void set_data(Bus& b, uint64_t t, uint8_t byte, bool bad_parity = false) {
    for (int i = 0; i < 8; ++i) set(b, t, uint8_t(kDb0 + i), (byte >> i) & 1);
    set(b, t, kDbp, uint8_t(parity_of(byte) ^ (bad_parity ? 1 : 0)));
  }

  void release_data(Bus& b, uint64_t t) {
    for (int s = kDb0; s <= kDbp; ++s) set(b, t, uint8_t(s), kZ);
  }

  // The target changes the phase lines a bus settle delay before the REQ at
  // `req` (while REQ and ACK are false). As I/O turns true the initiator
  // lets the data lines go; as it turns false the target does.
  void set_phase(Bus& b, uint64_t req, Phase phase) {
    const uint8_t msg = (uint8_t(phase) >> 2) & 1, cd = (uint8_t(phase) >> 1) & 1;
    const uint8_t io = uint8_t(phase) & 1;
    if (b.line[kMsg] == msg && b.line[kCd] == cd && b.line[kIo] == io) return;
    const uint64_t t = std::max(req >= kReqAfterPhaseNs ? req - kReqAfterPhaseNs : 0, b.end);
    const bool io_changes = b.line[kIo] != io;
    set(b, t, kReq, 0);
    set(b, t, kMsg, msg);
    set(b, t, kCd, cd);
    set(b, t, kIo, io);
    if (io_changes) release_data(b, io ? t + kDataReleaseNs : t);
  }

  void release_all(Bus& b, uint64_t t) {
    for (uint8_t s = 0; s < kDb0; ++s) {
      if (s != kRst) set(b, t, s, 0);
    }
    release_data(b, t);
    b.selecting = false;
  }

  // The device `id` arbitrates: BSY and its own id bit, the other data
  // lines left to the others. A selection still held for a target that
  // never answered (the chip was reset while it waited without a time-out)
  // ends first.
  void arbitrate(Bus& b, uint64_t t, int id) {
    if (b.selecting) {
      set(b, t, kSel, 0);
      set(b, t, kAtn, 0);
      set(b, t, kIo, 0);
      release_data(b, t);
      b.selecting = false;
    }
    set(b, t, kBsy, 1);
    for (int i = 0; i < 8; ++i) {
      if (id_bits(id) >> i & 1) set(b, t, uint8_t(kDb0 + i), 1);
    }
  }

  // Selection (or, with I/O, reselection) after arbitration at `base`, at
  // the moments of bus_timing.h: SEL, both ids on the data lines, the
  // winner lets BSY go, and the selected device answers with BSY (unless
  // `answered` is false: then SEL stays until the time-out).
  void connect(Bus& b, uint64_t base, uint8_t ids, bool atn, bool io, bool answered) {
    set(b, base + kSelAt, kSel, 1);
    set_data(b, base + kIdsAt, ids);
    if (atn) set(b, base + kIdsAt, kAtn, 1);
    if (io) set(b, base + kIdsAt, kIo, 1);
    set(b, base + kBsyOffAt, kBsy, 0);
    b.selecting = !answered;
    if (!answered) return;
    set(b, base + kAnswerAt, kBsy, 1);
    set(b, base + kSelOffAt, kSel, 0);
    release_data(b, base + kSelOffAt);
  }

  // One byte's handshake from its REQ at `r`, at the edges bus_timing.h
  // gives for the phase and the connection's setting.
  void handshake(Bus& b, uint64_t r, const ByteEdges& e, Phase phase, uint8_t byte, bool bad_parity,
                 bool last, bool drops_atn) {
    struct Edge {
      uint64_t t;
      int kind;  // 0 data, 1 REQ on, 2 ATN off, 3 ACK on, 4 REQ off, 5 ACK off
    };
    std::array<Edge, 6> edges{};
    std::size_t n = 0;
    edges[n++] = {uint64_t(int64_t(r) + e.data), 0};
    edges[n++] = {r, 1};
    if (drops_atn) edges[n++] = {r + e.ack_on / 2, 2};
    edges[n++] = {r + e.ack_on, 3};
    edges[n++] = {r + e.req_off, 4};
    // ACK stays on the last message-in byte until the script clears it.
    if (!(last && phase == Phase::kMessageIn)) edges[n++] = {r + e.ack_off, 5};
    std::stable_sort(edges.begin(), edges.begin() + std::ptrdiff_t(n),
                     [](const Edge& x, const Edge& y) { return x.t < y.t; });
    for (std::size_t i = 0; i < n; ++i) {
      const uint64_t t = edges[i].t;
      switch (edges[i].kind) {
        case 0:
          set_data(b, t, byte, bad_parity);
          break;
        case 1:
          set(b, t, kAck, 0);  // a held ACK the dump was not told of
          set(b, t, kReq, 1);
          break;
        case 2:
          set(b, t, kAtn, 0);
          break;
        case 3:
          set(b, t, kAck, 1);
          break;
        case 4:
          set(b, t, kReq, 0);
          break;
        default:
          set(b, t, kAck, 0);
          break;
      }
    }
  }

  void draw_transfer(Bus& b, bool bad_parity) {
    if (!b.transfer_pending) return;
    b.transfer_pending = false;
    const Phase phase = b.transfer_phase;
    const uint64_t period = byte_ns(uint8_t(phase), b.sync_xfer);
    const ByteEdges e = byte_edges(is_in(phase), synchronous(uint8_t(phase), b.sync_xfer), period);
    set_phase(b, b.transfer_at, phase);
    // The first REQ no earlier than its data allows.
    uint64_t r = start(b, b.transfer_at);
    if (e.data < 0) r = std::max(r, b.end + uint64_t(-e.data));
    const std::size_t n = b.transfer_bytes.size();
    for (std::size_t i = 0; i < n; ++i, r += period) {
      const bool last = i + 1 == n;
      handshake(b, r, e, phase, b.transfer_bytes[i], bad_parity && last, last,
                last && b.transfer_drops_atn);
    }
  }

  // Draws what was held back: a transfer with good parity, ATN dropped by
  // itself, and a request that no transfer answered (the target waits with
  // REQ asserted, driving a byte the dump never sees in an input phase).
  void resolve(Bus& b) {
    draw_transfer(b, false);
    if (b.atn_off_pending) {
      b.atn_off_pending = false;
      set(b, b.atn_off_at, kAtn, 0);
    }
    if (b.request_pending) {
      b.request_pending = false;
      uint64_t r = start(b, b.request_at);
      if (is_in(b.request_phase)) {
        // The target's byte, unknown here, goes on the lines before REQ; the
        // transfer that answers the request later names it.
        const uint64_t setup = uint64_t(-byte_edges(true, false, kAsyncByteNs).data);
        const uint64_t d = std::max(r >= setup ? r - setup : 0, b.end);
        for (int s = kDb0; s <= kDbp; ++s) set(b, d, uint8_t(s), kX);
        r = std::max(r, d + setup);
      }
      set(b, r, kReq, 1);
    }
  }

  // --- the file

  void header() {
    out("$version vyxdiag SCSI bus waveforms $end\n$timescale 1 ns $end\n");
    ids_.resize(buses_.size() * kSignals);
    // Identifiers follow the bus index; the scopes are declared by label.
    std::vector<std::size_t> order(buses_.size());
    for (std::size_t bus = 0; bus < order.size(); ++bus) order[bus] = bus;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return label(a) < label(b); });
    for (std::size_t bus : order) {
      out("$scope module scsi" + std::to_string(label(bus)) + " $end\n");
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
    out("$enddefinitions $end\n");
    if (triggered_) {
      out("#0\n$dumpvars\n");
      for (std::size_t i = 0; i < ids_.size(); ++i)
        out((i % kSignals >= kDb0 ? "z" : "0") + ids_[i] + "\n");
      out("$end\n");
    }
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
    if (!triggered_) return hold(b, t, signal, value);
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
    buf_[used_++] = kValueChar[value & 3];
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

  // The number a bus's scope is named by.
  int label(std::size_t bus) const { return bus < labels_.size() ? labels_[bus] : int(bus); }

  FILE* out_;
  std::vector<Bus> buses_;
  const std::vector<int> labels_;
  std::vector<std::string> ids_;
  const bool direct_;  // one bus: changes go straight to the file
  const VcdFrom from_;
  bool triggered_;  // the window has begun
  uint64_t commands_ = 0;
  uint64_t cutoff_ = kNever;  // held changes before this can no longer be in the window
  std::deque<Held> held_;
  uint64_t last_held_ = 0;
  char buf_[1 << 16];
  std::size_t used_ = 0;
  uint64_t time_ = 0;  // of the last time step written
  bool wrote_ = false;
};

}  // namespace

bool parse_vcd_from(const char* text, VcdFrom& from, std::string& why) {
  const std::string event = text == nullptr ? "" : text;
  if (event == "reset") {
    from = {VcdFrom::Kind::kReset, disk::FaultCommand::kAny, 0};
    return true;
  }
  for (const disk::FaultCommandName& c : disk::fault_commands()) {
    if (event == c.name) {
      from = {VcdFrom::Kind::kCommand, c.command, 0};
      return true;
    }
  }
  uint64_t n = 0;
  std::size_t digits = 0;
  for (char ch : event) {
    const uint64_t d = uint64_t(ch - '0');
    if (ch < '0' || ch > '9' || n > (UINT64_MAX - d) / 10) {
      digits = 0;
      break;
    }
    n = n * 10 + d;
    ++digits;
  }
  if (digits == 0 || n == 0) {
    why = "is not reset, a command name (";
    for (const disk::FaultCommandName& c : disk::fault_commands())
      why += std::string(c.name) + (&c == &disk::fault_commands().back() ? "" : " ");
    why += ") or a number from 1";
    return false;
  }
  from = {VcdFrom::Kind::kNth, disk::FaultCommand::kAny, n};
  return true;
}

std::unique_ptr<BusObserver> make_vcd_writer(FILE* out, int buses, const VcdFrom& from,
                                             std::vector<int> labels) {
  return std::make_unique<VcdWriter>(out, buses, from, std::move(labels));
}

}  // namespace sim
