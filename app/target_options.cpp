/*
 * Turns one --target argument into a TargetOptions, or into a one-line refusal with the
 * credentials of any URL cut out. parse_target checks the id, hands the rest to apply_keys with
 * the table kKeys, and then checks the rules that involve several keys at once. The function in a
 * table row checks its own value, stores it in the options it is given and explains a failure in
 * `why`, which parse_target wraps in its message. All of this works on a local copy, so the
 * caller's options change only at the very end.
 */
#include "app/target_options.h"

#include <cstdint>
#include <cstring>

#include "app/number.h"
#include "sim/disk/faults.h"
#include "sim/disk/scsi_link.h"

namespace app {
namespace {

using sim::disk::FaultCommand;
using sim::disk::SyncMode;

// Tries the two fixed words first and then splits at the first slash: "50/8" gives factor 50 and
// offset 8. Nothing is stored until both numbers are accepted.
bool apply_sync(const char* value, TargetOptions& o, std::string& why) {
  sim::disk::DiskOptions& d = o.disk;
  if (std::strcmp(value, "no") == 0) {
    d.sync = SyncMode::kNo;
    return true;
  }
  if (std::strcmp(value, "reject") == 0) {
    d.sync = SyncMode::kReject;
    return true;
  }
  const char* slash = std::strchr(value, '/');
  uint64_t factor = 0, offset = 0;
  // Factor 0 is refused but offset 0 is accepted. The limit of 255 lets both numbers fit the
  // uint8_t fields below.
  if (slash == nullptr || !parse_number(std::string(value, slash).c_str(), 255, factor) ||
      factor == 0 || !parse_number(slash + 1, 255, offset)) {
    why = "is not FACTOR/OFFSET (1-255/0-255), reject or no";
    return false;
  }
  d.sync = SyncMode::kOffer;
  d.sync_factor = static_cast<uint8_t>(factor);
  d.sync_offset = static_cast<uint8_t>(offset);
  return true;
}

// sync-reply=F/O: every SDTR is answered with exactly these two bytes.
bool apply_sync_reply(const char* value, TargetOptions& o, std::string& why) {
  const char* slash = std::strchr(value, '/');
  uint64_t factor = 0, offset = 0;
  if (slash == nullptr || !parse_number(std::string(value, slash).c_str(), 255, factor) ||
      !parse_number(slash + 1, 255, offset)) {
    why = "is not FACTOR/OFFSET (0-255/0-255)";
    return false;
  }
  // These are the same three fields apply_sync sets, so whichever of the two runs last decides
  // them. Unlike there, a factor of 0 is accepted.
  o.disk.sync = SyncMode::kFixed;
  o.disk.sync_factor = static_cast<uint8_t>(factor);
  o.disk.sync_offset = static_cast<uint8_t>(offset);
  return true;
}

bool apply_fault(const char* value, TargetOptions& o, std::string& why) {
  std::string kind = value, command;
  const std::size_t colon = kind.find(':');
  // The colon, not the text after it, decides whether a command was given: "KIND:" looks up an
  // empty command name instead of meaning every command.
  if (colon != std::string::npos) {
    command = kind.substr(colon + 1);
    kind.resize(colon);
  }
  const sim::disk::FaultKind* f = find_named(sim::disk::fault_kinds(), kind, "fault kind", why);
  if (f == nullptr) return false;
  FaultCommand when = FaultCommand::kAny;
  if (colon != std::string::npos) {
    const sim::disk::FaultCommandName* c =
        find_named(sim::disk::fault_commands(), command, "command a fault can be tied to", why);
    if (c == nullptr) return false;
    when = c->command;
  }
  // Stored only after both lookups succeeded, so an unknown command doesn't leave half a fault
  // behind.
  o.disk.fault = f->fault;
  o.disk.fault_command = when;
  return true;
}

// The kinds and commands fault= knows, as --help lists them.
std::vector<ValueWords> fault_words() {
  return {{"KIND", "", row_names(sim::disk::fault_kinds())},
          {"CMD", ":", row_names(sim::disk::fault_commands())}};
}

bool apply_iscsi(const char* value, TargetOptions& o, std::string& why) {
  if (!sim::disk::iscsi_available()) {
    why = "cannot be used: this vyxdiag was built without iSCSI support (no libiscsi)";
    return false;
  }
  // A URL holds no control characters (they would be percent-encoded), and
  // the messages that name the target stay one line.
  bool control = false;
  // The cast matters where char is signed: bytes from 0x80 up would be negative there and would
  // count as control characters.
  for (const char* c = value; *c != '\0'; ++c)
    control = control || static_cast<unsigned char>(*c) < 0x20 || *c == 0x7F;
  // Only the scheme is compared here, in lower case and over its 8 characters; the rest of the URL
  // is stored unexamined.
  if (std::strncmp(value, "iscsi://", 8) != 0 || control) {
    why = "is not an iSCSI URL (iscsi://[USER%PASSWORD@]HOST[:PORT]/IQN/LUN)";
    return false;
  }
  o.disk.iscsi = value;
  return true;
}

// The credentials ("USER%PASSWORD@", "target_password=...") of the URLs in
// `list`, as written there (",," for a comma) and as meant, so that no
// message shows them. Any item with a URL counts, not only a well-formed
// iscsi= one: a mistyped id or key is refused with the whole argument quoted.
std::vector<std::string> credentials(std::string_view list) {
  std::vector<std::string> out;
  for (const ListItem& item : split_list(list)) {
    if (item.text.find("://") == std::string::npos) continue;
    for (const std::string& secret : sim::disk::iscsi_url_credentials(item.text)) {
      out.push_back(secret);
      std::string written;
      // A secret "a,b" is listed as "a,b" and as "a,,b", because the message quotes the argument
      // with its commas still doubled. Without a comma both forms are equal, and the second simply
      // finds nothing more to remove.
      for (char c : secret) written += c == ',' ? std::string(",,") : std::string(1, c);
      out.push_back(written);
    }
  }
  return out;
}

// Erases each secret wherever it occurs and searches again from the start after each cut; the text
// gets shorter every time, so the loop ends.
std::string without(std::string text, const std::vector<std::string>& secrets) {
  for (const std::string& secret : secrets) {
    // An empty secret must be skipped: find would report it at position 0 forever, and erasing
    // nothing would never end the loop.
    for (std::size_t at; !secret.empty() && (at = text.find(secret)) != std::string::npos;)
      text.erase(at, secret.size());
  }
  return text;
}

// The keys of --target. To add one: a row here (name, syntax as --help
// shows it, help, and the function that applies its value); the parser,
// --help, the manual page and the shell completion all follow from it.
// Flag keys use parse_flag, so that they all read alike.
const Key<TargetOptions> kKeys[] = {
    {"image", "image=PATH", "raw image file (created sparse when missing)",
     [](const char* v, TargetOptions& o, std::string& why) {
       // An empty image path stands for "no image" in the checks of parse_target, so it can't be
       // accepted as a value.
       if (*v == '\0') {
         why = "needs a path";
         return false;
       }
       o.disk.image = v;
       return true;
     }},
    {"iscsi", "iscsi=URL",
     "a real SCSI unit over iSCSI instead of an image:\n"
     "iscsi://[USER%PASSWORD@]HOST[:PORT]/IQN/LUN; the\n"
     "bus side stays ours (sync, sync-reply, disconnect,\n"
     "fault, readonly and unit-attention apply); image,\n"
     "size, block, inquiry-length and ready do not",
     apply_iscsi},
    {"size", "size=N[K|M|G]", "size of a new image (default 64M)",
     [](const char* v, TargetOptions& o, std::string& why) {
       uint64_t n = 0;
       // No upper limit of its own: whether the size suits the block length is known only after
       // all keys are read, so parse_target checks that.
       if (!parse_size(v, UINT64_MAX, n) || n == 0) {
         why = "is not N, NK, NM or NG";
         return false;
       }
       o.disk.size = n;
       return true;
     }},
    {"block", "block=N", "block length in bytes (default 512)",
     [](const char* v, TargetOptions& o, std::string& why) {
       // The range is 1 byte to 1 MiB (1048576). The lower bound also keeps parse_target from
       // dividing by zero when it counts blocks.
       return apply_number(v, 1, 1u << 20, o.disk.block, why);
     }},
    {"readonly", "readonly[=yes|no]", "open the image without write access (default no)",
     [](const char* v, TargetOptions& o, std::string& why) {
       return parse_flag(v, o.disk.readonly, why);
     }},
    {"sync", "sync=F/O|reject|no",
     "offer synchronous transfer, period factor F, offset O\n"
     "(reject: offer it but reject SDTR; default no)",
     apply_sync},
    {"sync-reply", "sync-reply=F/O",
     "offer synchronous transfer and answer every SDTR\n"
     "with exactly factor F and offset O (0 to 255 each)",
     apply_sync_reply, nullptr, false, "sync"},
    {"disconnect", "disconnect=N", "disconnections per READ or WRITE when allowed (default 0)",
     [](const char* v, TargetOptions& o, std::string& why) {
       return apply_number(v, 0, 255, o.disk.disconnect, why);
     }},
    {"inquiry-length", "inquiry-length=N", "send at most N bytes of INQUIRY data (0 to 36)",
     [](const char* v, TargetOptions& o, std::string& why) {
       return apply_number(v, 0, 36, o.disk.inquiry_length, why);
     }},
    {"ready", "ready[=yes|no]",
     "the medium is ready (default yes); no: medium\n"
     "commands end in CHECK CONDITION, not ready",
     [](const char* v, TargetOptions& o, std::string& why) {
       return parse_flag(v, o.disk.ready, why);
     }},
    {"unit-attention", "unit-attention[=yes|no]",
     "a unit attention after power-on and reset (default yes)",
     [](const char* v, TargetOptions& o, std::string& why) {
       return parse_flag(v, o.disk.unit_attention, why);
     }},
    {"timeout", "timeout=S",
     "seconds an iscsi= target may take to answer a login\n"
     "or command (1 to 3600, default 10)",
     [](const char* v, TargetOptions& o, std::string& why) {
       return apply_number(v, 1, 3600, o.disk.iscsi_timeout, why);
     }},
    {"fault", "fault=KIND[:CMD]", "misbehave as KIND, in every command or only in CMD.",
     apply_fault, fault_words},
};

}  // namespace

// The span refers to the static table, so it stays valid as long as the program runs.
std::span<const Key<TargetOptions>> target_keys() {
  return kKeys;
}

bool parse_target(const char* arg, TargetOptions& out, std::string& error) {
  const std::string whole = arg == nullptr ? "" : arg;
  // Collected before the first check, since even a refusal over the id quotes the whole argument.
  const std::vector<std::string> secrets = credentials(whole);
  auto refuse = [&](const std::string& why) {
    error = without("--target " + whole + ": " + why, secrets);
    return false;
  };
  // The order of the tests matters: the empty argument, which a null `arg` also becomes, is caught
  // before its first character is read. A lone "3" passes as a target without keys, while "12:"
  // fails because its second character is no colon.
  if (whole.empty() || whole[0] < '0' || whole[0] > '6' || (whole.size() > 1 && whole[1] != ':'))
    return refuse("expected ID:KEY=VALUE,... with ID 0 to 6");
  TargetOptions o;
  o.id = whole[0] - '0';
  std::string why;
  // "0:sync=50/8" passes on "sync=50/8". A lone digit must start at 1, which gives an empty list;
  // starting at 2 would be past the end, and substr would throw.
  if (!apply_keys(target_keys(), std::string_view(whole).substr(whole.size() > 1 ? 2 : 1), o, why))
    return refuse(why);
  if (!o.disk.iscsi.empty()) {
    // Keys are judged by their values against a default DiskOptions, not by whether they were
    // written, so one that repeats its default is accepted next to iscsi=.
    const sim::disk::DiskOptions plain;
    if (!o.disk.image.empty() || o.disk.size != plain.size || o.disk.block != plain.block ||
        o.disk.inquiry_length != plain.inquiry_length || o.disk.ready != plain.ready)
      return refuse(
          "iscsi= takes no image, size, block, inquiry-length or ready (the real unit has its "
          "own)");
  }
  if (o.disk.iscsi.empty() && o.disk.iscsi_timeout != sim::disk::DiskOptions{}.iscsi_timeout)
    return refuse("timeout= is for iscsi= targets only");
  // The default size (64M) holds a block of any allowed length, so these
  // only refuse what size= and block= asked for together.
  if (o.disk.size < o.disk.block) return refuse("size is smaller than one block");
  // Exactly 2^32 blocks still pass, as the last one then has address 2^32 - 1. With 512-byte
  // blocks that is 2^41 bytes. The division rounds down, so an incomplete last block isn't
  // counted.
  if (o.disk.size / o.disk.block > (1ull << 32))
    return refuse("size holds more blocks than a 32-bit block address reaches");
  // The only write to `out`, after the last check that can refuse.
  out = std::move(o);
  return true;
}

}  // namespace app
