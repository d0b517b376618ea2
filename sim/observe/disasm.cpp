/*
 * Prints script words as readable instructions, one to a line. disassemble_file reads a text file
 * line by line, converts each word with parse_word and gathers words until the first one's length
 * is reached. listing_line then writes the offset and the raw words, and disassemble decodes them
 * and picks the helper that puts the instruction into text. Offsets count bytes from the first
 * word of the file, and relative addresses are resolved against them. The listing goes to the
 * given stream; messages go to stderr and make the result 1.
 */
#include "sim/observe/disasm.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sim/chip/chip_registers.h"
#include "sim/chip/instruction.h"
#include "sim/observe/trace_names.h"
#include "sim/text/text_format.h"

namespace sim {
namespace {

std::string phase_name(uint32_t code) {
  return names::name_of(names::kPhases, code);
}

std::string register_name(uint32_t offset) {
  if (const char* n = chip::register_name(int(offset))) return n;
  return format("REG[0x%02X]", offset);
}

// A jump target or alternative address: relative ones are displacements from
// the next instruction, resolved here to a script offset.
std::string target(uint32_t next, const Instruction& in) {
  // Unsigned wrap takes care of backward jumps: at offset 0x10 next is 0x18, and a displacement of
  // 0xFFFFFFF8 gives 0x010.
  if (in.relative) return format("0x%03X", next + in.addr);
  return format("ABSOLUTE 0x%08X", in.addr);
}

std::string block_move(const Instruction& in) {
  std::string text = "MOVE " + phase_name(in.phase);
  // With a table the second word is shown as the entry's offset, not as a memory address, and the
  // count in the first word is left out.
  if (in.table) return text + format(", entry 0x%02X", in.addr);
  return text + format(", %u bytes at 0x%08X", in.count, in.addr);
}

// The bus lines a SET or CLEAR acts on.
std::string set_clear_bits(const Instruction& in) {
  std::string text;
  if (in.ack) text += " ACK";
  if (in.atn) text += text.empty() ? " ATN" : ", ATN";
  return text;
}

std::string select(uint32_t next, const Instruction& in) {
  std::string text = "SELECT";
  if (in.atn) text += " ATN";
  if (in.table) {
    // A table SELECT has its entry offset in the low 24 bits of the first word, which decode puts
    // in count; addr holds the alternative address.
    text += format(", entry 0x%02X", in.count);
  } else {
    text += format(" id %u", select_id(in));
  }
  return text + ", ALT " + target(next, in);
}

std::string register_operation(const Instruction& in) {
  const char* op = nullptr;
  switch (in.alu) {
    case Alu::kLoad:
      // A load leaves op null, so the line shows just the value stored, with no source register.
      break;
    case Alu::kOr:
      op = "OR";
      break;
    case Alu::kXor:
      op = "XOR";
      break;
    case Alu::kAnd:
      op = "AND";
      break;
    case Alu::kAdd:
      op = "+";
      break;
  }
  const std::string reg = register_name(in.reg);
  const std::string first_byte = register_name(chip::kFirstByte);
  const std::string& dest = in.form == RegisterForm::kToFirstByte ? first_byte : reg;
  const std::string& source = in.form == RegisterForm::kFromFirstByte ? first_byte : reg;
  if (op == nullptr) return format("%s = 0x%02X", dest.c_str(), in.data);
  return format("%s = %s %s 0x%02X", dest.c_str(), source.c_str(), op, in.data);
}

// The test of a transfer of control: "", " NEVER", or " WHEN/IF [NOT] ...".
std::string condition(const Instruction& in) {
  if (!in.compare_data && !in.compare_phase) {
    // Nothing compared: the test holds, so an inverted one never acts.
    if (in.wait) return in.if_true ? " WHEN ANY PHASE" : " WHEN NOT ANY PHASE";
    return in.if_true ? "" : " NEVER";
  }
  // With wait, if_true and compare_phase clear, data 0x80 and mask 0x0F, the text is " IF NOT DATA
  // 0x80 IGNORING 0x0F".
  std::string text = in.wait ? " WHEN" : " IF";
  if (!in.if_true) text += " NOT";
  if (in.compare_phase) text += " " + phase_name(in.phase);
  if (in.compare_phase && in.compare_data) text += " AND";
  if (in.compare_data) {
    text += format(" DATA 0x%02X", in.data);
    if (in.mask != 0) text += format(" IGNORING 0x%02X", in.mask);
  }
  return text;
}

std::string trim(const std::string& s) {
  // The carriage return is in the set, so files with CRLF line ends parse too.
  const char* space = " \t\r\n\v\f";
  const auto first = s.find_first_not_of(space);
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(space) - first + 1);
}

}  // namespace

// On false, word may already be overwritten with the digits read so far, so use it only after
// true.
bool parse_word(const std::string& text, uint32_t& word) {
  std::string digits = text;
  // A bare "0x" is too short to lose its prefix and fails below on the x.
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits = digits.substr(2);
  }
  // Eight digits fill the 32 bits, so the shift below never pushes one out.
  if (digits.empty() || digits.size() > 8) return false;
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

