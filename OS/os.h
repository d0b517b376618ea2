// The operator console: the command menu, its dialogues and preparing a
// drive for DOS.
#pragma once

#include <cstdint>

#include "platform/realmode.h"

constexpr int kBufferSize = 5120;
extern dos::static_array<unsigned char, kBufferSize> buffer;

extern const unsigned char boot_area[29];
extern const unsigned char Volname[12];

void os_start();
void DOS_format(int16_t drive);

// Puts the module's state back as at program start (tests).
void os_reset();
