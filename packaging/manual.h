// The manual page and the bash completion of vyxdiag, written from the
// command line's own tables (app/command_line.h), so that neither can say
// less or other than --help.
#pragma once

#include <string>

namespace packaging {

// vyxdiag(1) in man(7) macros.
std::string man_page();

// A bash completion script for vyxdiag's options, keys and key values.
std::string bash_completion();

}  // namespace packaging
