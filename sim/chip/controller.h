// The SCSI host adapter chip: its PCI function, its 256-byte register block
// and the script processor that runs instruction words out of host memory
// and drives the chip's SCSI bus.
//
// Time: the processor keeps its own position `t_` on the machine's virtual
// clock. run_until(now) carries out everything due up to `now`: script
// instructions (which take no time of their own), bus waits and transfers
// (which do), and the chip's timers. Every condition stops the processor.
//
// Model choices (where the chip is ours to define):
// - Instruction fetch, table reads and data all go through the DMA buses.
//   Decoded instructions are kept by address but checked against memory at
//   every fetch (instruction_cache.h), so a write into the running script,
//   by DMA, the host or the script itself, takes effect at the next fetch.
//   A misaligned script address is an illegal instruction.
// - Illegal instruction (DSTAT 0x01): block moves with bit 29 (indirect) set
//   or bit 27 (move) clear; register operators 001, 101, 111; transfers of
//   control 100-111; a register operation that would write ISTAT, DSTAT,
//   SIST0, SIST1 or SCRIPT_PTR; an initiator instruction while another
//   initiator has selected the controller. SCRIPT_PTR then holds the
//   address of the offending instruction.
// - I/O operation 011 is SET and 100 CLEAR (bit 3 ATN, bit 6 ACK). Register
//   operations: 111 register op data -> register, 110 -> SCSI_FIRST_BYTE,
//   101 SCSI_FIRST_BYTE op data -> register; operators 000 load, 010 OR,
//   011 XOR, 100 AND, 110 ADD.
// - Direct-form SELECT takes the target id from bits 23-16 and keeps SCNTL3
//   and SYNC_XFER; direct block moves take the count from bits 23-0 and the
//   address from the second word.
// - After a condition raised inside an instruction SCRIPT_PTR holds the
//   address of the next instruction (phase mismatch: the one after the
//   move), except for illegal instructions and faulting fetches.
// - A wait for the target's request while ACK is still held after a
//   message-in byte, a target that stops (Request::kStall), a target that
//   goes on to another phase during WAIT DISCONNECT, and two transfers in a
//   row that move nothing: the handshake timer (SIST1 0x01) after
//   kHandshakeNs.
// - A wait for a request when no target is connected, and a bus free while
//   the script waits for a request: unexpected disconnect (SIST0 0x04).
// - Selection and reselection are answered only while the processor runs a
//   SELECT (before it arbitrates) or a WAIT RESELECT, with SCSI_CHIP_ID
//   0x20 / 0x40 set and RESPONSE_ID bit 7 set (the id targets address).
// - SEL_TIMEOUT bits 3-0 = v: no time-out for 0, else 250 ms / 2^(15 - v).
//   GP_TIMER (0x49) bits 3-0 = v: written non-zero, SIST1 0x02 fires
//   2^(v - 1) ms later; 0 stops it.
// - DMA reaches the chip's own (or another chip's) registers as storage
//   only: DMA reads clear nothing, and a DMA write to ISTAT, DSTAT, SIST0,
//   SIST1, SCRIPT_PTR, SCSI_CTL1 or GP_TIMER is refused with a bus fault.
// - A target still connected when the processor stops (or when the script
//   waits in SELECT / WAIT RESELECT for a free bus) gives up after
//   kTargetTimeoutNs unless the script uses the connection again.
// - The bus keeps SCSI-2's delays (bus_timing.h): data-phase bytes take
//   250 ns, or with a non-zero SYNC_XFER offset (bits 3-0) 160 + 40 x
//   (bits 7-4) ns; other phases are asynchronous. SCNTL3 is loaded and kept
//   but does not change the timing. A target's REQ in a new phase comes two
//   bus settle delays after the ACK (or SEL) before it, arbitration a bus
//   free delay after the bus was freed, RST released or a selection given
//   up; a selection nobody answers holds SEL a selection abort time after
//   the time-out.
// - Watchdog (DSTAT 0x02): more than `watchdog_instructions` instructions
//   since the last bus event (selection, reselection, bytes moved, ACK
//   released, bus free, reset), or 64 times as many in one run whatever the
//   bus does.
// - Bus fault (DSTAT 0x20): a fetch, table read or data range not wholly
//   decoded (checked before anything moves), a refused DMA write, or any
//   fetch while the command register's bus-master bit is clear.
// - An SDTR reply slower than the slowest period the chip runs (factor
//   above kSlowestSyncFactor, 760 ns) with a non-zero offset is refused by
//   the chip itself, as SCSI-2 has an initiator refuse a reply it cannot
//   use: ATN rises as the target drops REQ on the reply's last byte, and
//   when the target asks for MESSAGE OUT the chip sends MESSAGE REJECT
//   (ATN dropped within the byte) before the script's next wait for a
//   request returns (a phase compare that does not wait may still see
//   MESSAGE OUT, and a move then meets the phase after the refusal). Both
//   sides are then asynchronous, as the selection word of a target with
//   such a reply says. The script's SET and CLEAR of ATN reach the
//   connected target the same way (Target::attention).
// - Every condition stops the processor; a register operation that sets
//   SCSI_CTL1 bit 3 drives RST like the host does.
// - Planned faults (ControllerConfig::faults, controller_faults.h) strike as
//   the processor starts, counting the starts since power-on.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "sim/bus/scsi_bus.h"
#include "sim/chip/bus_timing.h"
#include "sim/chip/chip_registers.h"
#include "sim/chip/controller_config.h"
#include "sim/chip/controller_dma.h"
#include "sim/chip/controller_faults.h"
#include "sim/chip/instruction.h"
#include "sim/chip/instruction_cache.h"
#include "sim/chip/observer.h"
#include "sim/chip/pci_function.h"

