// printf-style formatting into a std::string, for the trace and the
// disassembler's lines.
#pragma once

#include <string>

namespace sim {

// The text printf would write, whatever its length.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace sim
