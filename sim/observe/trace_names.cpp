/*
 * Turns numeric codes from the bus and the controller into fixed text by scanning small constant
 * tables. The caller picks the table that suits the code, reduces or packs the value into that
 * table's key form, and gets back a string literal or null. The same number means different things
 * in different tables, so the choice of table carries the context. The lookup keeps no state, so
 * calls need no order.
 */
#include "sim/observe/trace_names.h"

#include "sim/chip/chip_registers.h"

namespace sim::names {

// The loop ends on a null name, not on a zero value, because 0 is a real key in several tables,
// such as GOOD in kStatus. Without its sentinel a table would be read past its end. The first
// match wins.
const char* name_of(const Name* table, uint32_t value) {
  for (const Name* n = table; n->name != nullptr; ++n) {
    if (n->value == value) return n->name;
  }
  return nullptr;
}

// MSG is worth 4, C/D 2 and I/O 1, so MSG and C/D without I/O give 6, MESSAGE OUT. All eight codes
// have a name.
const Name kPhases[] = {
    {0, "DATA OUT"}, {1, "DATA IN"},     {2, "COMMAND"},    {3, "STATUS"}, {4, "RES0"},
    {5, "RES1"},     {6, "MESSAGE OUT"}, {7, "MESSAGE IN"}, {0, nullptr},
};

const Name kMessages[] = {
    {0x00, "COMMAND COMPLETE"},
    {0x01, "EXTENDED MESSAGE"},
    {0x02, "SAVE DATA POINTER"},
    {0x03, "RESTORE POINTERS"},
    {0x04, "DISCONNECT"},
    {0x05, "INITIATOR DETECTED ERROR"},
    {0x06, "ABORT"},
    {0x07, "MESSAGE REJECT"},
    {0x08, "NO OPERATION"},
    {0x09, "MESSAGE PARITY ERROR"},
    {0x0A, "LINKED COMMAND COMPLETE"},
    {0x0B, "LINKED COMMAND COMPLETE (WITH FLAG)"},
    {0x0C, "BUS DEVICE RESET"},
    {0x0D, "ABORT TAG"},
    {0x0E, "CLEAR QUEUE"},
    {0x0F, "INITIATE RECOVERY"},
    {0x10, "RELEASE RECOVERY"},
    {0x11, "TERMINATE I/O PROCESS"},
    {0x20, "SIMPLE QUEUE TAG"},
    {0x21, "HEAD OF QUEUE TAG"},
    {0x22, "ORDERED QUEUE TAG"},
    {0x23, "IGNORE WIDE RESIDUE"},
    {0, nullptr},
};

// For the bytes 01 03 01, the first is looked up in kMessages, and the last, after the length 03,
// here.
const Name kExtendedMessages[] = {
    {0x00, "MODIFY DATA POINTER"},
    {0x01, "SYNCHRONOUS DATA TRANSFER REQUEST"},
    {0x03, "WIDE DATA TRANSFER REQUEST"},
    {0, nullptr},
};

const Name kStatus[] = {
    {0x00, "GOOD"},
    {0x02, "CHECK CONDITION"},
    {0x04, "CONDITION MET"},
    {0x08, "BUSY"},
    {0x10, "INTERMEDIATE"},
    {0x14, "INTERMEDIATE-CONDITION MET"},
    {0x18, "RESERVATION CONFLICT"},
    {0x22, "COMMAND TERMINATED"},
    {0x28, "QUEUE FULL"},
    {0, nullptr},
};

// The key is four bits wide, so flags sharing the sense byte must be masked off first: 0x25 finds
// nothing, 0x05 gives ILLEGAL REQUEST.
const Name kSenseKeys[] = {
    {0x0, "NO SENSE"},
    {0x1, "RECOVERED ERROR"},
    {0x2, "NOT READY"},
    {0x3, "MEDIUM ERROR"},
    {0x4, "HARDWARE ERROR"},
    {0x5, "ILLEGAL REQUEST"},
    {0x6, "UNIT ATTENTION"},
    {0x7, "DATA PROTECT"},
    {0x8, "BLANK CHECK"},
    {0x9, "VENDOR SPECIFIC"},
    {0xA, "COPY ABORTED"},
    {0xB, "ABORTED COMMAND"},
    {0xC, "EQUAL"},
    {0xD, "VOLUME OVERFLOW"},
    {0xE, "MISCOMPARE"},
    {0xF, "RESERVED"},
    {0, nullptr},
};

// An unlisted qualifier does not fall back to its ASC: 0x0403 gives null although 0x0400 is
// present.
const Name kAdditionalSense[] = {
    {0x0000, "NO ADDITIONAL SENSE INFORMATION"},
    {0x0400, "LOGICAL UNIT NOT READY, CAUSE NOT REPORTABLE"},
    {0x0401, "LOGICAL UNIT IS IN PROCESS OF BECOMING READY"},
    {0x0402, "LOGICAL UNIT NOT READY, INITIALIZING COMMAND REQUIRED"},
    {0x0404, "LOGICAL UNIT NOT READY, FORMAT IN PROGRESS"},
    {0x0C00, "WRITE ERROR"},
    {0x1100, "UNRECOVERED READ ERROR"},
    {0x1A00, "PARAMETER LIST LENGTH ERROR"},
    {0x2000, "INVALID COMMAND OPERATION CODE"},
    {0x2100, "LOGICAL BLOCK ADDRESS OUT OF RANGE"},
    {0x2400, "INVALID FIELD IN CDB"},
    {0x2500, "LOGICAL UNIT NOT SUPPORTED"},
    {0x2600, "INVALID FIELD IN PARAMETER LIST"},
    {0x2700, "WRITE PROTECTED"},
    {0x2800, "NOT READY TO READY TRANSITION, MEDIUM MAY HAVE CHANGED"},
    {0x2900, "POWER ON, RESET, OR BUS DEVICE RESET OCCURRED"},
    {0x2A01, "MODE PARAMETERS CHANGED"},
    {0x3100, "MEDIUM FORMAT CORRUPTED"},
    {0x3900, "SAVING PARAMETERS NOT SUPPORTED"},
    {0x3A00, "MEDIUM NOT PRESENT"},
    {0x3D00, "INVALID BITS IN IDENTIFY MESSAGE"},
    {0x4300, "MESSAGE ERROR"},
    {0x4400, "INTERNAL TARGET FAILURE"},
    {0x4700, "SCSI PARITY ERROR"},
    {0x4800, "INITIATOR DETECTED ERROR MESSAGE RECEIVED"},
    {0x4900, "INVALID MESSAGE ERROR"},
    {0x4E00, "OVERLAPPED COMMANDS ATTEMPTED"},
    {0, nullptr},
};

const Name kPageControl[] = {
    {0, "current"}, {1, "changeable"}, {2, "default"}, {3, "saved"}, {0, nullptr},
};

namespace {
// The bit fills the low eight bits, so it can't run into the register: register 0x10 with bit 0x04
// gives 0x1004.
constexpr uint32_t condition(int reg, uint8_t bit) {
  return uint32_t(reg) << 8 | bit;
}
}  // namespace

// Keys match exactly, so a register value with several conditions set must be looked up one bit at
// a time.
const Name kConditions[] = {
    {condition(chip::kDstat, chip::dstat::kIllegal), "illegal instruction"},
    {condition(chip::kDstat, chip::dstat::kWatchdog), "watchdog time-out"},
    {condition(chip::kDstat, chip::dstat::kScriptInt), "script interrupt"},
    {condition(chip::kDstat, chip::dstat::kBusFault), "bus fault"},
    {condition(chip::kDstat, chip::dstat::kDataParity), "PCI data parity error"},
    {condition(chip::kSist0, chip::sist0::kParity), "parity error"},
    {condition(chip::kSist0, chip::sist0::kBusReset), "SCSI bus reset"},
    {condition(chip::kSist0, chip::sist0::kUnexpected), "unexpected disconnect"},
    {condition(chip::kSist0, chip::sist0::kMismatch), "phase mismatch"},
    {condition(chip::kSist1, chip::sist1::kHandshake), "handshake timer expired"},
    {condition(chip::kSist1, chip::sist1::kGpTimer), "general-purpose timer expired"},
    {condition(chip::kSist1, chip::sist1::kSelTimeout), "selection time-out"},
    {0, nullptr},
};

}  // namespace sim::names
