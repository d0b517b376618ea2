// Both observers of a run hear every report, in the order they were added;
// script instructions and register accesses only reach those that asked.
#include "sim/observe/observer_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Writes one line per call, its own name and then the hook, into a log shared with the other
// observers, so the order between observers shows as well as the order of the reports.
struct Heard : sim::BusObserver {
  Heard(std::vector<std::string>& log, std::string name, bool extras)
      : log_(log), name_(std::move(name)), extras_(extras) {}
  void arbitration(int, uint64_t, int) override { note("arbitration"); }
  void selection(int, uint64_t, int, int, bool, bool) override { note("selection"); }
  void reselection(int, uint64_t, int, int) override { note("reselection"); }
  void connection_setting(int, uint64_t, uint8_t, uint8_t) override { note("setting"); }
  void transfer(int, uint64_t, sim::Phase, const uint8_t*, std::size_t) override {
    note("transfer");
  }
  void request(int, uint64_t, sim::Phase) override { note("request"); }
  void atn(int, uint64_t, bool) override { note("atn"); }
  void ack_released(int, uint64_t) override { note("ack"); }
  void bus_free(int, uint64_t, bool) override { note("free"); }
  void bus_reset(int, uint64_t, int) override { note("reset"); }
  void condition(int, uint64_t, int, uint8_t) override { note("condition"); }
  void instruction(int, uint64_t, uint32_t, const uint32_t*, int) override { note("instruction"); }
  void register_access(int, uint64_t, bool, int, uint8_t, bool, uint32_t) override {
    note("register");
  }
  void settled(uint64_t) override { note("settled"); }
  // Only the answers depend on extras_; the two hooks above write to the log regardless. A list
  // that ignored a "no" would therefore leave a surplus line in the log.
  bool wants_instructions() const override { return extras_; }
  bool wants_registers() const override { return extras_; }

 private:
  void note(const char* what) { log_.push_back(name_ + " " + what); }
  std::vector<std::string>& log_;
  std::string name_;
  bool extras_;
};

TEST(ObserverList, EveryReportReachesEachObserver) {
  // Declared before the observers, which keep a reference to it.
  std::vector<std::string> log;
  Heard trace(log, "trace", true), vcd(log, "vcd", false);
  sim::ObserverList list;
  EXPECT_TRUE(list.empty());
  list.add(&trace);
  list.add(&vcd);
  // A null observer must be left out: the calls below still have to run, and the log may only hold
  // lines from the two real ones.
  list.add(nullptr);
  // One observer that asks is enough for the list to ask, even though vcd answers no.
  EXPECT_TRUE(list.wants_instructions());
  EXPECT_TRUE(list.wants_registers());
  const uint8_t byte = 0;
  const uint32_t word = 0;
  list.arbitration(0, 1, 7);
  list.selection(0, 1, 7, 0, true, true);
  list.reselection(0, 1, 0, 7);
  list.connection_setting(0, 1, 0, 0);
  list.transfer(0, 1, sim::Phase::kCommand, &byte, 1);
  list.request(0, 1, sim::Phase::kStatus);
  list.atn(0, 1, true);
  list.ack_released(0, 1);
  list.bus_free(0, 1, true);
  list.bus_reset(0, 1, 7);
  list.condition(0, 1, 0x0C, 0x04);
  list.instruction(0, 1, 0, &word, 1);
  list.register_access(0, 1, true, 0x14, 0, true, 0xD814);
  list.settled(1);
  // Same order as the calls above, with the words Heard writes, such as "setting" for
  // connection_setting. Each hook gives two lines, trace first because it was added first, so
  // these 11 make 22.
  const std::vector<std::string> hooks = {"arbitration", "selection", "reselection", "setting",
                                          "transfer",    "request",   "atn",         "ack",
                                          "free",        "reset",     "condition"};
  std::vector<std::string> expected;
  for (const std::string& h : hooks) {
    expected.push_back("trace " + h);
    expected.push_back("vcd " + h);
  }
  // No vcd line for these two, since it did not ask for them.
  expected.push_back("trace instruction");
  expected.push_back("trace register");
  // Both observers again: being passed over for the last two reports must not cost vcd the next
  // one.
  expected.push_back("trace settled");
  expected.push_back("vcd settled");
  EXPECT_EQ(log, expected);
}

}  // namespace
