// The bus trace writes each event as it comes: "SSSS.NNNNNNNNN [bus] EVENT
// details", the virtual time in seconds and nanoseconds. Decoding needs a
// little memory per bus: the message under way in each direction, the last
// command (to tell what a DATA IN answers) and the script start.
//
// Script offsets: a run of the program starts the script first at entry 0
// (the self-test), so the first instruction fetched on a bus is taken as the
// script start, and every later fetch is shown as its offset from there.
// Instructions are asked for only for the script lines: a script interrupt
// comes with the code of the INT that raised it, so the trace without them
// runs the processor exactly as an untraced run does.
#include "sim/observe/trace.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/chip/chip_registers.h"
#include "sim/observe/disasm.h"
#include "sim/observe/trace_decode.h"
#include "sim/observe/trace_names.h"

namespace sim {
namespace {

// The bytes in hex; a run longer than any command block or message the bus
// normally carries is cut after 16 bytes, with the total.
std::string hex_bytes(const uint8_t* bytes, std::size_t n) {
  constexpr std::size_t kShown = 16;
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const std::size_t shown = std::min(n, kShown);
  std::string text(shown == 0 ? 0 : 3 * shown - 1, ' ');
  for (std::size_t i = 0; i < shown; ++i) {
    text[3 * i] = kDigits[bytes[i] >> 4];
    text[3 * i + 1] = kDigits[bytes[i] & 0xF];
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
        std::string& text = scratch_;
        text.assign(name);
        text += ' ';
        char count[24];
        text.append(count, std::to_chars(count, count + sizeof count, n).ptr);
        text += n == 1 ? " byte" : " bytes";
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
    s.int_pending = false;
    line(bus, t, text);
  }
  void script_start(int bus, uint32_t addr) override {
    State& s = state(bus);
    s.have_start = true;
    s.script_start = addr;
  }
  void script_interrupt(int bus, uint64_t, uint32_t code) override {
    State& s = state(bus);
    s.int_pending = true;
    s.int_code = code;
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
    if (script_ && !resumed) {
      line(bus, t, "SCRIPT " + listing_line(addr - s.script_start, words, n));
    }
  }
  bool wants_instructions() const override { return script_; }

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
    bool int_pending = false;  // an INT raised the condition about to come
    uint32_t int_code = 0;
  };

  // Nearly every event is on the bus of the one before.
  State& state(int bus) {
    if (last_state_ == nullptr || bus != last_bus_) {
      last_bus_ = bus;
      last_state_ = &buses_[bus];  // a map's elements stay where they are
    }
    return *last_state_;
  }
  void new_connection(int bus) {
    State& s = state(bus);
    s.message_in.reset();
    s.message_out.reset();
  }
  // "%4llu.%09llu [%d] TEXT\n", put together by hand and written at once: a
  // formatter per line cost more than the event it shows.
  void line(int bus, uint64_t t, std::string_view text) {
    char head[64];
    char* p = head;
    char seconds[24];
    const char* seconds_end = std::to_chars(seconds, seconds + sizeof seconds, t / 1000000000u).ptr;
    for (auto n = seconds_end - seconds; n < 4; ++n) *p++ = ' ';
    p = std::copy(static_cast<const char*>(seconds), seconds_end, p);
    *p++ = '.';
    uint64_t ns = t % 1000000000u;
    for (int i = 8; i >= 0; --i, ns /= 10) p[i] = char('0' + ns % 10);
    p += 9;
    *p++ = ' ';
    *p++ = '[';
    const int label =
        bus >= 0 && std::size_t(bus) < labels_.size() ? labels_[std::size_t(bus)] : bus;
    p = std::to_chars(p, head + sizeof head, label).ptr;
    *p++ = ']';
    *p++ = ' ';
    text_.assign(head, std::size_t(p - head));
    text_.append(text);
    text_.push_back('\n');
    std::fwrite(text_.data(), 1, text_.size(), out_);
  }

  FILE* out_;
  std::string text_;     // the line being written, kept for its capacity
  std::string scratch_;  // an event's text, the same
  bool script_;
  bool registers_;
  std::vector<int> labels_;
  std::map<int, State> buses_;
  int last_bus_ = 0;
  State* last_state_ = nullptr;
};

}  // namespace

std::unique_ptr<BusObserver> make_bus_trace(FILE* out, bool script, bool registers,
                                            std::vector<int> labels) {
  return std::make_unique<BusTrace>(out, script, registers, std::move(labels));
}

}  // namespace sim
