// The PC console: one input stream with two readers.
//
// The line reader (scanf_* and getchar) works on a buffer holding the unread
// rest of the last line it fetched and fetches the next whole line when that
// buffer is empty. The key reader (getch, kbhit) takes single characters from
// the stream itself, never from the line buffer. On a terminal line reads are
// canonical and echoed, key reads raw and silent.
//
// Formatted reads follow C's scanf matching rules and return the number of
// fields converted, or EOF (-1) when input ended before the first conversion.
// A field that is not converted keeps its variable. A number too large for
// its variable is stored as the variable's extreme on its side (never
// wrapped into range). A line keeps its first 255 characters; the rest up to
// the newline is dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace dos {

// "%d" into a signed 16-bit int.
int scanf_d(int16_t& a);
// "%d,%U,%u": signed 16-bit, unsigned 32-bit, unsigned 16-bit.
int scanf_d_U_u(int16_t& a, uint32_t& b, uint16_t& c);
// "%d,%d,%d": three signed 16-bit ints.
int scanf_d_d_d(int16_t& a, int16_t& b, int16_t& c);
// One character from the line reader; EOF at end of input.
int getchar();
// Discards all buffered input: the line buffer and, on a terminal, the
// typed-ahead input that the terminal holds.
void flush_input();
int toupper(int c);

// Waits for one key and returns it, without echo; EOF at end of input.
int getch();
// True when a key is waiting (not consumed); also true at end of input.
bool kbhit();

// --- set-up (run time and tests) ---
// Reads from `in` (a terminal is detected and put into the right modes).
void console_open(FILE* in);
// Standard output fully buffered where no terminal reads it, and standard
// error that writes out what standard output holds before each message, so
// the two keep their order; once, before anything is printed. Every read of
// input, every exit and every signal that ends the program flushes both.
void console_open_output();
// A further output stream (the trace, writing to `fd`): flushed before every
// read of input and written out by a signal that ends the program.
void console_add_output(FILE* stream, int fd);
// Reads from a string instead of a stream (tests).
void console_open_string(const std::string& input);
// Puts the terminal back as it was found (also done on exit and signals).
void console_restore();
// Holds back the signals that end the program (Ctrl-C, a kill, a hang-up)
// while a stream writes out its buffer. Such a signal writes out what the
// streams hold before the program dies; a stream counts its bytes as
// written only once write(2) has returned, so a signal handled in the
// middle would write them a second time (a pipe's write returns after a
// signal with part of them taken), or show part of a copy into the buffer.
// A signal that came meanwhile is only noted (the write goes on) and is
// handled as the outermost hold ends. No system call: it costs nothing on
// every flush.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld();
  ~EndingSignalsHeld();
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;
};
// For the write function of a further output (a cookie stream), while the
// signals are held: the bytes the stream handed over from `data` on are
// written, so a signal that ends the program does not write them again.
void console_wrote(FILE* stream, const char* data);
// Puts `size` bytes of text on the screen in one piece: a signal that ends
// the program meanwhile is handled once all of them are written or held, so
// the screen shows none of them twice and never only part of them.
void console_write(const char* text, std::size_t size);
// Flushes standard output and tells whether any write to it has failed; the
// first failure is reported once on standard error (by the next read, or by
// this call).
bool console_output_failed();

}  // namespace dos
