// The hex dump's full rows, the form nearly every row of a dump takes:
// "\n%3x: ", sixteen "%02x " pairs, three spaces and the sixteen characters
// (printable ASCII as itself, anything else as '.'). Only rows below index
// 0x8000 look like this (see print_buffer); the others go the slow way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hex_rows {

// `rows` full rows of the 16 * rows bytes at `bytes`, the first with index
// `j` (a multiple of 16; j + 16 * rows <= 0x8000), at `out`; returns the end.
// Runs the vector form where the processor has one.
char* put_full_rows(char* out, const unsigned char* bytes, uint16_t j, unsigned rows);

// The forms behind it, for the test that holds them to each other: the
// portable one, and the vector ones this processor runs, fastest first
// (none where this build or this processor has none).
char* put_full_rows_portable(char* out, const unsigned char* bytes, uint16_t j, unsigned rows);
using RowsFunction = char* (*)(char*, const unsigned char*, uint16_t, unsigned);
std::vector<RowsFunction> put_full_rows_vectors();

}  // namespace hex_rows
