// Random scripts for the differential tests and the controller fuzzer:
// every instruction kind and every condition form, operands drawn from a
// few values so that comparisons both hold and fail, branches into the
// script (and now and then beside it), memory moves between RAM, the
// script's own words and the chip's registers, and illegal words.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace simtest {

struct RandomScript {
  uint32_t base = 0;            // where word 0 goes
  std::vector<uint32_t> words;  // ending in an INT, so running off the end stops
};

struct ScriptPlaces {
  uint32_t scratch = 0;  // RAM that moves may read and write (256 bytes)
  uint16_t io_base = 0;  // the chip's registers in port space
  uint32_t window = 0;   // and in memory space
  bool bus = false;      // also SELECT, block moves, the waits, SET and CLEAR
};

class ScriptGenerator {
 public:
  ScriptGenerator(uint32_t seed, ScriptPlaces places) : rng_(seed), p_(places) {}

  RandomScript make(uint32_t base, int instructions);

 private:
  uint32_t pick(std::initializer_list<uint32_t> values) {
    return values.begin()[below(uint32_t(values.size()))];
  }
  uint32_t below(uint32_t n) { return uint32_t(rng_() % n); }
  bool chance(int percent) { return below(100) < uint32_t(percent); }
  uint32_t any() { return uint32_t(rng_()); }

  uint8_t some_register();
  uint8_t some_data() { return uint8_t(pick({0x00, 0x01, 0x08, 0x10, 0x20, 0x30, 0xFF, any()})); }
  uint32_t some_target();
  uint32_t some_address(bool for_io);
  void emit_register();
  void emit_transfer();
  void emit_memory_move();
  void emit_bus();
  void emit_illegal();

  std::mt19937 rng_;
  ScriptPlaces p_;
  RandomScript s_;
  std::vector<uint32_t> starts_;  // instruction offsets planned so far
  int planned_ = 0;
};

}  // namespace simtest
