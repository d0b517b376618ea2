#include "app/controller_options.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "app/number.h"

namespace app {
namespace {

constexpr uint64_t kBaseAlign = 0x100;
// RAM below the adapter space: a PC never places a device window there.
constexpr uint64_t kConventionalEnd = 0xA0000;
// Where the BIOS stops looking for a free I/O block: below are the legacy
// ISA ports.
constexpr uint64_t kLowestIoBase = 0x1000;

bool apply_base(const char* value, uint64_t max, const char* max_text, uint64_t& out,
                std::string& why) {
  if (!parse_number(value, max, out)) {
    why = std::string("is not a number up to ") + max_text;
    return false;
  }
  if (out % kBaseAlign != 0) {
    why = "is not a multiple of 0x100";
    return false;
  }
  return true;
}

bool apply_decode(const char* value, ControllerOptions& o, std::string& why) {
  struct Decoding {
    const char* name;
    bool io, mem;
  };
  static constexpr Decoding kDecodings[] = {
      {"both", true, true}, {"io", true, false}, {"mem", false, true}, {"none", false, false}};
  for (const Decoding& d : kDecodings) {
    if (std::strcmp(value, d.name) == 0) {
      o.config.io_decode = d.io;
      o.config.mem_decode = d.mem;
      return true;
    }
  }
  why = "is not one of both, io, mem, none";
  return false;
}

// fault=KIND[@N]: one more rule of the chip's fault plan (the key may be
// given again; each adds a rule).
struct ChipFaultKind {
  const char* name;
  sim::ChipFault kind;
};
constexpr ChipFaultKind kChipFaults[] = {
    {"illegal", sim::ChipFault::kIllegal},    {"watchdog", sim::ChipFault::kWatchdog},
    {"bus-fault", sim::ChipFault::kBusFault}, {"gp-timer", sim::ChipFault::kGpTimer},
    {"hang", sim::ChipFault::kHang},          {"pci-parity", sim::ChipFault::kPciParity},
};

// The kinds fault= knows, as --help lists them.
std::vector<ValueWords> chip_fault_words() {
  return {{"KIND", "", row_names(kChipFaults)}};
}

bool apply_chip_fault(const char* value, ControllerOptions& o, std::string& why) {
  const std::string text = value;
  const std::size_t at = text.find('@');
  const std::string name = text.substr(0, at);
  const ChipFaultKind* kind = find_named(kChipFaults, name, "controller fault", why);
  if (kind == nullptr) return false;
  uint64_t start = 0;
  if (at != std::string::npos &&
      (!parse_number(text.c_str() + at + 1, UINT64_MAX, start) || start == 0)) {
    why = "has no start number 1 or more after '@'";
    return false;
  }
  o.config.faults.rules.push_back({kind->kind, start});
  return true;
}

// The keys of --controller. To add one: a row here (name, syntax as --help
// shows it, help, and the function that applies its value); the parser,
// --help, the manual page and the shell completion all follow from it.
// Flag keys use parse_flag, so that they all read alike.
const Key<ControllerOptions> kKeys[] = {
    {"device", "device=N", "PCI device id 1 to 4 (default 1)",
     [](const char* v, ControllerOptions& o, std::string& why) {
       uint64_t n = 0;
       if (!parse_number(v, 4, n) || n < 1) {
         why = "is not a device id 1 to 4";
         return false;
       }
       o.config.device_id = uint16_t(n);
       return true;
     }},
    {"io", "io=PORT",
     "I/O base, a multiple of 0x100 (default: the next\nfree one from 0xd800 down)",
     [](const char* v, ControllerOptions& o, std::string& why) {
       uint64_t n = 0;
       if (!apply_base(v, 0xFFFF, "0xffff", n, why)) return false;
       o.config.io_base = uint16_t(n);
       o.io_given = true;
       return true;
     }},
    {"mem", "mem=ADDR",
     "memory base, a multiple of 0x100 (default: the next\nfree one from 0xdfe00 down)",
     [](const char* v, ControllerOptions& o, std::string& why) {
       uint64_t n = 0;
       if (!apply_base(v, 0xFFFFFFFF, "0xffffffff", n, why)) return false;
       if (n < kConventionalEnd) {
         why = "lies in conventional memory (below 0xa0000), where no adapter window can be";
         return false;
       }
       o.config.mem_base = uint32_t(n);
       o.mem_given = true;
       return true;
     }},
    {"mem-type", "mem-type=N",
     "the memory base register's four low bits, 0 to 15:\ntype and prefetchable, as the "
     "function reports\nthem (default 0; 2 is \"below 1 MiB\")",
     [](const char* v, ControllerOptions& o, std::string& why) {
       return apply_number(v, 0, 0xF, o.config.mem_type_bits, why);
     }},
    {"decode", "decode=both|io|mem|none", "the decoding the BIOS left enabled (default both)",
     apply_decode},
    {"fault", "fault=KIND[@N]",
     "the chip fails on every start of its script, or on\n"
     "the N-th only (the self-test is start 1); repeatable.",
     apply_chip_fault, chip_fault_words, true},
};

// The first base from `start` down (in steps of 0x100, not below `lowest`)
// that no controller holds yet.
template <class Base>
bool free_base(const std::vector<ControllerOptions>& all, Base sim::ControllerConfig::*base,
               bool ControllerOptions::*given, std::vector<bool>& assigned, uint64_t start,
               uint64_t lowest, Base& out) {
  for (uint64_t b = start; b >= lowest; b -= kBaseAlign) {
    bool taken = false;
    for (std::size_t i = 0; i < all.size(); ++i)
      taken = taken || ((all[i].*given || assigned[i]) && all[i].config.*base == b);
    if (!taken) {
      out = Base(b);
      return true;
    }
  }
  return false;
}

}  // namespace

std::span<const Key<ControllerOptions>> controller_keys() {
  return kKeys;
}

bool parse_controller(const char* arg, ControllerOptions& out, std::string& error) {
  const std::string whole = arg == nullptr ? "" : arg;
  ControllerOptions o;
  std::string why;
  if (!apply_keys(controller_keys(), whole, o, why)) {
    error = "--controller " + whole + ": " + why;
    return false;
  }
  out = std::move(o);
  return true;
}

bool assign_bases(std::vector<ControllerOptions>& controllers, std::string& error) {
  char text[160];
  for (std::size_t j = 1; j < controllers.size(); ++j) {
    for (std::size_t i = 0; i < j; ++i) {
      const ControllerOptions& a = controllers[i];
      const ControllerOptions& b = controllers[j];
      // Bases are multiples of the block size, so blocks overlap only when equal.
      if (a.io_given && b.io_given && a.config.io_base == b.config.io_base) {
        std::snprintf(text, sizeof text,
                      "--controller: controllers %zu and %zu share the I/O base 0x%x; give each "
                      "its own io=",
                      i + 1, j + 1, unsigned(a.config.io_base));
      } else if (a.mem_given && b.mem_given && a.config.mem_base == b.config.mem_base) {
        std::snprintf(text, sizeof text,
                      "--controller: controllers %zu and %zu share the memory base 0x%x; give "
                      "each its own mem=",
                      i + 1, j + 1, unsigned(a.config.mem_base));
      } else {
        continue;
      }
      error = text;
      return false;
    }
  }
  const sim::ControllerConfig defaults;
  std::vector<bool> io_assigned(controllers.size()), mem_assigned(controllers.size());
  for (std::size_t i = 0; i < controllers.size(); ++i) {
    ControllerOptions& c = controllers[i];
    if (!c.io_given) {
      if (!free_base(controllers, &sim::ControllerConfig::io_base, &ControllerOptions::io_given,
                     io_assigned, defaults.io_base, kLowestIoBase, c.config.io_base)) {
        error = "--controller: no free I/O base left for controller " + std::to_string(i + 1);
        return false;
      }
      io_assigned[i] = true;
    }
    if (!c.mem_given) {
      if (!free_base(controllers, &sim::ControllerConfig::mem_base, &ControllerOptions::mem_given,
                     mem_assigned, defaults.mem_base, kConventionalEnd, c.config.mem_base)) {
        error = "--controller: no free memory base left for controller " + std::to_string(i + 1);
        return false;
      }
      mem_assigned[i] = true;
    }
  }
  return true;
}

}  // namespace app
