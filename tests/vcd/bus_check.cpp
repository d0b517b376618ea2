// A SCSI-2 bus checker for waveform dumps, written from the standard's bus
// rules rather than from the simulation: it reads a Value Change Dump whose
// scopes each hold one bus (1-bit wires BSY SEL ATN RST REQ ACK MSG C/D I/O
// DB0-DB7 DBP, 1 = asserted, z = not driven) and reports every place where
// the lines break a rule: the bus free, arbitration, bus clear and settle
// delays; phase changes under REQ or ACK and REQ before the phase settled;
// a device driving the data lines before the other released them; REQ/ACK
// interlock, setup and hold; synchronous assertion, negation and period at
// the setting the SDTR messages on the bus agreed; ATN dropped inside a
// message; parity; the reset hold time; and how an unanswered selection is
// given up.
//
//   vcd_bus_check [--allow-bad-parity] FILE
//
// Exit 0: no rule broken; 1: one line per fault on standard output
// ("scsi0 1234 rule: text"); 2: the file cannot be read as such a dump.
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr uint64_t kNone = UINT64_MAX;

// SCSI-2, section 5 (timing): minimums in nanoseconds.
constexpr uint64_t kArbitrationDelay = 2400;
constexpr uint64_t kBusClearDelay = 800;
constexpr uint64_t kBusFreeDelay = 800;
constexpr uint64_t kBusSettleDelay = 400;
constexpr uint64_t kDataReleaseDelay = 400;  // maximum
constexpr uint64_t kDeskew = 45, kCableSkew = 10, kHold = 45;
constexpr uint64_t kAssertion = 90, kNegation = 90;
constexpr uint64_t kFastDeskew = 20, kFastCableSkew = 5, kFastHold = 10;
constexpr uint64_t kFastAssertion = 30, kFastNegation = 30;
constexpr uint64_t kResetHold = 25000;
constexpr uint64_t kSelectionAbort = 200000;

enum Line { BSY, SEL, ATN, RST, REQ, ACK, MSG, CD, IO, DB0, DBP = DB0 + 8, kLines };
const char* const kNames[kLines] = {"BSY", "SEL", "ATN", "RST", "REQ", "ACK", "MSG", "C/D", "I/O",
                                    "DB0", "DB1", "DB2", "DB3", "DB4", "DB5", "DB6", "DB7", "DBP"};
enum Value { V0 = 0, V1 = 1, VZ = 2, VX = 3 };

struct Bus {
  std::string name;
  std::array<int, kLines> v{};
  bool has[kLines] = {};
  // Bus phases.
  uint64_t free_since = 0;
  uint64_t rst_on = kNone;
  uint64_t arb_at = kNone;
  int arbiter = -1;
  uint64_t sel_at = kNone;
  uint64_t data_z_since = 0;
  int initiator = -1, target = -1;
  bool connected = false;
  // Information transfer.
  uint64_t phase_at = kNone;
  bool must_release = false;
  bool release_late = false;
  uint64_t io_at = 0;
  uint64_t data_at = 0;  // last change of a data line
  int step = 0;          // asynchronous interlock: next of REQ+, ACK+, REQ-, ACK-
  uint64_t req_on = kNone, req_off = kNone, ack_on = kNone, ack_off = kNone;
  uint64_t strobe_at = kNone;
  // Messages seen, for ATN and the synchronous agreement.
  std::vector<uint8_t> message;
  int message_phase = -1;
  std::map<int, std::array<int, 2>> agreed;  // target -> factor, offset
  int last_sdtr_from = -1;                   // phase of the last SDTR seen
};

struct Checker {
  bool allow_bad_parity = false;
  std::vector<Bus> buses;
  std::map<std::string, int> rule_count;
  std::size_t faults = 0;

  void fault(const Bus& b, uint64_t t, const char* rule, const std::string& text) {
    ++faults;
    if (++rule_count[rule] <= 20)
      std::printf("%s %llu %s: %s\n", b.name.c_str(), (unsigned long long)t, rule, text.c_str());
  }

