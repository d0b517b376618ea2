// Controller start-up and running the script.
#pragma once

#include <cstdint>

#include "platform/realmode.h"

// Where start_script starts the script: its three entries (start_offset).
enum : int {
  kStartSelfTest = 0,       // entry 0x000: raises done_init at once
  kStartSelection = 1,      // entry 0x008: select, send the command, run it
  kStartPhaseDispatch = 2,  // entry 0x010: go on with whatever phase the target wants
};

// What start_script returns besides 0 (the script ended normally) and the
// codes of the script's own error interrupts (0xFF01 to 0xFF07).
enum : int16_t {
  kScriptOk = 0,
  kIllegalInstruction = 1,
  kWatchdogTimeout = 2,
  kParityError = 3,
  kScsiResetReceived = 4,
  kUnexpectedDisconnect = 5,
  kTimeout = 7,            // handshake, general-purpose or selection time-out: a missing target
  kPhaseMismatch = 8,      // the target went on to another phase than the script expected
  kNothingRecognised = 9,  // or the wait ended by a key
  kDmaBusFault = 10,
};

extern const uint32_t start_offset[3];
extern const char* const phase[8];

// Resets the chip and the SCSI bus and sets the chip up (part of init_system).
void init_siop();
// Start-up: init_siop, the table and the script, the self-test, the probe.
void init_system();
// Starts the script at entry `mode` (kStartSelfTest, kStartSelection,
// kStartPhaseDispatch), waits for it to stop and decodes the stop into an
// error number; a reselection is followed by running the command on from the
// phase dispatch. A waiting key ends the wait (kNothingRecognised when
// nothing stopped the run) and is left unread; the controller is not stopped
// then. Any other `mode` starts nothing and gives kNothingRecognised.
// `offperiod` receives a target's synchronous-transfer reply.
int16_t start_script(int mode, dos::far_ptr<uint16_t> offperiod);

// Puts the module's state back as at program start (tests).
void pciexp_reset();
