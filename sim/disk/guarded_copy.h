// Copies out of a shared mapping of a file without letting a fault on the
// mapping end the program. Touching a mapped page the file no longer has
// (it was truncated) or one the host cannot read (an I/O error) raises
// SIGBUS; inside guarded_copy that signal only makes the copy fail.
//
// How: a SIGBUS handler installed once for the process, with SA_NODEFER so
// that leaving it by siglongjmp restores nothing and costs no system call.
// It acts only for a fault inside the source range of a guarded copy on the
// same thread; any other SIGBUS goes to the handler that was there before
// (the default one ends the program, as ever).
#pragma once

#include <cstddef>

namespace sim::disk {

// Copies `n` bytes from `src`, which lies in a shared file mapping, to
// `dst`. False: the mapping faulted; `dst` holds part of the bytes.
bool guarded_copy(void* dst, const void* src, std::size_t n);

}  // namespace sim::disk
