// Two passes over the source: the first places every statement and defines
// the labels and constants, the second encodes with every name known. A
// statement's size follows from its mnemonic alone, so both passes place
// everything at the same offsets. Each line reports its first error once.
#include "sim/asm/assembler.h"

#include <algorithm>
#include <map>

#include "sim/asm/tokens.h"
#include "sim/chip/chip_registers.h"
#include "sim/chip/instruction.h"
#include "sim/observe/trace_names.h"
#include "sim/text/text_format.h"

namespace sim::assembler {
namespace {

constexpr int64_t k32 = int64_t(1) << 32;
// The bound on every result of combine. Two values within it add or subtract to at most 2^42, far
// inside 64 bits, so those two operations need no overflow test of their own.
constexpr int64_t kValueMost = int64_t(1) << 41;

// A value, and how many times it counts the load address: 1 for a label
// and a label plus or minus a number, 0 for a plain number or the distance
// between two labels.
struct Value {
  int64_t v = 0;
  int rel = 0;
  // False while some name in the expression has no value. v and rel then mean nothing, and the
  // flag spreads to whatever is computed from them.
  bool known = true;
};

// Labels and constants share one table, so a name can be only one of the two. The line serves the
// "defined twice" message and also tells which statement owns the symbol.
struct Symbol {
  bool label = false;
  Value value;
  int line = 0;
  bool pending = false;  // a constant whose value is not known yet
};

// Words that could stand where a value does: no label or constant may
// take their names, nor may a register's.
const char* const kKeywords[] = {"ABSOLUTE", "ENTRY", "REG"};

struct RegisterName {
  std::string name;
  int offset;
};

// The registers a 7-bit register field can name, by the names listings use.
const std::vector<RegisterName>& register_names() {
  // Built on the first call and kept. Offsets for which register_name returns null are left out,
  // and those can be written only as REG[n].
  static const std::vector<RegisterName> names = [] {
    std::vector<RegisterName> v;
    for (int r = 0; r < 0x80; ++r)
      if (const char* n = chip::register_name(r)) v.push_back({n, r});
    return v;
  }();
  return names;
}

// Gives the register's offset, or -1 when no register has that name; 0 is a valid offset, so
// callers test for a negative result.
int register_named(const std::string& name) {
  for (const RegisterName& r : register_names())
    if (same_word(name, r.name.c_str())) return r.offset;
  return -1;
}

std::string register_text(int reg) {
  if (const char* n = chip::register_name(reg)) return n;
  return format("REG[0x%02X]", reg);
}

bool reserved(const std::string& name) {
  for (const char* k : kKeywords)
    if (same_word(name, k)) return true;
  return register_named(name) >= 0;
}

std::string number_text(int64_t v) {
  // The hex conversion takes unsigned values, so the sign is written by hand: -16 becomes "-0x10"
  // and not a long two's complement number.
  if (v < 0) return format("-0x%llX", static_cast<unsigned long long>(-v));
  return format("0x%llX", static_cast<unsigned long long>(v));
}

// The line as the listing quotes it: no comment, single spaces.
std::string source_text(const std::string& line) {
  std::string out;
  bool space = false;
  for (char c : line) {
    if (c == '#' || c == ';') break;
    if (c == ' ' || c == '\t' || c == '\r') {
      // The space is only noted here and written before the next character, so leading and
      // trailing blanks vanish and a run of them becomes one.
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

// Serves a single run. The symbols, entry names and pending constants gathered in pass 1 stay for
// pass 2, while the position, load address and flags start afresh in each pass. It keeps
// references to the source lines and the error list, which must outlive it.
class Assembler {
 public:
  Assembler(const std::vector<std::string>& lines, std::vector<Error>& errors)
      : lines_(lines), errors_(errors), bad_(lines.size() + 1, false) {}

  bool run(Program& out);

 private:
  // --- reporting
  bool fail(const std::string& message) { return fail_at(line_, message); }
  // The result is false in every case, so a parser can report and give up in one return statement.
  bool fail_at(int line, const std::string& message);

  // --- expressions
  bool expression(Cursor& c, Value& out);
  bool binary(Cursor& c, int level, Value& out);
  bool unary(Cursor& c, Value& out);
  bool signed_value(Cursor& c, Value& out);
  bool primary(Cursor& c, Value& out);
  bool combine(const std::string& op, const Value& a, const Value& b, Value& out);
  bool known_now(Cursor& c, const char* what, Value& out);
  // A value as a field that takes 0 to 2^bits - 1, or with `negative` also
  // down to -2^(bits - 1), stored as two's complement.
  bool field(Cursor& c, int bits, bool negative, const char* what, uint32_t& out);

  // --- statements
  void line(const std::string& text);
  void statement(Cursor& c);
  void define_label(const std::string& name);
  void bind_labels();
  bool place(uint32_t size, bool align, bool instruction, uint32_t& offset);
  void put(uint32_t offset, uint32_t value, int bytes);
  void constant(Cursor& c);
  void directive(const std::string& word, Cursor& c);
  void instruction(const std::string& word, Cursor& c);
  bool operands(const std::string& word, Cursor& c, Instruction& in);
  bool register_operation(Cursor& c, Instruction& in);
  bool register_operand(Cursor& c, int& reg);
  // Looks ahead without consuming anything, so it can be asked before deciding how to read a
  // statement.
  bool starts_register(const Cursor& c) const;
  int phase(Cursor& c);
  bool target(Cursor& c, Instruction& in);
  bool condition(Cursor& c, Instruction& in);
  bool expect_word(Cursor& c, const char* word, const char* after);
  bool expect_punct(Cursor& c, const char* p, const char* after);
  void settle_constants();

  const std::vector<std::string>& lines_;
  std::vector<Error>& errors_;
  std::vector<bool> bad_;  // lines that reported an error
  // Keyed by exact spelling, and walked in name order when the labels are copied to the program.
  std::map<std::string, Symbol> symbols_;
  std::vector<std::pair<std::string, int>> entries_;  // name, line
  std::vector<int> pending_constants_;                // their lines

  Program* out_ = nullptr;
  int pass_ = 1;
  bool quiet_ = false;  // between the passes: errors are the passes' to report
  int line_ = 0;
  uint32_t loc_ = 0;  // offset from the load address
  uint32_t load_ = kDefaultLoad;
  int org_line_ = 0;
  bool placed_ = false;  // a label, instruction or data came: too late for ORG
  bool full_ = false;    // the image reached kMostBytes
  std::vector<std::pair<std::string, int>> labels_waiting_;  // name, line
  // Set by place before the operands are read, because a relative target is measured from it.
  uint32_t instruction_at_ = 0;  // the offset of the instruction being parsed
  int nesting_ = 0;              // parentheses and signs open in the expression being read
};

bool Assembler::fail_at(int line, const std::string& message) {
  // Nothing is marked on the line while quiet, so pass 2 can still report the same problem.
  if (quiet_) return false;
  if (bad_[size_t(line)]) return false;  // one message a line, from whichever pass found it first
  bad_[size_t(line)] = true;
  errors_.push_back({line, message});
  return false;
}

// --- expressions, lowest precedence first: | & << >> + - * /

bool Assembler::expression(Cursor& c, Value& out) {
  return binary(c, 0, out);
}

// Each level reads its operands one level tighter: in 2 + 3 * 4 the right side of + takes in 3 *
// 4, giving 14. The loop makes operators of one level group from the left, so 10 - 4 - 3 is 3. A
// shift binds looser than +, so 1 << 2 + 1 is 8.
bool Assembler::binary(Cursor& c, int level, Value& out) {
  static const std::vector<std::vector<std::string>> kLevels = {
      {"|"}, {"&"}, {"<<", ">>"}, {"+", "-"}, {"*", "/"}};
  if (level == int(kLevels.size())) return unary(c, out);
  if (!binary(c, level + 1, out)) return false;
  for (;;) {
    const Token& t = c.peek();
    if (t.kind != Token::kPunct) return true;
    bool match = false;
    for (const std::string& op : kLevels[size_t(level)]) match = match || t.text == op;
    if (!match) return true;
    const std::string op = c.next().text;
    Value b;
    if (!binary(c, level + 1, b)) return false;
    if (!combine(op, out, b, out)) return false;
  }
}

bool Assembler::combine(const std::string& op, const Value& a, const Value& b, Value& out) {
  // The result is built apart because `out` may be the same object as `a`, as it is when binary
  // calls this.
  Value r;
  r.known = a.known && b.known;
  // With an operand unknown nothing is checked, not even a division by zero; pass 2 evaluates the
  // expression again with the names filled in.
  if (!r.known) {
    out = r;
    return true;
  }
  if (op == "+") {
    r.v = a.v + b.v;
    r.rel = a.rel + b.rel;
  } else if (op == "-") {
    r.v = a.v - b.v;
    // Two labels at load + 0x20 and load + 0x10 differ by 0x10 with a count of 0, a distance that
    // holds wherever the script is loaded. Adding them would count the load address twice, which
    // target refuses.
    r.rel = a.rel - b.rel;
  } else if (op == "*") {
    // Two values within the bound can multiply to 2^82, so the overflow has to be caught before
    // the range test below. From here on the load count stays 0: a scaled, shifted or masked label
    // is treated as a plain number.
    if (__builtin_mul_overflow(a.v, b.v, &r.v)) return fail("a value beyond 41 bits");
  } else if (op == "/") {
    if (b.v == 0) return fail("division by zero");
    // Division drops the fraction towards zero, so -7 / 2 is -3.
    r.v = a.v / b.v;
  } else if (op == "<<" || op == ">>") {
    // A negative count, or one of 64 or more, is undefined for the C++ shift operators, so the
    // count is limited before either is used.
    if (b.v < 0 || b.v > 41) return fail("a shift by " + number_text(b.v) + " bits");
    if (op == ">>") {
      r.v = a.v >> b.v;
    } else if (__builtin_mul_overflow(a.v, int64_t(1) << b.v, &r.v)) {
      return fail("a value beyond 41 bits");
    }
  } else if (op == "&") {
    r.v = a.v & b.v;
  } else {
    r.v = a.v | b.v;
  }
  if (r.v > kValueMost || r.v < -kValueMost) return fail("a value beyond 41 bits");
  out = r;
  return true;
}

// Each parenthesis and each sign is a level of the parser's recursion: a
// line of a few thousand "(" would otherwise run it out of stack.
constexpr int kMostNesting = 64;

bool Assembler::unary(Cursor& c, Value& out) {
  // Every operand passes through here, so the number at the bottom takes a level too: 63 signs
  // before a number are accepted and 64 are not.
  if (nesting_ == kMostNesting)
    return fail("an expression nested more than " + std::to_string(kMostNesting) + " deep");
  ++nesting_;
  const bool read = signed_value(c, out);
  // The level is given back on failure as well, so a bad line leaves the counter at 0 for the next
  // one.
  --nesting_;
  return read;
}

bool Assembler::signed_value(Cursor& c, Value& out) {
  if (c.punct("-")) {
    if (!unary(c, out)) return false;
    out.v = -out.v;
    // A negated label counts the load address as -1, so -a + b is the same plain distance as b -
    // a.
    out.rel = -out.rel;
    return true;
  }
  if (c.punct("~")) {
    if (!unary(c, out)) return false;
    out.v = ~out.v;
    // An inverted address no longer moves along with the load address, so it is treated as a plain
    // number. ~0 is -1, which a signed byte field stores as 0xFF.
    out.rel = 0;
    return true;
  }
  if (c.punct("+")) return unary(c, out);
  return primary(c, out);
}

bool Assembler::primary(Cursor& c, Value& out) {
  const Token& t = c.peek();
  if (t.kind == Token::kNumber) {
    out = {c.next().value, 0, true};
    return true;
  }
  if (c.punct("(")) {
    if (!expression(c, out)) return false;
    return expect_punct(c, ")", "the expression");
  }
  if (t.kind != Token::kName || reserved(t.text))
    return fail("expected a value, found " + shown(t));
  const std::string name = c.next().text;
  auto it = symbols_.find(name);
  // A pending constant is in the table but has no value yet, so it is handled like a name not seen
  // so far.
  if (it != symbols_.end() && !it->second.pending) {
    out = it->second.value;
    return true;
  }
  out = {0, 0, false};
  // In pass 1 and while constants are being settled, a name may still be defined further down.
  // Only pass 2 can call it an error.
  if (pass_ == 1 || quiet_) return true;
  if (it != symbols_.end()) {
    fail("'" + name + "' has no value: its definition depends on itself");
  } else {
    fail("'" + name + "' is used but never defined");
  }
  return true;  // the line reads on; its error is reported
}

bool Assembler::known_now(Cursor& c, const char* what, Value& out) {
  // For operands that decide the layout. A name defined further down would leave pass 1 unable to
  // place what follows.
  if (!expression(c, out)) return false;
  if (out.known) return true;
  return fail(std::string(what) + " needs a value known at this line");
}

bool Assembler::field(Cursor& c, int bits, bool negative, const char* what, uint32_t& out) {
  Value v;
  // An unknown value leaves a zero here and still counts as read. In pass 1 nothing is written
  // from it, and in pass 2 primary has already reported the name.
  out = 0;
  if (!expression(c, v)) return false;
  if (!v.known) return true;
  const int64_t most = (int64_t(1) << bits) - 1;
  // The signed range reaches further up than a signed type: a byte takes -128 to 255, so -1 and
  // 255 both store 0xFF.
  const int64_t least = negative ? -(int64_t(1) << (bits - 1)) : 0;
  if (v.v < least || v.v > most) {
    return fail(format("%s %s does not fit in %d bits", what, number_text(v.v).c_str(), bits));
  }
  out = uint32_t(uint64_t(v.v) & uint64_t(most));
  return true;
}

bool Assembler::expect_word(Cursor& c, const char* word, const char* after) {
  if (c.word(word)) return true;
  return fail(std::string("expected ") + word + " after " + after + ", found " + shown(c.peek()));
}

bool Assembler::expect_punct(Cursor& c, const char* p, const char* after) {
  if (c.punct(p)) return true;
  return fail(std::string("expected '") + p + "' after " + after + ", found " + shown(c.peek()));
}

// --- statements

void Assembler::line(const std::string& text) {
  std::vector<Token> tokens;
  std::string error;
  // A line that cannot be split into tokens is skipped whole, its labels included, so uses of
  // those labels may be reported as undefined too.
  if (!tokenize(text, tokens, error)) {
    fail(error);
    return;
  }
  Cursor c(tokens);
  statement(c);
}

void Assembler::statement(Cursor& c) {
  // Several labels may stand before one statement, and all of them get its offset.
  while (c.peek().kind == Token::kName && c.peek(1).kind == Token::kPunct &&
         c.peek(1).text == ":") {
    define_label(c.next().text);
    c.next();
  }
  // A line with labels alone leaves them waiting for the next statement that takes a place.
  if (c.at_end()) return;
  const Token& t = c.peek();
  if (t.kind != Token::kName) {
    fail("expected a mnemonic or a directive, found " + shown(t));
    return;
  }
  // Tested before the constant form, since a register operation also starts with a name and "="
  // and would otherwise define a constant with the register's name.
  if (starts_register(c)) {
    instruction("", c);
    return;
  }
  if (c.peek(1).kind == Token::kPunct && c.peek(1).text == "=") {
    constant(c);
    return;
  }
  const std::string word = upper(c.next().text);
  static const char* const kDirectives[] = {"ORG", "BYTE", "WORD", "SPACE", "TABLE", "ENTRY"};
  for (const char* d : kDirectives) {
    if (word == d) {
      directive(word, c);
      return;
    }
  }
  static const char* const kMnemonics[] = {"MOVE", "SELECT", "WAIT", "SET",    "CLEAR",  "JUMP",
                                           "CALL", "RETURN", "INT",  "MEMORY", "ILLEGAL"};
  for (const char* m : kMnemonics) {
    if (word == m) {
      instruction(word, c);
      return;
    }
  }
  fail("unknown mnemonic '" + t.text + "'");
}

void Assembler::define_label(const std::string& name) {
  placed_ = true;
  if (reserved(name)) {
    fail("'" + name + "' is a reserved word and cannot be a label");
    return;
  }
  // Only the name and its line are kept here. The offset is not known until the next statement has
  // been aligned.
  labels_waiting_.push_back({name, line_});
}

// The labels before a statement take its offset (after any alignment).
void Assembler::bind_labels() {
  for (const auto& [name, line] : labels_waiting_) {
    // Pass 2 keeps the values from pass 1 and only empties the list; defining them again would
    // report every label as a duplicate.
    if (pass_ != 1) continue;
    auto it = symbols_.find(name);
    if (it != symbols_.end()) {
      // The error goes to the label's own line, which may lie above the statement now being
      // placed.
      fail_at(line,
              format("'%s' is defined twice (first at line %d)", name.c_str(), it->second.line));
      continue;
    }
    Symbol s;
    s.label = true;
    // The stored value is an absolute address, so the load address must be final by now. That is
    // why ORG is refused once anything has been placed.
    s.value = {int64_t(load_) + loc_, 1, true};
    s.line = line;
    symbols_[name] = s;
  }
  labels_waiting_.clear();
}

bool Assembler::place(uint32_t size, bool align, bool instruction, uint32_t& offset) {
  placed_ = true;
  if (align) loc_ = (loc_ + 3) & ~3u;
  // The order matters: after the alignment and before the size is added. With loc_ at 5, a label
  // on a JUMP gets 8, where the instruction really starts.
  bind_labels();
  offset = loc_;
  // The sum is taken in 64 bits so that it cannot wrap. After the first refusal all later ones are
  // silent, so an oversized script gives one message and not one for each line.
  if (full_ || uint64_t(loc_) + size > kMostBytes) {
    if (!full_)
      fail(format("the image would pass 0x%X bytes, the host's whole memory", kMostBytes));
    full_ = true;
    return false;
  }
  loc_ += size;
  if (pass_ == 2) {
    out_->items.push_back({offset, size, instruction, source_text(lines_[size_t(line_ - 1)])});
    // Growing with zeros also fills alignment gaps and SPACE, for which no bytes are ever put.
    if (out_->image.size() < loc_) out_->image.resize(loc_, 0);
  }
  return true;
}

void Assembler::put(uint32_t offset, uint32_t value, int bytes) {
  // Once the image is full a refused statement has no bytes in it, so writing at its offset would
  // run past the end.
  if (pass_ != 2 || full_) return;
  // Lowest byte first: 0x12345678 is stored as 78 56 34 12.
  for (int i = 0; i < bytes; ++i) out_->image[offset + uint32_t(i)] = uint8_t(value >> (8 * i));
}

void Assembler::constant(Cursor& c) {
  const std::string name = c.next().text;
  c.next();  // '='
  // A constant has no offset for a label to take. Labels left waiting from earlier lines are
  // caught here as well, not just those on this one.
  if (!labels_waiting_.empty()) {
    fail("a label cannot stand before a constant");
    labels_waiting_.clear();
    return;
  }
  if (reserved(name)) {
    fail("'" + name + "' is a reserved word and cannot be a constant");
    return;
  }
  auto it = symbols_.find(name);
  if (pass_ == 1 && it != symbols_.end()) {
    fail(format("'%s' is defined twice (first at line %d)", name.c_str(), it->second.line));
    return;
  }
  Value v;
  if (!expression(c, v)) return;
  if (!c.at_end()) {
    fail("unexpected " + shown(c.peek()) + " after the value of '" + name + "'");
    return;
  }
  if (pass_ == 1) {
    Symbol s;
    s.value = v;
    s.line = line_;
    s.pending = !v.known;
    symbols_[name] = s;
    // The line number is enough to come back to the definition, since settle_constants reads the
    // source line again.
    if (s.pending) pending_constants_.push_back(line_);
  } else if (it != symbols_.end() && it->second.line == line_ && v.known) {
    it->second.value = v;
    it->second.pending = false;
  }
}

// Constants defined through names that come later: evaluated again until
// no more of them gain a value.
void Assembler::settle_constants() {
  quiet_ = true;
  bool progress = true;
  while (progress) {
    progress = false;
    for (int l : pending_constants_) {
      std::vector<Token> tokens;
      std::string error;
      if (!tokenize(lines_[size_t(l - 1)], tokens, error)) continue;
      Cursor c(tokens);
      // The line is known to begin with the name and "=", because constant refuses a label in
      // front before it records a line as pending.
      const std::string name = c.next().text;
      c.next();
      Value v;
      auto it = symbols_.find(name);
      if (it == symbols_.end() || !it->second.pending || it->second.line != l) continue;
      if (expression(c, v) && v.known) {
        it->second.value = v;
        it->second.pending = false;
        progress = true;
      }
    }
  }
  quiet_ = false;
}

void Assembler::directive(const std::string& word, Cursor& c) {
  uint32_t at = 0;
  if (word == "ORG") {
    // Lines count from 1, so 0 can stand for "no ORG so far".
    if (org_line_ != 0) {
      fail(format("ORG is given twice (first at line %d)", org_line_));
      return;
    }
    if (placed_) {
      fail("ORG must come before every label, instruction and data");
      return;
    }
    Value v;
    if (!known_now(c, "ORG", v)) return;
    if (v.v < 0 || v.v >= k32 || v.v % 4 != 0) {
      fail("the load address " + number_text(v.v) + " is not a 4-aligned 32-bit address");
      return;
    }
    load_ = uint32_t(v.v);
    org_line_ = line_;
  } else if (word == "SPACE") {
    Value v;
    if (!known_now(c, "SPACE", v)) return;
    if (v.v < 0 || v.v > kMostBytes) {
      fail("SPACE " + number_text(v.v) + " is not a count of bytes the host memory holds");
      return;
    }
    // SPACE does not align, and a size of 0 is allowed; it still gives waiting labels their
    // offset.
    place(uint32_t(v.v), false, false, at);
  } else if (word == "BYTE" || word == "WORD") {
    const bool bytes = word == "BYTE";
    std::vector<uint32_t> values;
    do {
      uint32_t v;
      // The whole list is read before any room is taken, so its size is known when it is placed
      // and an error in it places nothing.
      if (!field(c, bytes ? 8 : 32, true, bytes ? "the byte" : "the word", v)) return;
      values.push_back(v);
    } while (c.punct(","));
    if (!c.at_end()) {
      fail("unexpected " + shown(c.peek()) + " in the " + word + " list");
      return;
    }
    const int each = bytes ? 1 : 4;
    // Words are aligned and bytes are not: after three bytes at offset 0, a WORD goes to offset 4
    // and offset 3 stays zero.
    if (!place(uint32_t(values.size() * size_t(each)), !bytes, false, at)) return;
    for (size_t i = 0; i < values.size(); ++i)
      put(at + uint32_t(i) * uint32_t(each), values[i], each);
    return;
  } else if (word == "TABLE") {
    // A table entry is two aligned words, the count first and the address after it.
    uint32_t count, address;
    if (!field(c, 32, false, "the count", count)) return;
    if (!expect_punct(c, ",", "the count of a TABLE entry")) return;
    if (!field(c, 32, false, "the address", address)) return;
    if (!place(8, true, false, at)) return;
    put(at, count, 4);
    put(at + 4, address, 4);
  } else {  // ENTRY
    do {
      const Token& t = c.peek();
      if (t.kind != Token::kName) {
        fail("expected a label after ENTRY, found " + shown(t));
        return;
      }
      // Names are collected once and looked up when both passes are over, so ENTRY may stand
      // before its label. It takes no room, so ORG may still follow it.
      if (pass_ == 1) entries_.push_back({t.text, line_});
      c.next();
    } while (c.punct(","));
  }
  if (!c.at_end()) fail("unexpected " + shown(c.peek()) + " after " + word);
}

void Assembler::instruction(const std::string& word, Cursor& c) {
  Instruction in;
  const uint32_t size = word == "MEMORY" ? 12 : 8;
  // Room is taken before the operands are read. Relative targets need the instruction's offset,
  // and a line with a bad operand still occupies its place, so later offsets do not shift.
  if (!place(size, true, true, instruction_at_)) return;
  if (!operands(word, c, in)) return;
  if (!c.at_end()) {
    fail("unexpected " + shown(c.peek()));
    return;
  }
  uint32_t w[3] = {0, 0, 0};
  encode(in, w);
  for (uint32_t i = 0; i < size / 4; ++i) put(instruction_at_ + 4 * i, w[i], 4);
}

bool Assembler::operands(const std::string& word, Cursor& c, Instruction& in) {
  if (word.empty()) return register_operation(c, in);
  // No operands are read, and the instruction is encoded from the defaults of Instruction.
  if (word == "ILLEGAL") return true;
  if (word == "MOVE") {
    in.op = Op::kMove;
    const int p = phase(c);
    if (p < 0) return fail("expected a phase after MOVE, found " + shown(c.peek()));
    in.phase = uint8_t(p);
    if (!expect_punct(c, ",", "the phase")) return false;
    if (c.word("ENTRY")) {
      // In the table form the address word carries the offset of the table entry and no count is
      // read.
      in.table = true;
      return field(c, 32, false, "the table offset", in.addr);
    }
    if (!field(c, 24, false, "the byte count", in.count)) return false;
    if (!c.word("BYTES") && !c.word("BYTE"))
      return fail("expected 'entry' or 'N bytes at ADDRESS' after the phase");
    if (!expect_word(c, "AT", "the byte count")) return false;
    return field(c, 32, false, "the address", in.addr);
  }
  if (word == "SELECT") {
    in.op = Op::kSelect;
    in.atn = c.word("ATN");
    if (c.punct(",")) {
      if (!expect_word(c, "ENTRY", "SELECT,")) return false;
      in.table = true;
      // The table offset goes into the 24-bit count field here, because the address word is needed
      // for the alternative target.
      if (!field(c, 24, false, "the table offset", in.count)) return false;
    } else if (c.word("ID")) {
      uint32_t id;
      if (!field(c, 8, false, "the target id", id)) return false;
      // The id sits in the top byte of the 24-bit field: id 3 becomes 0x030000.
      in.count = id << 16;
    } else {
      return fail("expected ', entry OFFSET' or 'id N' after SELECT, found " + shown(c.peek()));
    }
    if (!expect_punct(c, ",", "the selection") || !expect_word(c, "ALT", "the selection"))
      return false;
    return target(c, in);
  }
  if (word == "WAIT") {
    if (c.word("DISCONNECT")) {
      in.op = Op::kWaitDisconnect;
      return true;
    }
    if (!c.word("RESELECT")) return fail("expected DISCONNECT or RESELECT after WAIT");
    in.op = Op::kWaitReselect;
    if (!expect_punct(c, ",", "WAIT RESELECT") || !expect_word(c, "ALT", "WAIT RESELECT"))
      return false;
    return target(c, in);
  }
  if (word == "SET" || word == "CLEAR") {
    in.op = word == "SET" ? Op::kSet : Op::kClear;
    // SET or CLEAR with nothing after it is accepted and names neither signal.
    if (c.at_end()) return true;
    do {
      if (c.word("ACK")) {
        in.ack = true;
      } else if (c.word("ATN")) {
        in.atn = true;
      } else {
        return fail("expected ACK or ATN after " + word + ", found " + shown(c.peek()));
      }
    } while (c.punct(","));
    return true;
  }
  if (word == "JUMP" || word == "CALL") {
    in.op = word == "JUMP" ? Op::kJump : Op::kCall;
    return target(c, in) && condition(c, in);
  }
  if (word == "RETURN") {
    in.op = Op::kReturn;
    return condition(c, in);
  }
  if (word == "INT") {
    in.op = Op::kInt;
    // The code may be written as a negative number: -1 is stored as 0xFFFFFFFF.
    return field(c, 32, true, "the interrupt code", in.addr) && condition(c, in);
  }
  // MEMORY MOVE
  in.op = Op::kMemoryMove;
  in.words = 3;
  if (!expect_word(c, "MOVE", "MEMORY")) return false;
  if (!field(c, 24, false, "the byte count", in.count)) return false;
  if (!c.word("BYTES") && !c.word("BYTE"))
    return fail("expected 'bytes' after the count of MEMORY MOVE, found " + shown(c.peek()));
  return expect_word(c, "FROM", "the byte count") &&
         field(c, 32, false, "the source address", in.addr) &&
         expect_word(c, "TO", "the source address") &&
         field(c, 32, false, "the destination address", in.addr2);
}

bool Assembler::starts_register(const Cursor& c) const {
  const Token& t = c.peek();
  if (t.kind != Token::kName) return false;
  // REG alone is not enough; the bracket must follow for it to count as a register.
  if (same_word(t.text, "REG")) return c.peek(1).kind == Token::kPunct && c.peek(1).text == "[";
  return register_named(t.text) >= 0;
}

bool Assembler::register_operand(Cursor& c, int& reg) {
  if (c.word("REG")) {
    uint32_t r;
    if (!expect_punct(c, "[", "REG") || !field(c, 7, false, "the register offset", r) ||
        !expect_punct(c, "]", "the register offset"))
      return false;
    reg = int(r);
    return true;
  }
  // Callers ask starts_register first, so the name is known to be a register and the lookup finds
  // it.
  reg = register_named(c.next().text);
  return true;
}

// DEST = VALUE, or DEST = SOURCE OP VALUE where DEST and SOURCE are one
// register, or one of them SCSI_FIRST_BYTE.
bool Assembler::register_operation(Cursor& c, Instruction& in) {
  int dest;
  if (!register_operand(c, dest)) return false;
  if (!expect_punct(c, "=", register_text(dest).c_str())) return false;
  in.op = Op::kRegister;
  in.form = RegisterForm::kInPlace;
  in.reg = uint8_t(dest);
  in.alu = Alu::kLoad;
  const std::size_t back = c.position();
  int source = -1;
  if (starts_register(c) && register_operand(c, source)) {
    if (c.word("OR")) {
      in.alu = Alu::kOr;
    } else if (c.word("XOR")) {
      in.alu = Alu::kXor;
    } else if (c.word("AND")) {
      in.alu = Alu::kAnd;
    } else if (c.punct("+")) {
      in.alu = Alu::kAdd;
    } else {
      return fail("expected OR, XOR, AND or + after " + register_text(source) + ", found " +
                  shown(c.peek()));
    }
  } else {
    // The right side was not read as a register and an operator, so the cursor returns to just
    // after "=" and the field below reads it as a plain value.
    c.rewind(back);
  }
  uint32_t data;
  if (!field(c, 8, true, "the data byte", data)) return false;
  in.data = uint8_t(data);
  // Where forms give the same result, the one with the fewest bits set:
  // a load reads no source, so it goes through the form that names only
  // the destination.
  const int fb = chip::kFirstByte;
  // A load has no source, so `reg` names the destination, or is 0 when the destination is the
  // first-byte register itself.
  if (source < 0) {
    in.form = dest == fb ? RegisterForm::kToFirstByte : RegisterForm::kFromFirstByte;
    in.reg = dest == fb ? 0 : uint8_t(dest);
  } else if (dest == fb) {
    in.form = RegisterForm::kToFirstByte;
    in.reg = uint8_t(source);
  } else if (source == fb) {
    in.form = RegisterForm::kFromFirstByte;
  } else if (source != dest) {
    return fail(
        "a register operation reads and writes one register, or goes through "
        "SCSI_FIRST_BYTE: " +
        register_text(dest) + " = " + register_text(source));
  }
  // The form that goes to the first byte only reads `reg`, so the ban on writing does not concern
  // it.
  if (in.form != RegisterForm::kToFirstByte && chip::refused_to_script(in.reg))
    return fail(register_text(in.reg) + " cannot be written by a script");
  return true;
}

// A phase name at the cursor (the longest that matches): its code, or -1.
int Assembler::phase(Cursor& c) {
  int best = -1;
  std::size_t best_words = 0;
  for (const names::Name* n = names::kPhases; n->name != nullptr; ++n) {
    std::string name = n->name;
    std::size_t words = 0;
    bool match = true;
    // Compares the name word by word with the tokens ahead, using peek only, so a name that fails
    // halfway has consumed nothing. `start` passes the end of the name after its last word, which
    // ends the loop.
    for (std::size_t start = 0; match && start <= name.size(); ++words) {
      std::size_t end = name.find(' ', start);
      if (end == std::string::npos) end = name.size();
      const Token& t = c.peek(words);
      match = t.kind == Token::kName && same_word(t.text, name.substr(start, end - start).c_str());
      start = end + 1;
    }
    if (match && words > best_words) {
      best = int(n->value);
      best_words = words;
    }
  }
  // Only the words of the winning name are consumed. With no match the cursor has not moved, and
  // condition relies on that to try DATA next.
  for (std::size_t i = 0; i < best_words; ++i) c.next();
  return best;
}

bool Assembler::target(Cursor& c, Instruction& in) {
  if (c.word("ABSOLUTE")) {
    in.relative = false;
    return field(c, 32, false, "the address", in.addr);
  }
  in.relative = true;
  Value v;
  if (!expression(c, v)) return false;
  if (!v.known) return true;
  if (v.rel != 0 && v.rel != 1) return fail("a relative target counts the load address twice");
  // A label is turned back into a script offset by taking off the load address; a plain number is
  // taken as an offset already.
  const int64_t offset = v.rel == 1 ? v.v - load_ : v.v;
  if (offset < 0 || offset >= k32) {
    return fail("relative target " + number_text(offset) +
                " out of range: script offsets run from 0 to 0xFFFFFFFF");
  }
  // The distance counts from the end of the instruction, and every instruction with such a target
  // is 8 bytes long. From 0x20 to a label at offset 0x10 it is 0x10 - 0x28, stored as 0xFFFFFFE8.
  in.addr = uint32_t(uint64_t(offset) - (uint64_t(instruction_at_) + 8));
  return true;
}

// "", NEVER, WHEN [NOT] ANY PHASE, or WHEN|IF [NOT] then a phase, DATA d
// [IGNORING m] (MASK m as well), or both joined by AND.
bool Assembler::condition(Cursor& c, Instruction& in) {
  in.if_true = true;
  // NEVER is a condition with nothing to compare and the wanted result turned to false.
  if (c.word("NEVER")) {
    in.if_true = false;
    return true;
  }
  const bool when = c.word("WHEN");
  if (!when && !c.word("IF")) return true;
  in.wait = when;
  in.if_true = !c.word("NOT");
  const char* lead = when ? "WHEN" : "IF";
  // ANY PHASE sets neither comparison; only the wait and the sense of the test are kept.
  if (c.word("ANY")) return expect_word(c, "PHASE", "ANY");
  const int p = phase(c);
  if (p >= 0) {
    in.compare_phase = true;
    in.phase = uint8_t(p);
    if (!c.word("AND")) return true;
    if (!expect_word(c, "DATA", "AND")) return false;
  } else if (!c.word("DATA")) {
    return fail(std::string("expected a phase, DATA or ANY PHASE after ") + lead + ", found " +
                shown(c.peek()));
  }
  in.compare_data = true;
  uint32_t v;
  if (!field(c, 8, true, "the data byte", v)) return false;
  in.data = uint8_t(v);
  if (c.word("IGNORING") || c.word("MASK")) {
    if (!field(c, 8, false, "the mask", v)) return false;
    in.mask = uint8_t(v);
  }
  return true;
}

// Every line is read in both passes even after errors, so one run reports as many bad lines as it
// can. `out` is filled in on failure too and is meant to be used only when the result is true.
bool Assembler::run(Program& out) {
  Program scratch;
  for (pass_ = 1; pass_ <= 2; ++pass_) {
    out_ = pass_ == 2 ? &out : &scratch;
    out = Program{};
    // Both passes must start from the same state, or pass 2 would encode at offsets other than
    // those pass 1 gave the labels.
    loc_ = 0;
    load_ = kDefaultLoad;
    org_line_ = 0;
    placed_ = false;
    full_ = false;
    labels_waiting_.clear();
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      line_ = int(i + 1);
      line(lines_[i]);
    }
    line_ = int(lines_.size());
    bind_labels();  // labels at the very end: the end of the image
    if (pass_ == 1) settle_constants();
  }
  line_ = 0;
  out.load = load_;
  // The image is padded to whole words, so 5 bytes become 8 and the last word can be read in full.
  out.image.resize((out.image.size() + 3) & ~std::size_t(3), 0);
  for (const auto& [name, line] : entries_) {
    auto it = symbols_.find(name);
    if (it == symbols_.end()) {
      fail_at(line, "ENTRY '" + name + "' is used but never defined");
    } else if (!it->second.label) {
      fail_at(line, "ENTRY '" + name + "' is a constant, not a label");
    } else {
      const uint32_t offset = uint32_t(it->second.value.v - load_);
      // A label on BYTE or SPACE data can fall between words, where no instruction can start.
      if (offset % 4 != 0) {
        fail_at(line, format("ENTRY '%s' at offset 0x%X is not 4-aligned", name.c_str(), offset));
      } else {
        out.entries.push_back({name, offset});
      }
    }
  }
  for (const auto& [name, s] : symbols_)
    if (s.label) out.labels.push_back({name, uint32_t(s.value.v)});
  // Errors arrive from pass 1, then pass 2, then the ENTRY checks, so they are put into source
  // order at the end.
  std::stable_sort(errors_.begin(), errors_.end(),
                   [](const Error& a, const Error& b) { return a.line < b.line; });
  // The whole list decides the result, so the caller has to pass it in empty.
  return errors_.empty();
}

}  // namespace

bool Program::address_of(const std::string& name, uint32_t& address) const {
  // Compares the exact spelling, and leaves `address` untouched when the label is not found.
  for (const Label& l : labels) {
    if (l.name == name) {
      address = l.address;
      return true;
    }
  }
  return false;
}

bool assemble(const std::vector<std::string>& lines, Program& out, std::vector<Error>& errors) {
  Assembler a(lines, errors);
  return a.run(out);
}

void write_words(const Program& program, FILE* out) {
  std::fprintf(out, "# ORG 0x%08X\n", program.load);
  for (const Entry& e : program.entries)
    std::fprintf(out, "# ENTRY %s 0x%03X\n", e.name.c_str(), e.offset);
  std::vector<std::string> notes(program.words());
  for (const Item& item : program.items) {
    // An empty SPACE at the very end has the offset one past the last word, so using it as an
    // index would run off the notes.
    if (item.size == 0) continue;
    // Items that start within the same word share its note: bytes at offsets 4 and 5 are joined by
    // " | ", with the offset of the first in front.
    std::string& note = notes[item.offset / 4];
    note += note.empty() ? format("0x%03X  ", item.offset) : " | ";
    note += item.source;
  }
  for (std::size_t i = 0; i < program.words(); ++i) {
    // A word where no statement starts, such as the second word of an instruction, is printed
    // without a note.
    if (notes[i].empty())
      std::fprintf(out, "%08X\n", program.word(i));
    else
      std::fprintf(out, "%08X  # %s\n", program.word(i), notes[i].c_str());
  }
}

}  // namespace sim::assembler
