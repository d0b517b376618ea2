// Disassembler for the controller's script instruction words.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace sim {

// Number of words of the instruction whose first word is `w0` (2, or 3 for
// a memory move).
int instruction_words(uint32_t w0);

// The instruction at script offset `offset` as text, e.g.
// "JUMP 0x048 WHEN MESSAGE IN". Relative targets are resolved to offsets.
// `words` holds instruction_words(words[0]) words.
std::string disassemble(uint32_t offset, const uint32_t* words);

// Reads a file of 32-bit words (one hex word a line, '#' starts a comment)
// and prints one line per instruction: offset, words, instruction.
// Returns 0, or 1 with a message on stderr when the file cannot be read or
// holds something that is not a word.
int disassemble_file(const char* path, FILE* out);

}  // namespace sim
