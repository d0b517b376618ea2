// The reference interpreter: one instruction at a time, each decoded from
// its words with the field layout of the formats (reference_script.h).
#include "tests/sim/reference_script.h"

#include <cstring>
#include <optional>

#include "sim/chip/chip_registers.h"
#include "sim/chip/controller_dma.h"

namespace reftest {
namespace {

namespace chip = sim::chip;

constexpr uint32_t field(uint32_t w, int hi, int lo) {
  return (w >> lo) & ((1u << (hi - lo + 1)) - 1);
}
constexpr bool flag(uint32_t w, int n) {
  return (w >> n) & 1u;
}

constexpr uint8_t kDstatIllegal = 0x01, kDstatWatchdog = 0x02, kDstatInt = 0x04,
                  kDstatBusFault = 0x20;
constexpr uint8_t kSist0Unexpected = 0x04;
constexpr uint8_t kSourceIo = 0x20, kDestIo = 0x10;  // DMA_MODE

// Where one byte of a DMA address lands.
struct Place {
  enum Kind { kRam, kRegister, kUnmodelled, kNothing } kind;
  uint32_t index;  // into World::ram, or the register offset
};

bool is_ram(uint32_t a) {
  return a < sim::kLowRamEnd || (a >= sim::kHighRamStart && a < sim::kRamEnd);
}

Place place(const World& w, bool io, uint32_t a) {
  if (io) {
    if (a - w.io_base < 256u) return {Place::kRegister, a - w.io_base};
    return {Place::kNothing, 0};
  }
  if (is_ram(a)) {
    if (a - w.ram_base < w.ram.size()) return {Place::kRam, a - w.ram_base};
    return {Place::kUnmodelled, 0};
  }
  if (a - w.window_base < 256u) return {Place::kRegister, a - w.window_base};
  return {Place::kNothing, 0};
}

class Interpreter {
 public:
  Interpreter(World& w, Chip& c) : w_(w), c_(c) {}

  End run() {
    uint64_t left = w_.watchdog;
    for (;;) {
      if (left == 0) return stop(chip::kDstat, kDstatWatchdog);
      --left;
      if (c_.pc % 4 != 0) return stop(chip::kDstat, kDstatIllegal);
      uint32_t words[3] = {};
      if (auto end = fetch(words, 2)) return *end;
      const bool memory_move = field(words[0], 31, 30) == 3;
      if (memory_move) {
        if (auto end = fetch(words, 3)) return *end;
      }
      ++c_.executed;
      next_ = c_.pc + (memory_move ? 12 : 8);
      std::optional<End> end;
      switch (field(words[0], 31, 30)) {
        case 0:
          end = block_move(words[0]);
          break;
        case 1:
          end = io_or_register(words[0]);
          break;
        case 2:
          end = transfer(words[0], words[1]);
          break;
        default:
          end = memory_move_op(field(words[0], 23, 0), words[1], words[2]);
          break;
      }
      if (end) return *end;
    }
  }

 private:
  // A condition stops the processor. SCRIPT_PTR stays on the instruction
  // for the watchdog, an illegal word and a faulting fetch, and points past
  // it for everything an instruction raises while it runs.
  End stop(int reg, uint8_t bit, bool past = false) {
    c_.regs[reg] |= bit;
    if (past) c_.pc = next_;
    return End::kStopped;
  }

  std::optional<End> fetch(uint32_t* words, int n) {
    uint8_t bytes[12];
    for (int i = 0; i < 4 * n; ++i) {
      const Place p = place(w_, false, c_.pc + uint32_t(i));
      if (p.kind == Place::kNothing) return stop(chip::kDstat, kDstatBusFault);
      if (p.kind != Place::kRam) return End::kOutside;
      bytes[i] = w_.ram[p.index];
    }
    std::memcpy(words, bytes, 4u * n);
    return std::nullopt;
  }

  std::optional<End> block_move(uint32_t w0) {
    // Bit 27 clear, or the indirect bit 29 set, is no block move of this chip.
    if (!flag(w0, 27) || flag(w0, 29)) return stop(chip::kDstat, kDstatIllegal);
    return End::kOutside;  // a bus phase
  }

