/*
 * Turns the options for a user's script into a checked Plan, then carries that plan out on one
 * simulated controller and prints the outcome. make_plan does the looking up and range checking,
 * so run_script copies, presets and dumps without testing the ranges again and needs a plan that
 * make_plan accepted. The run goes through the program's own register calls, which depend on
 * globals that map_registers fills first. The results are read with peek, so printing one part of
 * the report does not disturb what the next part shows. The Plan holds a pointer to the assembled
 * program, which has to outlive the run.
 */
#include "runner/run_script.h"

#include <cinttypes>
#include <cstring>

#include "PCIEXP/siop.h"
#include "TOOLS/tools.h"
#include "platform/realmode.h"
#include "sim/chip/chip_registers.h"
#include "sim/chip/controller.h"
#include "sim/chip/controller_dma.h"
#include "sim/observe/trace_decode.h"

namespace runner {
namespace {

// Whether [address, address + length) is all RAM of the host.
bool in_ram(uint64_t address, uint64_t length) {
  // The end is one past the last byte, so a range that finishes exactly at a limit passes. A range
  // that starts in low RAM and runs into adapter space fails both tests, because its start is
  // below kHighRamStart.
  const uint64_t end = address + length;
  return end <= sim::kLowRamEnd || (address >= sim::kHighRamStart && end <= sim::kRamEnd);
}

std::string range_text(uint64_t address, uint64_t length) {
  char text[64];
  // The second address is the last byte itself: 0x1000 with length 0x10 reads "0x01000 to
  // 0x0100F".
  std::snprintf(text, sizeof text, "0x%05" PRIX64 " to 0x%05" PRIX64, address,
                address + length - 1);
  return text;
}

constexpr const char* kRamText = "RAM is 0x00000 to 0x9FFFF and 0x100000 to 0x10FFEF";

bool resolve(const Value& value, const sim::assembler::Program& program, const char* option,
             uint64_t& out, std::string& error) {
  // An empty label means a plain number. A label gives its absolute address, with the load address
  // already counted in; `option` serves only to open the error message.
  if (value.label.empty()) {
    out = value.number;
    return true;
  }
  uint32_t address;
  if (!program.address_of(value.label, address)) {
    error = std::string(option) + ": the script has no label '" + value.label + "'";
    return false;
  }
  out = address;
  return true;
}

// A far pointer to `address` whose offset leaves room for `length` bytes
// in its segment, as the hex dump walks them.
dos::far_ptr<unsigned char> pointer_to(uint32_t address) {
  // The highest segment possible is taken, which leaves the smallest offset: 0x12345 becomes
  // 1234:0005. From 1 MiB up the segment stays at 0xFFFF and the offset grows instead, so 0x100000
  // becomes FFFF:0010.
  const uint32_t seg = std::min<uint32_t>(address >> 4, 0xFFFF);
  return dos::far_ptr<unsigned char>(uint16_t(seg), uint16_t(address - seg * 16));
}

// Reaches the controller's registers as the program's own mapping
// would: by its I/O ports where it decodes them, else through its window.
void map_registers(sim::Controller& c) {
  if (c.pci().io_decode()) {
    MEM_MAP = 0;
    TARN_SEG = uint16_t(c.pci().io_base());
    return;
  }
  MEM_MAP = 1;
  // A base splits into a paragraph and a remainder of 0 to 15. The paragraph fits 16 bits only for
  // a base below 1 MiB.
  seg = uint16_t(c.pci().mem_base() >> 4);
  off = uint16_t(c.pci().mem_base() & 0xF);
}

std::string duration(uint64_t ns) {
  char text[48];
  // Integer arithmetic with a zero-padded remainder keeps every nanosecond: 1234567 prints as
  // 1.234567 ms and 999 as 0.999 us.
  if (ns < 1000000)
    std::snprintf(text, sizeof text, "%" PRIu64 ".%03" PRIu64 " us", ns / 1000, ns % 1000);
  else if (ns < 1000000000)
    std::snprintf(text, sizeof text, "%" PRIu64 ".%06" PRIu64 " ms", ns / 1000000, ns % 1000000);
  else
    std::snprintf(text, sizeof text, "%" PRIu64 ".%09" PRIu64 " s", ns / 1000000000,
                  ns % 1000000000);
  return text;
}

// The conditions pending, as the trace names them; empty when none.
std::string conditions(const sim::Controller& c) {
  std::string text;
  for (int reg : {sim::chip::kDstat, sim::chip::kSist0, sim::chip::kSist1}) {
    const uint8_t v = c.peek(reg);
    for (int bit = 0; bit < 8; ++bit) {
      if ((v >> bit & 1) == 0) continue;
      if (!text.empty()) text += ", ";
      text += sim::trace::describe_condition(reg, uint8_t(1 << bit));
    }
  }
  return text;
}

uint32_t peek32(const sim::Controller& c, int reg) {
  uint32_t v = 0;
  // The lowest register holds the lowest byte, so the loop starts at the top one: 78 56 34 12
  // gives 0x12345678.
  for (int k = 3; k >= 0; --k) v = v << 8 | c.peek(reg + k);
  return v;
}

// The registers 0x00 to 0x5F in the layout of the program's register
// display, read without the side effects of a host read.
void print_registers(const sim::Controller& c) {
  std::printf("\n     Register Display:\n\n");
  for (int row = 0; row < 6; ++row) {
    std::printf("0x%02x: ", row * 16);
    for (int col = 0; col < 16; ++col) {
      std::printf("%02x ", c.peek(row * 16 + col));
      if (col == 3 || col == 11) std::printf(" ");
      if (col == 7) std::printf("  ");
    }
    std::printf("\n");
  }
}

}  // namespace

bool make_plan(const ScriptOptions& options, const sim::assembler::Program& program, Plan& plan,
               std::string& error) {
  // The plan is filled step by step, so after a false return it may be half built and must not be
  // run.
  plan = Plan{};
  plan.program = &program;
  plan.limit_ns = options.limit_ns;
  plan.controller = options.controller;
  if (program.image.empty()) {
    error = "--run-script: " + options.path + " holds no script";
    return false;
  }
  if (!in_ram(program.load, program.image.size())) {
    error = "--run-script: the script would lie at " +
            range_text(program.load, program.image.size()) + ", outside the host's RAM (" +
            kRamText + ")";
    return false;
  }
  if (!options.has_entry) {
    // With no --entry the first name the script declares with ENTRY is used, or offset 0 when it
    // declares none.
    plan.entry = program.entries.empty() ? 0 : program.entries.front().offset;
  } else if (!options.entry.label.empty()) {
    bool found = false;
    // Only names declared with ENTRY are searched here, so an ordinary label is refused and the
    // message lists what would do.
    for (const auto& e : program.entries) {
      if (e.name == options.entry.label) {
        plan.entry = e.offset;
        found = true;
      }
    }
    if (!found) {
      std::string names;
      for (const auto& e : program.entries) names += (names.empty() ? "" : ", ") + e.name;
      error = "--entry: '" + options.entry.label + "' is not an entry of the script (" +
              (names.empty() ? "it has none" : "its entries: " + names) + ")";
      return false;
    }
  } else {
    // A number is an offset into the script, not an address in memory, and an offset equal to the
    // image size is already outside.
    if (options.entry.number % 4 != 0 || options.entry.number >= program.image.size()) {
      error = "--entry: " + std::to_string(options.entry.number) +
              " is not a 4-aligned offset inside the script";
      return false;
    }
    plan.entry = uint32_t(options.entry.number);
  }
  for (const auto& p : options.presets) {
    uint64_t v;
    if (!resolve(p.value, program, "--set", v, error)) return false;
    if (v > (p.width == 1 ? 0xFFu : 0xFFFFFFFFu)) {
      error = "--set: " + std::to_string(v) + " does not fit a " +
              (p.width == 1 ? "byte register" : "32-bit register");
      return false;
    }
    plan.presets.push_back({p.reg, p.width, uint32_t(v)});
  }
  for (const auto& d : options.dumps) {
    uint64_t a;
    if (!resolve(d.address, program, "--dump", a, error)) return false;
    if (!in_ram(a, d.length)) {
      error = "--dump: " + range_text(a, d.length) + " is not all RAM (" + kRamText + ")";
      return false;
    }
    const dos::far_ptr<unsigned char> p = pointer_to(uint32_t(a));
    // The dump walks one segment, so offset plus length may reach 0x10000 but not pass it. At
    // 0x12345 the offset is 5, which leaves room for 0xFFFB bytes.
    if (uint32_t(p.off()) + d.length > 0x10000) {
      error = "--dump: " + range_text(a, d.length) + " crosses the end of the real-mode segment";
      return false;
    }
    plan.dumps.push_back({uint32_t(a), d.length});
  }
  return true;
}

bool reachable(const sim::ControllerConfig& config, std::size_t index, std::string& error) {
  // I/O decoding is enough whatever the memory window does; a window counts only if it is decoded
  // and lies low enough for a real-mode segment.
  if (config.io_decode || (config.mem_decode && config.mem_base < sim::kHighRamStart)) return true;
  error = "--run-script: " +
          (index == 0 ? std::string("the first controller")
                      : "controller " + std::to_string(index + 1)) +
          " decodes neither its I/O ports nor a memory window below 1 MiB";
  return false;
}

int run_script(sim::Machine& machine, const Plan& plan) {
  const int index = int(plan.controller);
  sim::Controller& c = machine.controller(index);
  const sim::assembler::Program& program = *plan.program;
  // The image must be in memory before the chip is started on it; make_plan has already checked
  // that it fits in RAM.
  std::memcpy(dos::memory() + program.load, program.image.data(), program.image.size());
  machine.script_placed(index, program.load);
  map_registers(c);
  init_siop();
  // Presets follow init_siop so that the set-up cannot overwrite them. They go out a byte at a
  // time, lowest first: 0x12345678 puts 0x78 in the first register.
  for (const Plan::Preset& p : plan.presets) {
    for (int k = 0; k < p.width; ++k) write_reg(p.reg + k, uint8_t(p.value >> (8 * k)));
  }
  // As before each run of the program's own: the conditions the set-up
  // left (the bus reset it drove) are read, which clears them.
  const uint8_t istat = read_reg(ISTAT);
  if (istat & sim::chip::istat::kDstatPending) (void)read_reg(DSTAT);
  if (istat & sim::chip::istat::kSistPending) {
    (void)read_reg(SIST0);
    (void)read_reg(SIST1);
  }
  const uint32_t start = program.load + plan.entry;
  write_long_reg(SCRIPT_PTR, start);
  const uint64_t started = machine.now();
  // The limit is an absolute machine time, so the budget counts from the start of the script and
  // leaves out the set-up.
  const bool stopped = machine.run_until_stopped(index, started + plan.limit_ns);
  const uint64_t took = machine.now() - started;

  const bool at_int = (c.peek(sim::chip::kDstat) & sim::chip::dstat::kScriptInt) != 0;
  std::string why;
  // The interrupt is tested before the time limit, so a script that reached its INT is reported as
  // such in either case.
  if (at_int) {
    char text[24];
    std::snprintf(text, sizeof text, "INT 0x%08X", peek32(c, sim::chip::kSave));
    why = text;
  } else if (!stopped) {
    why = "the time limit";
  } else {
    why = conditions(c);
    if (why.empty()) why = "no condition";
  }
  std::printf("Started at 0x%08X (script offset 0x%03X)\n", start, plan.entry);
  std::printf("Stopped after %s by %s\n", duration(took).c_str(), why.c_str());
  const uint32_t dsp = peek32(c, sim::chip::kScriptPtr);
  std::printf("DSP  0x%08X (script offset 0x%03X)\n", dsp, dsp - program.load);
  std::printf("DSPS 0x%08X\n", peek32(c, sim::chip::kSave));
  print_registers(c);
  for (const Plan::Dump& d : plan.dumps) {
    std::printf("\nDump of 0x%05X, %u bytes:\n", d.address, d.length);
    print_buffer(pointer_to(d.address), uint16_t(d.length));
  }
  // Running out of time and stopping on another condition share one status; the printed reason
  // tells them apart.
  return at_int ? kStoppedAtInt : kStoppedOtherwise;
}

}  // namespace runner
