// Placeholder until the command line lands.
#include "platform/startup.h"

namespace platform {
void startup(int, char**) {}
}  // namespace platform
