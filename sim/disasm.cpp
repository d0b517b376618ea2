/*
 * Turns script instruction words into text, either one instruction at a time or as a listing of a
 * file of hex words. The top two bits of the first word pick the class of instruction, and a
 * helper for that class decodes the remaining fields or answers "ILLEGAL". The script offset is
 * passed down so that relative targets can be shown as offsets; nothing is kept between calls. The
 * file reader collects the whole input before it prints, so a bad word anywhere in it leaves the
 * output empty, and then advances by the length of each instruction.
 */
#include "sim/disasm.h"

#include <stdio.h>  // getline
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sim/chip_registers.h"
#include "sim/text_format.h"
#include "sim/trace_names.h"

namespace sim {
namespace {

// Field hi..lo, both ends included, moved down to bit 0: bits(w, 26, 24) shifts by 24 and masks
// with 7. The field must be narrower than 32 bits, as the shift of 1u by 32 would be undefined.
uint32_t bits(uint32_t w, int hi, int lo) {
  return (w >> lo) & ((1u << (hi - lo + 1)) - 1);
}
bool bit(uint32_t w, int n) {
  return (w >> n) & 1u;
}

std::string phase_name(uint32_t code) {
  return names::name_of(names::kPhases, code);
}

std::string register_name(uint32_t offset) {
  if (const char* n = chip::register_name(int(offset))) return n;
  return format("REG[0x%02X]", offset);
}

// A jump target or alternative address: relative ones are displacements from
// the next instruction, resolved here to a script offset.
std::string target(uint32_t next, uint32_t word, bool relative) {
  // The sum wraps at 32 bits, which is how a backward jump works: next 0x010 plus 0xFFFFFFF8 gives
  // 0x008.
  if (relative) return format("0x%03X", next + word);
  return format("ABSOLUTE 0x%08X", word);
}

std::string block_move(const uint32_t* w) {
  // Bit 27 selects a plain move and bit 29 is not a format of this chip.
  if (!bit(w[0], 27) || bit(w[0], 29)) return "ILLEGAL";
  std::string text = "MOVE " + phase_name(bits(w[0], 26, 24));
  // In the table form the second word is an offset into the table. The count in the first word is
  // left out, since execution takes both count and address from the entry.
  if (bit(w[0], 28)) return text + format(", entry 0x%02X", w[1]);
  return text + format(", %u bytes at 0x%08X", bits(w[0], 23, 0), w[1]);
}

// The bus lines a SET or CLEAR acts on: bit 6 ACK, bit 3 ATN.
std::string set_clear_bits(uint32_t w0) {
  std::string text;
  if (bit(w0, 6)) text += " ACK";
  // The comma depends on whether ACK came first: 0x48 gives " ACK, ATN", 0x08 gives " ATN", and
  // neither bit leaves the bare SET or CLEAR.
  if (bit(w0, 3)) text += text.empty() ? " ATN" : ", ATN";
  return text;
}

std::string io_operation(uint32_t offset, const uint32_t* w) {
  // These instructions are two words long, so a relative alternative address counts from 8 bytes
  // further on.
  const uint32_t next = offset + 8;
  const bool relative = bit(w[0], 26);
  switch (bits(w[0], 29, 27)) {
    case 0b000: {
      std::string text = "SELECT";
      if (bit(w[0], 24)) text += " ATN";
      // Bit 25 changes what the low 24 bits mean: a table offset when set, otherwise the target's
      // id in bits 23 to 16.
      if (bit(w[0], 25)) {
        text += format(", entry 0x%02X", bits(w[0], 23, 0));
      } else {
        text += format(" id %u", bits(w[0], 23, 16));
      }
      return text + ", ALT " + target(next, w[1], relative);
    }
    case 0b001:
      return "WAIT DISCONNECT";
    case 0b010:
      return "WAIT RESELECT, ALT " + target(next, w[1], relative);
    case 0b011:
      return "SET" + set_clear_bits(w[0]);
    case 0b100:
      return "CLEAR" + set_clear_bits(w[0]);
  }
  return "ILLEGAL";
}

// Three forms: 111 register op data into the register, 110 into
// SCSI_FIRST_BYTE, 101 SCSI_FIRST_BYTE op data into the register.
std::string register_operation(const uint32_t* w) {
  // A null op marks the plain load, which has no source operand to print.
  const char* op = nullptr;
  switch (bits(w[0], 26, 24)) {
    case 0b000:
      break;  // load the data byte
    case 0b010:
      op = "OR";
      break;
    case 0b011:
      op = "XOR";
      break;
    case 0b100:
      op = "AND";
      break;
    case 0b110:
      op = "+";
      break;
    default:
      return "ILLEGAL";
  }
  const uint32_t offset = bits(w[0], 22, 16);
  const uint32_t form = bits(w[0], 29, 27);
  // Form 110 just reads the named register and writes SCSI_FIRST_BYTE, so a register that scripts
  // may not write is still accepted there.
  if (form != 0b110 && chip::refused_to_script(int(offset))) return "ILLEGAL";
  const std::string reg = register_name(offset);
  const std::string first_byte = register_name(chip::kFirstByte);
  const std::string& dest = form == 0b110 ? first_byte : reg;
  const std::string& source = form == 0b101 ? first_byte : reg;
  const uint32_t data = bits(w[0], 15, 8);
  if (op == nullptr) return format("%s = 0x%02X", dest.c_str(), data);
  return format("%s = %s %s 0x%02X", dest.c_str(), source.c_str(), op, data);
}

// The test of a transfer of control: "", " NEVER", or " WHEN/IF [NOT] ...".
std::string condition(uint32_t w0) {
  // Builds the test from flag bits 19 to 16 and the compare fields. For example 0x800C0F80 has
  // bits 19 and 18 set, data 0x80 and mask 0x0F, and gives " IF DATA 0x80 IGNORING 0x0F".
  const bool if_true = bit(w0, 19);
  const bool data = bit(w0, 18);
  const bool phase = bit(w0, 17);
  if (!data && !phase) {
    // Nothing compared: the test holds, so an inverted one never acts.
    if (bit(w0, 16)) return if_true ? " WHEN ANY PHASE" : " WHEN NOT ANY PHASE";
    return if_true ? "" : " NEVER";
  }
  std::string text = bit(w0, 16) ? " WHEN" : " IF";
  // NOT covers the whole test that follows: with phase and data both compared, the transfer
  // happens when either of them differs.
  if (!if_true) text += " NOT";
  if (phase) text += " " + phase_name(bits(w0, 26, 24));
  if (phase && data) text += " AND";
  if (data) {
    text += format(" DATA 0x%02X", bits(w0, 7, 0));
    // Mask bits that are set are left out of the comparison, so a zero mask compares the full byte
    // and needs no mention.
    if (bits(w0, 15, 8) != 0) text += format(" IGNORING 0x%02X", bits(w0, 15, 8));
  }
  return text;
}

std::string transfer_of_control(uint32_t offset, const uint32_t* w) {
  const uint32_t next = offset + 8;
  const std::string test = condition(w[0]);
  switch (bits(w[0], 29, 27)) {
    case 0b000:
      return "JUMP " + target(next, w[1], bit(w[0], 23)) + test;
    case 0b001:
      return "CALL " + target(next, w[1], bit(w[0], 23)) + test;
    case 0b010:
      // The second word is not shown because a RETURN goes to the address held in TEMP.
      return "RETURN" + test;
    case 0b011:
      return format("INT 0x%08X", w[1]) + test;
  }
  return "ILLEGAL";
}

std::string trim(const std::string& s) {
  const char* space = " \t\r\n\v\f";
  const auto first = s.find_first_not_of(space);
  // Past this test some character is not a space, so the search from the end cannot fail.
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(space) - first + 1);
}

// One hex word: 1 to 8 hex digits, optionally after 0x.
bool parse_word(const std::string& text, uint32_t& word) {
  std::string digits = text;
  // A bare "0x" is too short to lose its prefix and is then refused because x is not a digit.
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits = digits.substr(2);
  }
  // Eight digits fill 32 bits exactly, so the shifts below cannot push a digit out. Longer text is
  // refused even when the extra digits are leading zeros.
  if (digits.empty() || digits.size() > 8) return false;
  // The result is built in place, so after a false return the caller must not use it.
  word = 0;
  for (char c : digits) {
    int v;
    if (c >= '0' && c <= '9') {
      v = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      v = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      v = c - 'A' + 10;
    } else {
      return false;
    }
    word = word << 4 | uint32_t(v);
  }
  return true;
}

}  // namespace