std::string disassemble(uint32_t offset, const uint32_t* words) {
  const Instruction in = decode(words);
  // Two words is the right length for each case that uses next; the three-word memory move has no
  // script target.
  const uint32_t next = offset + 8;
  switch (in.op) {
    case Op::kIllegal:
      return "ILLEGAL";
    case Op::kMove:
      return block_move(in);
    case Op::kSelect:
      return select(next, in);
    case Op::kWaitDisconnect:
      return "WAIT DISCONNECT";
    case Op::kWaitReselect:
      return "WAIT RESELECT, ALT " + target(next, in);
    case Op::kSet:
      return "SET" + set_clear_bits(in);
    case Op::kClear:
      return "CLEAR" + set_clear_bits(in);
    case Op::kRegister:
      return register_operation(in);
    case Op::kJump:
      return "JUMP " + target(next, in) + condition(in);
    case Op::kCall:
      return "CALL " + target(next, in) + condition(in);
    case Op::kReturn:
      return "RETURN" + condition(in);
    case Op::kInt:
      return format("INT 0x%08X", in.addr) + condition(in);
    case Op::kMemoryMove:
      return format("MEMORY MOVE %u bytes from 0x%08X to 0x%08X", in.count, in.addr, in.addr2);
  }
  return "ILLEGAL";
}

std::string listing_line(uint32_t offset, const uint32_t* words, int n) {
  std::string line = format("0x%03X ", offset);
  std::string hex;
  for (int i = 0; i < n; ++i) hex += format(" %08X", words[i]);
  line += hex;
  // Three words of nine characters fill 27 columns; a two-word instruction takes 18 and gets nine
  // spaces, so the text lines up.
  line.append(27 - std::min<size_t>(hex.size(), 27), ' ');
  // disassemble may read as many words as the instruction has, so it runs only when n covers them.
  // n must be at least 1, because words[0] gives the length.
  const bool whole = n >= instruction_words(words[0]);
  return line + "  " + (whole ? disassemble(offset, words) : "INCOMPLETE");
}

namespace {

// A line of a word file holds one word and maybe a comment. Longer lines and
// NUL bytes come from files of another kind (a binary, /dev/zero), which are
// refused as soon as they show, before they are read whole into memory.
constexpr size_t kMaxWordLine = 1024;

enum class LineRead { kLine, kEnd, kTooLong, kNul };

LineRead read_word_line(FILE* in, std::string& line) {
  line.clear();
  // An int, so that EOF stays distinct from the byte 0xFF.
  int c;
  while ((c = std::getc(in)) != EOF) {
    if (c == '\0') return LineRead::kNul;
    if (c == '\n') return LineRead::kLine;
    // Tested after the newline, so a line of exactly 1024 characters still passes.
    if (line.size() == kMaxWordLine) return LineRead::kTooLong;
    line.push_back(char(c));
  }
  // A last line without a newline still counts as a line, and the next call reports the end. A
  // read error ends the loop the same way; the caller tells the two apart with ferror.
  return line.empty() ? LineRead::kEnd : LineRead::kLine;
}

}  // namespace

int disassemble_file(const char* path, FILE* out, const char* shown) {
  // Messages quote the name and what was read as plain text: a file name or
  // a line may hold escape sequences meant for the terminal.
  const std::string name = printable(shown != nullptr ? shown : path);
  FILE* in = std::fopen(path, "r");
  if (in == nullptr) {
    std::fprintf(stderr, "vyxdiag: cannot read %s: %s\n", name.c_str(), std::strerror(errno));
    return 1;
  }
  // Streamed: each instruction is printed as soon as its last word is read,
  // so memory stays the same whatever the length of the input.
  uint32_t pending[3];
  int have = 0;
  uint32_t offset = 0;
  bool any = false;
  std::string line;
  int number = 0;
  bool bad = false;
  while (!bad) {
    const LineRead got = read_word_line(in, line);
    if (got == LineRead::kEnd) break;
    // Counted before the line is judged, so blank and comment lines keep the line numbers in
    // messages right.
    ++number;
    if (got == LineRead::kNul) {
      std::fprintf(stderr, "vyxdiag: %s:%d: a NUL byte: not a text file of script words\n",
                   name.c_str(), number);
      bad = true;
      break;
    }
    if (got == LineRead::kTooLong) {
      std::fprintf(stderr,
                   "vyxdiag: %s:%d: a line of more than %zu characters: not a file of script "
                   "words\n",
                   name.c_str(), number, kMaxWordLine);
      bad = true;
      break;
    }
    const std::string text = trim(line.substr(0, line.find('#')));
    uint32_t word;
    if (text.empty()) continue;
    if (!parse_word(text, word)) {
      std::fprintf(stderr, "vyxdiag: %s:%d: not a 32-bit hex word: %s\n", name.c_str(), number,
                   printable(text).c_str());
      bad = true;
      break;
    }
    any = true;
    pending[have++] = word;
    if (have == instruction_words(pending[0])) {
      std::fprintf(out, "%s\n", listing_line(offset, pending, have).c_str());
      offset += uint32_t(have) * 4;
      have = 0;
    }
  }
  // Taken before fclose, which may change errno.
  const int read_error = std::ferror(in) ? errno : 0;
  std::fclose(in);
  if (bad) return 1;
  if (read_error != 0) {
    std::fprintf(stderr, "vyxdiag: cannot read %s: %s\n", name.c_str(), std::strerror(read_error));
    return 1;
  }
  if (!any) {
    std::fprintf(stderr, "vyxdiag: %s: no script words in it\n", name.c_str());
    return 1;
  }
  // Leftover words are still listed, marked INCOMPLETE, before the failure is reported: a memory
  // move cut after two words lacks 1 of its 3.
  if (have > 0) {
    const int n = instruction_words(pending[0]);
    std::fprintf(out, "%s\n", listing_line(offset, pending, have).c_str());
    std::fprintf(stderr, "vyxdiag: %s: the last instruction lacks %d of its %d words\n",
                 name.c_str(), n - have, n);
    return 1;
  }
  return 0;
}

}  // namespace sim
