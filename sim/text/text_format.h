// printf-style formatting into a std::string, for the trace and the
// disassembler's lines; and the one escaping of text quoted in a message.
#pragma once

#include <string>

namespace sim {

// The text printf would write, whatever its length.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// `text` with each control character (a newline, an escape) written \xNN:
// a message that quotes what was typed or read stays one plain line, and
// cannot move the cursor or retitle the terminal.
std::string printable(const std::string& text);

}  // namespace sim
