// Any sequence of bus calls, with any options and fault, leaves the disk in
// a sane state: it never moves more bytes than offered, never reaches past
// the medium, and a bus reset always frees it.
#include <gtest/gtest.h>

#include <random>

#include "disk_fixture.h"

namespace {

using namespace sim::disk;
using namespace disk_test;

// Calls the disk's bus interface directly, with no initiator to keep the order sensible, and
// checks what must hold in any state. Each of the 400 rounds builds a new disk with drawn options
// and one drawn fault, then takes 300 drawn steps on it. The seed is fixed, so a failure can be
// repeated; adding or removing one draw changes everything drawn after it. Virtual time never runs
// backwards within a round.
TEST(Robustness, RandomBusCallsInAnyOrder) {
  std::mt19937 rng(77);
  const Fault faults[] = {Fault::kNone,          Fault::kParity,     Fault::kReset,
                          Fault::kDrop,          Fault::kStall,      Fault::kReservedPhase,
                          Fault::kEarlyComplete, Fault::kExtLength,  Fault::kReselectPhase,
                          Fault::kStatusPhase,   Fault::kSelectHost, Fault::kHang};
  for (int round = 0; round < 400; ++round) {
    DiskOptions o;
    o.block = 256u << (rng() % 4);
    o.disconnect = rng() % 4;
    // The cast takes 0 to 2 here and 0 to 8 for the fault command, so which enumerators are drawn
    // depends on their numbering.
    o.sync = SyncMode(rng() % 3);
    o.sync_factor = 25, o.sync_offset = 8;
    o.readonly = rng() % 4 == 0;
    o.fault = faults[rng() % std::size(faults)];
    o.fault_command = FaultCommand(rng() % 9);
    TestImage* image = nullptr;
    auto d = test_disk(o, 64 * 1024, &image);
    uint64_t now = 0;
    std::vector<uint8_t> buf(4096);
    // Bytes an initiator might offer: plausible commands and messages, or noise.
    const std::vector<std::vector<uint8_t>> offers = {{0xC0},
                                                      {0x80, 0x01, 0x03, 0x01, 0x28, 0x08},
                                                      {0x08, 0, 0, 1, 3, 0},
                                                      {0x0A, 0, 0, 2, 2, 0},
                                                      {0x28, 0, 0, 0, 0, 4, 0, 0, 2, 0},
                                                      {0x12, 0, 0, 0, 36, 0},
                                                      {0x04, 0, 0, 0, 0, 0},
                                                      {0x03, 0, 0, 0, 18, 0},
                                                      {0x1A, 0, 0x3F, 0, 255, 0},
                                                      {0x06},
                                                      {0x0C},
                                                      {0x01}};
    for (int step = 0; step < 300; ++step) {
      now += rng() % 100'000;
      bool parity = false;
      switch (rng() % 10) {
        case 0:
          d->select(rng() % 4 != 0, now);
          break;
        case 1:
        case 2: {
          sim::Request q = d->next(now);
          ASSERT_GE(q.at, now);
          break;
        }
        case 3: {
          std::size_t n = rng() % 5 == 0 ? 0 : 1 + rng() % buf.size();
          ASSERT_LE(d->send(buf.data(), n, parity, now), n);
          break;
        }
        case 4: {
          // A copy, so that the noise below does not spoil the table for later steps.
          std::vector<uint8_t> in = offers[rng() % offers.size()];
          if (rng() % 3 == 0)
            for (auto& b : in) b = uint8_t(rng());
          ASSERT_LE(d->receive(in.data(), in.size(), rng() % 3 == 0, now), in.size());
          break;
        }
        case 5:
          d->ack_released(now);
          break;
        case 6: {
          sim::Action a = d->pending(now);
          if (a.kind != sim::Action::kNone) {
            ASSERT_GE(a.at, now);
            // The action takes place at its own time, so the clock jumps there before the disk
            // hears the outcome.
            now = a.at;
            d->action_done(rng() % 4 != 0, now);
          }
          break;
        }
        case 7:
          if (rng() % 8 == 0) d->abandon(now);
          break;
        case 8:
          // One step in 160 on average, against one in 80 for abandon, which leaves connections
          // time to get further in between.
          if (rng() % 16 == 0) {
            d->bus_reset(now);
            ASSERT_FALSE(d->connected());
            sim::Action a = d->pending(now);
            // Nothing due for the old connection may outlive the reset; only a kSelectHost may
            // still be waiting.
            ASSERT_TRUE(a.kind == sim::Action::kNone || a.kind == sim::Action::kSelectHost);
          }
          break;
        default: {
          // 1 to 4096 bytes, which may be what an earlier send left in buf.
          std::size_t n = 1 + rng() % buf.size();
          ASSERT_LE(d->receive(buf.data(), n, false, now), n);
          break;
        }
      }
      // The flag stays set once raised, so checking after every step stops the test at the one
      // that went past the medium.
      ASSERT_FALSE(image->out_of_range);
    }
  }
}

}  // namespace
