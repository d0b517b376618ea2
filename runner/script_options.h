// What --run-script and its options ask for, as the command line read it:
// values may still name labels of the script, which is read later.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/chip/chip_registers.h"

namespace runner {

// A number, or (`label` not empty) the address of a label of the script.
struct Value {
  std::string label;
  uint64_t number = 0;
};

struct ScriptOptions {
  std::string path;  // empty: no --run-script
  bool has_entry = false;
  Value entry;  // an ENTRY name, or a script offset
  struct Preset {
    int reg;    // register offset
    int width;  // 1 or 4 bytes
    Value value;
  };
  std::vector<Preset> presets;
  struct Dump {
    Value address;
    uint32_t length;
  };
  std::vector<Dump> dumps;
  uint64_t limit_ns = 10'000'000'000;  // 10 s of bus time
  // The controller it runs on: an index among the --controller options
  // (--on-controller counts them from 1).
  std::size_t controller = 0;
};

// The registers --set may preset: their name, offset and width.
struct Presettable {
  const char* name;
  int reg;
  int width;
};
inline constexpr Presettable kPresettable[] = {
    {"DSA", sim::chip::kDsa, 4},
    {"SCRATCHA", sim::chip::kScratchA, 4},
    {"DSA0", sim::chip::kDsa, 1},
    {"DSA1", sim::chip::kDsa + 1, 1},
    {"DSA2", sim::chip::kDsa + 2, 1},
    {"DSA3", sim::chip::kDsa + 3, 1},
    {"SCRATCHA0", sim::chip::kScratchA, 1},
    {"SCRATCHA1", sim::chip::kScratchA + 1, 1},
    {"SCRATCHA2", sim::chip::kScratchA + 2, 1},
    {"SCRATCHA3", sim::chip::kScratchA + 3, 1},
};

}  // namespace runner
