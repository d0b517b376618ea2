// The bus trace writes each event as it comes: "SSSS.NNNNNNNNN [bus] EVENT
// details", the virtual time in seconds and nanoseconds. Decoding needs a
// little memory per bus: the message under way in each direction, the last
// command (to tell what a DATA IN answers) and the script start.
//
// Script offsets: a run of the program starts the script first at entry 0
// (the self-test), so the first instruction fetched on a bus is taken as the
// script start, and every later fetch is shown as its offset from there.
// Instructions are followed even without script lines, so that a script
// interrupt can be shown with the code of the INT that raised it.
#include "sim/trace.h"

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "sim/chip_registers.h"
#include "sim/disasm.h"
#include "sim/trace_decode.h"
#include "sim/trace_names.h"

namespace sim {
namespace {

// The bytes in hex; a run longer than any command block or message the bus
// normally carries is cut after 16 bytes, with the total.
std::string hex_bytes(const uint8_t* bytes, std::size_t n) {
  constexpr std::size_t kShown = 16;
  std::string text;
  char byte[4];
  for (std::size_t i = 0; i < n && i < kShown; ++i) {
    std::snprintf(byte, sizeof byte, i == 0 ? "%02X" : " %02X", bytes[i]);
    text += byte;
  }
  if (n > kShown) text += " ... (" + std::to_string(n) + " bytes)";
  return text;
}

class BusTrace final : public BusObserver {
 public:
  BusTrace(FILE* out, bool script, bool registers, std::vector<int> labels)
      : out_(out), script_(script), registers_(registers), labels_(std::move(labels)) {}
  ~BusTrace() override { std::fflush(out_); }

  void arbitration(int bus, uint64_t t, int id) override {
    line(bus, t, "ARBITRATION won by " + std::to_string(id));
  }
  void selection(int bus, uint64_t t, int initiator, int target, bool atn, bool answered) override {
    new_connection(bus);
    line(bus, t,
         "SELECTION of " + std::to_string(target) + " by " + std::to_string(initiator) +
             (atn ? " with ATN" : " without ATN") +
             (answered ? ": answered" : ": no answer, time-out"));
  }
  void reselection(int bus, uint64_t t, int target, int initiator) override {
    new_connection(bus);
    line(bus, t, "RESELECTION of " + std::to_string(initiator) + " by " + std::to_string(target));
  }
  void connection_setting(int bus, uint64_t t, uint8_t scntl3, uint8_t sync_xfer) override {
    char text[64];
    std::snprintf(text, sizeof text, "SETTING SCNTL3 0x%02X, SYNC_XFER 0x%02X: ", scntl3,
                  sync_xfer);
    line(bus, t, text + trace::describe_sync_xfer(sync_xfer));
  }
  void transfer(int bus, uint64_t t, Phase phase, const uint8_t* bytes, std::size_t n) override {
    State& s = state(bus);
    const char* name = names::name_of(names::kPhases, uint32_t(phase) & 7);
    if (phase != Phase::kMessageIn) s.message_in.reset();
    if (phase != Phase::kMessageOut) s.message_out.reset();
    switch (phase) {
      case Phase::kMessageIn:
      case Phase::kMessageOut: {
        auto& decoder = phase == Phase::kMessageIn ? s.message_in : s.message_out;
        for (const auto& piece : decoder.feed(bytes, n)) {
          line(bus, t,
               std::string(name) + " " + hex_bytes(piece.bytes.data(), piece.bytes.size()) + "  " +
                   piece.text);
        }
        if (n == 0) line(bus, t, std::string(name) + " (no bytes)");
        return;
      }
      case Phase::kCommand:
        s.command.assign(bytes, bytes + std::min<std::size_t>(n, 16));  // enough to decode
        line(bus, t,
             std::string(name) + " " + hex_bytes(bytes, n) + "  " +
                 trace::describe_command(bytes, n));
        return;
      case Phase::kStatus:
        for (std::size_t i = 0; i < n; ++i) {
          line(bus, t,
               std::string(name) + " " + hex_bytes(bytes + i, 1) + "  " +
                   trace::describe_status(bytes[i]));
        }
        if (n == 0) line(bus, t, std::string(name) + " (no bytes)");
        return;
      default: {
        std::string text =
            std::string(name) + " " + std::to_string(n) + (n == 1 ? " byte" : " bytes");
        if (phase == Phase::kDataIn && !s.command.empty()) {
          const std::string meaning = trace::describe_data_in(s.command[0], bytes, n);
          if (!meaning.empty()) text += ": " + meaning;
        }
        line(bus, t, text);
      }
    }
  }
  void bus_free(int bus, uint64_t t, bool expected) override {
    new_connection(bus);
    line(bus, t, expected ? "BUS FREE, expected disconnect" : "BUS FREE, unexpected disconnect");
  }
  void bus_reset(int bus, uint64_t t, int by) override {
    new_connection(bus);
    state(bus).command.clear();
    line(bus, t,
         by == kInitiatorId ? "BUS RESET driven by the controller (7)"
                            : "BUS RESET driven by target " + std::to_string(by));
  }
  void condition(int bus, uint64_t t, int reg, uint8_t bit) override {
    State& s = state(bus);
    s.have_last = false;  // the processor stops: its next fetch is a new start
    std::string text = "CONDITION " + trace::describe_condition(reg, bit);
    if (reg == chip::kDstat && bit == chip::dstat::kScriptInt && s.int_pending) {
      char code[16];
      std::snprintf(code, sizeof code, " 0x%08X", s.int_code);
      text += code;
    }
    line(bus, t, text);
  }
  void instruction(int bus, uint64_t t, uint32_t addr, const uint32_t* words, int n) override {
    State& s = state(bus);
    if (!s.have_start) {
      s.have_start = true;
      s.script_start = addr;
    }
    // An instruction that waited (for a request, a selection, a reselection)
    // is fetched again when it goes on: the same address and words, later.
    // It is listed once. A loop on one instruction takes no time and stays visible.
    const bool resumed = s.have_last && s.last_addr == addr && t > s.last_time &&
                         std::equal(words, words + n, s.last_words.begin());
    s.have_last = n <= 3;
    s.last_addr = addr;
    s.last_time = t;
    if (s.have_last) std::copy(words, words + n, s.last_words.begin());
    s.int_pending = n >= instruction_words(words[0]) && decode(words).op == Op::kInt;
    s.int_code = s.int_pending ? words[1] : 0;
    if (script_ && !resumed) {
      line(bus, t, "SCRIPT " + listing_line(addr - s.script_start, words, n));
    }
  }
  // Always: the INT instruction fetched last gives the code of a script interrupt.
  bool wants_instructions() const override { return true; }

