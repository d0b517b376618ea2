// A reader of the dumps our writer makes, for tests: the wires by their
// full names ("scsi0.ACK"), every change in file order, and questions about
// a wire's value over time. Refuses (with a message) what a careful reader
// would: an unknown identifier, a value that is not 0, 1, z or x, time going
// back.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vcdtest {

// Values: 0, 1, and for a line nobody drives (z) or one driven to a value the
// writer does not know (x):
constexpr int kZ = 2, kX = 3;

struct Change {
  uint64_t t;
  std::string wire;  // "scsi0.ACK"
  int value;
};

struct Dump {
  std::string timescale;               // "1 ns"
  std::vector<std::string> scopes;     // in file order
  std::vector<std::string> wires;      // full names, in file order
  std::vector<Change> changes;         // after $dumpvars, in file order
  std::map<std::string, int> initial;  // from $dumpvars
  std::size_t time_steps = 0;          // "#t" lines after the initial values

  // The wire's value just after everything at time `t` happened.
  int at(const std::string& wire, uint64_t t) const;
  // Times at which the wire rose to 1 (or fell to 0).
  std::vector<uint64_t> edges(const std::string& wire, int to = 1) const;
  // The byte on DB7-DB0 of `bus` ("scsi0") at time `t`, and whether DBP made
  // the parity odd.
  uint8_t data_at(const std::string& bus, uint64_t t, bool* parity_ok = nullptr) const;
};

// Parses `text`; on a malformed dump returns false with `error` set.
bool parse(const std::string& text, Dump& dump, std::string& error);

}  // namespace vcdtest
