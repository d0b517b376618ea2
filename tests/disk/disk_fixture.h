// What the disk tests share: the initiator, the test image, a disk that
// starts without its power-on unit attention, and the usual messages.
// A test file says `using namespace sim::disk; using namespace disk_test;`.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "initiator.h"
#include "sim/disk/disk.h"
#include "test_image.h"

namespace disk_test {

using Bytes = std::vector<uint8_t>;

// IDENTIFY (no disconnection) and SDTR asking for period factor 0x28 and
// offset 8, as the program's probe sends them.
inline const Bytes kSyncMsg = {0x80, 0x01, 0x03, 0x01, 0x28, 0x08};

// A disk's options with the unit attention of power-on off, so that a
// test's first command gets its own answer.
inline sim::disk::DiskOptions quiet() {
  sim::disk::DiskOptions o;
  o.unit_attention = false;
  return o;
}

// One command after the message-out block `msg_out` (IDENTIFY with
// disconnection allowed unless told).
inline Exchange command(Bytes cdb, Bytes msg_out = {0xC0}) {
  Exchange x;
  x.cdb = std::move(cdb);
  x.msg_out = std::move(msg_out);
  return x;
}

}  // namespace disk_test
