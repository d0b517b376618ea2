// The operator console: the command menu, its dialogues and preparing a
// drive for DOS.
#pragma once

#include <cstdint>

#include "platform/realmode.h"

// The data area of every menu command and of the DOS preparation.
constexpr int kBufferSize = 5120;
extern dos::static_array<unsigned char, kBufferSize> buffer;

// Boot sector bytes 0-28 and the volume label entry's first 12 bytes.
extern const unsigned char boot_area[29];
extern const unsigned char Volname[12];

// Initialises the controller, probes the targets and runs the menu until
// the operator picks 0 or the console input ends.
void os_start();
// Writes an empty DOS volume (boot sector, FAT, root directory with the
// label) to blocks 0-199 of `drive`, one block per write.
void DOS_format(int16_t drive);

// Puts the module's state back as at program start (tests).
void os_reset();