  static bool data_driven(const std::array<int, kLines>& v) {
    for (int i = DB0; i <= DBP; ++i)
      if (v[i] == VZ) return false;
    return true;
  }
  static bool data_released(const std::array<int, kLines>& v) {
    for (int i = DB0; i <= DBP; ++i)
      if (v[i] != VZ) return false;
    return true;
  }
  static int byte_of(const std::array<int, kLines>& v) {
    int b = 0;
    for (int i = 0; i < 8; ++i) b |= (v[DB0 + i] == V1) << i;
    return b;
  }
  static bool parity_ok(const std::array<int, kLines>& v) {
    int ones = 0;
    for (int i = DB0; i <= DBP; ++i) ones += v[i] == V1;
    return ones & 1;
  }
  static int phase_of(const std::array<int, kLines>& v) {
    return (v[MSG] == V1) << 2 | (v[CD] == V1) << 1 | (v[IO] == V1);
  }

  // The synchronous setting of the connection's data phases, or null.
  const std::array<int, 2>* sync_of(const Bus& b, int phase) const {
    if (phase > 1 || b.target < 0) return nullptr;
    auto it = b.agreed.find(b.target);
    return it != b.agreed.end() && it->second[1] > 0 ? &it->second : nullptr;
  }

  // A message byte at its strobe; returns whether it completes a message.
  bool message_byte(Bus& b, int phase, int byte) {
    if (b.message_phase != phase) b.message.clear();
    b.message_phase = phase;
    b.message.push_back(uint8_t(byte));
    const std::vector<uint8_t>& m = b.message;
    bool complete;
    if (m[0] == 0x01) {
      complete = m.size() >= 2 && m.size() == std::size_t(2 + (m[1] == 0 ? 256 : m[1]));
    } else if (m[0] >= 0x20 && m[0] <= 0x2F) {
      complete = m.size() == 2;
    } else {
      complete = true;
    }
    if (!complete) return false;
    if (m.size() == 5 && m[0] == 0x01 && m[1] == 3 && m[2] == 0x01 && b.target >= 0) {
      b.agreed[b.target] = {m[3], m[4]};
      b.last_sdtr_from = phase;
    } else if (m.size() == 1 && m[0] == 0x07 && b.last_sdtr_from >= 0 &&
               b.last_sdtr_from != phase) {
      b.agreed.erase(b.target);  // the other side refused the SDTR: asynchronous
    }
    if (!(m.size() == 1 && m[0] == 0x07))
      b.last_sdtr_from = m.size() == 5 && m[0] == 1 ? phase : -1;
    b.message.clear();
    return true;
  }