namespace sim {

class Controller {
 public:
  static constexpr uint64_t kHandshakeNs = 1000000;        // 1 ms
  static constexpr uint64_t kTargetTimeoutNs = 100000000;  // 100 ms
  // Whatever the bus does, one run ends in the watchdog after this many
  // watchdog periods of instructions.
  static constexpr uint64_t kRunWatchdogPeriods = 64;

  Controller(int index, const ControllerConfig& config, DmaBus& dma);
  Controller(const Controller&) = delete;
  Controller& operator=(const Controller&) = delete;

  int index() const { return index_; }
  PciFunction& pci() { return pci_; }
  ScsiBus& bus() { return bus_; }
  void attach(int id, std::unique_ptr<Target> target, uint64_t now);
  void set_observer(BusObserver* observer);

  // The host's register access (the caller has run the chip up to `now`).
  uint8_t host_read(int reg, uint64_t now);
  void host_write(int reg, uint8_t value, uint64_t now);
  // A DMA cycle at the register block: storage only, never runs the chip.
  bool dma_read(int reg, uint8_t& value) const;
  bool dma_write(int reg, uint8_t value);

  // Most host accesses find nothing due: they cost this one test.
  void run_until(uint64_t now) {
    if (std::min(running_ ? t_ : kNever, event_at()) <= now) run(now, false, -1);
  }
  // Runs on past the present, as far as `limit`, until a condition is
  // pending or `max_wakeups` waits have ended; returns the virtual time of
  // the last thing done (0 when nothing was due).
  uint64_t run_ahead(uint64_t limit, int max_wakeups);
  // While the processor runs: the earliest time at which it, or anything it
  // may be waiting on, moves on. kNever when it waits for nothing that can
  // come, and whenever it is stopped: a stopped chip's timers run only as
  // host activity moves the clock, so the host's ISTAT reads before a start
  // do not jump ahead and make a target left connected give up.
  uint64_t next_event() const;
  bool interrupt_pending() const {
    return regs_[chip::kDstat] | regs_[chip::kSist0] | regs_[chip::kSist1];
  }

  // For tests and tools: state without side effects.
  bool running() const { return running_; }
  uint32_t script_ptr() const { return pc_; }
  uint8_t peek(int reg) const { return reg_value(reg); }
  uint64_t instructions() const { return executed_; }
  bool ack_held() const { return link_.ack_held; }

