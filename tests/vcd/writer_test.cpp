// The waveform writer fed by hand, as the controller would report: what the
// lines show for selection, each byte's handshake, messages, parity, time-outs,
// resets and several buses, read back with a small VCD reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "sim/chip/bus_timing.h"
#include "sim/chip/controller.h"
#include "sim/observe/vcd.h"
#include "tests/support/memory_stream.h"
#include "tests/vcd/vcd_files.h"
#include "tests/vcd/vcd_reader.h"

namespace {

using sim::Phase;
using vcdtest::Dump;

// A writer into memory; finish() ends the dump and reads it back.
class Written {
  vyx_test::MemoryStream out_;  // declared first: outlives the writer

 public:
  explicit Written(int buses = 1, std::vector<int> labels = {})
      : writer(sim::make_vcd_writer(out_.file(), buses, {}, std::move(labels))) {}
  void send(int bus, uint64_t t, Phase phase, std::vector<uint8_t> bytes) {
    writer->request(bus, t, phase);
    writer->transfer(bus, t, phase, bytes.data(), bytes.size());
  }
  // Ends the dump, keeps it for the file checks under `name` and parses it.
  Dump finish(const std::string& name) {
    writer.reset();
    text = out_.text();
    vcdtest::keep(name, text);
    Dump dump;
    std::string error;
    EXPECT_TRUE(vcdtest::parse(text, dump, error)) << error;
    return dump;
  }
  std::unique_ptr<sim::BusObserver> writer;
  std::string text;
};

// Where ACK rose: the byte on the lines then, the phase, the parity.
struct Sample {
  uint64_t t;
  uint8_t byte;
  int phase;  // MSG, C/D, I/O
  bool parity_ok;
};

std::vector<Sample> samples(const Dump& d, const std::string& bus = "scsi0") {
  std::vector<Sample> out;
  for (uint64_t t : d.edges(bus + ".ACK")) {
    Sample s{t, 0, 0, false};
    s.byte = d.data_at(bus, t, &s.parity_ok);
    s.phase = d.at(bus + ".MSG", t) << 2 | d.at(bus + ".C/D", t) << 1 | d.at(bus + ".I/O", t);
    out.push_back(s);
  }
  return out;
}

std::vector<uint8_t> bytes_of(const std::vector<Sample>& s) {
  std::vector<uint8_t> b;
  for (const Sample& x : s) b.push_back(x.byte);
  return b;
}

TEST(VcdWriter, HeaderHasOneScopeOfEighteenWiresPerBus) {
  Written w(2);
  Dump d = w.finish("header");
  EXPECT_EQ(d.timescale, "1 ns");
  EXPECT_EQ(d.scopes, (std::vector<std::string>{"scsi0", "scsi1"}));
  const std::vector<std::string> names = {"BSY", "SEL", "ATN", "RST", "REQ", "ACK",
                                          "MSG", "C/D", "I/O", "DB0", "DB1", "DB2",
                                          "DB3", "DB4", "DB5", "DB6", "DB7", "DBP"};
  std::vector<std::string> expected;
  for (const char* bus : {"scsi0", "scsi1"})
    for (const std::string& n : names) expected.push_back(std::string(bus) + "." + n);
  EXPECT_EQ(d.wires, expected);
  // Control lines negated, data lines and parity driven by nobody.
  for (const std::string& wire : expected)
    EXPECT_EQ(d.initial.at(wire), wire.find(".DB") != std::string::npos ? vcdtest::kZ : 0) << wire;
  EXPECT_TRUE(d.changes.empty());
}

// Beyond five buses the identifiers take two characters; each wire keeps
// its own.
TEST(VcdWriter, EveryWireOfEightBusesHasItsOwnIdentifier) {
  Written w(8);
  for (int bus = 0; bus < 8; ++bus) w.writer->arbitration(bus, 1000 + uint64_t(bus), bus);
  Dump d = w.finish("eight_buses");
  ASSERT_EQ(d.wires.size(), 8u * 18);
  for (int bus = 0; bus < 8; ++bus) {
    const std::string scope = "scsi" + std::to_string(bus);
    EXPECT_EQ(d.edges(scope + ".BSY"), (std::vector<uint64_t>{1000 + uint64_t(bus)})) << scope;
    EXPECT_EQ(d.data_at(scope, 2000), 1u << bus) << scope;
  }
}

// A command from selection to bus free, at the times the controller gives
// (each new phase two bus settle delays after the last ACK): every byte is
// on the data lines, with good parity and its phase, when ACK rises; REQ
// and ACK interlock; ATN, reported gone as the message-out byte moves,
// falls within that byte, before its ACK; ACK stays on the last message-in
// byte until the script releases it.
TEST(VcdWriter, OneCommandByteByByte) {
  Written w;
  auto& o = *w.writer;
  const uint64_t t0 = 1'000'000;
  o.arbitration(0, t0, 7);
  o.selection(0, t0, 7, 0, true, true);
  o.connection_setting(0, t0, 0x33, 0x00);
  const uint64_t t1 = t0 + sim::bus_timing::kSelectNs;
  const uint8_t identify = 0xC0;
  o.request(0, t1 + 800, Phase::kMessageOut);
  o.atn(0, t1 + 800, false);  // as the controller reports it: before the bytes
  o.transfer(0, t1 + 800, Phase::kMessageOut, &identify, 1);
  w.send(0, t1 + 1850, Phase::kCommand, {0x08, 0x00, 0x00, 0x10, 0x02, 0x00});
  w.send(0, t1 + 5000, Phase::kDataIn, {0x55, 0xAA, 0x00, 0xFF});
  w.send(0, t1 + 7000, Phase::kStatus, {0x00});
  w.send(0, t1 + 8050, Phase::kMessageIn, {0x00});
  o.ack_released(0, t1 + 8600);
  o.bus_free(0, t1 + 8700, true);
  Dump d = w.finish("one_command");

  std::vector<Sample> s = samples(d);
  EXPECT_EQ(bytes_of(s), (std::vector<uint8_t>{0xC0, 0x08, 0x00, 0x00, 0x10, 0x02, 0x00, 0x55, 0xAA,
                                               0x00, 0xFF, 0x00, 0x00}));
  const std::vector<int> phases = {6, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 3, 7};
  for (std::size_t i = 0; i < s.size() && i < phases.size(); ++i) {
    EXPECT_EQ(s[i].phase, phases[i]) << "byte " << i;
    EXPECT_TRUE(s[i].parity_ok) << "byte " << i;
  }
  // Interlock: each ACK rise lies between a REQ rise and the REQ fall after it.
  std::vector<uint64_t> req_up = d.edges("scsi0.REQ", 1), req_down = d.edges("scsi0.REQ", 0);
  std::vector<uint64_t> ack_down = d.edges("scsi0.ACK", 0);
  ASSERT_EQ(req_up.size(), s.size());
  ASSERT_EQ(req_down.size(), s.size());
  ASSERT_EQ(ack_down.size(), s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    EXPECT_LT(req_up[i], s[i].t);
    EXPECT_LT(s[i].t, req_down[i]);
    EXPECT_LT(req_down[i], ack_down[i]);
  }
  // Asynchronous: one byte every 250 ns within a phase.
  EXPECT_EQ(s[2].t - s[1].t, sim::bus_timing::kAsyncByteNs);
  // ATN from the selection until before the IDENTIFY byte is acknowledged.
  EXPECT_EQ(d.edges("scsi0.ATN", 1).size(), 1u);
  EXPECT_LT(d.edges("scsi0.ATN", 1)[0], t1);
  EXPECT_GT(d.edges("scsi0.ATN", 0)[0], req_up[0]);
  EXPECT_LT(d.edges("scsi0.ATN", 0)[0], s[0].t);
  // The last message-in byte: ACK until CLEAR ACK at t1 + 8600.
  EXPECT_EQ(ack_down.back(), t1 + 8600);
  // Selection: SEL and the two ids, BSY handed to the target, then bus free.
  EXPECT_EQ(d.edges("scsi0.SEL", 1).size(), 1u);
  const uint64_t sel = d.edges("scsi0.SEL", 1)[0];
  EXPECT_GT(sel, t0);
  EXPECT_EQ(sel, t0 + sim::bus_timing::kSelAt);
  EXPECT_EQ(d.data_at("scsi0", t0 + sim::bus_timing::kIdsAt), 0x81);
  EXPECT_EQ(d.at("scsi0.BSY", t1), 1);
  EXPECT_EQ(d.at("scsi0.SEL", t1), 0);
  EXPECT_EQ(d.at("scsi0.DB0", t1), vcdtest::kZ);
  for (const std::string& wire : d.wires)
    EXPECT_EQ(d.at(wire, t1 + 8700), wire.find(".DB") != std::string::npos ? vcdtest::kZ : 0)
        << wire;
}

// Synchronous data at the connection's period; other phases stay
// asynchronous. A reselection asserts I/O and keeps the setting.
TEST(VcdWriter, SynchronousDataAtTheNegotiatedPeriod) {
  Written w;
  auto& o = *w.writer;
  o.arbitration(0, 1000, 7);
  o.selection(0, 1000, 7, 2, false, true);
  o.connection_setting(0, 1000, 0x33, 0x18);  // 200 ns, offset 8
  w.send(0, 6000, Phase::kDataIn, {1, 2, 3, 4});
  o.bus_free(0, 7000, true);
  o.reselection(0, 10000, 2, 7);
  w.send(0, 15000, Phase::kMessageIn, {0x82});
  o.ack_released(0, 15250);
  w.send(0, 16100, Phase::kDataIn, {5, 6});
  w.send(0, 17300, Phase::kStatus, {0});
  Dump d = w.finish("synchronous");
  std::vector<Sample> s = samples(d);
  EXPECT_EQ(bytes_of(s), (std::vector<uint8_t>{1, 2, 3, 4, 0x82, 5, 6, 0}));
  EXPECT_EQ(s[1].t - s[0].t, 200u);
  EXPECT_EQ(s[6].t - s[5].t, 200u);
  // Reselection: the target's and the initiator's ids, with I/O.
  EXPECT_EQ(d.edges("scsi0.SEL", 1)[1], 10000 + sim::bus_timing::kSelAt);
  EXPECT_EQ(d.data_at("scsi0", 10000 + sim::bus_timing::kIdsAt), 0x84);
  EXPECT_EQ(d.at("scsi0.I/O", 10000 + sim::bus_timing::kIdsAt), 1);
}

// A parity error reported after a transfer spoils its last byte only.
TEST(VcdWriter, BadParityOnTheLastByteMoved) {
  Written w;
  auto& o = *w.writer;
  o.selection(0, 0, 7, 0, false, true);
  w.send(0, 5000, Phase::kDataIn, {0x10, 0x20, 0x30});
  o.condition(0, 5000, 0x42, 0x01);
  Dump d = w.finish("parity");
  std::vector<Sample> s = samples(d);
  ASSERT_EQ(s.size(), 3u);
  EXPECT_TRUE(s[0].parity_ok);
  EXPECT_TRUE(s[1].parity_ok);
  EXPECT_FALSE(s[2].parity_ok);
  EXPECT_EQ(s[2].byte, 0x30);
}

// Nobody answers: SEL stays through the 250 ms time-out, which costs one
// time step, not samples; then the data lines and ATN go, and SEL a
// selection abort time later. The chip's RST lasts until it lets it go.
TEST(VcdWriter, TimeOutAndResetAreSingleChanges) {
  Written w;
  auto& o = *w.writer;
  o.bus_reset(0, 2400, 7);
  o.bus_reset_end(0, 1'002'400);
  o.arbitration(0, 301'010'200, 7);
  o.selection(0, 301'010'200, 7, 1, true, false);
  o.condition(0, 551'010'200, 0x43, 0x04);
  Dump d = w.finish("time_out");
  EXPECT_EQ(d.edges("scsi0.RST", 1), (std::vector<uint64_t>{2400}));
  EXPECT_EQ(d.edges("scsi0.RST", 0), (std::vector<uint64_t>{1'002'400}));
  const uint64_t sel_off = 551'010'200 + sim::bus_timing::kSelectionReleaseNs;
  EXPECT_EQ(d.edges("scsi0.SEL", 0), (std::vector<uint64_t>{sel_off}));
  EXPECT_EQ(d.at("scsi0.ATN", 551'010'199), 1);
  EXPECT_EQ(d.at("scsi0.ATN", 551'010'200), 0);
  EXPECT_EQ(d.at("scsi0.DB1", 551'010'200), vcdtest::kZ);
  EXPECT_EQ(d.at("scsi0.SEL", sel_off - 1), 1);
  // Reset on and off, arbitration, SEL, ids, BSY off, data and ATN, SEL,
  // and the end a nanosecond after the last change.
  EXPECT_EQ(d.time_steps, 9u);
}

// Without a time-out the selection is held until the chip selects again.
TEST(VcdWriter, SelectionWithoutTimeOutIsHeldUntilTheNextArbitration) {
  Written w;
  auto& o = *w.writer;
  o.arbitration(0, 1000, 7);
  o.selection(0, 1000, 7, 3, true, false);
  o.arbitration(0, 900'000'000, 7);
  o.selection(0, 900'000'000, 7, 0, false, true);
  Dump d = w.finish("selection_held");
  EXPECT_EQ(d.at("scsi0.SEL", 899'999'999), 1);
  EXPECT_EQ(d.at("scsi0.ATN", 899'999'999), 1);
  EXPECT_EQ(d.edges("scsi0.SEL", 0)[0], 900'000'000u);
  EXPECT_EQ(d.at("scsi0.ATN", 900'000'000), 0);
  EXPECT_EQ(d.data_at("scsi0", 900'000'000), 0x80);
}

// A target's reset: RST for the hold time, reported with the reset, then
// the next arbitration a bus free delay later.
TEST(VcdWriter, TargetResetHoldsRST) {
  Written w;
  auto& o = *w.writer;
  o.bus_reset(0, 1'000'000, 0);
  o.condition(0, 1'000'000, 0x42, 0x02);
  o.bus_reset_end(0, 1'025'000);
  o.arbitration(0, 1'025'800, 7);
  o.selection(0, 1'025'800, 7, 1, true, true);
  Dump d = w.finish("reset_then_select");
  EXPECT_EQ(d.edges("scsi0.RST", 0), (std::vector<uint64_t>{1'025'000}));
  EXPECT_EQ(d.edges("scsi0.BSY", 1)[0], 1'025'800u);
}

// A request that nothing answers (a phase mismatch): the phase lines and
// REQ, no ACK, until the bus is freed.
TEST(VcdWriter, UnansweredRequestShowsREQWithoutACK) {
  Written w;
  auto& o = *w.writer;
  o.selection(0, 0, 7, 0, false, true);
  o.request(0, 5000, Phase::kStatus);
  o.request(0, 5000, Phase::kStatus);  // the same request met again
  o.condition(0, 5000, 0x42, 0x80);
  o.bus_free(0, 100'005'000, true);
  Dump d = w.finish("mismatch");
  EXPECT_EQ(d.edges("scsi0.REQ", 1).size(), 1u);
  EXPECT_TRUE(d.edges("scsi0.ACK", 1).empty());
  EXPECT_EQ(d.at("scsi0.C/D", 6000), 1);
  EXPECT_EQ(d.at("scsi0.I/O", 6000), 1);
  EXPECT_EQ(d.at("scsi0.REQ", 100'004'999), 1);
  EXPECT_EQ(d.at("scsi0.REQ", 100'005'000), 0);
}

// SET and CLEAR ATN by the script.
TEST(VcdWriter, ScriptRaisesAndDropsATN) {
  Written w;
  auto& o = *w.writer;
  o.selection(0, 0, 7, 0, false, true);
  w.send(0, 5000, Phase::kMessageIn, {0x80});
  o.atn(0, 5300, true);
  o.ack_released(0, 5300);
  o.atn(0, 9000, false);
  Dump d = w.finish("atn");
  EXPECT_EQ(d.edges("scsi0.ATN", 1), (std::vector<uint64_t>{5300}));
  EXPECT_EQ(d.edges("scsi0.ATN", 0), (std::vector<uint64_t>{9000}));
}

// Two controllers run in turn: bus 1 reports times before those bus 0
// already reported. The file stays in time order and each bus keeps its
// own edges; reports of a bus the dump does not have are dropped.
TEST(VcdWriter, BusesReportedOutOfOrderAreMerged) {
  Written w(2);
  auto& o = *w.writer;
  o.selection(0, 10'000, 7, 0, false, true);
  w.send(0, 15'000, Phase::kCommand, {0x12, 0, 0, 0, 0x24, 0});
  o.selection(1, 5'000, 7, 3, false, true);
  w.send(1, 10'000, Phase::kCommand, {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  o.settled(9'000);
  o.bus_free(1, 30'000, true);
  o.bus_free(9, 30'000, true);
  o.selection(-1, 30'000, 7, 0, false, true);
  Dump d = w.finish("two_buses");  // the parser refuses time going back
  EXPECT_EQ(bytes_of(samples(d, "scsi0")), (std::vector<uint8_t>{0x12, 0, 0, 0, 0x24, 0}));
  EXPECT_EQ(bytes_of(samples(d, "scsi1")), (std::vector<uint8_t>{0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(d.data_at("scsi1", 5'000 + sim::bus_timing::kIdsAt), 0x88);
}

// A scope is named by the number the operator knows its controller by (the
// trace's label), and the scopes come in that order: here the second
// controller is part 0.
TEST(VcdWriter, ScopesAreNamedAndOrderedByPartNumber) {
  Written w(2, {1, 0});
  w.writer->selection(0, 10'000, 7, 0, false, true);
  w.send(0, 15'000, Phase::kCommand, {0x12, 0, 0, 0, 0x24, 0});
  Dump d = w.finish("two_buses_by_part");
  EXPECT_EQ(d.scopes, (std::vector<std::string>{"scsi0", "scsi1"}));  // in the file's order
  EXPECT_EQ(bytes_of(samples(d, "scsi1")), (std::vector<uint8_t>{0x12, 0, 0, 0, 0x24, 0}));
  EXPECT_TRUE(samples(d, "scsi0").empty());
}

// Whatever order and mix of reports comes, even reports that break the
// settled promise, the file stays a valid dump whose time never goes back.
TEST(VcdWriter, AnyReportsGiveAValidDump) {
  std::mt19937_64 random(1);
  Written w(2);
  auto& o = *w.writer;
  std::vector<uint8_t> bytes(64);
  uint64_t t[2] = {0, 0};
  for (int i = 0; i < 20000; ++i) {
    const int bus = int(random() % 3) - (random() % 50 == 0 ? 2 : 0);  // now and then -1 or 2
    uint64_t& now = t[bus == 1 ? 1 : 0];
    now += random() % 4 == 0 ? random() % 1'000'000'000 : random() % 3000;
    const Phase phase = Phase(random() % 8);
    switch (random() % 12) {
      case 0:
        o.arbitration(bus, now, int(random() % 9));
        break;
      case 1:
        o.selection(bus, now, 7, int(random() % 300) - 20, random() % 2, random() % 2);
        break;
      case 2:
        o.reselection(bus, now, int(random() % 8), 7);
        break;
      case 3:
        o.connection_setting(bus, now, 0x33, uint8_t(random()));
        break;
      case 4:
        o.transfer(bus, now, phase, bytes.data(), random() % bytes.size());
        break;
      case 5:
        o.request(bus, now, phase);
        break;
      case 6:
        o.atn(bus, now, random() % 2);
        break;
      case 7:
        o.ack_released(bus, now);
        break;
      case 8:
        o.bus_free(bus, now, random() % 2);
        break;
      case 9:
        o.bus_reset(bus, now, int(random() % 8));
        break;
      case 10:
        o.condition(bus, now, random() % 2 ? 0x42 : 0x43, uint8_t(1u << (random() % 8)));
        break;
      default:
        o.settled(std::max(t[0], t[1]) - random() % 2000);
        break;
    }
    for (uint8_t& b : bytes) b = uint8_t(random());
  }
  Dump d = w.finish("random_reports");  // the parser refuses time going back
  EXPECT_GT(d.changes.size(), 10000u);
}

}  // namespace