  void step(Bus& b, uint64_t t, const std::array<int, kLines>& p) {
    const std::array<int, kLines>& c = b.v;
    auto changed = [&](int s) { return p[s] != c[s]; };
    auto rise = [&](int s) { return p[s] != V1 && c[s] == V1; };
    auto fall = [&](int s) { return p[s] == V1 && c[s] != V1; };
    // A line going from unknown (x) to a value is the dump naming a byte
    // that was already there, not a change.
    bool data_changed = false;
    for (int i = DB0; i <= DBP; ++i) data_changed |= changed(i) && p[i] != VX;
    if (data_changed) b.data_at = t;

    // Reset.
    if (rise(RST)) {
      b.rst_on = t;
      b.connected = false;
      b.arb_at = b.sel_at = kNone;
      b.agreed.clear();
    }
    if (fall(RST) && b.rst_on != kNone && t - b.rst_on < kResetHold)
      fault(b, t, "reset-hold", "RST asserted for " + std::to_string(t - b.rst_on) + " ns");
    const bool was_free = p[BSY] != V1 && p[SEL] != V1 && p[RST] != V1;
    const bool is_free = c[BSY] != V1 && c[SEL] != V1 && c[RST] != V1;
    if (is_free && !was_free) {
      b.free_since = t;
      b.connected = false;
    }
    if (c[RST] == V1) return;

    // Arbitration, selection and reselection.
    if (rise(BSY) && p[SEL] != V1 && c[SEL] != V1) {
      if (!was_free) {
        fault(b, t, "bus-free-delay", "arbitration on a bus that is not free");
      } else if (t - b.free_since < kBusFreeDelay) {
        fault(b, t, "bus-free-delay",
              "arbitration " + std::to_string(t - b.free_since) + " ns after bus free");
      }
      b.arb_at = t;
      b.arbiter = -1;
      for (int i = 7; i >= 0 && b.arbiter < 0; --i)
        if (c[DB0 + i] == V1) b.arbiter = i;
    }
    if (rise(SEL) && p[BSY] == V1) {
      if (b.arb_at != kNone && t - b.arb_at < kArbitrationDelay)
        fault(b, t, "arbitration-delay",
              "SEL " + std::to_string(t - b.arb_at) + " ns after arbitration began");
      for (int s = 0; s < kLines; ++s)
        if (s != SEL && changed(s))
          fault(b, t, "bus-clear-settle", std::string(kNames[s]) + " changed with SEL");
      b.sel_at = t;
    } else if (b.sel_at != kNone && t < b.sel_at + kBusClearDelay + kBusSettleDelay) {
      fault(b, t, "bus-clear-settle",
            "lines changed " + std::to_string(t - b.sel_at) + " ns after SEL");
    }
    if (c[SEL] == V1 && data_released(c) && !data_released(p)) b.data_z_since = t;
    if (rise(BSY) && c[SEL] == V1 && p[SEL] == V1) {
      // The selected (or reselected) device answers: the ids are on the bus.
      if (!data_driven(c)) {
        fault(b, t, "undriven-data", "selection answered with the data lines released");
      } else if (!parity_ok(c) && !allow_bad_parity) {
        fault(b, t, "parity", "selection ids with even parity");
      }
      int other = -1;
      for (int i = 7; i >= 0; --i)
        if (c[DB0 + i] == V1 && i != b.arbiter) other = i;
      const bool reselection = c[IO] == V1;
      b.initiator = reselection ? other : b.arbiter;
      b.target = reselection ? b.arbiter : other;
    }
    if (fall(SEL)) {
      b.sel_at = kNone;
      if (c[BSY] != V1) {
        // Nobody answered: the data lines and ATN go first, SEL a
        // selection abort time and two deskew delays later.
        if (!data_released(c) || c[ATN] == V1) {
          fault(b, t, "selection-abort", "SEL released before the data lines and ATN");
        } else if (t - b.data_z_since < kSelectionAbort + 2 * kDeskew) {
          fault(b, t, "selection-abort",
                "SEL held " + std::to_string(t - b.data_z_since) + " ns after the data lines went");
        }
      } else {
        b.connected = true;
        b.phase_at = kNone;
        b.must_release = false;
        b.step = 0;
        b.req_on = b.req_off = b.ack_on = b.ack_off = b.strobe_at = kNone;
        b.message.clear();
      }
    }
    if (!b.connected || c[BSY] != V1 || c[SEL] == V1) {
      if (c[BSY] != V1) b.connected = false;
      return;
    }

    // Information transfer phases.
    const bool phase_changed = changed(MSG) || changed(CD) || changed(IO);
    if (phase_changed) {
      if (p[REQ] == V1 || p[ACK] == V1 || c[REQ] == V1 || c[ACK] == V1)
        fault(b, t, "phase-change", "phase lines changed while REQ or ACK was asserted or fell");
      b.phase_at = t;
      b.step = 0;
      b.req_on = b.req_off = b.ack_on = b.ack_off = b.strobe_at = kNone;
      b.message.clear();
      if (changed(IO)) {
        b.must_release = !data_released(c) || data_changed;
        b.release_late = false;
        b.io_at = t;
        if (!data_released(p) && !data_released(c) && data_changed)
          fault(b, t, "data-contention", "the data lines changed hands as I/O changed");
      }
    } else if (b.must_release && data_changed) {
      bool drives = false;
      for (int i = DB0; i <= DBP; ++i) drives |= changed(i) && c[i] != VZ && p[i] != VX;
      if (drives)
        fault(b, t, "data-contention", "data lines driven before the other device released them");
    }
    if (b.must_release && c[IO] == V1 && t > b.io_at + kDataReleaseDelay && !b.release_late) {
      b.release_late = true;
      fault(b, t, "data-release", "the initiator kept the data lines after I/O");
    }
    if (b.must_release && data_released(c)) b.must_release = false;

    const int phase = phase_of(c);
    const bool in = c[IO] == V1;
    const std::array<int, 2>* sync = sync_of(b, phase);
    const bool fast = sync != nullptr && (*sync)[0] < 50;
    const uint64_t setup = fast ? kFastDeskew + kFastCableSkew : kDeskew + kCableSkew;

    // Data held: after the strobe for the hold time (synchronous), or until
    // the other side has answered (asynchronous).
    if (data_changed && !phase_changed) {
      if (sync != nullptr) {
        const uint64_t hold = fast ? kFastHold : kHold;
        if (b.strobe_at != kNone && t - b.strobe_at < hold)
          fault(b, t, "hold",
                "data changed " + std::to_string(t - b.strobe_at) + " ns after the strobe");
      } else if (in ? (p[REQ] == V1 && p[ACK] != V1) : (p[ACK] == V1 && p[REQ] == V1)) {
        fault(b, t, "hold", "data changed before the other side answered");
      }
    }

    if (rise(REQ) && b.phase_at != kNone && t - b.phase_at < kBusSettleDelay)
      fault(b, t, "req-settle",
            "REQ " + std::to_string(t - b.phase_at) + " ns after the phase lines changed");

    // REQ and ACK: interlocked when asynchronous, held to the agreed
    // period and widths when synchronous.
    if (sync == nullptr) {
      if (changed(REQ) && changed(ACK)) {
        fault(b, t, "interlock", "REQ and ACK changed together");
      } else if (changed(REQ) || changed(ACK)) {
        static const int kExpect[4][2] = {{REQ, V1}, {ACK, V1}, {REQ, V0}, {ACK, V0}};
        const int s = changed(REQ) ? REQ : ACK;
        if (kExpect[b.step][0] != s || kExpect[b.step][1] != (c[s] == V1 ? V1 : V0)) {
          fault(b, t, "interlock",
                std::string(kNames[s]) + (c[s] == V1 ? " rose" : " fell") + " out of turn");
          b.step = c[REQ] == V1 ? (c[ACK] == V1 ? 2 : 1) : (c[ACK] == V1 ? 3 : 0);
        } else {
          b.step = (b.step + 1) % 4;
        }
      }
    } else {
      const uint64_t period = uint64_t((*sync)[0]) * 4;
      const uint64_t on_min = fast ? kFastAssertion : kAssertion;
      const uint64_t off_min = fast ? kFastNegation : kNegation;
      auto widths = [&](int s, uint64_t& on, uint64_t& off) {
        if (rise(s)) {
          if (off != kNone && t - off < off_min)
            fault(b, t, "sync-negation",
                  std::string(kNames[s]) + " negated for " + std::to_string(t - off) + " ns");
          if (on != kNone && t - on < period)
            fault(b, t, "sync-period",
                  std::string(kNames[s]) + " period " + std::to_string(t - on) + " ns");
          on = t;
        } else if (fall(s)) {
          if (on != kNone && t - on < on_min)
            fault(b, t, "sync-assertion",
                  std::string(kNames[s]) + " asserted for " + std::to_string(t - on) + " ns");
          off = t;
        }
      };
      widths(REQ, b.req_on, b.req_off);
      widths(ACK, b.ack_on, b.ack_off);
    }

    // The strobe of each byte: REQ from the target, ACK from the initiator.
    if (in ? rise(REQ) : rise(ACK)) {
      b.strobe_at = t;
      if (!data_driven(c)) {
        fault(b, t, "undriven-data",
              std::string(in ? "REQ" : "ACK") + " with the data lines released");
        return;
      }
      bool known = true;
      for (int i = DB0; i <= DBP; ++i) known &= c[i] != VX;
      if (t - b.data_at < setup)
        fault(b, t, "setup",
              "data valid " + std::to_string(t - b.data_at) + " ns before the strobe");
      if (!known) return;
      if (!parity_ok(c) && !allow_bad_parity) fault(b, t, "parity", "even parity on a driven byte");
      if (phase == 6 || phase == 7) {
        const bool complete = message_byte(b, phase, byte_of(c));
        // ATN goes only in the last byte of a message.
        if (phase == 6 && c[ATN] != V1 && !complete)
          fault(b, t, "atn", "ATN dropped inside a message");
      }
    }
  }

