// The --trace file and the --vcd file: checked and opened so that they can
// never destroy a disk image, and written so that a failed write is never
// silent. `option` names the output in messages ("--trace", "--vcd").
#pragma once

#include <cstdio>
#include <string>

#include "app/command_line.h"

namespace app {

// The exit status of a run whose standard output, trace or dump could not
// be written.
constexpr int kOutputFailedStatus = 3;

// False with one line in `error` when the run's trace file is one of its
// disk images, under whatever name (links, ./, another folder).
bool trace_is_no_image(const RunOptions& run, std::string& error);
// The same for the file at `path` given to `option`.
bool output_is_no_image(const RunOptions& run, const std::string& path, const char* option,
                        std::string& error);
// Whether two names (links, ./, another folder) are one plain file; a
// device such as /dev/null may take several outputs.
bool same_file(const std::string& a, const std::string& b);

// Opens the trace file for writing without truncating it yet, and locks it.
// `created` tells whether the file is new. -1 with one line in `error` when
// it cannot be opened, another program holds it locked (an image in use),
// it is a FIFO that nothing reads, or it is the program's own standard input
// or output. The program's standard error is written through its own
// descriptor, never cut, as - writes it.
int open_trace_file(const std::string& path, bool& created, std::string& error,
                    const char* option = "--trace");

// Truncates the trace file and gives the stream the trace writes to, in
// large blocks flushed with the console before every read of input and
// written out by a signal that ends the run (or left to flush itself when
// `with_console` is false: the dump). A write that fails is reported once on standard error;
// the output stops there and the session goes on. nullptr with `error` on
// failure. At most two outputs (the trace and the dump) are committed.
FILE* commit_trace_file(int fd, const std::string& path, std::string& error,
                        const char* option = "--trace", bool with_console = true);

// Standard error as the trace's stream (--trace -).
FILE* trace_on_stderr();

// True when some write of the trace or the dump failed.
bool trace_write_failed();

}  // namespace app