 private:
  // --- registers (controller_registers.cpp)
  uint8_t reg_value(int reg) const;
  uint8_t istat() const;
  uint8_t bus_lines() const;
  // The target's REQ is up now, in link_.req's phase, with ACK released.
  bool request_up() const {
    return link_.req_valid && link_.req.kind == Request::kPhase && link_.req.at <= t_ &&
           !link_.ack_held;
  }
  bool write_internal(int reg, uint8_t value, uint64_t now);
  void chip_reset(uint64_t now);
  uint32_t reg32(int reg) const {
    uint32_t v;
    std::memcpy(&v, &regs_[reg], 4);
    return v;
  }
  void set_reg32(int reg, uint32_t value) { std::memcpy(&regs_[reg], &value, 4); }

  // --- processor (controller_script.cpp)
  void start(uint32_t addr, uint64_t now);
  void burst(uint64_t limit, uint64_t event, uint64_t& reached);
  template <bool kListed>
  void run_burst(uint64_t limit, uint64_t event, uint64_t& at);
  // The burst goes on: the processor runs, within `limit`, before `event`,
  // and nothing changed the events.
  bool bursting(uint64_t limit, uint64_t event) const {
    return running_ && t_ <= limit && t_ < event && !events_changed_;
  }
  // What an instruction's step leaves for the burst: kOn when it finished
  // at once and changed neither the time, nor whether the processor runs,
  // nor the events (most do), so the next one follows without looking;
  // kLook for everything else (it waited, stopped, or touched the bus).
  enum class Flow : uint8_t { kOn, kLook };
  // The processor's place while instructions follow each other in a burst,
  // kept in locals there: register stores are byte stores, which the
  // compiler must assume may alias any member. After a step that ends in
  // kLook, pc_, budget_ and executed_ hold it again.
  struct Cursor {
    uint32_t pc;
    uint64_t budget;
    // executed_ + budget_ when the cursor was taken: every instruction
    // counts against the watchdog once, so the instructions executed are
    // this less the budget, without a count of their own.
    uint64_t base;
  };
  Cursor cursor() const { return {pc_, budget_, executed_ + budget_}; }
  void settle(const Cursor& c) {
    pc_ = c.pc;
    budget_ = c.budget;
    executed_ = c.base - c.budget;
  }
  // `c` for an instruction that counted against the watchdog but was not
  // executed (its fetch failed).
  static Cursor unexecuted(Cursor c) {
    --c.base;
    return c;
  }
  // The same before the instruction `d` at c.pc goes on with the members.
  void settle(const Cursor& c, const Decoded& d) {
    settle(c);
    next_pc_ = d.next;
  }
  template <bool kListed, bool kCheckMaster>
  Flow step(Cursor& c, const uint8_t* ram);
  const Decoded* fetch_record(Cursor c, bool check_master);
  // Whether the chip may still master the PCI bus; if not, a bus fault at
  // c.pc (lost_master), with the members holding the cursor.
  [[gnu::always_inline]] bool mastering(const Cursor& c) {
    return pci_.bus_master() || lost_master(c);
  }
  [[gnu::noinline]] bool lost_master(Cursor c);
  bool fetch(uint32_t addr, uint32_t* words, int n);
  // Reads n bytes of host memory as the chip's bus master; false after a
  // bus fault (raised here). RAM is read in line, the rest through the buses.
  bool read_mem(uint32_t addr, uint8_t* dst, uint32_t n) {
    if (const uint8_t* p = ram(addr, n)) {
      std::memcpy(dst, p, n);
      return true;
    }
    return read_buses(addr, dst, n);
  }
  bool read_buses(uint32_t addr, uint8_t* dst, uint32_t n);
  // The 8 bytes at `addr` as read_mem() reads them, as a value (so that the
  // caller keeps nothing in memory); 0 after a bus fault, raised there,
  // which stops the processor.
  uint64_t read_mem64(uint32_t addr) {
    if (const uint8_t* p = ram(addr, 8)) {
      uint64_t v;
      std::memcpy(&v, p, 8);
      return v;
    }
    return read_buses64(addr);
  }
  [[gnu::noinline]] uint64_t read_buses64(uint32_t addr);
  // Each instruction kind has one handler, whoever watches.
  template <bool kFound>
  [[gnu::always_inline]] Flow execute(const Decoded& d, Cursor& c, const uint8_t* ram);
  Flow go_on(Cursor& c, uint32_t pc, Flow flow);
  const Instruction& instruction(const Decoded& d) const;
  void exec_bus(const Instruction& in);
  void exec_block_move(const Instruction& in);
  template <Alu kAlu>
  Flow register_op(const Decoded& d, Cursor& c);
  void exec_register(const Decoded& d);
  template <Decoded::Form kShape>
  [[gnu::always_inline]] Flow exec_transfer(const Decoded& d, Cursor& c);
  Flow exec_memory_move(const Decoded& d, Cursor& c);
  struct MoveEnd {
    uint8_t* bytes;  // RAM or register storage
    int reg;         // else this chip's register block, or -1: the buses
  };
  void memory_move_bytewise(uint32_t n, uint32_t src, uint32_t dst, MoveEnd from, MoveEnd to);
  MoveEnd move_end(bool io, uint32_t addr, uint32_t n);
  int own_block(bool io, uint32_t addr, uint32_t n) const;
  // The instruction is done: on to the next one.
  [[gnu::always_inline]] void advance() {
    pc_ = next_pc_;
    blocked_ = false;
    if (stage_.staged) clear_stage();
  }
  [[gnu::always_inline]] void jump(uint32_t addr) {
    pc_ = addr;
    blocked_ = false;
    if (stage_.staged) clear_stage();
  }
  void clear_stage() { stage_ = {}; }
  // A bus event: the watchdog starts counting afresh, within what is left of
  // the run's whole allowance.
  void bus_event() {
    run_left_ -= budget_start_ - budget_;
    budget_ = budget_start_ = std::min<uint64_t>(watchdog_limit_, run_left_);
  }
  // The instruction waits until `until`.
  void block(uint64_t until) {
    t_ = until;
    blocked_ = true;
  }
  void illegal();
  void raise(int reg, uint8_t bit, uint64_t at, bool keep_pc = false);
  void stop(uint64_t at);
  void strike(ChipFault kind);  // controller_faults.cpp

