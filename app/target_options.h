// --target ID:KEY=VALUE,...: one disk on a controller's SCSI bus.
#pragma once

#include <string>

#include "app/key_list.h"
#include "sim/disk/options.h"

namespace app {

struct TargetOptions {
  int id = 0;                   // SCSI id 0 to 6
  sim::disk::DiskOptions disk;  // what the disk library is given
};

// The keys of --target, in the order --help lists them.
std::span<const Key<TargetOptions>> target_keys();

// Parses "ID:KEY=VALUE,..." (ID 0 to 6). On failure returns false with one
// line in `error`, "--target ARG: WHY"; `out` is then unchanged.
bool parse_target(const char* arg, TargetOptions& out, std::string& error);

}  // namespace app