int instruction_words(uint32_t w0) {
  return bits(w0, 31, 30) == 0b11 ? 3 : 2;
}

std::string disassemble(uint32_t offset, const uint32_t* words) {
  switch (bits(words[0], 31, 30)) {
    case 0b00:
      return block_move(words);
    case 0b01: {
      // Operations 5 to 7 are the three register forms; 0 to 4 are the bus operations.
      const uint32_t op = bits(words[0], 29, 27);
      if (op >= 0b101) return register_operation(words);
      return io_operation(offset, words);
    }
    case 0b10:
      return transfer_of_control(offset, words);
    default:
      // This is the one class that reads a third word, so the caller must have all three at hand.
      return format("MEMORY MOVE %u bytes from 0x%08X to 0x%08X", bits(words[0], 23, 0), words[1],
                    words[2]);
  }
}

std::string listing_line(uint32_t offset, const uint32_t* words, int n) {
  std::string line = format("0x%03X ", offset);
  std::string hex;
  for (int i = 0; i < n; ++i) hex += format(" %08X", words[i]);
  line += hex;
  // A word takes 9 characters, so three take 27 and a two-word instruction gets 9 spaces to line
  // up. The min keeps the unsigned subtraction from wrapping if more words are passed.
  line.append(27 - std::min<size_t>(hex.size(), 27), ' ');
  // Checked before disassembling, which would otherwise read words past the end of a cut-off
  // instruction.
  const bool whole = n >= instruction_words(words[0]);
  return line + "  " + (whole ? disassemble(offset, words) : "INCOMPLETE");
}

