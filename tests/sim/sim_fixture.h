// A test rig: one machine with one controller, the stored script placed and
// patched in host memory, a transfer table, and host-side helpers that drive
// the chip the way the diagnostic program does (through ports or through the
// memory window).
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "COMMANDS/commands.h"
#include "PCIEXP/script.h"
#include "PCIEXP/siop.h"
#include "TOOLS/regs.h"
#include "TOOLS/tools.h"
#include "platform/hardware.h"
#include "platform/realmode.h"
#include "sim/chip/chip_registers.h"
#include "sim/chip/controller.h"
#include "sim/machine.h"
#include "tests/support/scripted_target.h"

namespace simtest {

using sim::Phase;
using Step = sim::ScriptedTarget::Step;
using T = sim::ScriptedTarget;

// Register offsets and bits.
using namespace sim::chip;

// Host memory used by the rig.
inline constexpr uint32_t kScript = 0x20000;
inline constexpr uint32_t kTable = 0x21000;
inline constexpr uint32_t kMsgOut = 0x21100;
inline constexpr uint32_t kCmd = 0x21110;
inline constexpr uint32_t kMsgIn = 0x21200;
inline constexpr uint32_t kStatus = 0x21201;
inline constexpr uint32_t kExtMsg = 0x21202;
inline constexpr uint32_t kSyncIn = 0x21204;
inline constexpr uint32_t kData = 0x30000;  // data block i at kData + 0x200 * i

inline uint8_t* mem(uint32_t phys) {
  return dos::memory() + phys;
}
inline uint32_t mem32(uint32_t phys) {
  uint32_t v;
  std::memcpy(&v, mem(phys), 4);
  return v;
}
inline void set_mem32(uint32_t phys, uint32_t v) {
  std::memcpy(mem(phys), &v, 4);
}

// What stopped a run, as the host decodes it.
struct Stop {
  int polls = 0;
  uint8_t istat = 0, dstat = 0, sist0 = 0, sist1 = 0;
  uint32_t code = 0;    // SCRIPT_PTR_SAVE after a script interrupt
  uint32_t offset = 0;  // SCRIPT_PTR minus the script's address
  uint8_t lines = 0;    // SCSI_BUS_LINES
};

// A target's first steps: it takes IDENTIFY, then a 6-byte command.
inline const Step kMsgOutStep = T::out(Phase::kMessageOut, 1);
inline const Step kCmdStep = T::out(Phase::kCommand, 6);

// The bytes of a normal command: IDENTIFY, a 6-byte command, status GOOD,
// COMMAND COMPLETE, bus free.
inline std::vector<Step> command_steps(std::vector<Step> data = {}) {
  std::vector<Step> s = {kMsgOutStep, kCmdStep};
  s.insert(s.end(), data.begin(), data.end());
  s.insert(s.end(), {T::in(Phase::kStatus, {0x00}), T::in(Phase::kMessageIn, {0x00}),
                     T::disconnect(), T::end()});
  return s;
}

inline std::vector<uint8_t> pattern(std::size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = uint8_t(seed + i * 7);
  return v;
}

// The rig reaches the chip as the diagnostic program does: the program's
// register access (ports or window, by its globals), its init_siop, its
// placing and patching of the stored script, and its table layout.
class Rig {
 public:
  enum class Access { kPorts, kWindow };

  explicit Rig(Access access = Access::kPorts, sim::ControllerConfig config = {})
      : config_(config) {
    std::memset(mem(0x20000), 0, 0x30000);
    machine.add_controller(config_);
    platform::install(&machine);
    tools_reset();
    pciexp_reset();
    if (access == Access::kPorts) {
      MEM_MAP = 0;
      TARN_SEG = config_.io_base;
    } else {
      MEM_MAP = 1;
      seg = uint16_t((config_.mem_base >> 4) & 0xF000);
      off = uint16_t(config_.mem_base);
    }
    init_siop();
    load_stored_script();
    build_table();
  }
  ~Rig() {
    pciexp_reset();
    tools_reset();
    platform::install(nullptr);
  }

  sim::Machine machine;
  sim::Controller& chip() { return machine.controller(0); }

  T* attach(int id, std::vector<Step> steps) {
    auto t = std::make_unique<T>(std::move(steps));
    T* raw = t.get();
    machine.attach(0, id, std::move(t));
    return raw;
  }

