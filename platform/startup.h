// The run time's start-up, before the program's own code runs: reads the
// command line, builds the machine it describes, opens the console. Ends the
// process itself for --help, --version, --disassemble and bad options.
#pragma once

namespace platform {

void startup(int argc, char** argv);

}  // namespace platform