int disassemble_file(const char* path, FILE* out) {
  FILE* in = std::fopen(path, "r");
  if (in == nullptr) {
    std::fprintf(stderr, "vyxdiag: cannot read %s: %s\n", path, std::strerror(errno));
    return 1;
  }
  std::vector<uint32_t> words;
  char* buf = nullptr;
  size_t cap = 0;
  int number = 0;
  bool bad = false;
  // getline() allocates the buffer and enlarges it as needed, reusing it from line to line, so it
  // is freed once after the loop, whichever way the loop ends.
  for (ssize_t len; !bad && (len = ::getline(&buf, &cap, in)) >= 0;) {
    ++number;
    const std::string line(buf, size_t(len));
    // Without a '#', find() gives npos and substr() keeps the whole line. Blank and comment lines
    // end up empty and are skipped, but still count for the line number in messages.
    const std::string text = trim(line.substr(0, line.find('#')));
    uint32_t word;
    if (text.empty()) continue;
    if (parse_word(text, word)) {
      words.push_back(word);
    } else {
      std::fprintf(stderr, "vyxdiag: %s:%d: not a 32-bit hex word: %s\n", path, number,
                   text.c_str());
      bad = true;
    }
  }
  // errno is saved here because free() and fclose() may change it before the message is printed.
  const int read_error = std::ferror(in) ? errno : 0;
  std::free(buf);
  std::fclose(in);
  if (bad) return 1;
  if (read_error != 0) {
    std::fprintf(stderr, "vyxdiag: cannot read %s: %s\n", path, std::strerror(read_error));
    return 1;
  }
  for (size_t i = 0; i < words.size();) {
    const int n = instruction_words(words[i]);
    // The words left may be fewer than the instruction needs: a memory move starting at the third
    // of four words has 2 of its 3. The part that exists is still listed, as INCOMPLETE, before
    // the error return.
    const int have = int(std::min<size_t>(n, words.size() - i));
    std::fprintf(out, "%s\n", listing_line(uint32_t(i * 4), &words[i], have).c_str());
    if (have < n) {
      std::fprintf(stderr, "vyxdiag: %s: the last instruction lacks %d of its %d words\n", path,
                   n - have, n);
      return 1;
    }
    i += size_t(n);
  }
  return 0;
}

}  // namespace sim