  std::optional<End> io_or_register(uint32_t w0) {
    const uint32_t op = field(w0, 29, 27);
    if (op <= 4) return End::kOutside;  // SELECT, the waits, SET, CLEAR: the bus
    const uint32_t alu = field(w0, 26, 24);
    const int reg = int(field(w0, 22, 16));
    const uint8_t data = uint8_t(field(w0, 15, 8));
    const bool legal_alu = alu == 0 || alu == 2 || alu == 3 || alu == 4 || alu == 6;
    // 101: SCSI_FIRST_BYTE op data into the register; 110: the register op
    // data into SCSI_FIRST_BYTE; 111: the register op data into itself.
    const int src = op == 5 ? chip::kFirstByte : reg;
    const int dest = op == 6 ? chip::kFirstByte : reg;
    const bool refused = dest == chip::kIstat || dest == chip::kDstat || dest == chip::kSist0 ||
                         dest == chip::kSist1 || (dest >= 0x2C && dest < 0x30);
    if (!legal_alu || refused) return stop(chip::kDstat, kDstatIllegal);
    if (!chip::storage(src) || !chip::storage(dest)) return End::kOutside;
    const uint8_t v = c_.regs[src];
    uint8_t result = 0;
    switch (alu) {
      case 0:
        result = data;
        break;
      case 2:
        result = v | data;
        break;
      case 3:
        result = v ^ data;
        break;
      case 4:
        result = v & data;
        break;
      default:
        result = uint8_t(v + data);
        break;
    }
    c_.regs[dest] = result;
    c_.pc = next_;
    return std::nullopt;
  }

  std::optional<End> transfer(uint32_t w0, uint32_t w1) {
    const uint32_t op = field(w0, 29, 27);
    if (op > 3) return stop(chip::kDstat, kDstatIllegal);
    const bool wait = flag(w0, 16);
    if (wait && !w_.connected) return stop(chip::kSist0, kSist0Unexpected, true);
    bool holds = true;
    if (flag(w0, 17)) holds = w_.phase == field(w0, 26, 24);
    if (flag(w0, 18)) {
      const uint8_t mask = uint8_t(field(w0, 15, 8));
      const uint8_t data = uint8_t(field(w0, 7, 0));
      holds = holds && ((c_.regs[chip::kFirstByte] ^ data) & ~mask) == 0;
    }
    const bool act = flag(w0, 19) ? holds : !holds;
    if (!act) {
      c_.pc = next_;
      return std::nullopt;
    }
    const uint32_t target = flag(w0, 23) ? next_ + w1 : w1;
    switch (op) {
      case 0:  // JUMP
        c_.pc = target;
        return std::nullopt;
      case 1:  // CALL: the return address in TEMP
        set32(chip::kTemp, next_);
        c_.pc = target;
        return std::nullopt;
      case 2:  // RETURN
        c_.pc = get32(chip::kTemp);
        return std::nullopt;
      default:  // INT: its code in SCRIPT_PTR_SAVE
        set32(chip::kSave, w1);
        return stop(chip::kDstat, kDstatInt, true);
    }
  }

  std::optional<End> memory_move_op(uint32_t n, uint32_t src, uint32_t dst) {
    const uint8_t mode = c_.regs[chip::kDmaMode];
    const bool src_io = mode & kSourceIo, dst_io = mode & kDestIo;
    std::vector<uint8_t> bytes(n);
    bool outside = false;
    // Nothing moves unless every byte of both ranges is decoded.
    for (uint32_t i = 0; i < n; ++i) {
      const Place s = place(w_, src_io, src + i), d = place(w_, dst_io, dst + i);
      if (s.kind == Place::kNothing || d.kind == Place::kNothing)
        return stop(chip::kDstat, kDstatBusFault, true);
      outside = outside || s.kind == Place::kUnmodelled || d.kind == Place::kUnmodelled ||
                (s.kind == Place::kRegister && !chip::storage(int(s.index))) ||
                (d.kind == Place::kRegister && !chip::storage(int(d.index)));
    }
    if (outside) return End::kOutside;
    // A range that runs off the end of the register block wraps in neither
    // direction, and one that straddles RAM and a window goes byte by byte:
    // the interpreter leaves those out.
    const Place s0 = place(w_, src_io, src), d0 = place(w_, dst_io, dst);
    if (n > 0 && ((s0.kind == Place::kRegister && s0.index + n > 256) ||
                  (d0.kind == Place::kRegister && d0.index + n > 256)))
      return End::kOutside;
    for (uint32_t i = 0; i < n; ++i) {
      const Place s = place(w_, src_io, src + i);
      if (s.kind != s0.kind) return End::kOutside;
      bytes[i] = s.kind == Place::kRam ? w_.ram[s.index] : c_.regs[s.index];
    }
    for (uint32_t i = 0; i < n; ++i) {
      const Place d = place(w_, dst_io, dst + i);
      if (d.kind != d0.kind) return End::kOutside;
    }
    for (uint32_t i = 0; i < n; ++i) {
      const Place d = place(w_, dst_io, dst + i);
      (d.kind == Place::kRam ? w_.ram[d.index] : c_.regs[d.index]) = bytes[i];
    }
    c_.pc = next_;
    return std::nullopt;
  }

  uint32_t get32(int reg) const {
    uint32_t v;
    std::memcpy(&v, &c_.regs[reg], 4);
    return v;
  }
  void set32(int reg, uint32_t v) { std::memcpy(&c_.regs[reg], &v, 4); }

  World& w_;
  Chip& c_;
  uint32_t next_ = 0;
};

}  // namespace

End run(World& world, Chip& chip) {
  return Interpreter(world, chip).run();
}

}  // namespace reftest
