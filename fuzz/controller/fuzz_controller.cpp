// Random scripts, table entries, targets and host actions against the
// controller model. Every run must end, within a bounded number of host
// polls, in a condition the host can decode or in a wait that only the
// operator can end; the sanitizers watch everything else.
//
// Input, read front to back (missing bytes read as 0):
//   u8 flags: bit 0 registers through the memory window, bit 1 random words
//             instead of the stored script, bit 2 a second controller that
//             runs the same script with its own targets, bit 3 targets that
//             answer every call from the input instead of following steps,
//             bit 4 a fault plan for the (first) controller, bit 5 a disk
//             among the targets (with the stored script only: a disk takes
//             every message byte it is offered, and a random script can
//             offer 16 MiB per instruction, thousands of times a run)
//   faults:   for bit 4, u8 n (0-3), each u8 kind, u8 start (0: every start)
//   script:   random: u8 n, then n u32 words; stored: u8 n, then n times
//             (u8 word number, u32 value) patches
//   table:    u8 n, then n times (u8 entry, u8 kind, value...)
//   u8 id, u8 sync: the selection word
//   targets:  u8 n (0-3), each u8 id (bit 3: on the second controller),
//             u8 steps, steps of 6 bytes; or for bit 3 of the flags, u8 n
//             and n bytes that the target's answers are drawn from
//   disk:     for bit 5, u8 id, u8 fault, u8 fault command, u8 sync mode,
//             u8 factor, u8 offset, u8 disconnections, u8 inquiry length
//   runs:     u8 n (1-4), each u8 start (bit 7: start the second controller
//             too), u8 host action, u8 value
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "sim/disk/disk.h"
#include "tests/sim/script_run.h"

