// Controller start-up and running the script.
#pragma once

#include <cstdint>

#include "platform/realmode.h"

using dos::far_ptr;

extern const uint32_t start_offset[3];
extern const char* const phase[8];

// Resets the chip and the SCSI bus and sets the chip up (part of init_system).
void init_siop();
// Start-up: init_siop, the table and the script, the self-test, the probe.
void init_system();
// Starts the script at entry `mode` (0 self-test, 1 selection, 2 phase
// dispatch), waits for it to stop and decodes the stop into an error number;
// a reselection is followed by running the command on from the phase
// dispatch. A waiting key ends the wait (result 9 when nothing stopped the
// run) and is left unread; the controller is not stopped then. Any other
// `mode` starts nothing and gives 9. `offperiod` receives a target's
// synchronous-transfer reply.
int16_t start_script(int mode, far_ptr<uint16_t> offperiod);

// Puts the module's state back as at program start (tests).
void pciexp_reset();
