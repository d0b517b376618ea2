/*
 * Turns one --target argument such as 3:size=64M,fault=drop:read into a SCSI ID and a filled
 * DiskOptions, or into a one-line error. parse_target splits the list with getsubopt, hands each
 * value to the small parsers, which accept a value whole or not at all, and looks fault names up
 * in two tables. The same tables serve the opposite direction, from enum value back to name.
 * Limits on a single value are checked as it is read; those that tie size to block wait until the
 * whole list is in.
 */
#include "sim/disk/options.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace sim::disk {

namespace {

// The value is held as a plain byte so that one pair of lookup templates serves both enums;
// callers cast it back to the enum the table was built from.
struct Named {
  const char* name;
  uint8_t value;
};

constexpr Named kFaults[] = {
    {"parity", uint8_t(Fault::kParity)},
    {"reset", uint8_t(Fault::kReset)},
    {"drop", uint8_t(Fault::kDrop)},
    {"stall", uint8_t(Fault::kStall)},
    {"reserved-phase", uint8_t(Fault::kReservedPhase)},
    {"early-complete", uint8_t(Fault::kEarlyComplete)},
    {"ext-length", uint8_t(Fault::kExtLength)},
    {"reselect-phase", uint8_t(Fault::kReselectPhase)},
    {"status-phase", uint8_t(Fault::kStatusPhase)},
    {"select-host", uint8_t(Fault::kSelectHost)},
    {"hang", uint8_t(Fault::kHang)},
};

constexpr Named kFaultCommands[] = {
    {"tur", uint8_t(FaultCommand::kTestUnitReady)},
    {"inquiry", uint8_t(FaultCommand::kInquiry)},
    {"capacity", uint8_t(FaultCommand::kCapacity)},
    {"read", uint8_t(FaultCommand::kRead)},
    {"write", uint8_t(FaultCommand::kWrite)},
    {"mode-sense", uint8_t(FaultCommand::kModeSense)},
    {"request-sense", uint8_t(FaultCommand::kRequestSense)},
    {"format", uint8_t(FaultCommand::kFormat)},
};

// The match is exact and case-sensitive, and an empty name matches nothing because no entry is
// empty.
template <std::size_t N>
const Named* find(const Named (&table)[N], const char* name) {
  for (const Named& n : table)
    if (std::strcmp(n.name, name) == 0) return &n;
  return nullptr;
}

template <std::size_t N>
const char* name_of(const Named (&table)[N], uint8_t value) {
  for (const Named& n : table)
    if (n.value == value) return n.name;
  return "none";
}

// A whole unsigned number, decimal or 0x hex, no sign, nothing after it.
bool parse_number(const char* s, uint64_t& out, const char** rest = nullptr) {
  // strtoull would skip leading blanks and take a sign, turning -1 into a huge value, so the first
  // character has to be a digit. This also refuses null, which is what a key without "=" passes.
  if (s == nullptr || *s < '0' || *s > '9') return false;
  // The base is never left to strtoull, which would read a leading zero as octal: 010 is ten here.
  int base = (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) ? 16 : 10;
  // For a bare "0x", strtoull would parse the 0 and stop at the x, so a hex digit is required
  // first.
  if (base == 16 && !std::isxdigit(static_cast<unsigned char>(s[2]))) return false;
  // strtoull reports overflow only through errno and never clears it, so an old value would look
  // like a failure.
  errno = 0;
  char* end = nullptr;
  unsigned long long v = std::strtoull(s, &end, base);
  if (errno != 0) return false;
  // With `rest` the caller must check what follows the number; without it, anything left over is
  // an error.
  if (rest != nullptr)
    *rest = end;
  else if (*end != '\0')
    return false;
  out = v;
  return true;
}

bool parse_size(const char* s, uint64_t& out) {
  const char* rest = nullptr;
  uint64_t v = 0;
  if (!parse_number(s, v, &rest)) return false;
  int shift = 0;
  if (*rest == 'K' || *rest == 'k')
    shift = 10;
  else if (*rest == 'M' || *rest == 'm')
    shift = 20;
  else if (*rest == 'G' || *rest == 'g')
    shift = 30;
  else if (*rest != '\0')
    return false;
  // Nothing may follow the suffix, so 64MB is refused. The shift test comes first because without
  // a suffix rest is at the terminator and rest[1] lies past the string.
  if (shift != 0 && rest[1] != '\0') return false;
  // Checked before shifting, since the shift would drop high bits silently: with G the largest
  // number accepted is 17179869183.
  if (v > (UINT64_MAX >> shift)) return false;
  out = v << shift;
  return true;
}

bool parse_yes_no(const char* s, bool& out) {
  // A key given without a value counts as yes, so plain "readonly" works.
  if (s == nullptr || std::strcmp(s, "yes") == 0) {
    out = true;
  } else if (std::strcmp(s, "no") == 0) {
    out = false;
  } else {
    return false;
  }
  return true;
}

// getsubopt returns an index into kKeys, so these must stay in the same order as that array.
enum Key {
  kImage,
  kSize,
  kBlock,
  kReadonly,
  kSync,
  kDisconnect,
  kInquiryLength,
  kReady,
  kUnitAttention,
  kFault
};

}  // namespace

