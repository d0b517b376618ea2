// Low-level tools: register access in either access mode, physical
// addresses, 4-aligned allocation and the hex dump.
#pragma once

#include <cstddef>
#include <cstdint>

#include "TOOLS/regs.h"
#include "platform/realmode.h"

// Register-access globals: MEM_MAP 1 = memory window at seg:off, any other
// value = I/O ports at TARN_SEG. Read anew at every access.
extern uint16_t MEM_MAP;
extern uint16_t TARN_SEG;
extern uint16_t seg;
extern uint16_t off;

void write_reg(int T_reg, unsigned char data);
unsigned char read_reg(int T_reg);
void write_long_reg(int reg, uint32_t addr);

template <class T>
uint32_t getPhysAddr(dos::far_ptr<T> addr) {
  return uint32_t(addr.seg()) * 16u + addr.off();
}

dos::far_ptr<void> my_malloc(uint16_t size);

void print_buffer(dos::far_ptr<unsigned char> buffer, uint16_t length);

// A byte as printf's "%x" and "%02x" have it, at `out`; returns the end.
// For the lines that follow every command, where the formatter cost more
// than the rest of the program's part of it.
char* put_hex(char* out, unsigned char v);
char* put_hex2(char* out, unsigned char v);
// The `n` characters of `text` at `out`; returns the end.
char* put_text(char* out, const char* text, std::size_t n);

// Puts the register-access globals back to their initial values (tests).
void tools_reset();
