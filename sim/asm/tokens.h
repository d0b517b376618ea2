// The script assembler's words: a source line cut into names, numbers and
// punctuation, and the cursor the statement parser reads them with.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace sim::assembler {

struct Token {
  enum Kind { kName, kNumber, kPunct, kEnd };
  Kind kind = kEnd;
  std::string text;   // as written ("<<" for a shift)
  int64_t value = 0;  // kNumber
};

// Cuts `line` into tokens, ending with one kEnd; '#' and ';' start a
// comment. Numbers are decimal or 0x hex. On a character or number that
// no token takes, returns false with a message in `error`.
bool tokenize(const std::string& line, std::vector<Token>& out, std::string& error);

// Names and keywords compare without regard to case; labels and constants
// keep theirs.
bool same_word(const std::string& a, const char* b);
std::string upper(std::string text);

// Reads a line's tokens front to back.
class Cursor {
 public:
  explicit Cursor(const std::vector<Token>& tokens) : t_(tokens) {}
  const Token& peek(std::size_t ahead = 0) const {
    return t_[std::min(pos_ + ahead, t_.size() - 1)];
  }
  const Token& next() {
    const Token& t = peek();
    if (pos_ + 1 < t_.size()) ++pos_;
    return t;
  }
  bool at_end() const { return peek().kind == Token::kEnd; }
  // The keyword `word` (any case) is next: take it.
  bool word(const char* word) {
    if (peek().kind != Token::kName || !same_word(peek().text, word)) return false;
    next();
    return true;
  }
  bool punct(const char* p) {
    if (peek().kind != Token::kPunct || peek().text != p) return false;
    next();
    return true;
  }
  std::size_t position() const { return pos_; }
  void rewind(std::size_t pos) { pos_ = pos; }

 private:
  const std::vector<Token>& t_;
  std::size_t pos_ = 0;
};

// What the next token looks like in a message: "'JUMP'", "the end of the line".
std::string shown(const Token& t);

}  // namespace sim::assembler