  void register_access(int bus, uint64_t t, bool write, int reg, uint8_t value, bool port,
                       uint32_t addr) override {
    const char* name = chip::register_name(reg);
    char text[96];
    if (name != nullptr) {
      std::snprintf(text, sizeof text, "REGISTER %s %s (0x%02X) = 0x%02X, %s 0x%X",
                    write ? "write" : "read ", name, unsigned(reg), value, port ? "port" : "window",
                    unsigned(addr));
    } else {
      std::snprintf(text, sizeof text, "REGISTER %s 0x%02X = 0x%02X, %s 0x%X",
                    write ? "write" : "read ", unsigned(reg), value, port ? "port" : "window",
                    unsigned(addr));
    }
    line(bus, t, text);
  }
  bool wants_registers() const override { return registers_; }

 private:
  struct State {
    trace::MessageDecoder message_in{true}, message_out{false};
    std::vector<uint8_t> command;  // the last command block sent
    bool have_start = false;
    uint32_t script_start = 0;
    bool have_last = false;  // the instruction fetched last
    uint32_t last_addr = 0;
    uint64_t last_time = 0;
    std::array<uint32_t, 3> last_words{};
    bool int_pending = false;  // the instruction fetched last is an INT
    uint32_t int_code = 0;
  };

  State& state(int bus) { return buses_[bus]; }
  void new_connection(int bus) {
    State& s = state(bus);
    s.message_in.reset();
    s.message_out.reset();
  }
  void line(int bus, uint64_t t, const std::string& text) {
    std::fprintf(out_, "%4llu.%09llu [%d] %s\n", (unsigned long long)(t / 1000000000u),
                 (unsigned long long)(t % 1000000000u),
                 bus >= 0 && std::size_t(bus) < labels_.size() ? labels_[std::size_t(bus)] : bus,
                 text.c_str());
  }

  FILE* out_;
  bool script_;
  bool registers_;
  std::vector<int> labels_;
  std::map<int, State> buses_;
};

}  // namespace

std::unique_ptr<BusObserver> make_bus_trace(FILE* out, bool script, bool registers,
                                            std::vector<int> labels) {
  return std::make_unique<BusTrace>(out, script, registers, std::move(labels));
}

}  // namespace sim