const char* fault_name(Fault f) {
  return name_of(kFaults, uint8_t(f));
}
const char* fault_command_name(FaultCommand c) {
  // kAny is handled here because it has no table entry: on the command line it is expressed by
  // leaving the command out.
  return c == FaultCommand::kAny ? "any" : name_of(kFaultCommands, uint8_t(c));
}

// Key names, limits and fault names are written out by hand here, so a change to the tables or to
// the checks in parse_target has to be repeated in this text.
const char* target_option_help() {
  return "  image=PATH          raw image file (created sparse when missing)\n"
         "  size=N[K|M|G]       size of a new image (default 64M)\n"
         "  block=N             block length in bytes (default 512)\n"
         "  readonly            open the image without write access\n"
         "  sync=F/O|reject|no  offer synchronous transfer, period factor F, offset O\n"
         "                      (reject: offer it but reject SDTR; default no)\n"
         "  disconnect=N        disconnections per READ or WRITE when allowed (default 0)\n"
         "  inquiry-length=N    send at most N bytes of INQUIRY data (0 to 36)\n"
         "  ready=no            medium commands end in CHECK CONDITION, not ready\n"
         "  unit-attention=no   no unit attention after power-on and reset\n"
         "  fault=KIND[:CMD]    KIND: parity reset drop stall reserved-phase early-complete\n"
         "                      ext-length reselect-phase status-phase select-host hang\n"
         "                      CMD: tur inquiry capacity read write mode-sense\n"
         "                      request-sense format (default: every command)\n";
}