  uint64_t run(uint64_t limit, bool stop_on_interrupt, int max_wakeups);

  // --- bus (controller_bus.cpp)
  enum class Wait { kReady, kBlocked, kStopped };
  void fetch_request();
  Wait await_request();
  uint8_t peek_phase();
  // The phase a transfer of control that does not wait compares: that of
  // the request already up, else what the bus lines show.
  [[gnu::always_inline]] uint8_t current_phase() {
    if (!request_up()) return peek_phase();
    return link_.phase = uint8_t(link_.req.phase) & 7;
  }
  void stall();
  void select(const Instruction& in);
  void wait_reselect(const Instruction& in);
  void wait_disconnect();
  void set_clear(const Instruction& in);
  struct Answers {
    bool reselection, selection;
  };
  Answers answered() const;
  bool answer_first(uint32_t alt);
  void accept(int id);
  void wait_bus_free();
  void connected(int id, ScsiBus::Role role);
  void bus_free(uint64_t at);
  void block_move(uint8_t phase, uint32_t addr, uint32_t count);
  std::size_t transfer(uint8_t phase, uint32_t addr, uint32_t n);
  bool watch_message_in(uint8_t b);
  void set_atn(bool set, uint64_t at);
  bool send_refusal();
  uint64_t byte_ns(uint8_t phase) const;
  void drive_reset(uint64_t at, int by);
  void release_reset(uint64_t at);
  void abandon(uint64_t at);
  void handle_event(uint64_t at);
  // The earliest of the chip's own timers and the bus resets idle targets
  // have planned. Reselections and selections of the chip are not events of
  // their own: only a waiting SELECT or WAIT RESELECT answers them, and that
  // wait has already set the processor's wake-up time.
  uint64_t event_at() const {
    int id;
    return std::min({abandon_at_, gp_at_, bus_.earliest_reset(id)});
  }
  void refresh(int id, uint64_t now);
  void refresh_all(uint64_t now);

