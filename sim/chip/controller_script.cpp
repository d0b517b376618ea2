// The script processor: fetch, decode and the instructions that do not
// touch the SCSI bus (register operations, transfers of control, memory
// moves). Bus instructions are in controller_bus.cpp.
#include <algorithm>
#include <array>
#include <cstring>

#include "sim/chip/chip_registers.h"
#include "sim/chip/controller.h"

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

// The length of the instructions that go on at once: a register operation
// or a transfer of control is two words, a memory move three. The handlers
// step the address by these rather than read the record's next address, so
// that the next fetch need not wait for a load (the record says the same).
constexpr uint32_t kTwoWords = 8;
constexpr uint32_t kThreeWords = 12;

// What a register operation computes: the only place that says it.
[[gnu::always_inline]] inline uint8_t compute(Alu alu, uint8_t src, uint8_t data) {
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

// A transfer of control's data compare, on the bits its mask leaves in.
[[gnu::always_inline]] inline bool data_matches(uint8_t first_byte, uint8_t data,
                                                uint8_t compared) {
  return ((first_byte ^ data) & compared) == 0;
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

uint64_t Controller::read_buses64(uint32_t addr) {
  uint8_t b[8];
  if (!read_buses(addr, b, 8)) return 0;
  uint64_t v;
  std::memcpy(&v, b, 8);
  return v;
}

// read_mem() outside RAM.
bool Controller::read_buses(uint32_t addr, uint8_t* dst, uint32_t n) {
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
// events. Whether each instruction is reported is decided here, once for
// the burst: the executor is the same either way.
void Controller::burst(uint64_t limit, uint64_t event, uint64_t& reached) {
  events_changed_ = false;
  // Conditions raised from here on come from an instruction (those raised
  // before one is decoded keep the pc themselves).
  in_step_ = true;
  if (trace_instructions_) {
    run_burst<true>(limit, event, reached);
  } else {
    run_burst<false>(limit, event, reached);
  }
  in_step_ = false;
}

// `at` follows the time at which the last instruction began; the steps
// that go on at once leave it standing. Bus mastering is looked at once for
// each such run of steps: only the host's configuration cycles change it,
// never an instruction.
template <bool kListed>
void Controller::run_burst(uint64_t limit, uint64_t event, uint64_t& at) {
  const uint8_t* const ram = ram_;  // a byte store may alias any member
  while (bursting(limit, event)) {
    at = t_;
    Cursor c = cursor();
    if (step<kListed, true>(c, ram) == Flow::kLook) continue;
    // The first instruction went on at once: whatever it waited for is over
    // (it may have been another instruction at the same address then).
    blocked_ = false;
    if (stage_.staged) clear_stage();
    while (step<kListed, false>(c, ram) == Flow::kOn) {
    }
  }
}

// One instruction: the watchdog, the fetch, then its handler. An
// instruction still decoded in the cache is found by its address alone
// (which is then aligned and in RAM), or, when only its operands were
// rewritten, by its first word; any other goes the long way. An
// instruction that waits comes back here when it goes on, and is fetched
// again.
template <bool kListed, bool kCheckMaster>
[[gnu::always_inline]] inline Controller::Flow Controller::step(Cursor& c, const uint8_t* ram) {
  if (c.budget == 0) {
    settle(c);
    raise(kDstat, dstat::kWatchdog, t_, true);
    return Flow::kLook;
  }
  --c.budget;
  const Decoded* d = cache_.find(c.pc, ram);
  if (d == nullptr) [[unlikely]]
    d = cache_.repatch(c.pc, ram);
  if (d != nullptr) [[likely]] {
    if (kCheckMaster && !mastering(unexecuted(c))) return Flow::kLook;
    if constexpr (kListed) {
      // The listing shows the words as they are: a memory move's third too.
      if (d->form == Decoded::Form::kMemoryMove) d = &cache_.current_third_word(*d, ram);
      obs_->instruction(index_, t_, c.pc, d->words, int((d->next - c.pc) / 4));
    }
    return execute<true>(*d, c, ram);
  }
  d = fetch_record(unexecuted(c), kCheckMaster);
  if (d == nullptr) return Flow::kLook;
  if constexpr (kListed) obs_->instruction(index_, t_, c.pc, d->words, int((d->next - c.pc) / 4));
  return execute<false>(*d, c, ram);
}

// The chip may no longer master the PCI bus: a bus fault at c.pc, with the
// members holding the cursor.
bool Controller::lost_master(Cursor c) {
  settle(c);
  raise(kDstat, dstat::kBusFault, t_, true);
  return false;
}

// The record of the instruction at c.pc the long way: its address checked,
// bus mastering too when asked, the words fetched through the cache where
// they are in RAM, else from the buses and decoded afresh. Null after a
// fault, raised here, with the members holding the cursor `c` (taken
// before the instruction counts as executed).
const Decoded* Controller::fetch_record(Cursor c, bool check_master) {
  if ((c.pc & 3) != 0) {
    settle(c);
    illegal();
    return nullptr;
  }
  if (check_master && !mastering(c)) return nullptr;
  if (const uint8_t* p = ram(c.pc, 12)) return &cache_.at(c.pc, p);
  settle(c);  // a fetch that fails raises the fault at pc_
  uint32_t w[3] = {};
  if (!fetch(pc_, w, 2) || (instruction_words(w[0]) == 3 && !fetch(pc_, w, 3))) return nullptr;
  fetched_in_ = decode(w);
  prepare(fetched_, fetched_in_, w, pc_);
  return &fetched_;
}

// The whole decoding of `d`, which the bus instructions take.
const Instruction& Controller::instruction(const Decoded& d) const {
  return &d == &fetched_ ? fetched_in_ : cache_.instruction(d);
}

// The handlers of the forms that mostly go on at once (register operations
// on storage, transfers of control, memory moves) work on the cursor and
// hand it to the members before anything else can look; the others work on
// the members. `kFound`: `d` came from find(), which left a memory move's
// third word unchecked.
template <bool kFound>
[[gnu::always_inline]] inline Controller::Flow Controller::execute(const Decoded& d, Cursor& c,
                                                                   const uint8_t* ram) {
  using Form = Decoded::Form;
  switch (d.form) {
    case Form::kLoad:  // the most frequent instructions first
      return register_op<Alu::kLoad>(d, c);
    case Form::kOr:
      return register_op<Alu::kOr>(d, c);
    case Form::kXor:
      return register_op<Alu::kXor>(d, c);
    case Form::kAnd:
      return register_op<Alu::kAnd>(d, c);
    case Form::kAdd:
      return register_op<Alu::kAdd>(d, c);
    case Form::kJumpOnPhase:
      return exec_transfer<Form::kJumpOnPhase>(d, c);
    case Form::kJumpOnData:
      return exec_transfer<Form::kJumpOnData>(d, c);
    case Form::kJumpOnNothing:
      return exec_transfer<Form::kJumpOnNothing>(d, c);
    case Form::kJump:
    case Form::kCall:
    case Form::kReturn:
    case Form::kInt:
      return exec_transfer<Form::kJump>(d, c);
    case Form::kMemoryMove:
      return exec_memory_move(kFound ? cache_.current_third_word(d, ram) : d, c);
    case Form::kRegister:
      settle(c, d);
      exec_register(d);
      return Flow::kLook;
    case Form::kBus:
      settle(c, d);
      exec_bus(instruction(d));
      return Flow::kLook;
    case Form::kIllegal:
      break;
  }
  settle(c);
  illegal();
  return Flow::kLook;
}

// A handler on the cursor is done and the processor goes on at `pc`; when
// the burst must look again the members take over, as advance() leaves them.
[[gnu::always_inline]] inline Controller::Flow Controller::go_on(Cursor& c, uint32_t pc,
                                                                 Flow flow) {
  c.pc = pc;
  if (flow == Flow::kLook) {
    settle(c);
    blocked_ = false;
    if (stage_.staged) clear_stage();
  }
  return flow;
}

void Controller::exec_bus(const Instruction& in) {
  switch (in.op) {
    case Op::kMove:
      exec_block_move(in);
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
    default:
      illegal();  // no bus instruction: the record says otherwise
      return;
  }
}

void Controller::exec_block_move(const Instruction& in) {
  uint32_t count = in.count;
  uint32_t addr = in.addr;
  if (in.table) {
    // Table-indirect: count and address from the entry at DSA + offset.
    const uint64_t entry = read_mem64(reg32(kDsa) + in.addr);
    if (!running_) return;  // a bus fault
    count = uint32_t(entry) & 0xFFFFFF;
    addr = uint32_t(entry >> 32);
  }
  block_move(in.phase, addr, count);
}

// A register operation from storage to storage, by its operator: a byte
// in, a byte out.
template <Alu kAlu>
[[gnu::always_inline]] inline Controller::Flow Controller::register_op(const Decoded& d,
                                                                       Cursor& c) {
  regs_[d.dest] = compute(kAlu, regs_[d.src], d.data);
  c.pc += kTwoWords;
  return Flow::kOn;
}

// A register operation on a register that is more than storage: reading
// it may give what is not stored, and writing it may reset the chip or
// the bus, or start a timer.
void Controller::exec_register(const Decoded& d) {
  const uint8_t src = storage(d.src) ? regs_[d.src] : reg_value(d.src);
  const uint8_t result = compute(d.alu, src, d.data);
  if (storage(d.dest)) {
    regs_[d.dest] = result;
  } else if (!write_internal(d.dest, result, t_)) {
    illegal();
    return;
  }
  if (running_) advance();
}

// A transfer of control. `kShape` is the form the dispatch found: kJump
// for any kind with its conditions read from the record, or one of the
// jumps whose form already says what they compare, for which the tests the
// form rules out fold away.
template <Decoded::Form kShape>
[[gnu::always_inline]] inline Controller::Flow Controller::exec_transfer(const Decoded& d,
                                                                         Cursor& c) {
  using Form = Decoded::Form;
  constexpr bool kAny = kShape == Form::kJump;
  const bool wait = kAny && d.has(Decoded::kWait);
  const bool compare_phase =
      kShape == Form::kJumpOnPhase || (kAny && d.has(Decoded::kComparePhase));
  const bool compare_data = kShape == Form::kJumpOnData || (kAny && d.has(Decoded::kCompareData));
  bool cond = true;
  if (wait) {  // wait for the target's request
    settle(c, d);
    if (await_request() != Wait::kReady) return Flow::kLook;
  }
  if (compare_phase) {
    const uint8_t phase = wait ? uint8_t(uint8_t(link_.req.phase) & 7) : current_phase();
    cond = phase == d.phase;
  }
  if (compare_data) cond = cond && data_matches(regs_[kFirstByte], d.data, d.compared);
  // Asking the target for its request may have changed the events.
  const Flow flow = events_changed_ ? Flow::kLook : Flow::kOn;
  if (cond != d.has(Decoded::kIfTrue)) return go_on(c, c.pc + kTwoWords, flow);
  if (!kAny || d.form == Form::kJump) return go_on(c, d.arg, flow);  // the most frequent first
  switch (d.form) {
    case Form::kCall:  // one level, the return address in TEMP
      set_reg32(kTemp, d.next);
      return go_on(c, d.arg, flow);
    case Form::kReturn:
      return go_on(c, reg32(kTemp), flow);
    default:  // INT: its code is the second word
      settle(c, d);
      set_reg32(kSave, d.words[1]);
      if (obs_) obs_->script_interrupt(index_, t_, d.words[1]);
      raise(kDstat, dstat::kScriptInt, t_);
      return Flow::kLook;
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

// One side of a memory move: host RAM or this chip's register storage
// (`bytes`), this chip's registers that are more than storage (`reg`), or
// neither, which only the buses can reach.
[[gnu::always_inline]] inline Controller::MoveEnd Controller::move_end(bool io, uint32_t addr,
                                                                       uint32_t n) {
  if (!io) {
    if (uint8_t* p = ram(addr, n)) return {p, -1};
  }
  const int reg = own_block(io, addr, n);
  if (reg >= 0 && storage_range(reg, n)) return {&regs_[reg], -1};
  return {nullptr, reg};
}

// The moves between RAM and register storage (the stored script's own, to
// and from SCRATCHA) go on at once; the rest takes the members' way.
[[gnu::always_inline]] inline Controller::Flow Controller::exec_memory_move(const Decoded& d,
                                                                            Cursor& c) {
  const uint32_t n = d.arg;
  const MoveEnd from = move_end(regs_[kDmaMode] & dma_mode::kSourceIo, d.words[1], n);
  const MoveEnd to = move_end(regs_[kDmaMode] & dma_mode::kDestIo, d.words[2], n);
  if (from.bytes != nullptr && to.bytes != nullptr) {
    move_bytes(to.bytes, from.bytes, n);
    c.pc += kThreeWords;
    return Flow::kOn;
  }
  settle(c, d);
  memory_move_bytewise(n, d.words[1], d.words[2], from, to);
  return Flow::kLook;
}

// A memory move that reaches registers that are more than storage, or goes
// through the buses, one byte at a time.
void Controller::memory_move_bytewise(uint32_t n, uint32_t src, uint32_t dst, MoveEnd from,
                                      MoveEnd to) {
  if ((from.bytes != nullptr || from.reg >= 0) && (to.bytes != nullptr || to.reg >= 0)) {
    for (uint32_t i = 0; i < n; ++i) {
      uint8_t b = from.bytes != nullptr ? from.bytes[i] : reg_value(from.reg + int(i));
      if (to.bytes != nullptr) {
        to.bytes[i] = b;
      } else if (!dma_write(to.reg + int(i), b)) {
        raise(kDstat, dstat::kBusFault, t_);
        return;
      }
    }
    advance();
    return;
  }
  // Anything else goes through the buses, after checking that both ranges
  // are decoded at all.
  const bool src_io = regs_[kDmaMode] & dma_mode::kSourceIo;
  const bool dst_io = regs_[kDmaMode] & dma_mode::kDestIo;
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
