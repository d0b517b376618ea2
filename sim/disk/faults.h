// The faults a target can be given (fault=KIND[:CMD]), one row each: its
// name, which commands it strikes and what it does to a command's plan; and
// the commands a fault can be tied to. The command line takes the names from
// here, the disk (disk.cpp) plays the plan.
#pragma once

#include <cstdint>
#include <span>

#include "sim/disk/logical_unit.h"
#include "sim/disk/options.h"

namespace sim::disk {

// What the fault of the target does to one command, decided when its command
// block is in.
struct FaultPlan {
  bool parity = false;          // the first data-in byte, or the status byte
  bool reserved_phase = false;  // a reserved phase right after the command
  Fault mid = Fault::kNone;     // drop, stall, reset or short-data when `at` data bytes have moved
  uint64_t at = 0;
  bool early_complete = false;  // COMMAND COMPLETE before the status
  bool status_phase = false;    // DATA IN after the status
  bool reselect_phase = false;  // DATA IN after each reselection
  bool hang = false;            // disconnects and never comes back
  bool select_instead = false;  // disconnects and selects the controller instead of reselecting
};

// The commands a fault strikes when it is not tied to one.
enum class Strikes : uint8_t {
  kNoPlan,         // none: the bus side plays it outside any command's plan
  kDataIn,         // those with DATA IN
  kData,           // those with data either way
  kDisconnecting,  // those allowed to disconnect
  kEvery,
};

// Where in the data a fault that cuts it in the middle strikes.
enum class Cut : uint8_t {
  kNone,
  kHalfway,         // halfway through the data, on a block boundary for a medium transfer
  kHalfFirstBlock,  // halfway through the first block, so that a block move is cut
};

struct FaultKind {
  Fault fault;
  const char* name;  // as fault=KIND names it
  Strikes strikes;
  bool FaultPlan::*sets;  // the flag of the plan it sets, or nullptr
  Cut cut;                // kNone, or where `FaultPlan::mid` strikes
};

struct FaultCommandName {
  FaultCommand command;
  const char* name;    // as fault=KIND:CMD names it
  uint8_t opcodes[2];  // the commands it stands for (a second 0 repeats the first)
};

// Every fault kind but kNone, in the order --help lists them.
std::span<const FaultKind> fault_kinds();
// Every command a fault can be tied to, in the order --help lists them.
std::span<const FaultCommandName> fault_commands();

// What a command that begins with `opcode` is for fault=KIND:CMD
// (FaultCommand::kNone for one no fault can be tied to).
FaultCommand fault_command(uint8_t opcode);

// The plan `fault`, tied to `command` (or kAny), makes for a command planned
// as `plan`; `may_disconnect` tells whether the initiator allowed it to
// disconnect.
FaultPlan plan_fault(Fault fault, FaultCommand command, const Plan& plan, bool may_disconnect);

}  // namespace sim::disk
