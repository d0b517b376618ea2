// An independent interpreter of the script processor's instructions that
// stay inside the chip and host memory (register operations, transfers of
// control, memory moves), for tests to hold the controller's executor
// against. It decodes every word every time it meets it, keeps nothing
// between instructions but the registers and memory, and is written from
// the instruction formats alone, not from the executor's code.
//
// Its world is small: the bytes of one RAM window, the chip's register
// block at one port base and one memory window, nothing else decoded in
// adapter space or port space, and a target that either is connected with
// its request standing in one phase or is not there at all. Whatever lies
// outside that world (a bus instruction, a register that is more than
// storage, RAM outside the window) ends the run as kOutside, and the
// caller does not compare it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace reftest {

struct World {
  uint32_t ram_base = 0;     // the RAM the interpreter holds: ram_base ...
  std::vector<uint8_t> ram;  // ... ram_base + ram.size()
  uint16_t io_base = 0;      // the chip's 256 registers in port space
  uint32_t window_base = 0;  // and in memory space
  bool connected = false;    // a target is connected, its REQ up in `phase`
  uint8_t phase = 0;         // what a phase compare sees (also when not connected)
  uint64_t watchdog = 0;     // instructions the run may begin
};

struct Chip {
  std::array<uint8_t, 256> regs{};  // as the host would peek them
  uint32_t pc = 0;
  uint64_t executed = 0;  // instructions fetched whole
};

enum class End {
  kStopped,  // a condition: DSTAT, SIST0 or SIST1 in regs
  kOutside,  // the run left what the interpreter models
};

// Runs from chip.pc until the processor stops (or leaves the model).
End run(World& world, Chip& chip);

}  // namespace reftest
