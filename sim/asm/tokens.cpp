/*
 * Splits one source line into names, numbers and punctuation in a single left-to-right pass, and
 * stops at the first thing it cannot read. Number values are worked out during the pass under a
 * size cap, while names keep their spelling and can be compared without regard to case through
 * same_word. The other helpers make upper-case copies and quote tokens for messages.
 */
#include "sim/asm/tokens.h"

#include <cctype>
#include <cstdio>

namespace sim::assembler {
namespace {

// Literals beyond this are refused as they are read, so no arithmetic on
// them can overflow: every value the assembler keeps fits 41 bits.
constexpr int64_t kLiteralMost = int64_t(1) << 40;

// The cast matters: a char above 0x7F may be negative, which the <cctype> functions do not accept.
bool name_start(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '.';
}
bool name_char(char c) {
  return name_start(c) || std::isdigit(static_cast<unsigned char>(c));
}

}  // namespace

bool same_word(const std::string& a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  }
  // Both must end together, so "OR" does not match "ORG".
  return i == a.size() && b[i] == '\0';
}

std::string upper(std::string text) {
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string shown(const Token& t) {
  if (t.kind == Token::kEnd) return "the end of the line";
  return "'" + t.text + "'";
}

// On failure `out` keeps the tokens before the bad one, without the closing token.
bool tokenize(const std::string& line, std::vector<Token>& out, std::string& error) {
  out.clear();
  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == '#' || c == ';') break;
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    Token t;
    const std::size_t start = i;
    if (name_start(c)) {
      while (i < line.size() && name_char(line[i])) ++i;
      t.kind = Token::kName;
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      int base = 10;
      if (c == '0' && i + 1 < line.size() && (line[i + 1] == 'x' || line[i + 1] == 'X')) {
        base = 16;
        i += 2;
      }
      const std::size_t digits = i;
      int64_t v = 0;
      bool big = false;
      while (i < line.size() && std::isalnum(static_cast<unsigned char>(line[i]))) {
        const char d = char(std::tolower(static_cast<unsigned char>(line[i])));
        // 99 is above either base, so the one test below refuses both 'g' in hex and 'a' in
        // decimal.
        int dv = d >= '0' && d <= '9' ? d - '0' : d >= 'a' && d <= 'f' ? d - 'a' + 10 : 99;
        if (dv >= base) {
          while (i < line.size() && name_char(line[i])) ++i;
          error = "'" + line.substr(start, i - start) + "' is not a number";
          return false;
        }
        // Before this step v is at most 2^40, so times 16 plus 15 stays far inside 64 bits. Once
        // `big` is set v is left alone, but the digits are still consumed for the message.
        if (!big) v = v * base + dv;
        if (v > kLiteralMost) big = true;
        ++i;
      }
      // Only a bare "0x" gets here without digits.
      if (i == digits) {
        error = "'" + line.substr(start, i - start) + "' is not a number";
        return false;
      }
      if (big) {
        error = "the number " + line.substr(start, i - start) + " is too large";
        return false;
      }
      t.kind = Token::kNumber;
      t.value = v;
    } else if (line.compare(i, 2, "<<") == 0 || line.compare(i, 2, ">>") == 0) {
      // A single '<' or '>' is not in the set below, so it is reported as unexpected.
      i += 2;
      t.kind = Token::kPunct;
    } else if (std::string(",:=+-*/()[]|&~").find(c) != std::string::npos) {
      ++i;
      t.kind = Token::kPunct;
    } else {
      const unsigned char u = static_cast<unsigned char>(c);
      char text[32];
      // Control and non-ASCII bytes are shown in hex, as they could garble a terminal.
      if (u < 0x20 || u >= 0x7F)
        std::snprintf(text, sizeof text, "the byte 0x%02X", u);
      else
        std::snprintf(text, sizeof text, "'%c'", c);
      error = std::string("unexpected ") + text;
      return false;
    }
    t.text = line.substr(start, i - start);
    out.push_back(std::move(t));
  }
  // Even a blank line yields this closing token, so a successful result is never empty.
  out.push_back(Token{});
  return true;
}

}  // namespace sim::assembler
