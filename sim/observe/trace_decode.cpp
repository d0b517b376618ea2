/*
 * Turns raw bus bytes and register values into the wording of the trace. The describe functions
 * keep no state: each checks how many bytes it was given, then reads fields at fixed positions and
 * looks up names in tables. Messages are different, because one may arrive in several transfers.
 * MessageDecoder collects its bytes across calls to feed, asks needed whether the message is
 * whole, and has describe word the part that arrived in this call.
 */
#include "sim/observe/trace_decode.h"

#include <cstdarg>
#include <cstdio>

#include "sim/bus/scsi.h"
#include "sim/chip/chip_registers.h"
#include "sim/observe/trace_names.h"
#include "sim/scsi/cdb.h"
#include "sim/scsi/commands.h"
#include "sim/scsi/messages.h"
#include "sim/text/text_format.h"

namespace sim::trace {
namespace {

using scsi::be16;
using scsi::be32;
using scsi::Shown;
namespace cdb = scsi::cdb;
namespace msg = scsi::msg;

// The fields of a command the table says how to show, after its name.
std::string command_fields(const uint8_t* c, const scsi::Command& command) {
  // Worked out for every command, though only the allocation, parameter list and mode sense forms
  // print it. Each text returned below starts with a space because it is appended directly to the
  // command name.
  const uint64_t length = scsi::length_field(c, command);
  switch (command.shown) {
    case Shown::kNothing:
      break;
    case Shown::kAllocation:
      return format(" allocation length %u", unsigned(length));
    case Shown::kParameterList:
      return format(" parameter list length %u", unsigned(length));
    case Shown::kFormat:
      return format(" FmtData %u, CmpLst %u, defect list format %u, interleave %u",
                    unsigned(cdb::fmtdata(c)), unsigned(cdb::cmplst(c)), cdb::defect_list_format(c),
                    cdb::interleave(c));
    case Shown::kBlockLength6:
      return format(" block %u, length %u", cdb::block6(c), cdb::blocks6(c));
    case Shown::kBlock6:
      return format(" block %u", cdb::block6(c));
    case Shown::kInquiry:
      // SCSI-2's allocation length is byte 4 alone (byte 3 is reserved).
      if (cdb::evpd(c)) return format(" EVPD page 0x%02X, allocation length %u", c[2], c[4]);
      return format(" allocation length %u", c[4]);
    case Shown::kModeSense:
      return format(" page code 0x%02X, page control %s, allocation length %u%s", cdb::page_code(c),
                    names::name_of(names::kPageControl, cdb::page_control(c)), unsigned(length),
                    cdb::dbd(c) ? ", DBD" : "");
    case Shown::kCapacity:
      return format(" block %u%s", cdb::block10(c), cdb::pmi(c) ? ", PMI" : "");
    case Shown::kBlockLength10:
      return format(" block %u, length %u", cdb::block10(c), cdb::length10(c));
    case Shown::kBlock10:
      return format(" block %u", cdb::block10(c));
  }
  return "";
}

// Text fields of inquiry data, with anything unprintable shown as '.'.
std::string printable(const uint8_t* p, std::size_t n) {
  // Keeps one character per byte, so padding and field width stay visible; only 0x20 to 0x7E pass
  // unchanged.
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += (p[i] >= 0x20 && p[i] < 0x7F) ? char(p[i]) : '.';
  return s;
}

// Disconnect privilege is the initiator's to grant: in a target's IDENTIFY
// that bit is reserved.
std::string identify(uint8_t m, bool from_target) {
  std::string text = format("IDENTIFY LUN %u", m & 7u);
  if (!from_target)
    text += (m & msg::kIdentifyDisconnect) ? ", disconnect allowed" : ", no disconnect";
  if (m & msg::kIdentifyTargetRoutine) text += ", target routine";
  return text;
}

// The part of an extended message after its length byte: code and arguments.
std::string extended(const uint8_t* body, std::size_t n) {
  // Needs at least one byte. Each decoded form also requires its exact length, so a message with a
  // known code but another length falls through to its name and length, and no missing argument is
  // read.
  const uint8_t code = body[0];
  if (code == msg::kSdtr && n == 3) {
    return format("SYNCHRONOUS DATA TRANSFER REQUEST, period %u ns, offset %u", body[1] * 4u,
                  body[2]);
  }
  if (code == msg::kWdtr && n == 2) {
    // The width is 8 shifted left by the exponent: 0 gives 8 bits, 1 gives 16, 3 gives 64. Larger
    // exponents are shown as they came.
    if (body[1] <= 3) return format("WIDE DATA TRANSFER REQUEST, width %u bits", 8u << body[1]);
    return format("WIDE DATA TRANSFER REQUEST, exponent %u", body[1]);
  }
  if (code == msg::kModifyDataPointer && n == 5) {
    // The argument is signed, so 0xFFFFFFFC reads as -4.
    return format("MODIFY DATA POINTER, argument %d", int32_t(be32(body + 1)));
  }
  if (const char* name = names::name_of(names::kExtendedMessages, code)) {
    return format("%s (length %zu)", name, n);
  }
  return format("extended message code 0x%02X", code);
}

// Names bytes `from` to `to` of an extended message body that arrive on
// their own, e.g. "transfer period 200 ns" for the second byte of an SDTR.
std::string extended_bytes(const uint8_t* body, std::size_t from, std::size_t to) {
  // The meaning of a byte depends on the code in body[0], so `body` must point at the start of the
  // message body even when `from` lies further on.
  std::string text;
  for (std::size_t i = from; i < to; ++i) {
    std::string part;
    if (i == 0) {
      const char* name = names::name_of(names::kExtendedMessages, body[0]);
      part = name != nullptr ? name : format("extended message code 0x%02X", body[0]);
    } else if (body[0] == msg::kSdtr && i == 1) {
      part = format("transfer period %u ns", body[1] * 4u);
    } else if (body[0] == msg::kSdtr && i == 2) {
      part = format("REQ/ACK offset %u", body[2]);
    } else if (body[0] == msg::kWdtr && i == 1) {
      part = format("transfer width exponent %u", body[1]);
    } else {
      part = format("argument byte %zu", i);
    }
    text += text.empty() ? part : ", " + part;
  }
  return text;
}

// Mode parameters: the header, the first block descriptor and the codes of
// the pages that follow, as far as the bytes reach.
std::string mode_data(bool ten, const uint8_t* b, std::size_t n) {
  // MODE SENSE(10) data has an 8-byte header with two-byte lengths, MODE SENSE(6) data a 4-byte
  // one with one-byte lengths.
  const std::size_t header = ten ? 8 : 4;
  if (n < header) return "";
  const uint32_t length = ten ? be16(b) : b[0];
  const uint8_t specific = ten ? b[3] : b[2];
  const std::size_t descriptors = ten ? be16(b + 6) : b[3];
  std::string text = format("mode data length %u, medium type 0x%02X%s", length, ten ? b[2] : b[1],
                            (specific & 0x80) ? ", write-protected" : "");
  if (descriptors >= 8 && n >= header + 8) {
    const uint8_t* d = b + header;
    // The masks keep the low 24 bits of each word; the top bytes hold the density code and a
    // reserved byte, which would otherwise inflate the numbers.
    text += format(", %u blocks of %u bytes", be32(d) & 0xFFFFFFu, be32(d + 4) & 0xFFFFFFu);
  }
  // A page in the subpage format (SPF, bit 6) has its subpage code in byte
  // 1 and a two-byte length in bytes 2 and 3; the others a one-byte length.
  std::string pages;
  int listed = 0;
  // Starts after all the descriptors the header declares, not just the one shown. If that count
  // reaches past the data, no page is listed.
  for (std::size_t at = header + descriptors; at < n;) {
    if (++listed > 12) {
      pages += " ...";
      break;
    }
    const bool subpage = b[at] & 0x40;
    pages += format(" 0x%02X", b[at] & 0x3Fu);
    if (subpage && at + 1 < n) pages += format("/0x%02X", b[at + 1]);
    // The page code is already listed, so a page cut off here still shows. Going on needs its
    // length field, which ends at byte 3 in the subpage format and at byte 1 otherwise.
    if (at + (subpage ? 3 : 1) >= n) break;
    // The length does not count the bytes up to and including itself: a one-byte length of 0x0A
    // moves on by 12. The step is at least 2, so the loop ends.
    at += subpage ? 4u + be16(b + at + 2) : 2u + b[at + 1];
  }
  if (!pages.empty()) text += ", pages" + pages;
  return text;
}

}  // namespace

std::string describe_condition(int reg, uint8_t bit) {
  const char* reg_name = chip::register_name(reg);
  // The table key holds the register in the upper bits and the condition bit in the low byte:
  // register 0x42 with bit 0x04 looks up 0x4204.
  const char* meaning = names::name_of(names::kConditions, uint32_t(reg) << 8 | bit);
  std::string text =
      reg_name != nullptr ? format("%s 0x%02X", reg_name, bit) : format("0x%02X 0x%02X", reg, bit);
  return text + " " + (meaning != nullptr ? meaning : "(no meaning defined)");
}

std::string describe_sync_xfer(uint8_t sync_xfer) {
  // An offset of 0 means asynchronous whatever the period bits say. Otherwise 0x18 gives 160 + 40
  // * 1 = 200 ns with offset 8.
  const unsigned offset = sync_xfer & 0x0F;
  if (offset == 0) return "asynchronous";
  return format("synchronous, period %u ns, offset %u", 160 + 40u * (sync_xfer >> 4), offset);
}

std::string describe_command(const uint8_t* cdb, std::size_t n) {
  if (n == 0) return "(no bytes)";
  const scsi::Command* command = scsi::find_command(cdb[0]);
  std::string text = command != nullptr ? command->name : format("opcode 0x%02X (unknown)", cdb[0]);
  // The length follows from the opcode's group. Where it is 0 there is nothing to check the block
  // against, so the text stops at the name.
  const std::size_t length = std::size_t(command_length_of_group(cdb[0]));
  if (length == 0) return text;
  // Must come before the LUN and the fields, which read further into the block without checking
  // `n`.
  if (n < length) return text + format(" (short: %zu of %zu bytes)", n, length);
  if (scsi::cdb::lun(cdb) != 0) text += format(" LUN %u", scsi::cdb::lun(cdb));
  return command != nullptr ? text + command_fields(cdb, *command) : text;
}

std::string describe_status(uint8_t status) {
  if (const char* name = names::name_of(names::kStatus, status)) return name;
  // Bits 7-6 and 0 are reserved; name what the rest says.
  if (const char* name = names::name_of(names::kStatus, status & 0x3Eu)) {
    // For example, 0x42 has no exact match, so it is masked to 0x02 and takes that entry's name.
    return format("%s (reserved bits set)", name);
  }
  return "(unknown status)";
}

// An empty result means there is nothing to add, and the trace then shows the byte count alone.
std::string describe_data_in(uint8_t opcode, const uint8_t* b, std::size_t n) {
  switch (opcode) {
    case scsi::op::kRequestSense: {
      // The mask ignores bits 7 and 0, so 0x70, 0x71, 0xF0 and 0xF1 are all accepted. Three bytes
      // are enough for the sense key; the additional codes need 14.
      if (n < 3 || (b[0] & 0x7E) != 0x70) return "";
      const unsigned key = b[2] & 0x0Fu;
      std::string text = format("sense key 0x%X %s", key, names::name_of(names::kSenseKeys, key));
      if (n >= 14) {
        const char* asc = names::name_of(names::kAdditionalSense, be16(b + 12));
        text += format(", ASC 0x%02X ASCQ 0x%02X", b[12], b[13]);
        if (asc != nullptr) text += format(" %s", asc);
      }
      return text;
    }
    case scsi::op::kReadCapacity:
      if (n < 8) return "";
      // This is the address of the last block, so the number of blocks is one more.
      return format("last block %u, block length %u", be32(b), be32(b + 4));
    case scsi::op::kModeSense6:
    case scsi::op::kModeSense10:
      return mode_data(opcode == scsi::op::kModeSense10, b, n);
    case scsi::op::kInquiry:
      // The last text field read below ends at byte 35.
      if (n < 36) return "";
      return format("device type 0x%02X, '%s' '%s' '%s'%s", b[0] & 0x1Fu,
                    printable(b + 8, 8).c_str(), printable(b + 16, 16).c_str(),
                    printable(b + 32, 4).c_str(), (b[7] & 0x10) ? ", synchronous offered" : "");
  }
  return "";
}

// Returns the full length of the message under way, or 0 while an extended message still lacks its
// length byte. At least one byte must be held. For 01 03 the result is 2 + 3 = 5.
std::size_t MessageDecoder::needed() const {
  const uint8_t first = message_[0];
  if (first == msg::kExtendedMessage) {
    if (message_.size() < 2) return 0;
    return 2 + (message_[1] == 0 ? 256u : message_[1]);  // a length of 0 means 256
  }
  if (first >= msg::kFirstTwoByte && first <= msg::kLastTwoByte) return 2;
  return 1;
}

// `first` is the index in message_ where the current piece begins, so bytes already reported are
// not described again. The sequence 01 03 01 32 0F in one piece gives "EXTENDED MESSAGE, length 3:
// SYNCHRONOUS DATA TRANSFER REQUEST, period 200 ns, offset 15".
std::string MessageDecoder::describe(std::size_t first, bool complete) const {
  const uint8_t m = message_[0];
  if (m >= msg::kIdentify) return identify(m, from_target_);
  if (m == msg::kExtendedMessage) {
    std::string text;
    if (first == 0) text = "EXTENDED MESSAGE";
    if (message_.size() >= 2 && first <= 1) {
      text += format(first == 0 ? ", length %u" : "extended message length %u", message_[1]);
    }
    const std::size_t body = first > 2 ? first - 2 : 0;  // where this piece enters the body
    const std::size_t have = message_.size() > 2 ? message_.size() - 2 : 0;
    if (first <= 2 && complete) {
      const std::string whole = extended(message_.data() + 2, have);
      return text.empty() ? whole : text + ": " + whole;
    }
    // The body came in parts, so its new bytes are named one by one, and the piece that ends the
    // message adds the whole meaning in parentheses. A final 0F on its own gives "REQ/ACK offset
    // 15 (SYNCHRONOUS DATA TRANSFER REQUEST, ...)".
    if (have > body) {
      std::string bytes = extended_bytes(message_.data() + 2, body, have);
      if (complete) bytes += " (" + extended(message_.data() + 2, have) + ")";
      text = text.empty() ? bytes : text + ": " + bytes;
    }
    return text;
  }
  const char* name = names::name_of(names::kMessages, m);
  if (name == nullptr) return format("message 0x%02X (unknown)", m);
  if (m >= msg::kFirstTwoByte && m <= msg::kLastTwoByte) {
    return complete ? format("%s 0x%02X", name, message_[1]) : std::string(name);
  }
  return name;
}

std::vector<MessageDecoder::Piece> MessageDecoder::feed(const uint8_t* bytes, std::size_t n) {
  std::vector<Piece> pieces;
  Piece piece;
  // Bytes left from an earlier call are still in message_, so this piece starts after them.
  std::size_t first = message_.size();
  for (std::size_t i = 0; i < n; ++i) {
    message_.push_back(bytes[i]);
    piece.bytes.push_back(bytes[i]);
    const std::size_t need = needed();
    if (need != 0 && message_.size() >= need) {
      piece.text = describe(first, true);
      pieces.push_back(std::move(piece));
      piece = Piece{};
      // The next byte begins a new message, so one call can return several pieces.
      message_.clear();
      first = 0;
    }
  }
  // The transfer ended inside a message. Its bytes are reported now but stay in message_, so the
  // next call can continue it.
  if (!piece.bytes.empty()) {
    piece.text = describe(first, false);
    pieces.push_back(std::move(piece));
  }
  return pieces;
}

}  // namespace sim::trace
