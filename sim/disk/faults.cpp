/*
 * Turns a fault setting into the concrete changes it makes to one command, driven by two constant
 * tables. One table gives each fault its name, the commands it strikes by default, the plan flag
 * it raises and where it cuts the data; the other maps opcodes to the commands a fault can be tied
 * to. plan_fault looks up the fault's row, decides whether this command is struck, then fills in a
 * FaultPlan from that row. Nothing here keeps state between calls, so the same arguments give the
 * same plan.
 */
#include "sim/disk/faults.h"

#include <algorithm>

#include "sim/scsi/commands.h"

namespace sim::disk {

namespace {

using F = Fault;
using S = Strikes;
using P = FaultPlan;

// clang-format off
constexpr FaultKind kKinds[] = {
    {F::kParity,           "parity",             S::kDataIn,        &P::parity,         Cut::kNone},
    {F::kReset,            "reset",              S::kEvery,         nullptr,            Cut::kHalfway},
    {F::kDrop,             "drop",               S::kEvery,         nullptr,            Cut::kHalfway},
    {F::kStall,            "stall",              S::kData,          nullptr,            Cut::kHalfway},
    {F::kReservedPhase,    "reserved-phase",     S::kEvery,         &P::reserved_phase, Cut::kNone},
    {F::kEarlyComplete,    "early-complete",     S::kEvery,         &P::early_complete, Cut::kNone},
    {F::kExtLength,        "ext-length",         S::kNoPlan,        nullptr,            Cut::kNone},
    {F::kReselectPhase,    "reselect-phase",     S::kDisconnecting, &P::reselect_phase, Cut::kNone},
    {F::kStatusPhase,      "status-phase",       S::kEvery,         &P::status_phase,   Cut::kNone},
    {F::kSelectHost,       "select-host",        S::kNoPlan,        nullptr,            Cut::kNone},
    {F::kHang,             "hang",               S::kDisconnecting, &P::hang,           Cut::kNone},
    {F::kShortMsgOut,      "short-msg-out",      S::kNoPlan,        nullptr,            Cut::kNone},
    {F::kCommandRetry,     "command-retry",      S::kNoPlan,        nullptr,            Cut::kNone},
    {F::kShortData,        "short-data",         S::kData,          nullptr,            Cut::kHalfFirstBlock},
    {F::kShortSdtr,        "short-sdtr",         S::kNoPlan,        nullptr,            Cut::kNone},
    {F::kReselectAsSelect, "reselect-as-select", S::kDisconnecting, &P::select_instead, Cut::kNone},
};

// The 6-byte and 10-byte forms of READ, WRITE and MODE SENSE share a row, so a fault tied to one
// of these names strikes both forms.
constexpr FaultCommandName kCommands[] = {
    {FaultCommand::kTestUnitReady, "tur",           {scsi::op::kTestUnitReady, 0}},
    {FaultCommand::kInquiry,       "inquiry",       {scsi::op::kInquiry, 0}},
    {FaultCommand::kCapacity,      "capacity",      {scsi::op::kReadCapacity, 0}},
    {FaultCommand::kRead,          "read",          {scsi::op::kRead6, scsi::op::kRead10}},
    {FaultCommand::kWrite,         "write",         {scsi::op::kWrite6, scsi::op::kWrite10}},
    {FaultCommand::kModeSense,     "mode-sense",    {scsi::op::kModeSense6, scsi::op::kModeSense10}},
    {FaultCommand::kRequestSense,  "request-sense", {scsi::op::kRequestSense, 0}},
    {FaultCommand::kFormat,        "format",        {scsi::op::kFormatUnit, 0}},
};
// clang-format on

bool strikes(Strikes s, const Plan& plan, bool may_disconnect) {
  switch (s) {
    case Strikes::kNoPlan:
      return false;
    case Strikes::kDataIn:
      return plan.dir == Direction::kIn;
    case Strikes::kData:
      return plan.dir != Direction::kNone;
    case Strikes::kDisconnecting:
      return may_disconnect;
    case Strikes::kEvery:
      return true;
  }
  return false;
}

}  // namespace

// The span views a constant table with static storage, so callers may keep it for the life of the
// program.
std::span<const FaultKind> fault_kinds() {
  return kKinds;
}

std::span<const FaultCommandName> fault_commands() {
  return kCommands;
}

FaultCommand fault_command(uint8_t opcode) {
  for (const FaultCommandName& c : kCommands) {
    // A row's second opcode of 0 stands for none: TEST UNIT READY is only
    // ever a first.
    if (c.opcodes[0] == opcode || (c.opcodes[1] != 0 && c.opcodes[1] == opcode)) return c.command;
  }
  return FaultCommand::kNone;
}

FaultPlan plan_fault(Fault fault, FaultCommand command, const Plan& plan, bool may_disconnect) {
  FaultPlan f;
  const FaultKind* kind = nullptr;
  // The scan does not stop at a match, so it relies on each fault having a single row; with two,
  // the later would win.
  for (const FaultKind& k : kKinds)
    if (k.fault == fault) kind = &k;
  // Fault::kNone has no row and leaves here with the default plan, which changes nothing.
  if (kind == nullptr) return f;
  // Tying a fault to a command replaces the row's strike rule instead of narrowing it: a fault
  // that by default strikes only disconnecting commands then strikes the named one whatever
  // may_disconnect says. A kNoPlan row still yields an empty plan when tied, as it has neither a
  // flag nor a cut.
  const bool here = command != FaultCommand::kAny ? plan.command == command
                                                  : strikes(kind->strikes, plan, may_disconnect);
  if (!here) return f;
  if (kind->sets != nullptr) f.*kind->sets = true;
  const uint64_t len = plan.transfer_length();
  switch (kind->cut) {
    case Cut::kNone:
      break;
    case Cut::kHalfway:
      f.mid = fault;
      // Dividing before multiplying rounds down to a whole block: 2560 bytes in 512-byte blocks is
      // 5 blocks, cut after 2, at 1024. A single 512-byte block has no inner boundary and is cut
      // at 256. plan.block is a divisor only for medium transfers, where it must not be 0.
      f.at = plan.medium && len / plan.block >= 2 ? len / plan.block / 2 * plan.block : len / 2;
      break;
    case Cut::kHalfFirstBlock:
      f.mid = fault;
      // For the same 2560-byte medium transfer this gives 256, inside the first block. The minimum
      // keeps the cut within a transfer shorter than one block; 36 bytes of non-medium data are
      // cut at 18.
      f.at = (plan.medium ? std::min<uint64_t>(len, plan.block) : len) / 2;
      break;
  }
  return f;
}

}  // namespace sim::disk
