// The script processor: fetch, decode and the instructions that do not
// touch the SCSI bus (register operations, transfers of control, memory
// moves). Bus instructions are in controller_bus.cpp.
#include <algorithm>
#include <array>
#include <cstring>

#include "sim/chip_registers.h"
#include "sim/controller.h"

namespace sim {

using namespace chip;

namespace {

// A memory move's copy. Scripts mostly move 4 or 8 bytes to and from
// registers; those take one load and one store instead of a library call.
inline void move_bytes(uint8_t* d, const uint8_t* s, uint32_t n) {
  if (n == 4) {
    uint32_t v;
    std::memcpy(&v, s, 4);
    std::memcpy(d, &v, 4);
  } else if (n == 8) {
    uint64_t v;
    std::memcpy(&v, s, 8);
    std::memcpy(d, &v, 8);
  } else {
    std::memmove(d, s, n);
  }
}

}  // namespace

void Controller::start(uint32_t addr, uint64_t now) {
  pc_ = addr;
  running_ = true;
  blocked_ = false;
  t_ = std::max(now, busy_until_);  // a transfer under way still ends first
  clear_stage();
  run_left_ = run_limit_;
  budget_ = budget_start_ = std::min<uint64_t>(watchdog_limit_, run_left_);
  events_changed_ = true;
  ChipFault fault;
  if (faults_.strikes(++starts_, fault)) strike(fault);
}

void Controller::illegal() {
  raise(kDstat, dstat::kIllegal, t_, true);
}

// Reads n bytes of host memory as the chip's bus master; false after a bus
// fault (raised here).
bool Controller::read_mem(uint32_t addr, uint8_t* dst, uint32_t n) {
  if (const uint8_t* p = ram(addr, n)) {
    std::memcpy(dst, p, n);
    return true;
  }
  for (uint32_t i = 0; i < n; ++i) {
    if (!dma_.read(false, addr + i, dst[i])) {
      raise(kDstat, dstat::kBusFault, t_);
      return false;
    }
  }
  return true;
}

bool Controller::fetch(uint32_t addr, uint32_t* words, int n) {
  if (const uint8_t* p = ram(addr, 4u * n)) {
    std::memcpy(words, p, 4u * n);
    return true;
  }
  uint8_t b[12];
  for (int i = 0; i < 4 * n; ++i) {
    if (!dma_.read(false, addr + i, b[i])) {
      raise(kDstat, dstat::kBusFault, t_, true);
      return false;
    }
  }
  std::memcpy(words, b, 4u * n);
  return true;
}

// Instructions between bus events take no time: they run in a burst until
// the processor stops, blocks past `limit`, reaches `event`, or changes the
// events. Whether each instruction is reported is decided here, once: an
// untraced burst runs the instructions that only compute and jump in
// run_plain(), and the rest one at a time.
void Controller::burst(uint64_t limit, uint64_t event, uint64_t& reached) {
  events_changed_ = false;
  uint64_t at = reached;
  // Conditions raised from here on come from an instruction (those raised
  // before one is decoded keep the pc themselves).
  in_step_ = true;
  const bool plain = !trace_instructions_;
  while (bursting(limit, event)) {
    at = t_;
    if (plain && !blocked_ && !stage_.staged) {
      run_plain(limit, event, at);
    } else {
      step();
    }
  }
  in_step_ = false;
  reached = at;
}

namespace {

inline uint8_t compute(Alu alu, uint8_t src, uint8_t data) {
  switch (alu) {
    case Alu::kLoad:
      return data;
    case Alu::kOr:
      return src | data;
    case Alu::kXor:
      return src ^ data;
    case Alu::kAnd:
      return src & data;
    default:
      return uint8_t(src + data);
  }
}

inline bool data_matches(uint8_t first_byte, uint8_t data, uint8_t mask) {
  return ((first_byte ^ data) & ~mask) == 0;
}

}  // namespace

// The fast path: the instructions that finish at once without a bus event
// (register operations on storage, transfers of control that do not wait,
// memory moves between RAM and register storage), from pc_ on, with the
// processor's state in locals (register stores are byte stores, which could
// otherwise alias it). Those instructions change neither the time nor the
// run's state, so the burst's test still holds for the instruction they
// lead to. Returns the first instruction that needs more, or nullptr where
// the fast path must stop (the watchdog, a misaligned address, a fetch
// outside RAM: step() then decides), or kRanHere after a wait for a request
// that did not simply go on (it blocked or stopped, or changed the events).
const InstructionCache::Record* Controller::run_fast() {
  using Fast = InstructionCache::Fast;
  uint32_t pc = pc_;
  uint64_t budget = budget_;
  const uint8_t* const memory = ram_;
  const InstructionCache::Record* other = nullptr;
  // Register operations and memory moves keep the address aligned; only a
  // branch taken can leave it misaligned (step() then raises it).
  if ((pc & 3) != 0) return nullptr;
  while (budget != 0) {
    if (!in_ram(pc, 12)) break;
    const InstructionCache::Record& r = cache_.at_two(pc, memory + pc);
    bool taken;
    switch (r.fast) {
      case Fast::kLoad:
        regs_[r.dest] = r.data;
        pc += 8;
        --budget;
        continue;
      case Fast::kOr:
        regs_[r.dest] = regs_[r.src] | r.data;
        pc += 8;
        --budget;
        continue;
      case Fast::kXor:
        regs_[r.dest] = regs_[r.src] ^ r.data;
        pc += 8;
        --budget;
        continue;
      case Fast::kAnd:
        regs_[r.dest] = regs_[r.src] & r.data;
        pc += 8;
        --budget;
        continue;
      case Fast::kAdd:
        regs_[r.dest] = uint8_t(regs_[r.src] + r.data);
        pc += 8;
        --budget;
        continue;
      case Fast::kMemoryMove: {
        const InstructionCache::Record& m = cache_.third_word(r, memory + pc);
        if (!quick_move(m.count, m.words[1], m.words[2])) {
          other = &m;  // the slow path finishes it
          break;
        }
        pc += 12;
        --budget;
        continue;
      }
      case Fast::kNo:
        other = &r;
        break;
      case Fast::kTaken:
        taken = true;
        goto branch;
      case Fast::kNotTaken:
        taken = false;
        goto branch;
      case Fast::kIfData:
        taken = data_matches(regs_[kFirstByte], r.data, r.mask) == r.if_true;
        goto branch;
      case Fast::kIfPhase:
        taken = (current_phase() == r.phase) == r.if_true;
        goto branch;
      case Fast::kIfPhaseAndData:
        taken = (current_phase() == r.phase && data_matches(regs_[kFirstByte], r.data, r.mask)) ==
                r.if_true;
        goto branch;
      case Fast::kWaitIfPhase:
      case Fast::kWaitIfPhaseAndData: {
        // The wait may block, raise a condition or free the bus: the
        // processor's state as the slow path has it first, this
        // instruction counted.
        --budget;
        executed_ += budget_ - budget;
        budget_ = budget;
        pc_ = pc;
        next_pc_ = pc + 8;
        if (await_request() != Wait::kReady) return &kRanHere;
        const bool holds =
            link_.phase == r.phase &&
            (r.fast == Fast::kWaitIfPhase || data_matches(regs_[kFirstByte], r.data, r.mask));
        pc = holds == r.if_true ? taken_to(r, pc) : pc + 8;
        if (events_changed_) {
          pc_ = pc;
          return &kRanHere;  // the burst looks at the events again
        }
        if ((pc & 3) != 0) break;
        continue;
      }
      default:
        __builtin_unreachable();  // every form has its case
    }
    break;  // `other` needs the slow path
  branch:
    --budget;
    if (!taken) {
      pc += 8;
      continue;
    }
    pc = taken_to(r, pc);
    if ((pc & 3) != 0) break;
  }
  executed_ += budget_ - budget;
  pc_ = pc;
  budget_ = budget;
  return other;
}

// The fast path, and each instruction it leaves to the slow path, for as
// long as the burst goes on and that instruction finished at once (as most
// do); `at` follows as in burst().
void Controller::run_plain(uint64_t limit, uint64_t event, uint64_t& at) {
  while (pci_.bus_master()) {
    const InstructionCache::Record* other = run_fast();
    if (other == nullptr) break;
    if (other != &kRanHere) {
      const Instruction& in = cache_.instruction(*other);
      --budget_;
      next_pc_ = pc_ + 4u * in.words;
      ++executed_;
      execute(in);
    }
    if (!bursting(limit, event) || blocked_ || stage_.staged) return;
    at = t_;
  }
  step();  // the watchdog, a fault, a fetch outside RAM or without bus mastering
}

inline void Controller::step() {
  if (budget_ == 0) {
    raise(kDstat, dstat::kWatchdog, t_, true);
    return;
  }
  --budget_;
  if ((pc_ & 3) != 0) {
    illegal();
    return;
  }
  if (!pci_.bus_master()) {
    raise(kDstat, dstat::kBusFault, t_, true);
    return;
  }
  const uint32_t* w;
  Instruction fetched;
  const Instruction* in;
  uint32_t words[3];
  if (const uint8_t* p = ram(pc_, 12)) {
    const InstructionCache::Record& r = cache_.at(pc_, p);
    w = r.words;
    in = &cache_.instruction(r);
  } else if (!fetch(pc_, words, 2) || (instruction_words(words[0]) == 3 && !fetch(pc_, words, 3))) {
    return;
  } else {
    fetched = decode(words);
    w = words;
    in = &fetched;
  }
  next_pc_ = pc_ + 4u * in->words;
  ++executed_;
  if (trace_instructions_) obs_->instruction(index_, t_, pc_, w, in->words);
  execute(*in);
}

void Controller::execute(const Instruction& in) {
  switch (in.op) {
    case Op::kRegister:
      exec_register(in);  // the most frequent instructions first
      return;
    case Op::kJump:
    case Op::kCall:
    case Op::kReturn:
    case Op::kInt:
      exec_transfer(in);
      return;
    case Op::kMove:
      exec_block_move(in);
      return;
    case Op::kMemoryMove:
      exec_memory_move(in.count, in.addr, in.addr2);
      return;
    case Op::kSelect:
      select(in);
      return;
    case Op::kWaitDisconnect:
      wait_disconnect();
      return;
    case Op::kWaitReselect:
      wait_reselect(in);
      return;
    case Op::kSet:
    case Op::kClear:
      set_clear(in);
      return;
    case Op::kIllegal:
      illegal();
      return;
  }
}

void Controller::exec_block_move(const Instruction& in) {
  uint32_t count = in.count;
  uint32_t addr = in.addr;
  if (in.table) {
    // Table-indirect: count and address from the entry at DSA + offset.
    uint32_t entry[2];
    if (!read_mem(reg32(kDsa) + in.addr, reinterpret_cast<uint8_t*>(entry), 8)) return;
    count = entry[0] & 0xFFFFFF;
    addr = entry[1];
  }
  block_move(in.phase, addr, count);
}

// Inlined into step(): it runs for most instructions.
[[gnu::always_inline]] inline void Controller::exec_register(const Instruction& in) {
  const int reg = in.reg;
  const uint8_t data = in.data;
  uint8_t src = in.form == RegisterForm::kFromFirstByte ? regs_[kFirstByte]
                : storage(reg)                          ? regs_[reg]
                                                        : reg_value(reg);
  const uint8_t result = compute(in.alu, src, data);
  int dest = in.form == RegisterForm::kToFirstByte ? kFirstByte : reg;
  if (storage(dest)) {
    regs_[dest] = result;
  } else if (!write_internal(dest, result, t_)) {
    illegal();
    return;
  }
  if (running_) advance();
}

// Inlined into step(): it runs for most instructions.
[[gnu::always_inline]] inline void Controller::exec_transfer(const Instruction& in) {
  bool cond = true;
  if (in.wait) {  // wait for the target's request
    if (await_request() != Wait::kReady) return;
  }
  if (in.compare_phase) {
    const uint8_t phase = in.wait ? uint8_t(link_.req.phase) & 7 : current_phase();
    cond = phase == in.phase;
  }
  if (in.compare_data) cond = cond && data_matches(regs_[kFirstByte], in.data, in.mask);
  bool act = in.if_true ? cond : !cond;
  if (!act) {
    advance();
    return;
  }
  uint32_t target = in.relative ? next_pc_ + in.addr : in.addr;
  switch (in.op) {
    case Op::kJump:
      jump(target);
      return;
    case Op::kCall:  // one level, the return address in TEMP
      set_reg32(kTemp, next_pc_);
      jump(target);
      return;
    case Op::kReturn:
      jump(reg32(kTemp));
      return;
    default:  // INT
      set_reg32(kSave, in.addr);
      raise(kDstat, dstat::kScriptInt, t_);
      return;
  }
}

// The register offset of [addr, addr + n) when the whole range is this
// chip's own register block, as the buses decode it; else -1. Moves that the
// stored script makes to and from SCRATCHA take this short way.
[[gnu::always_inline]] inline int Controller::own_block(bool io, uint32_t addr, uint32_t n) const {
  int reg;
  if (io) {
    reg = pci_.io_register(addr);
  } else {
    if (addr < kLowRamEnd || addr >= kHighRamStart) return -1;
    reg = pci_.mem_register(addr);
  }
  return reg >= 0 && uint32_t(reg) + n <= PciFunction::kBlockSize ? reg : -1;
}

// The memory moves between RAM and this chip's register storage, done at
// once; false (nothing moved) for every other move.
bool Controller::quick_move(uint32_t n, uint32_t src, uint32_t dst) {
  const bool src_io = regs_[kDmaMode] & dma_mode::kSourceIo;
  const bool dst_io = regs_[kDmaMode] & dma_mode::kDestIo;
  uint8_t* s = src_io ? nullptr : ram(src, n);
  uint8_t* d = dst_io ? nullptr : ram(dst, n);
  if (s == nullptr) {
    const int reg = own_block(src_io, src, n);
    if (reg < 0 || !storage_range(reg, n)) return false;
    s = &regs_[reg];
  }
  if (d == nullptr) {
    const int reg = own_block(dst_io, dst, n);
    if (reg < 0 || !storage_range(reg, n)) return false;
    d = &regs_[reg];
  }
  move_bytes(d, s, n);
  return true;
}

void Controller::exec_memory_move(uint32_t n, uint32_t src, uint32_t dst) {
  if (quick_move(n, src, dst)) {
    advance();
    return;
  }
  bool src_io = regs_[kDmaMode] & dma_mode::kSourceIo;
  bool dst_io = regs_[kDmaMode] & dma_mode::kDestIo;
  uint8_t* s = src_io ? nullptr : ram(src, n);
  uint8_t* d = dst_io ? nullptr : ram(dst, n);
  int src_reg = s != nullptr ? -1 : own_block(src_io, src, n);
  int dst_reg = d != nullptr ? -1 : own_block(dst_io, dst, n);
  if (src_reg >= 0 && storage_range(src_reg, n)) s = &regs_[src_reg];
  if (dst_reg >= 0 && storage_range(dst_reg, n)) d = &regs_[dst_reg];
  if ((s != nullptr || src_reg >= 0) && (d != nullptr || dst_reg >= 0)) {
    for (uint32_t i = 0; i < n; ++i) {
      uint8_t b = s != nullptr ? s[i] : reg_value(src_reg + int(i));
      if (d != nullptr) {
        d[i] = b;
      } else if (!dma_write(dst_reg + int(i), b)) {
        raise(kDstat, dstat::kBusFault, t_);
        return;
      }
    }
    advance();
    return;
  }
  // Anything else goes byte by byte through the buses, after checking that
  // both ranges are decoded at all.
  if (!dma_.decodes(src_io, src, n) || !dma_.decodes(dst_io, dst, n)) {
    raise(kDstat, dstat::kBusFault, t_);
    return;
  }
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t b;
    if (!dma_.read(src_io, src + i, b) || !dma_.write(dst_io, dst + i, b)) {
      raise(kDstat, dstat::kBusFault, t_);
      return;
    }
  }
  advance();
}

}  // namespace sim
