// Byte access to I/O ports and to memory through the bus, as a real-mode
// program does with IN/OUT and a segment:offset byte move.
#pragma once

#include <cstdint>

namespace dos {

uint8_t inportb(uint16_t port);
void outportb(uint16_t port, uint8_t value);
// Byte at seg:off through the memory bus (device windows included).
uint8_t peekb(uint16_t seg, uint16_t off);
void pokeb(uint16_t seg, uint16_t off, uint8_t value);

}  // namespace dos
