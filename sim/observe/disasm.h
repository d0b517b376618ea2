// Disassembler for the controller's script instruction words.
//
// Notation, one instruction per line (hex digits upper case):
//   MOVE MESSAGE IN, entry 0x08             table-indirect block move
//   MOVE DATA IN, 36 bytes at 0x00012345    direct block move
//   SELECT ATN, entry 0x18, ALT 0x258       table-indirect selection word
//   SELECT id 3, ALT 0x258                  id in bits 23-16
//   WAIT DISCONNECT / WAIT RESELECT, ALT 0x260 / SET ATN / CLEAR ACK, ATN
//   SCSI_CTL2 = SCSI_CTL2 AND 0x7F          register op (OR, XOR, AND, + for ADD)
//   SCSI_FIRST_BYTE = SCRATCHA0 OR 0x00     the same, result into SCSI_FIRST_BYTE
//   SCRATCHA0 = SCSI_FIRST_BYTE + 0x01      the same, SCSI_FIRST_BYTE as source
//   SCRATCHA0 = 0x05                        register load
//   JUMP 0x048 WHEN MESSAGE IN              WHEN waits for REQ, IF does not
//   JUMP 0x010 IF DATA 0x02                 IF NOT ... acts when the test fails
//   JUMP 0x010 IF DATA 0x41 IGNORING 0x0F   mask bits are left out of the compare
//   CALL 0x1F0 / RETURN / INT 0x0000FF04 WHEN NOT MESSAGE IN
//   MEMORY MOVE 4 bytes from 0x00012474 to 0x0000E834
//   ILLEGAL                                 any word outside these formats
// Relative targets are resolved to script offsets ("0x048"); absolute ones
// are shown as "ABSOLUTE 0x00012345". A transfer of control that compares
// nothing acts unconditionally, or never when its test is inverted ("NEVER");
// one that also waits for the target's request reads "WHEN ANY PHASE" (or
// "WHEN NOT ANY PHASE": it waits, then never acts). A register operation
// writing DSTAT, ISTAT, SIST0, SIST1 or SCRIPT_PTR is refused by the
// controller and reads "ILLEGAL".
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "sim/chip/instruction.h"

namespace sim {

// The instruction at script offset `offset` as text, e.g.
// "JUMP 0x048 WHEN MESSAGE IN". Relative targets are resolved to offsets.
// `words` holds instruction_words(words[0]) words.
std::string disassemble(uint32_t offset, const uint32_t* words);

// One listing line without the line end: offset, the `n` words, the
// instruction, e.g. "0x010  878B0000 00000030           JUMP 0x048 WHEN MESSAGE IN".
// With `n` short of instruction_words(words[0]) the instruction reads "INCOMPLETE".
std::string listing_line(uint32_t offset, const uint32_t* words, int n);

// One word of a word file: 1 to 8 hex digits, optionally after 0x.
bool parse_word(const std::string& text, uint32_t& word);

// Reads a file of 32-bit words (one hex word a line, '#' starts a comment,
// blank lines ignored) and prints one line per instruction: offset, words,
// instruction. Returns 0, or 1 with a message on stderr when the file cannot
// be read, holds something that is not a word, or ends inside an instruction
// (the listing is then printed up to and including the incomplete one).
// The listing is printed as the file is read, so a refusal may follow the
// lines before it. Messages name the file as `shown` (default: `path`).
int disassemble_file(const char* path, FILE* out, const char* shown = nullptr);

}  // namespace sim