  bool read(std::istream& in, std::string& error) {
    std::map<std::string, std::pair<int, int>> ids;  // identifier -> bus, line
    std::string word, scope;
    bool definitions = true, dumpvars = false;
    uint64_t now = 0;
    bool have_time = false;
    std::vector<std::array<int, kLines>> before;
    std::vector<char> touched;
    auto flush = [&]() {
      for (std::size_t i = 0; i < buses.size(); ++i) {
        if (touched[i]) step(buses[i], now, before[i]);
        touched[i] = 0;
      }
    };
    while (in >> word) {
      if (definitions) {
        if (word == "$scope") {
          std::string kind, end;
          in >> kind >> scope >> end;
          buses.push_back(Bus{});
          buses.back().name = scope;
        } else if (word == "$var") {
          std::string type, size, id, name, end;
          in >> type >> size >> id >> name >> end;
          if (size != "1" || buses.empty()) {
            error = "not a 1-bit wire of a scope: " + name;
            return false;
          }
          for (int s = 0; s < kLines; ++s)
            if (name == kNames[s]) ids[id] = {int(buses.size() - 1), s};
        } else if (word == "$enddefinitions") {
          in >> word;
          definitions = false;
          for (Bus& b : buses) {
            for (int s = 0; s < kLines; ++s) b.v[s] = s >= DB0 ? VZ : V0;
          }
          before.resize(buses.size());
          touched.assign(buses.size(), 0);
        } else if (word[0] == '$' && word != "$end" && word != "$upscope") {
          while (word != "$end" && in >> word) {
          }
        }
        continue;
      }
      if (word == "$dumpvars") {
        dumpvars = true;
      } else if (word == "$end") {
        dumpvars = false;
      } else if (word[0] == '$') {
        while (word != "$end" && in >> word) {
        }
      } else if (word[0] == '#') {
        const uint64_t t = std::stoull(word.substr(1));
        if (have_time && t < now) {
          error = "time goes back at " + word;
          return false;
        }
        if (!dumpvars && have_time) flush();
        now = t;
        have_time = true;
      } else {
        const char* values = "01zx";
        const char* v = std::strchr(values, std::tolower(word[0]));
        auto it = ids.find(word.substr(1));
        if (v == nullptr || *v == '\0' || word.size() < 2) {
          error = "bad value change " + word;
          return false;
        }
        if (it == ids.end()) continue;  // a wire of no interest
        Bus& b = buses[std::size_t(it->second.first)];
        if (!dumpvars && !touched[std::size_t(it->second.first)]) {
          before[std::size_t(it->second.first)] = b.v;
          touched[std::size_t(it->second.first)] = 1;
        }
        b.v[std::size_t(it->second.second)] = int(v - values);
      }
    }
    flush();
    if (definitions) {
      error = "no $enddefinitions";
      return false;
    }
    return true;
  }
};

}  // namespace

int main(int argc, char** argv) {
  Checker checker;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--allow-bad-parity") == 0) {
      checker.allow_bad_parity = true;
    } else {
      path = argv[i];
    }
  }
  if (path == nullptr) {
    std::fprintf(stderr, "usage: vcd_bus_check [--allow-bad-parity] FILE\n");
    return 2;
  }
  std::ifstream in(path);
  std::string error;
  if (!in || !checker.read(in, error)) {
    std::fprintf(stderr, "%s: %s\n", path, in ? error.c_str() : "cannot be read");
    return 2;
  }
  for (const auto& [rule, n] : checker.rule_count)
    if (n > 20) std::printf("%s: %d more\n", rule.c_str(), n - 20);
  return checker.faults == 0 ? 0 : 1;
}
