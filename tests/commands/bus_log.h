// Records what went over the SCSI bus, as the targets received it.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/chip/observer.h"

struct BusLog : sim::BusObserver {
  std::vector<std::vector<uint8_t>> commands;      // each command block
  std::vector<std::vector<uint8_t>> messages_out;  // each message-out move
  std::vector<uint8_t> settings;                   // SYNC_XFER of each connection
  int selections = 0;

  void selection(int, uint64_t, int, int, bool, bool) override { ++selections; }
  void connection_setting(int, uint64_t, uint8_t, uint8_t sync_xfer) override {
    settings.push_back(sync_xfer);
  }
  void transfer(int, uint64_t, sim::Phase phase, const uint8_t* bytes, std::size_t n) override {
    if (phase == sim::Phase::kCommand) commands.emplace_back(bytes, bytes + n);
    if (phase == sim::Phase::kMessageOut) messages_out.emplace_back(bytes, bytes + n);
  }
};