// `id` and `out` are written only on success and `error` only on failure. A lone ID such as "3" or
// "3:" is accepted with the default options, and when a key is repeated the last one wins.
bool parse_target(const char* arg, int& id, DiskOptions& out, std::string& error) {
  const std::string whole = arg == nullptr ? "" : arg;
  auto refuse = [&](const std::string& why) {
    error = "--target " + whole + ": " + why;
    return false;
  };
  if (whole.empty() || whole[0] < '0' || whole[0] > '6' || (whole.size() > 1 && whole[1] != ':'))
    return refuse("expected ID:KEY=VALUE,... with ID 0 to 6");
  DiskOptions o;
  bool size_given = false;
  // getsubopt overwrites commas and equals signs with terminators, so it works on a writable copy;
  // `value` points into this copy.
  std::vector<char> list(whole.begin() + (whole.size() > 1 ? 2 : 1), whole.end());
  list.push_back('\0');
  static const char* const kKeys[] = {"image",          "size",       "block",          "readonly",
                                      "sync",           "disconnect", "inquiry-length", "ready",
                                      "unit-attention", "fault",      nullptr};
  char* p = list.data();
  while (*p != '\0') {
    const char* item = p;
    // Copied before getsubopt cuts the item up, so that messages can quote it as typed.
    std::string item_text(item, std::strcspn(item, ","));
    char* value = nullptr;
    int key = getsubopt(&p, const_cast<char* const*>(kKeys), &value);
    auto bad = [&](const char* what) { return refuse(std::string(what) + " '" + item_text + "'"); };
    uint64_t n = 0;
    switch (key) {
      case kImage:
        if (value == nullptr || *value == '\0') return bad("image needs a path:");
        o.image = value;
        break;
      case kSize:
        if (!parse_size(value, n) || n == 0) return bad("size must be N, NK, NM or NG:");
        o.size = n;
        size_given = true;
        break;
      case kBlock:
        if (!parse_number(value, n) || n == 0 || n > (1u << 20))
          return bad("block must be 1 to 1048576:");
        o.block = static_cast<uint32_t>(n);
        break;
      case kReadonly:
        if (!parse_yes_no(value, o.readonly)) return bad("readonly takes no value:");
        break;
      case kSync: {
        if (value != nullptr && std::strcmp(value, "no") == 0) {
          o.sync = SyncMode::kNo;
        } else if (value != nullptr && std::strcmp(value, "reject") == 0) {
          o.sync = SyncMode::kReject;
        } else {
          const char* rest = nullptr;
          uint64_t f = 0, off = 0;
          // The order matters: `rest` is set only once the factor has parsed, and rest + 1 is
          // valid only after the slash was seen. For 25/8 the factor is 25 and the offset 8; an
          // offset of 0 is allowed, a factor of 0 is not.
          if (!parse_number(value, f, &rest) || *rest != '/' || !parse_number(rest + 1, off) ||
              f == 0 || f > 255 || off > 255)
            return bad("sync must be FACTOR/OFFSET (1-255/0-255), reject or no:");
          o.sync = SyncMode::kOffer;
          o.sync_factor = static_cast<uint8_t>(f);
          o.sync_offset = static_cast<uint8_t>(off);
        }
        break;
      }
      case kDisconnect:
        if (!parse_number(value, n) || n > 255) return bad("disconnect must be 0 to 255:");
        o.disconnect = static_cast<unsigned>(n);
        break;
      case kInquiryLength:
        if (!parse_number(value, n) || n > 36) return bad("inquiry-length must be 0 to 36:");
        o.inquiry_length = static_cast<unsigned>(n);
        break;
      case kReady:
        if (value == nullptr || !parse_yes_no(value, o.ready))
          return bad("ready must be yes or no:");
        break;
      case kUnitAttention:
        if (value == nullptr || !parse_yes_no(value, o.unit_attention))
          return bad("unit-attention must be yes or no:");
        break;
      case kFault: {
        if (value == nullptr) return bad("fault needs a kind:");
        std::string kind = value, command;
        if (auto colon = kind.find(':'); colon != std::string::npos) {
          command = kind.substr(colon + 1);
          kind.resize(colon);
        }
        const Named* f = find(kFaults, kind.c_str());
        if (f == nullptr) return bad("unknown fault kind in");
        o.fault = Fault(f->value);
        // Resets the command of an earlier fault key: fault=drop:read,fault=hang hangs on any
        // command, not just on reads.
        o.fault_command = FaultCommand::kAny;
        // `value` still holds the colon that was cut from `kind`, so "drop:" with nothing after it
        // reaches the lookup and is refused instead of meaning every command.
        if (!command.empty() || value[kind.size()] == ':') {
          const Named* c = find(kFaultCommands, command.c_str());
          if (c == nullptr) return bad("unknown fault command in");
          o.fault_command = FaultCommand(c->value);
        }
        break;
      }
      default:
        return bad("unknown key in");
    }
  }
  // Left until after the loop because size and block may come in either order.
  if (size_given && o.size < o.block) return refuse("size is smaller than one block");
  // Exactly 2^32 blocks still fit, as the last address is then 2^32 - 1: 2048G in 512-byte blocks
  // passes, 2049G does not.
  if (size_given && o.size / o.block > (1ull << 32))
    return refuse("size holds more blocks than a 32-bit block address reaches");
  id = whole[0] - '0';
  out = o;
  return true;
}

}  // namespace sim::disk
