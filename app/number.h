// The one number syntax of the command line: decimal, or hex after 0x/0X;
// digits only, no sign, no blanks, nothing after them.
#pragma once

#include <cstdint>

namespace app {

// Reads `text` as a whole number no larger than `max`. False (and `out`
// unchanged) for anything else, `nullptr` and the empty text included.
bool parse_number(const char* text, uint64_t max, uint64_t& out);

// A number with an optional binary suffix K, M or G (either case), no
// larger than `max` once scaled.
bool parse_size(const char* text, uint64_t max, uint64_t& out);

}  // namespace app
