// Script files on disk: source for the assembler, or the words that
// --assemble writes and --disassemble reads, told apart by what they hold.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "sim/asm/assembler.h"

namespace sim::assembler {

// The lines of a text file. Refused with one message in `error` when it
// cannot be read, holds a NUL byte or a line longer than kMostLineBytes,
// or is larger than kMostFileBytes or kMostLines: a binary, /dev/zero or
// an endless stream is not a script (the largest image is 278528 words).
constexpr std::size_t kMostLineBytes = 4096;
constexpr std::size_t kMostFileBytes = 16u << 20;
constexpr std::size_t kMostLines = 1u << 20;
bool read_lines(const char* path, std::vector<std::string>& lines, std::string& error,
                const char* shown = nullptr);

// True when every line that is not blank or a '#' comment is one hex word,
// and there is at least one.
bool holds_words(const std::vector<std::string>& lines);

// --assemble: the file's words on `out`, or every error as
// "FILE:LINE: message" on standard error and nothing on `out`. Returns the
// exit status: 0, or 1 after an error. Messages name the file `shown`
// (the path with any password masked), or `path` when it is null.
int assemble_file(const char* path, FILE* out, const char* shown = nullptr);

// A script to run: a file of words or source, assembled. Words load at
// kDefaultLoad with no entries, unless they begin with the comment lines
// write_words gives them ("# ORG", "# ENTRY"). False after the errors are written to standard
// error.
bool load_script(const char* path, Program& out, const char* shown = nullptr);

}  // namespace sim::assembler
