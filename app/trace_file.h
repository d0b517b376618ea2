// The --trace file: checked and opened so that it can never destroy a disk
// image, and written so that a failed write is never silent.
#pragma once

#include <cstdio>
#include <string>

#include "app/command_line.h"

namespace app {

// The exit status of a run whose trace could not be written.
constexpr int kTraceFailedStatus = 3;

// False with one line in `error` when the run's trace file is one of its
// disk images, under whatever name (links, ./, another folder).
bool trace_is_no_image(const RunOptions& run, std::string& error);

// Opens the trace file for writing without truncating it yet, and locks it.
// `created` tells whether the file is new. -1 with one line in `error` when
// it cannot be opened or another program holds it locked (an image in use).
int open_trace_file(const std::string& path, bool& created, std::string& error);

// Truncates the trace file and gives the stream the trace writes to, line
// buffered. A write that fails is reported once on standard error; the trace
// stops there and the session goes on. nullptr with `error` on failure.
FILE* commit_trace_file(int fd, const std::string& path, std::string& error);

// Standard error as the trace's stream (--trace -).
FILE* trace_on_stderr();

// True when some write of the trace failed.
bool trace_write_failed();

}  // namespace app
