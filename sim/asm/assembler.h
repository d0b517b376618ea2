// The script assembler: source in the disassembler's notation (every line
// `--disassemble` prints, less its offset and word columns) becomes the
// words the script processor runs.
//
// Besides the instructions of sim/observe/disasm.h a source line may hold:
//   name:                a label: the offset of the next instruction or data
//   name = expression    a constant
//   ORG address          the load address (before any label, instruction or data)
//   BYTE b, ...          data bytes;  WORD w, ...  32-bit data words
//   SPACE n              n zero bytes
//   TABLE count, address one table-indirect entry (two words)
//   ENTRY name, ...      exports labels as entry points
// '#' or ';' starts a comment. Mnemonics, register and phase names and the
// other keywords may be written in any case; names keep theirs.
//
// Expressions: numbers (decimal or 0x hex), names, + - * / << >> & | ~ and
// parentheses. A label stands for its address (the load address plus its
// offset), except as the target of a relative JUMP, CALL or ALT, which is a
// script offset as the disassembler shows it: there a plain number is an
// offset too, and ABSOLUTE gives an address instead. Instructions, WORD and
// TABLE start on a multiple of 4 (zero bytes fill the gap); the image ends
// on one.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace sim::assembler {

// Where the script goes when its source names no ORG.
constexpr uint32_t kDefaultLoad = 0x10000;
// The most bytes one image may hold: the simulated host's whole memory.
constexpr uint32_t kMostBytes = 0x110000;

struct Error {
  int line;  // 1 for the first
  std::string message;
};

// A statement that put bytes into the image.
struct Item {
  uint32_t offset;  // from the load address
  uint32_t size;
  bool instruction;
  std::string source;  // the line as written, less its comment
};

struct Entry {
  std::string name;
  uint32_t offset;
};

struct Program {
  uint32_t load = kDefaultLoad;
  std::vector<uint8_t> image;  // from the load address, a whole number of words
  std::vector<Item> items;
  std::vector<Entry> entries;  // in the order ENTRY named them
  struct Label {
    std::string name;
    uint32_t address;
  };
  std::vector<Label> labels;

  uint32_t word(std::size_t i) const {
    return uint32_t(image[4 * i]) | uint32_t(image[4 * i + 1]) << 8 |
           uint32_t(image[4 * i + 2]) << 16 | uint32_t(image[4 * i + 3]) << 24;
  }
  std::size_t words() const { return image.size() / 4; }
  // The address of the label `name`; false when there is none.
  bool address_of(const std::string& name, uint32_t& address) const;
};

// Assembles the lines of a source. Every error is reported, in line order;
// the program is complete only when there are none.
bool assemble(const std::vector<std::string>& lines, Program& out, std::vector<Error>& errors);

// Writes the program as a file of words that --disassemble and --run-script
// read: one hex word a line, each statement's source as a comment on its
// first word, the load address and entries as comment lines first.
void write_words(const Program& program, FILE* out);

}  // namespace sim::assembler
