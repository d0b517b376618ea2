// A test rig: one machine with one controller, the stored script placed and
// patched in host memory, a transfer table, and host-side helpers that drive
// the chip the way the diagnostic program does (through ports or through the
// memory window).
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "PCIEXP/script.h"
#include "platform/hardware.h"
#include "platform/realmode.h"
#include "sim/chip_registers.h"
#include "sim/controller.h"
#include "sim/machine.h"
#include "sim/scripted_target.h"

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

// The bytes of a normal command: IDENTIFY, a 6-byte command, status GOOD,
// COMMAND COMPLETE, bus free.
inline std::vector<Step> command_steps(std::vector<Step> data = {}) {
  std::vector<Step> s = {T::out(Phase::kMessageOut, 1), T::out(Phase::kCommand, 6)};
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

class Rig {
 public:
  enum class Access { kPorts, kWindow };

  explicit Rig(Access access = Access::kPorts, sim::ControllerConfig config = {})
      : access_(access), config_(config) {
    std::memset(mem(0x20000), 0, 0x30000);
    machine.add_controller(config_);
    platform::install(&machine);
    init();
    load_stored_script();
    build_table();
  }
  ~Rig() { platform::install(nullptr); }

  sim::Machine machine;
  sim::Controller& chip() { return machine.controller(0); }

  T* attach(int id, std::vector<Step> steps) {
    auto t = std::make_unique<T>(std::move(steps));
    T* raw = t.get();
    machine.attach(0, id, std::move(t));
    return raw;
  }

  uint8_t read(int reg) {
    return access_ == Access::kPorts ? machine.io_read8(uint16_t(config_.io_base + reg))
                                     : machine.mem_read8(config_.mem_base + reg);
  }
  void write(int reg, uint8_t v) {
    if (access_ == Access::kPorts) {
      machine.io_write8(uint16_t(config_.io_base + reg), v);
    } else {
      machine.mem_write8(config_.mem_base + reg, v);
    }
  }
  void write32(int reg, uint32_t v) {
    for (int i = 0; i < 4; ++i) write(reg + i, uint8_t(v >> (8 * i)));
  }
  uint32_t read32(int reg) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(read(reg + i)) << (8 * i);
    return v;
  }

  // The program's start-up sequence of the chip.
  void init() {
    write(kIstat, read(kIstat) | 0x40);
    write(kIstat, read(kIstat) ^ 0x40);
    write(kChipId, read(kChipId) | 0x07);
    if (read(kResponseId) == 0) write(kResponseId, 0x80);
    write(kScntl3, read(kScntl3) | 0x33);
    write(kCtl1, read(kCtl1) | 0x08);
    machine.delay_ms(1);
    write(kCtl1, read(kCtl1) ^ 0x08);
    machine.delay_ms(300);
    write(kChipId, read(kChipId) | 0x60);
    write(kSelTimeout, 0x0F);
  }

  // The stored script at kScript with the per-placement words filled in.
  void load_stored_script() {
    SCRIPT.reset();  // the program's script as stored, word for word
    std::memcpy(mem(kScript), SCRIPT.data(), sizeof(uint32_t) * kScriptWords);
    set_word(83, kScript + 0x134);
    set_word(95, kScript + 0x134);
    set_word(107, kScript + 0x194);
    set_word(119, kScript + 0x194);
    uint32_t scratch = config_.io_base + 0x34;
    if (access_ == Access::kWindow) {
      // The memory moves reach SCRATCHA through the memory window instead
      // of port space: the window address, and the I/O flags left clear.
      scratch = config_.mem_base + 0x34;
      for (int n : {80, 89, 104, 113}) set_word(n, 0x7A380000);
    }
    for (int n : {84, 94, 108, 118}) set_word(n, scratch);
  }
  uint32_t word(int n) const { return mem32(kScript + 4u * n); }
  void set_word(int n, uint32_t v) { set_mem32(kScript + 4u * n, v); }

  void entry(uint32_t off, uint32_t count, uint32_t address) {
    set_mem32(kTable + off, count);
    set_mem32(kTable + off + 4, address);
  }
  // The selection word: SCNTL3 0x33, target id, SYNC_XFER.
  void device(int id, uint8_t sync_xfer = 0) {
    entry(0x18, 0x33000000u | uint32_t(id) << 16 | uint32_t(sync_xfer) << 8, 0);
  }
  void data_blocks(int n, uint32_t size = 512) {
    for (int i = 0; i < n; ++i) entry(0x38 + 8 * i, size, kData + 0x200 * i);
  }

  void build_table() {
    write32(kDsa, kTable);
    mem(kMsgOut)[0] = 0xC0;  // IDENTIFY, disconnects allowed
    entry(0x00, 1, kMsgOut);
    entry(0x08, 1, kMsgIn);
    entry(0x10, 6, kCmd);
    device(0);
    entry(0x20, 1, kStatus);
    entry(0x28, 1, kExtMsg);
    entry(0x30, 3, kSyncIn);
    data_blocks(11);
  }

  // Clears stale conditions, resets the data-entry counter, starts at
  // `offset` into the script (or at an absolute address).
  void start(uint32_t offset) { start_at(kScript + offset); }
  void start_at(uint32_t addr) {
    uint8_t istat = read(kIstat);
    if (istat & 0x01) read(kDstat);
    if (istat & 0x02) {
      read(kSist0);
      read(kSist1);
    }
    set_word(77, 0x38);
    set_word(101, 0x38);
    write32(kScriptPtr, addr);
  }

  // Polls ISTAT until a condition is pending, then decodes it.
  Stop wait(int max_polls = 100) {
    Stop s;
    for (s.polls = 1; s.polls <= max_polls; ++s.polls) {
      if (read(kIstat) & 0x03) break;
    }
    s.istat = read(kIstat);
    if (s.istat & 0x01) s.dstat = read(kDstat);
    if (s.istat & 0x02) {
      s.sist0 = read(kSist0);
      s.sist1 = read(kSist1);
    }
    s.code = read32(kSave);
    s.offset = read32(kScriptPtr) - kScript;
    s.lines = read(kBusLines);
    return s;
  }
  Stop run(uint32_t offset) {
    start(offset);
    return wait();
  }
  // A run of the selection entry, resumed at the phase dispatch after each
  // reselection (err9), as the program does.
  Stop command() {
    Stop s = run(0x08);
    while (s.dstat == 0x04 && s.code == 0xFF09) s = run(0x10);
    return s;
  }

 private:
  Access access_;
  sim::ControllerConfig config_;
};

}  // namespace simtest
