// The executor held against the reference interpreter, and against itself
// with an instruction observer: random scripts of every instruction kind
// and condition form, and the stored script with words changed at random.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "tests/sim/random_script.h"
#include "tests/sim/reference_script.h"
#include "tests/sim/script_run.h"

namespace {

using namespace simtest;

constexpr uint32_t kPrefix = kScript + 0x300;  // selects the target, then INT
constexpr uint32_t kBody = kScript + 0x400;
constexpr uint32_t kScratch = kScript + 0x2000;
constexpr uint32_t kRefRam = kScript;  // the interpreter's RAM: the script, table, scratch
constexpr uint32_t kRefRamSize = 0x4000;
constexpr uint32_t kWatchdog = 200;

struct Scenario {
  Rig::Access access = Rig::Access::kPorts;
  bool connect = false;  // select the target before the body runs
  Phase phase = Phase::kDataOut;
  std::vector<Step> steps;  // the target at id 0, if any
  RandomScript script;
};

void set_words(uint32_t at, const std::vector<uint32_t>& words) {
  std::memcpy(mem(at), words.data(), 4 * words.size());
}

sim::ControllerConfig config() {
  sim::ControllerConfig c;
  c.watchdog_instructions = kWatchdog;
  return c;
}

// Selects the target at id 0 and stops with the target connected and its
// first request not yet asked for.
void connect_target(Rig& rig) {
  set_words(kPrefix, {0x41000000, kPrefix + 0x10,  // SELECT ATN 0, alternative 0x10
                      0x98080000, 0x77,            // INT 0x77
                      0x98080000, 0xBAD});         // INT 0xBAD
  rig.clear_conditions();
  rig.write32(kScriptPtr, kPrefix);
  poll_until_stopped(rig);
  rig.clear_conditions();
}

// The rig ready for the body: the target attached (and selected), the body
// in memory; the run not yet started.
void prepare(Rig& rig, const Scenario& s) {
  if (s.connect || !s.steps.empty()) rig.attach(0, s.steps);
  if (s.connect) connect_target(rig);
  set_words(s.script.base, s.script.words);
  rig.clear_conditions();
}

// A fresh rig for the scenario, watched by a listing observer or not, with
// the body in memory and not yet started.
struct Prepared {
  Prepared(const Scenario& s, bool listed) : rig(s.access, config()) {
    if (listed) rig.machine.set_observer(&observer);
    prepare(rig, s);
  }
  ~Prepared() { rig.machine.set_observer(nullptr); }
  struct CleanRam {
    CleanRam() { restore_ram(); }
  } clean;  // before the rig, which places the program in RAM
  Rig rig;
  ListingObserver observer;
};

Outcome run(const Scenario& s, bool listed) {
  Prepared p(s, listed);
  p.rig.write32(kScriptPtr, s.script.base);
  poll_until_stopped(p.rig);
  Outcome o;
  capture(p.rig, o);
  return o;
}

ScriptPlaces places(bool bus) {
  sim::ControllerConfig c;
  return {kScratch, c.io_base, c.mem_base, bus};
}

std::string words_text(const RandomScript& s) {
  std::string text;
  char w[16];
  for (uint32_t v : s.words) {
    std::snprintf(w, sizeof w, "%08X ", v);
    text += w;
  }
  return text;
}

void expect_same(const Outcome& a, const Outcome& b, const std::string& what) {
  EXPECT_EQ(a.stopped, b.stopped) << what;
  EXPECT_EQ(a.pc, b.pc) << what;
  EXPECT_EQ(a.executed, b.executed) << what;
  EXPECT_EQ(a.now, b.now) << what;
  EXPECT_EQ(first_register_apart(a, b), -1) << what;
  EXPECT_TRUE(a.ram == b.ram) << what;
}

// A script without bus instructions, run once by the executor and once by
// the interpreter from the same registers and memory. Returns whether the
// interpreter could follow it to its stop.
bool check_against_reference(const Scenario& s, bool listed) {
  Prepared p(s, listed);
  Rig& rig = p.rig;
  sim::Controller& chip = rig.chip();
  reftest::World world;
  world.ram_base = kRefRam;
  world.ram.assign(mem(kRefRam), mem(kRefRam) + kRefRamSize);
  sim::ControllerConfig c;
  world.io_base = c.io_base;
  world.window_base = c.mem_base;
  world.connected = s.connect;
  world.phase = s.connect ? uint8_t(s.phase) : 0;
  world.watchdog = kWatchdog;
  reftest::Chip ref;
  for (int r = 0; r < 256; ++r) ref.regs[r] = chip.peek(r);
  ref.pc = s.script.base;
  const uint64_t executed_before = chip.instructions();

  rig.write32(kScriptPtr, s.script.base);
  poll_until_stopped(rig);
  if (reftest::run(world, ref) != reftest::End::kStopped) return false;

  const std::string what = "script " + words_text(s.script);
  EXPECT_TRUE(chip.interrupt_pending()) << what;
  EXPECT_EQ(chip.script_ptr(), ref.pc) << what;
  EXPECT_EQ(chip.instructions() - executed_before, ref.executed) << what;
  for (int r = 0; r < 256; ++r) {
    if (!sim::chip::storage(r) && !sim::chip::is_condition(r)) continue;
    EXPECT_EQ(chip.peek(r), ref.regs[r]) << "register 0x" << std::hex << r << ", " << what;
  }
  EXPECT_EQ(0, std::memcmp(mem(kRefRam), world.ram.data(), kRefRamSize)) << what;
  return true;
}

// The target of a script without bus instructions: connected, its request
// up in one phase for good.
Scenario quiet_scenario(std::mt19937& rng, ScriptGenerator& gen) {
  Scenario s;
  s.access = rng() % 4 == 0 ? Rig::Access::kWindow : Rig::Access::kPorts;
  s.connect = rng() % 4 != 0;
  s.phase = Phase(rng() % 8);
  if (s.connect) s.steps = {T::in(s.phase, {0x5A, 0xA5})};
  s.script = gen.make(kBody, 4 + int(rng() % 24));
  return s;
}

TEST(ReferenceInterpreter, AgreesWithTheExecutorOnRandomScripts) {
  std::mt19937 rng(24);
  ScriptGenerator gen(2024, places(false));
  constexpr int kScripts = 4000;
  int followed = 0;
  for (int i = 0; i < kScripts && !HasFailure(); ++i) {
    const Scenario s = quiet_scenario(rng, gen);
    followed += check_against_reference(s, false);
    check_against_reference(s, true);
  }
  // Most scripts stay within what the interpreter models, or this test
  // would quietly compare nothing.
  EXPECT_GT(followed, kScripts / 2);
}

// A target that goes its own way: phases, bytes, disconnections, stalls.
std::vector<Step> random_steps(std::mt19937& rng) {
  std::vector<Step> steps;
  for (int n = int(rng() % 10); n > 0; --n) {
    const Phase phase = Phase(rng() % 8);
    const uint64_t delay = rng() % 3 == 0 ? 5000 : 0;
    switch (rng() % 8) {
      case 0:
      case 1:
      case 2:
        steps.push_back(T::in(phase, pattern(1 + rng() % 6, uint8_t(rng())), delay));
        break;
      case 3:
      case 4:
        steps.push_back(T::out(phase, 1 + rng() % 6, delay));
        break;
      case 5:
        steps.push_back(T::disconnect(delay));
        break;
      case 6:
        steps.push_back(T::reselect(20000));
        break;
      default:
        steps.push_back(rng() % 2 ? T::stall() : T::end());
        break;
    }
  }
  return steps;
}

TEST(ObservedRun, ListingEveryInstructionChangesNothingOnRandomScripts) {
  std::mt19937 rng(2405);
  ScriptGenerator gen(77, places(true));
  for (int i = 0; i < 1500 && !HasFailure(); ++i) {
    Scenario s;
    s.access = rng() % 2 ? Rig::Access::kWindow : Rig::Access::kPorts;
    s.connect = rng() % 2;
    s.steps = random_steps(rng);
    s.script = gen.make(kBody, 4 + int(rng() % 24));
    expect_same(run(s, false), run(s, true), "script " + words_text(s.script));
  }
}

// The stored script as the program runs it, against a target that answers
// a two-block READ, with a few of its words changed: a bit flipped, a
// stray value, or one instruction's first word put in another's place.
TEST(ObservedRun, ListingEveryInstructionChangesNothingOnChangedStoredScripts) {
  std::mt19937 rng(1154);
  for (int i = 0; i < 600 && !HasFailure(); ++i) {
    struct Change {
      int word, kind;
      uint32_t value;
    };
    std::vector<Change> changes;
    for (int n = 1 + int(rng() % 3); n > 0; --n) {
      changes.push_back({int(rng() % kScriptWords), int(rng() % 3), uint32_t(rng())});
    }
    auto once = [&](bool listed) {
      restore_ram();
      Rig rig(Rig::Access::kPorts, config());
      ListingObserver observer;
      if (listed) rig.machine.set_observer(&observer);
      rig.attach(2, command_steps({T::in(Phase::kDataIn, pattern(512, 3)),
                                   T::in(Phase::kDataIn, pattern(512, 9))}));
      rig.device(2);
      rig.data_blocks(2);
      for (const Change& c : changes) {
        const uint32_t stored = rig.word(c.word);
        if (c.kind == 0) rig.set_word(c.word, stored ^ (1u << (c.value % 32)));
        if (c.kind == 1) rig.set_word(c.word, c.value);
        if (c.kind == 2) rig.set_word(c.word, rig.word(2 * int(c.value % (kScriptWords / 2))));
      }
      rig.start(start_offset[kStartSelection]);
      poll_until_stopped(rig);
      Outcome o;
      capture(rig, o);
      rig.machine.set_observer(nullptr);
      return o;
    };
    std::string what = "changes";
    for (const Change& c : changes) {
      what += " " + std::to_string(c.word) + ":" + std::to_string(c.kind) + ":" +
              std::to_string(c.value);
    }
    expect_same(once(false), once(true), what);
  }
}

}  // namespace