  uint8_t read(int reg) { return read_reg(reg); }
  void write(int reg, uint8_t v) { write_reg(reg, v); }
  void write32(int reg, uint32_t v) { write_long_reg(reg, v); }
  uint32_t read32(int reg) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(read(reg + i)) << (8 * i);
    return v;
  }

  // The stored script at kScript, patched by the program for its place and
  // the register-access mode.
  void load_stored_script() {
    SCRIPT.reset();  // the program's script as stored, word for word
    script = dos::far_ptr<uint32_t>(uint16_t(kScript >> 4), 0);
    std::memcpy(script.host(), SCRIPT.data(), sizeof(uint32_t) * kScriptWords);
    patch_script();
  }
  uint32_t word(int n) const { return mem32(kScript + 4u * n); }
  void set_word(int n, uint32_t v) { set_mem32(kScript + 4u * n, v); }

  // An entry of the transfer table by its byte offset (sendmsg_off, ...).
  void entry(uint32_t off, uint32_t count, uint32_t address) {
    set_mem32(kTable + off, count);
    set_mem32(kTable + off + 4, address);
  }
  // The selection word: the program's SCNTL3 value, target id, SYNC_XFER.
  void device(int id, uint8_t sync_xfer = 0) {
    entry(device_off, uint32_t(scntl3_val) << 24 | uint32_t(id) << 16 | uint32_t(sync_xfer) << 8,
          0);
  }
  void data_blocks(int n, uint32_t size = 512) {
    for (int i = 0; i < n; ++i) entry(data_adr_off + 8 * i, size, kData + 0x200 * i);
  }

  void build_table() {
    write32(DSA, kTable);
    mem(kMsgOut)[0] = 0xC0;  // IDENTIFY, disconnects allowed
    entry(sendmsg_off, 1, kMsgOut);
    entry(rcvmsg_off, 1, kMsgIn);
    entry(cmd_adr_off, 6, kCmd);
    device(0);
    entry(status_adr_off, 1, kStatus);
    entry(ext_buf_off, 1, kExtMsg);
    entry(sync_in_off, 3, kSyncIn);
    data_blocks(kDataEntries);
  }

  // As start_script starts a command: clears stale conditions, puts the
  // data-entry counter back to the first entry, starts at `offset` into the
  // script (or at an absolute address); it does not wait.
  void start(uint32_t offset) { start_at(kScript + offset); }
  void start_at(uint32_t addr) {
    clear_conditions();
    script[kOutOffsetWordIndex] = data_adr_off;
    script[kInOffsetWordIndex] = data_adr_off;
    write32(SCRIPT_PTR, addr);
  }

  // Reads away the conditions left pending, as start_script does first.
  void clear_conditions() {
    uint8_t istat = read(ISTAT);
    if (istat & ISTAT_DIP) read(DSTAT);
    if (istat & ISTAT_SIP) {
      read(SIST0);
      read(SIST1);
    }
  }

  // Polls ISTAT until a condition is pending, then decodes it.
  Stop wait(int max_polls = 100) {
    Stop s;
    for (s.polls = 1; s.polls <= max_polls; ++s.polls) {
      if (read(ISTAT) & (ISTAT_DIP | ISTAT_SIP)) break;
    }
    s.istat = read(ISTAT);
    if (s.istat & ISTAT_DIP) s.dstat = read(DSTAT);
    if (s.istat & ISTAT_SIP) {
      s.sist0 = read(SIST0);
      s.sist1 = read(SIST1);
    }
    s.code = read32(SCRIPT_PTR_SAVE);
    s.offset = read32(SCRIPT_PTR) - kScript;
    s.lines = read(SCSI_BUS_LINES);
    return s;
  }
  Stop run(uint32_t offset) {
    start(offset);
    return wait();
  }
  // A run of the selection entry, resumed at the phase dispatch after each
  // reselection (err9), as the program does.
  Stop command() {
    Stop s = run(start_offset[kStartSelection]);
    while (s.dstat == DSTAT_SIR && s.code == word(A_err9_Used[0])) {
      s = run(start_offset[kStartPhaseDispatch]);
    }
    return s;
  }

 private:
  sim::ControllerConfig config_;
};

}  // namespace simtest