  // Whether [addr, addr + n) is all RAM.
  static bool in_ram(uint32_t addr, uint64_t n) {
    uint64_t end = uint64_t(addr) + n;
    return end <= kLowRamEnd || (addr >= kHighRamStart && end <= kRamEnd);
  }
  // The host bytes of [addr, addr + n) when the range is all RAM, else null.
  uint8_t* ram(uint32_t addr, uint64_t n) const { return in_ram(addr, n) ? ram_ + addr : nullptr; }

  uint8_t* const ram_ = dos::memory();
  int index_;
  uint32_t watchdog_limit_;
  uint64_t run_limit_;
  DmaBus& dma_;
  PciFunction pci_;
  ScsiBus bus_;
  BusObserver* obs_ = nullptr;
  bool trace_instructions_ = false;
  ChipFaultPlan faults_;
  uint64_t starts_ = 0;  // script starts so far, for the fault plan

  std::array<uint8_t, chip::kBlockSize> regs_{};
  uint32_t ptr_latch_ = 0;

  // Processor.
  bool running_ = false;
  bool blocked_ = false;  // the current instruction waits for `t_`
  uint64_t t_ = 0;
  uint64_t busy_until_ = 0;  // end of the last bus transfer
  uint32_t pc_ = 0;
  uint32_t next_pc_ = 0;
  // Watchdog: instructions left before it fires (until the next bus
  // event), what that count started at, and what is left of the run's
  // whole allowance.
  uint64_t budget_ = 0;
  uint64_t budget_start_ = 0;
  uint64_t run_left_ = 0;
  uint64_t executed_ = 0;
  bool events_changed_ = false;
  bool in_step_ = false;  // inside burst(): conditions point past the instruction

  // The instruction in progress, cleared (stage_ = {}) when it completes.
  // `staged` is set by the instructions that wait (SELECT, block moves, the
  // stalls), so the others complete without clearing anything.
  struct Stage {
    bool staged = false;
    uint32_t moved = 0;   // bytes of the block move done
    int empty_moves = 0;  // transfers in a row that moved nothing
    uint64_t stall_deadline = kNever;
    bool selecting = false;  // a SELECT nobody answered yet
    uint64_t sel_deadline = kNever;
  } stage_;

  // The connection as the chip follows it, begun afresh (link_ = {}) at each
  // connection and when the bus goes free or is reset.
  struct Link {
    bool ack_held = false;   // ACK still asserted after a message-in byte
    bool atn = false;        // ATN asserted
    bool req_valid = false;  // `req` is the target's current request
    Request req{};
    uint8_t phase = 0;  // the phase the bus lines show
    // The bus's own timing of the connection: the phase the lines will
    // show once the current request is up, the earliest time the target
    // may assert its next REQ in that phase (ACK or SEL released), and
    // when the target decided on the current request (the script sees its
    // phase from then on).
    uint8_t lines = 0;
    uint64_t quiet_at = 0;
    uint64_t decided_at = 0;
    // The message-in bytes of the message under way (its first five), to
    // recognise an SDTR reply the chip cannot run; and whether the chip
    // owes the target a MESSAGE REJECT of it.
    uint8_t msg[5] = {};
    uint16_t msg_got = 0;
    uint16_t msg_length = 0;
    bool refuse_sdtr = false;
  } link_;
  // Earliest start of the next arbitration: a bus free delay after the bus
  // was last freed.
  uint64_t free_at_ = 0;

  // Timers.
  uint64_t abandon_at_ = kNever;
  uint64_t gp_at_ = kNever;

  std::vector<uint8_t> bounce_;
  InstructionCache cache_;
  // An instruction fetched from outside RAM, decoded afresh each time.
  Decoded fetched_;
  Instruction fetched_in_;
};

}  // namespace sim