namespace {

using namespace simtest;

class Reader {
 public:
  Reader(const uint8_t* data, std::size_t size) : p_(data), end_(data + size) {}
  uint8_t u8() { return p_ < end_ ? *p_++ : 0; }
  uint16_t u16() { return uint16_t(u8() | u8() << 8); }
  uint32_t u32() { return uint32_t(u16()) | uint32_t(u16()) << 16; }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

// Conditions the host decodes; anything else pending is a fault of the model.
constexpr uint8_t kDstatKnown = 0x01 | 0x02 | 0x04 | 0x20;
// What a planned PCI parity fault raises, which the host does not decode.
constexpr uint8_t kDstatParity = 0x40;
constexpr uint8_t kSist0Known = 0x01 | 0x02 | 0x04 | 0x80;
constexpr uint8_t kSist1Known = 0x01 | 0x02 | 0x04;

// Each poll runs the chip through at most 1000 waits and each wait costs at
// least one instruction of the run's budget (64 x the watchdog), so a run
// ends well within this many polls.
constexpr int kMaxPolls = 400;
constexpr uint32_t kWatchdog = 512;

constexpr uint16_t kSecondIo = 0xE000;
constexpr uint32_t kSecondWindow = 0xD0000;

constexpr uint64_t kDelays[] = {0, 1000, 1000000, 300000000, 10000000000ull, 50};

// A target that answers each call with whatever its bytes say, within the
// interface's types but with no regard for the protocol. When its bytes run
// out it frees the bus and plans nothing, so it cannot go on for ever.
class ChaosTarget : public sim::Target {
 public:
  explicit ChaosTarget(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

  bool select(bool, uint64_t) override { return more() && (take() & 1); }
  sim::Request next(uint64_t now) override {
    sim::Request r;
    r.at = now;
    if (!more()) {
      r.kind = sim::Request::kBusFree;
      return r;
    }
    uint8_t b = take();
    r.kind = sim::Request::Kind(b % 3);
    r.phase = Phase((b >> 2) & 7);
    r.at = when(now, b >> 5);
    return r;
  }
  std::size_t send(uint8_t* dst, std::size_t n, bool& bad_parity, uint64_t) override {
    std::size_t k = count(n);
    for (std::size_t i = 0; i < k && i < n; ++i) dst[i] = uint8_t(i * 13);
    bad_parity = more() && take() == 0xFF;
    return k;  // may claim more than asked; the chip must not believe it
  }
  std::size_t receive(const uint8_t*, std::size_t n, bool, uint64_t) override { return count(n); }
  void ack_released(uint64_t) override {}
  sim::Action pending(uint64_t now) override {
    sim::Action a;
    if (!more()) return a;
    uint8_t b = take();
    a.kind = sim::Action::Kind(b % 4);
    a.at = b & 0x80 ? now - std::min<uint64_t>(now, 1000) : when(now, (b >> 2) & 7);
    return a;
  }
  void action_done(bool, uint64_t) override {}
  void bus_reset(uint64_t) override {}
  void abandon(uint64_t) override {}

 private:
  bool more() const { return pos_ < bytes_.size(); }
  uint8_t take() { return bytes_[pos_++]; }
  static uint64_t when(uint64_t now, int code) {
    static constexpr uint64_t kIn[] = {0, 0, 100, 5000, 1000000, 300000000, 1, 20000000000ull};
    if (code == 6) return UINT64_MAX - 3;  // "never", as a careless target may say
    return now + kIn[code & 7];
  }
  std::size_t count(std::size_t n) {
    if (!more()) return 0;
    uint8_t b = take();
    if (b < 0x40) return n;
    if (b < 0x80) return b % (n + 1);
    return n + b;
  }

  std::vector<uint8_t> bytes_;
  std::size_t pos_ = 0;
};

Step read_step(Reader& in) {
  uint8_t kind = in.u8() % 9;
  Phase phase = Phase(in.u8() & 7);
  uint16_t len = in.u16() % 700;
  uint64_t delay = kDelays[in.u8() % 6];
  uint8_t flags = in.u8();
  switch (kind) {
    case 0: {
      std::vector<uint8_t> bytes;
      if (len <= 6) {
        for (int i = 0; i < len; ++i) bytes.push_back(in.u8());
      } else {
        bytes = pattern(len, flags);
      }
      Step s = T::in(phase, bytes, delay);
      s.bad_parity = flags & 0x80;
      return s;
    }
    case 1:
      return T::out(phase, len, delay);
    case 2:
      return T::disconnect(delay);
    case 3:
      return T::reselect(delay);
    case 4:
      return T::select_host(delay);
    case 5:
      return T::reset_bus(delay);
    case 6:
      return T::stall();
    case 7:
      return T::refuse();
    default:
      return T::end();
  }
}

void table_entry(Rig& rig, Reader& in) {
  uint32_t off = 8u * (in.u8() % 18);
  uint8_t kind = in.u8();
  switch (kind % 4) {
    case 0:  // a block in the data area
      rig.entry(off, in.u16() % 0x2000, kData + (in.u16() & 0x3FFF));
      break;
    case 1:  // anywhere at all
      rig.entry(off, in.u32(), in.u32());
      break;
    case 2:  // into the chip's own registers
      rig.entry(off, in.u8() % 8, (kind & 0x80 ? 0xDFE00u : 0xD800u) + in.u8());
      break;
    default:  // over the script itself
      rig.entry(off, in.u8() % 16, kScript + (in.u16() % 0x268));
      break;
  }
}

void host_action(Rig& rig, uint8_t action, uint8_t value) {
  switch (action % 10) {
    case 1:
      rig.write(kGpTimer, value);
      break;
    case 2:
      rig.write(kCtl1, 0x08);
      rig.write(kCtl1, 0x00);
      break;
    case 3:
      rig.write(kSelTimeout, value);
      break;
    case 4:
      rig.write(kChipId, value);
      break;
    case 5:
      rig.write(kIstat, 0x40);
      rig.write(kIstat, 0x00);
      rig.write32(kDsa, kTable);
      break;
    case 6:
      rig.write(kResponseId, value);
      break;
    case 7:
      rig.write(kDmaMode, value);
      break;
    case 8:
      rig.write(kChipTest3, value);
      break;
    case 9:
      rig.machine.delay_ms(value);
      break;
    default:
      break;
  }
}

// Up to three planned controller faults, on chosen starts or on every one.
sim::ChipFaultPlan read_faults(Reader& in, bool& parity) {
  sim::ChipFaultPlan plan;
  for (int n = in.u8() % 4; n > 0; --n) {
    auto kind = sim::ChipFault(in.u8() % (int(sim::ChipFault::kPciParity) + 1));
    parity = parity || kind == sim::ChipFault::kPciParity;
    plan.rules.push_back({kind, in.u8()});
  }
  return plan;
}

// A disk of the program's own kind on a small memory image, with the
// target options drawn from the input: every fault and SDTR reply it knows.
std::unique_ptr<sim::Target> read_disk(Reader& in) {
  using namespace sim::disk;
  DiskOptions o;
  o.size = 64 << 10;
  o.fault = Fault(in.u8() % (int(Fault::kReselectAsSelect) + 1));
  o.fault_command = FaultCommand(in.u8() % (int(FaultCommand::kNone) + 1));
  o.sync = SyncMode(in.u8() % (int(SyncMode::kFixed) + 1));
  o.sync_factor = in.u8();
  o.sync_offset = in.u8();
  o.disconnect = in.u8() % 4;
  o.inquiry_length = in.u8() % 37;
  std::string error;
  auto disk = make_disk(o, error);
  if (disk == nullptr) std::abort();
  return disk;
}

void check_stop(Rig& rig, bool parity) {
  uint8_t istat = rig.read(kIstat);
  if (istat & 0x01) {
    uint8_t dstat = rig.read(kDstat);
    uint8_t known = kDstatKnown | (parity ? kDstatParity : 0);
    if (dstat == 0 || (dstat & ~known) != 0) std::abort();
  }
  if (istat & 0x02) {
    uint8_t sist0 = rig.read(kSist0);
    uint8_t sist1 = rig.read(kSist1);
    if ((sist0 | sist1) == 0 || (sist0 & ~kSist0Known) || (sist1 & ~kSist1Known)) std::abort();
  }
  rig.read32(kSave);
  rig.read32(kScriptPtr);
  rig.read(kBusLines);
}

// One run of the whole input, watched by `observer` when it is not null.
void run_input(const uint8_t* data, std::size_t size, sim::BusObserver* observer, Outcome& o) {
  restore_ram();
  Reader in(data, size);
  // The padding after the top of memory belongs to nobody: DMA must not
  // reach it (beyond it the sanitizer watches).
  uint8_t* padding = dos::memory() + dos::kMemSize;
  std::memset(padding, 0xA5, 16);
  uint8_t flags = in.u8();
  sim::ControllerConfig config;
  config.watchdog_instructions = kWatchdog;
  bool parity = false;
  if (flags & 0x10) config.faults = read_faults(in, parity);
  Rig rig(flags & 1 ? Rig::Access::kWindow : Rig::Access::kPorts, config);
  if (observer != nullptr) rig.machine.set_observer(observer);

  if (flags & 2) {
    uint8_t n = in.u8() % 96;
    for (int i = 0; i < n; ++i) rig.set_word(i, in.u32());
  } else {
    uint8_t n = in.u8() % 16;
    for (int i = 0; i < n; ++i) {
      int word = in.u8() % 154;
      rig.set_word(word, in.u32());
    }
  }
  for (int n = in.u8() % 8; n > 0; --n) table_entry(rig, in);
  uint8_t id = in.u8();
  rig.device(id % 8, in.u8());

  bool second = flags & 4;
  if (second) {
    rig.machine.add_controller(
        {.io_base = kSecondIo, .mem_base = kSecondWindow, .watchdog_instructions = kWatchdog});
    for (int i = 0; i < 4; ++i) rig.machine.io_write8(uint16_t(kSecondIo + kDsa + i), 0);
    rig.machine.io_write8(kSecondIo + kDsa + 1, uint8_t(kTable >> 8));
    rig.machine.io_write8(kSecondIo + kDsa + 2, uint8_t(kTable >> 16));
    rig.machine.io_write8(kSecondIo + kChipId, 0x67);
    rig.machine.io_write8(kSecondIo + kResponseId, 0x80);
    rig.machine.io_write8(kSecondIo + kSelTimeout, 0x0F);
  }

  for (int n = in.u8() % 4; n > 0; --n) {
    uint8_t tid = in.u8();
    std::unique_ptr<sim::Target> target;
    if (flags & 8) {
      std::vector<uint8_t> bytes(in.u8());
      for (auto& b : bytes) b = in.u8();
      target = std::make_unique<ChaosTarget>(std::move(bytes));
    } else {
      std::vector<Step> steps;
      for (int k = in.u8() % 24; k > 0; --k) steps.push_back(read_step(in));
      target = std::make_unique<T>(steps);
    }
    rig.machine.attach(second && (tid & 8) ? 1 : 0, tid % 7, std::move(target));
  }
  if ((flags & 0x20) && !(flags & 2)) {
    uint8_t did = in.u8();
    rig.machine.attach(second && (did & 8) ? 1 : 0, did % 7, read_disk(in));
  }

  int runs = 1 + in.u8() % 4;
  for (int r = 0; r < runs; ++r) {
    uint8_t start = in.u8();
    uint8_t action = in.u8();
    uint8_t value = in.u8();
    host_action(rig, action, value);
    static constexpr uint32_t kEntries[] = {0x000, 0x008, 0x010};
    uint32_t offset = (start & 3) < 3 ? kEntries[start & 3] : (uint32_t(start) << 2) % 0x268;
    if (flags & 2) {
      // Random words: the counter words are not the stored script's to reset.
      rig.clear_conditions();
      rig.write32(kScriptPtr, kScript + offset);
    } else {
      rig.start(offset);
    }
    bool both = second && (start & 0x80);
    if (both) {
      for (int i = 0; i < 4; ++i) {
        rig.machine.io_write8(uint16_t(kSecondIo + kScriptPtr + i),
                              uint8_t((kScript + offset) >> (8 * i)));
      }
    }
    bool ended = false;
    for (int poll = 0; poll < kMaxPolls && !ended; ++poll) {
      ended = (rig.read(kIstat) & 0x03) != 0 || rig.machine.idle_forever() ||
              (both && (rig.machine.io_read8(kSecondIo + kIstat) & 0x03) != 0);
    }
    if (!ended) std::abort();  // the host would poll for ever
    check_stop(rig, parity);
  }
  for (int i = 0; i < 16; ++i) {
    if (padding[i] != 0xA5) std::abort();
  }
  capture(rig, o);
  rig.machine.set_observer(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static Outcome plain, listed;
  ListingObserver listing;
  run_input(data, size, nullptr, plain);
  run_input(data, size, &listing, listed);
  if (!(plain == listed)) std::abort();
  return 0;
}
