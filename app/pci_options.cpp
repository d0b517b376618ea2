/*
 * Turns the --controller and --pci-bios arguments into simulator and DOS settings, with a one-line
 * error on refusal. parse_controller handles one argument at a time: getsubopt cuts it into items,
 * and each value is range-checked before it reaches the configuration. check_controllers then
 * compares the finished configurations with each other, which no single argument can show, so it
 * needs the whole list. It relies on the alignment that parse_base enforces.
 */
#include "app/pci_options.h"

#include <stdlib.h>  // getsubopt

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace app {
namespace {

// Decimal, or hex after 0x/0X; digits only, nothing after them.
bool parse_number(const char* text, uint64_t limit, uint64_t& value) {
  int base = 10;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text += 2;
  }
  // Refuses both the empty text and a bare 0x.
  if (*text == '\0') return false;
  uint64_t v = 0;
  for (; *text != '\0'; ++text) {
    int digit;
    char c = *text;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return false;
    v = v * uint64_t(base) + uint64_t(digit);
    // Checking after each digit keeps v from wrapping: before the next step v is at most the
    // limit, and even 0xFFFFFFFF * 16 + 15 fits in 64 bits.
    if (v > limit) return false;
  }
  value = v;
  return true;
}

// The values are indexes into keys, because getsubopt returns the position of the name it matched;
// a new key must take the same place in both.
enum Key { kDevice, kIo, kMem, kDecode };
// getsubopt wants a mutable, null-terminated list.
char key_device[] = "device";
char key_io[] = "io";
char key_mem[] = "mem";
char key_decode[] = "decode";
char* const keys[] = {key_device, key_io, key_mem, key_decode, nullptr};

constexpr uint64_t kBaseAlign = 0x100;
// RAM below the adapter space: a PC never places a device window there.
constexpr uint64_t kConventionalEnd = 0xA0000;

// The caller's limit also picks the wording of the refusal, which knows just two cases: 0xFFFF for
// I/O and 0xFFFFFFFF for memory.
bool parse_base(const std::string& key, const char* value, uint64_t limit, uint64_t& out,
                std::string& error) {
  if (!parse_number(value, limit, out)) {
    error = "--controller: " + key + "=" + value + " is not a number up to " +
            (limit == 0xFFFF ? "0xffff" : "0xffffffff");
    return false;
  }
  // 0x300 passes, while 0x330 leaves 0x30 and is refused. check_controllers depends on this to
  // find overlaps by plain equality.
  if (out % kBaseAlign != 0) {
    error = "--controller: " + key + "=" + value + " is not a multiple of 0x100";
    return false;
  }
  return true;
}

}  // namespace

bool parse_controller(const char* arg, sim::ControllerConfig& out, std::string& error) {
  // Items are gathered in a local copy, so a refusal halfway through leaves the caller's
  // configuration as it was.
  sim::ControllerConfig config;
  // getsubopt writes a NUL over each comma it passes, so it works on a copy, terminator included,
  // and not on the argument itself.
  std::vector<char> buffer(arg, arg + std::strlen(arg) + 1);
  char* rest = buffer.data();
  while (*rest != '\0') {
    const char* token = rest;
    char* value = nullptr;
    // Moves rest to the next item and leaves value null when the item has no '='. An empty
    // argument never gets here and yields the default configuration.
    int key = getsubopt(&rest, keys, &value);
    if (key < 0) {
      std::string name(token);
      // The token may still carry its value, so an unknown foo=1 is reported as foo; a leading
      // comma leaves an empty name.
      name = name.substr(0, name.find('='));
      error = name.empty()
                  ? "--controller: empty key"
                  : "--controller: unknown key '" + name + "' (keys: device, io, mem, decode)";
      return false;
    }
    std::string name = keys[key];
    if (value == nullptr) {
      error = "--controller: " + name + " needs a value (" + name + "=...)";
      return false;
    }
    uint64_t n = 0;
    switch (key) {
      case kDevice:
        // The limit of 4 covers the upper end and n < 1 the lower, so 0 and 5 are both refused.
        if (!parse_number(value, 4, n) || n < 1) {
          error = std::string("--controller: device=") + value + " is not a device id 1 to 4";
          return false;
        }
        config.device_id = uint16_t(n);
        break;
      case kIo:
        if (!parse_base(name, value, 0xFFFF, n, error)) return false;
        config.io_base = uint16_t(n);
        break;
      case kMem:
        if (!parse_base(name, value, 0xFFFFFFFF, n, error)) return false;
        // 0x9ff00 is aligned but refused here; 0xa0000 is the lowest base accepted.
        if (n < kConventionalEnd) {
          error = std::string("--controller: mem=") + value +
                  " lies in conventional memory (below 0xa0000), where no adapter window can be";
          return false;
        }
        config.mem_base = uint32_t(n);
        break;
      case kDecode:
        // Each word sets both flags, so if decode= is given again the last one decides alone.
        if (std::strcmp(value, "both") == 0) {
          config.io_decode = config.mem_decode = true;
        } else if (std::strcmp(value, "io") == 0) {
          config.io_decode = true;
          config.mem_decode = false;
        } else if (std::strcmp(value, "mem") == 0) {
          config.io_decode = false;
          config.mem_decode = true;
        } else if (std::strcmp(value, "none") == 0) {
          config.io_decode = config.mem_decode = false;
        } else {
          error =
              std::string("--controller: decode=") + value + " is not one of both, io, mem, none";
          return false;
        }
        break;
    }
  }
  out = config;
  return true;
}

// Compares each pair once, with j above i, and stops at the first clash; an empty list or a single
// controller passes. The bases are compared whatever the decode flags say.
bool check_controllers(const std::vector<sim::ControllerConfig>& controllers, std::string& error) {
  char text[160];
  for (std::size_t j = 1; j < controllers.size(); ++j) {
    for (std::size_t i = 0; i < j; ++i) {
      const sim::ControllerConfig& a = controllers[i];
      const sim::ControllerConfig& b = controllers[j];
      // Bases are multiples of the block size, so blocks overlap only when equal.
      if (a.io_base == b.io_base) {
        // The message counts controllers from 1, hence the + 1 on both indexes.
        std::snprintf(text, sizeof text,
                      "--controller: controllers %zu and %zu share the I/O base 0x%x; give each "
                      "its own io=",
                      i + 1, j + 1, unsigned(a.io_base));
      } else if (a.mem_base == b.mem_base) {
        std::snprintf(text, sizeof text,
                      "--controller: controllers %zu and %zu share the memory base 0x%x; give "
                      "each its own mem=",
                      i + 1, j + 1, unsigned(a.mem_base));
      } else {
        continue;
      }
      error = text;
      return false;
    }
  }
  return true;
}

bool parse_pci_bios(const char* arg, dos::PciBiosKind& out, std::string& error) {
  struct Name {
    const char* text;
    dos::PciBiosKind kind;
  };
  static constexpr Name names[] = {{"32", dos::PciBiosKind::k32},
                                   {"16", dos::PciBiosKind::k16},
                                   {"none", dos::PciBiosKind::kNone},
                                   {"unknown", dos::PciBiosKind::kUnknown}};
  for (const Name& n : names) {
    // The match is exact and case-sensitive, and out is written only when a name matches.
    if (std::strcmp(arg, n.text) == 0) {
      out = n.kind;
      return true;
    }
  }
  error = std::string("--pci-bios: '") + arg + "' is not one of 32, 16, none, unknown";
  return false;
}

}  // namespace app
