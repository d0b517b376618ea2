/*
 * Decides what a SCSI command does to a simulated disk and describes the outcome in a Plan:
 * status, data or transfer, and simulated time. ImageUnit::execute() screens the command first and
 * then runs the handler found by opcode; a handler refuses by storing sense data in the unit and
 * resetting the plan. READ and WRITE handlers merely set up the transfer, whose bytes go later
 * through ImageUnit::read() and write() using that same plan. The unit carries sense data, a
 * pending unit attention and the head position from one command to the next.
 */
#include "sim/disk/commands.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "sim/bus/scsi.h"
#include "sim/disk/faults.h"
#include "sim/scsi/cdb.h"

namespace sim::disk {

namespace {

using namespace scsi;
using scsi::cdb::block6;
using scsi::cdb::blocks6;

// Refuses the command: the reason goes into the unit for a later REQUEST SENSE, and the plan
// starts afresh so that no data or transfer set up earlier survives. That also wipes the time and
// the fault command, which execute() puts back.
void check(ImageUnit& unit, Plan& plan, const Sense& s) {
  unit.sense = s;
  plan = Plan{};
  plan.status = kCheckCondition;
}

// Sends at most `alloc` bytes of `bytes`.
void send_data(Plan& plan, const uint8_t* bytes, std::size_t n, std::size_t alloc) {
  n = std::min(n, alloc);
  plan.data.assign(bytes, bytes + n);
  plan.length = n;
  // An allocation length of 0 is no error: the command succeeds without a data transfer.
  plan.dir = n > 0 ? Direction::kIn : Direction::kNone;
}

// Time to move the head, in proportion to the distance: half the disk costs kSeekBaseNs plus half
// of kSeekFullNs. Staying in place costs nothing, and an empty medium returns early because the
// division would be by zero.
uint64_t seek_ns(ImageUnit& unit, uint64_t lba) {
  uint64_t from = unit.head;
  uint64_t distance = lba > from ? lba - from : from - lba;
  if (distance == 0 || unit.blocks == 0) return 0;
  return kSeekBaseNs + kSeekFullNs * distance / unit.blocks;
}

// INQUIRY standard data.
constexpr char kVendor[] = "VYXSIM  ";
// The strings are padded with spaces to the exact widths of their INQUIRY fields, 8, 16 and 4
// bytes. They are copied without the terminating null, so a changed text must keep its width.
constexpr char kProduct[] = "VIRTUAL DISK    ";
constexpr char kRevision[] = "1.0 ";
constexpr int kInquiryLength = 36;

void inquiry_data(const ImageUnit& unit, int lun, uint8_t out[kInquiryLength]) {
  std::memset(out, 0, kInquiryLength);
  // Peripheral qualifier 3, type 1Fh: no unit at this LUN.
  out[0] = lun == 0 ? 0x00 : 0x7F;
  out[2] = 0x02;  // SCSI-2
  out[3] = 0x02;  // response data format 2
  // The additional length counts the bytes after this one: 36 - 5 = 31.
  out[4] = kInquiryLength - 5;
  out[7] = unit.sync_offered ? 0x10 : 0x00;
  std::memcpy(out + 8, kVendor, 8);
  std::memcpy(out + 16, kProduct, 16);
  std::memcpy(out + 32, kRevision, 4);
}

// Nothing is left to do here: execute() has already screened the command, and an untouched plan
// means good status.
void do_test_unit_ready(ImageUnit&, const uint8_t*, Plan&) {}

void do_inquiry(ImageUnit& unit, const uint8_t* cdb, Plan& plan) {
  if (cdb::evpd(cdb)) return check(unit, plan, sense::invalid_field(1));  // no vital product data
  // A page code has a meaning only together with EVPD, which was refused above.
  if (cdb[2] != 0) return check(unit, plan, sense::invalid_field(2));
  uint8_t data[kInquiryLength];
  inquiry_data(unit, 0, data);
  // Two limits apply: the configured length, itself held to the 36 bytes that exist, and the
  // host's allocation length in byte 4.
  send_data(plan, data, std::min<std::size_t>(unit.inquiry_length, kInquiryLength), cdb[4]);
}

void do_read_capacity(ImageUnit& unit, const uint8_t* cdb, Plan& plan) {
  if (cdb::reladr(cdb))
    return check(unit, plan, sense::invalid_field(1));  // no relative addressing
  // An address is accepted only with PMI set, and the answer is then the same as without it.
  if (!cdb::pmi(cdb) && cdb::block10(cdb) != 0) return check(unit, plan, sense::invalid_field(2));
  uint8_t data[8];
  // The host gets the address of the last block, not the count. The constructor caps the count at
  // 2^32, so the highest address still fits in 32 bits.
  put32(data, uint32_t(unit.blocks - 1));
  put32(data + 4, unit.block);
  send_data(plan, data, sizeof data, sizeof data);
}

// READ and WRITE once their address and length are decoded.
void medium_transfer(ImageUnit& unit, Plan& plan, uint64_t lba, uint64_t count, bool write) {
  // The sum is taken in 64 bits, so it does not wrap for 32-bit addresses. With 100 blocks,
  // address 99 and count 1 pass and count 2 fails; address 100 fails even with count 0.
  if (lba >= unit.blocks || lba + count > unit.blocks)
    return check(unit, plan, sense::lba_out_of_range(uint32_t(lba)));
  if (write && unit.readonly) return check(unit, plan, sense::write_protected());
  // The seek is measured from the old head position, so this must come before the head moves. Both
  // follow the refusals, so a refused command leaves the head where it was.
  plan.busy_ns += seek_ns(unit, lba);
  // The head rests just past the last block, which makes a following sequential transfer free of
  // seek time.
  unit.head = lba + count;
  plan.rw = true;
  // A count of zero is a valid command that seeks and ends with good status but moves no data.
  if (count == 0) return;
  plan.medium = true;
  plan.block = unit.block;
  plan.lba = lba;
  plan.length = count * unit.block;
  plan.dir = write ? Direction::kOut : Direction::kIn;
}

void do_read6(ImageUnit& unit, const uint8_t* cdb, Plan& plan) {
  medium_transfer(unit, plan, block6(cdb), blocks6(cdb), false);
}

void do_write6(ImageUnit& unit, const uint8_t* cdb, Plan& plan) {
  medium_transfer(unit, plan, block6(cdb), blocks6(cdb), true);
}

void do_read10(ImageUnit& unit, const uint8_t* cdb, Plan& plan) {
  if (cdb::reladr(cdb)) return check(unit, plan, sense::invalid_field(1));
  medium_transfer(unit, plan, cdb::block10(cdb), cdb::length10(cdb), false);
}

void do_write10(ImageUnit& unit, const uint8_t* cdb, Plan& plan) {
  if (cdb::reladr(cdb)) return check(unit, plan, sense::invalid_field(1));
  medium_transfer(unit, plan, cdb::block10(cdb), cdb::length10(cdb), true);
}

void do_request_sense(ImageUnit& unit, const uint8_t* cdb, Plan& plan) {
  Sense s = unit.sense;
  // Stored sense data comes first. Without it, a pending unit attention is reported and thereby
  // used up, and failing that a unit that is not ready says so each time it is asked.
  if (s.key == kNoSense && s.asc == 0) {
    if (unit.unit_attention) {
      s = sense::reset_occurred();
      unit.unit_attention = false;
    } else if (!unit.ready) {
      s = sense::not_ready();
    }
  }
  // Reporting the sense data clears it, even when the allocation length cuts it short or is 0.
  unit.sense = {};
  uint8_t data[kSenseLength];
  encode_sense(s, data);
  send_data(plan, data, sizeof data, cdb[4]);
}

void do_format_unit(ImageUnit& unit, const uint8_t* cdb, Plan& plan) {
  // Only the target's own format: no parameter list, so no defect lists.
  if (cdb::fmtdata(cdb)) return check(unit, plan, sense::invalid_field(1));
  if (unit.readonly) return check(unit, plan, sense::write_protected());
  // The medium is erased right here, after the checks that can still refuse the command; the time
  // below is simulated.
  if (!unit.image->zero_all()) return check(unit, plan, sense::format_failed());
  uint64_t bytes = unit.blocks * unit.block;
  plan.format = true;
  // Whole MiB are charged, plus a sixteenth of one so that a tiny image takes time too: 10.5 MiB
  // costs 10 + 1/16 times kFormatNsPerMiB.
  plan.busy_ns += bytes / (1u << 20) * kFormatNsPerMiB + kFormatNsPerMiB / 16;
  unit.head = 0;
}

// Mode pages. Current values equal the defaults (there is no MODE SELECT);
// nothing is changeable, and nothing can be saved.
constexpr int kHeads = 16;
constexpr int kSectorsPerTrack = 63;

// The values are those of the page control field in the CDB. Current and default need no separate
// handling because their pages are equal.
enum PageControl { kCurrent = 0, kChangeable = 1, kDefault = 2, kSaved = 3 };

// The pages this disk has, in the order they are sent when page code 3Fh asks for the full set. A
// code added here needs a case in append_page(), or it goes out as an empty page.
constexpr uint8_t kPages[] = {0x01, 0x02, 0x03, 0x04, 0x08};

void append_page(const ImageUnit& unit, uint8_t code, unsigned pc, std::vector<uint8_t>& out) {
  // Room for the largest page: a 2-byte header and 16h (22) bytes after it. A longer page needs a
  // larger array.
  std::array<uint8_t, 24> p{};
  int len = 0;
  switch (code) {
    case 0x01:  // read-write error recovery
      len = 0x0A;
      p[2] = 0xC0;  // AWRE, ARRE
      p[3] = 1;     // read retry count
      p[8] = 1;     // write retry count
      break;
    case 0x02:  // disconnect-reconnect
      len = 0x0E;
      p[2] = 0x80;  // buffer full ratio
      p[3] = 0x80;  // buffer empty ratio
      break;
    case 0x03: {  // format device
      len = 0x16;
      put16(&p[10], kSectorsPerTrack);
      put16(&p[12], std::min<uint32_t>(unit.block, 0xFFFF));
      put16(&p[14], 1);  // interleave
      p[20] = 0x40;      // hard sectored
      break;
    }
    case 0x04: {  // rigid disk geometry
      len = 0x16;
      uint64_t per_cylinder = uint64_t(kHeads) * kSectorsPerTrack;
      // Rounded up so that a partly filled last cylinder counts: at 16 * 63 = 1008 blocks each,
      // 1009 blocks make 2 cylinders.
      uint64_t cylinders = (unit.blocks + per_cylinder - 1) / per_cylinder;
      put24(&p[2], uint32_t(std::min<uint64_t>(cylinders, 0xFFFFFF)));
      p[5] = kHeads;
      put16(&p[20], 5400);  // medium rotation rate
      break;
    }
    case 0x08:  // caching: writes reach the medium before status, so no write cache
      len = 0x0A;
      break;
  }
  // The changeable form is a mask of the bits a host may alter, here none. The page code and
  // length are written afterwards so that they survive the fill.
  if (pc == kChangeable) p.fill(0);
  p[0] = code;
  p[1] = uint8_t(len);
  out.insert(out.end(), p.begin(), p.begin() + 2 + len);
}

// Builds the header, an optional block descriptor and the pages, for both the 6-byte and the
// 10-byte command. The header's lengths are filled in last, when the total size is known.
void mode_sense(ImageUnit& unit, const uint8_t* cdb, Plan& plan, bool ten, std::size_t alloc) {
  const unsigned pc = cdb::page_control(cdb);
  const unsigned code = cdb::page_code(cdb);
  const bool dbd = cdb::dbd(cdb);
  if (pc == kSaved) return check(unit, plan, sense::saving_not_supported());
  bool known =
      code == 0x3F || std::find(std::begin(kPages), std::end(kPages), code) != std::end(kPages);
  if (!known) return check(unit, plan, sense::invalid_field(2));
  std::vector<uint8_t> out(ten ? 8 : 4, 0);
  uint8_t device_specific = unit.readonly ? 0x80 : 0x00;
  if (!dbd) {
    uint8_t bd[8] = {};
    // The fields are 24 bits wide, so a larger disk reports FFFFFFh blocks here; its real size
    // comes from READ CAPACITY.
    put24(bd + 1, uint32_t(std::min<uint64_t>(unit.blocks, 0xFFFFFF)));
    put24(bd + 5, std::min<uint32_t>(unit.block, 0xFFFFFF));
    out.insert(out.end(), bd, bd + 8);
  }
  for (uint8_t page : kPages)
    if (code == 0x3F || code == page) append_page(unit, page, pc, out);
  // The mode data length leaves out its own field, 2 bytes or 1. It is taken before the cut to the
  // allocation length, so the host learns how much there is: the caching page with a descriptor is
  // 4 + 8 + 12 = 24 bytes and reports 23 in the short form.
  if (ten) {
    put16(&out[0], uint32_t(out.size() - 2));
    out[3] = device_specific;
    put16(&out[6], dbd ? 0 : 8);
  } else {
    out[0] = uint8_t(out.size() - 1);
    out[2] = device_specific;
    out[3] = dbd ? 0 : 8;
  }
  send_data(plan, out.data(), out.size(), alloc);
}

void do_mode_sense6(ImageUnit& unit, const uint8_t* cdb, Plan& plan) {
  mode_sense(unit, cdb, plan, false, cdb[4]);
}
void do_mode_sense10(ImageUnit& unit, const uint8_t* cdb, Plan& plan) {
  mode_sense(unit, cdb, plan, true, cdb::length10(cdb));
}

struct Handler {
  uint8_t code;
  void (*run)(ImageUnit&, const uint8_t* cdb, Plan&);
};

// The commands this disk carries out. execute() uses the find_command() entry of an opcode found
// here without testing it, so a new line needs an entry there as well.
constexpr Handler kHandlers[] = {
    {op::kTestUnitReady, do_test_unit_ready},
    {op::kRequestSense, do_request_sense},
    {op::kFormatUnit, do_format_unit},
    {op::kRead6, do_read6},
    {op::kWrite6, do_write6},
    {op::kInquiry, do_inquiry},
    {op::kModeSense6, do_mode_sense6},
    {op::kReadCapacity, do_read_capacity},
    {op::kRead10, do_read10},
    {op::kWrite10, do_write10},
    {op::kModeSense10, do_mode_sense10},
};

const Handler* find_handler(uint8_t code) {
  for (const Handler& h : kHandlers)
    if (h.code == code) return &h;
  return nullptr;
}

}  // namespace

ImageUnit::ImageUnit(const DiskOptions& options, std::unique_ptr<Image> medium)
    : image(std::move(medium)) {
  block = options.block;
  // A partial block at the end of the image is not used: 1000000 bytes in blocks of 512 give 1953
  // blocks and 64 spare bytes. The cap keeps block addresses within 32 bits.
  blocks = std::min<uint64_t>(image->size() / options.block, 1ull << 32);
  // Either the option or an image that cannot be written makes the disk write-protected.
  readonly = options.readonly || !image->writable();
  ready = options.ready;
  unit_attention_on_reset = options.unit_attention;
  sync_offered = options.sync != SyncMode::kNo;
  inquiry_length = options.inquiry_length;
  reset();  // power-on
}

bool implements(uint8_t code) {
  return find_handler(code) != nullptr;
}

int command_length(uint8_t code) {
  if (const Command* c = find_command(code)) return c->length;
  // A group without a length of its own: the opcode byte alone, then the
  // refusal of the command.
  const int n = command_length_of_group(code);
  return n != 0 ? n : 1;
}

// The order of the tests decides which error a host sees when several apply: wrong LUN, pending
// unit attention, unknown opcode, control byte, then not ready. Later steps rely on earlier ones,
// such as the control byte test on a known opcode.
Plan ImageUnit::execute(const uint8_t* cdb, int lun) {
  ImageUnit& unit = *this;
  Plan plan;
  plan.busy_ns = kCommandNs;
  const Handler* handler = find_handler(cdb[0]);
  const Command* command = find_command(cdb[0]);
  plan.command = fault_command(cdb[0]);
  // Resetting the plan loses the fault command, so it is saved and restored around check(). The
  // time goes back to the plain command time, dropping whatever a handler had added.
  auto fail = [&](const Sense& s) {
    FaultCommand tied = plan.command;
    check(unit, plan, s);
    plan.busy_ns = kCommandNs;
    plan.command = tied;
    return plan;
  };
  if (lun != 0) {
    // No unit behind this LUN: INQUIRY says so, REQUEST SENSE reports why,
    // everything else is refused.
    if (cdb[0] == op::kInquiry) {
      uint8_t data[kInquiryLength];
      inquiry_data(unit, lun, data);
      send_data(plan, data, sizeof data, cdb[4]);
      return plan;
    }
    if (cdb[0] == op::kRequestSense) {
      uint8_t data[kSenseLength];
      encode_sense(sense::lun_not_supported(), data);
      send_data(plan, data, sizeof data, cdb[4]);
      return plan;
    }
    return fail(sense::lun_not_supported());
  }
  // Sense data lives until the next command; REQUEST SENSE reads it.
  if (cdb[0] != op::kRequestSense) unit.sense = {};
  // The first other command after a reset is not carried out but reports the reset, once; sent
  // again, it runs. INQUIRY passes without using up the condition.
  if (unit.unit_attention && cdb[0] != op::kInquiry && cdb[0] != op::kRequestSense) {
    unit.unit_attention = false;
    return fail(sense::reset_occurred());
  }
  if (handler == nullptr) return fail(sense::invalid_opcode());
  // Control byte: linked commands are not supported.
  if (cdb::control(cdb, command->length) & 0x03)
    return fail(sense::invalid_field(command->length - 1));
  if (!unit.ready && command->medium) return fail(sense::not_ready());
  handler->run(unit, cdb, plan);
  // The handler has already stored its reason, so the same sense data is passed again just to have
  // the plan's time and fault command restored.
  if (plan.status != kGood) return fail(unit.sense);
  return plan;
}

bool ImageUnit::read(Plan& plan, uint64_t offset, uint8_t* dst, std::size_t n) {
  // The offset counts bytes from the start of the transfer, so a long transfer can be read in
  // pieces with one plan.
  uint64_t at = plan.lba * block + offset;
  if (image->read(at, dst, n)) return true;
  // Names the block where the failed piece starts: at address 100 with blocks of 512, offset 1536
  // gives block 103. The good status planned earlier is replaced, so the caller must look at it
  // again after a false return.
  sense = sense::read_error(uint32_t(plan.lba + offset / block));
  plan.status = kCheckCondition;
  return false;
}

bool ImageUnit::write(Plan& plan, uint64_t offset, const uint8_t* src, std::size_t n) {
  uint64_t at = plan.lba * block + offset;
  // The image tells how many bytes it took, so a short write can be placed exactly: offset 1024
  // with 700 bytes done is byte 1724, which lies in the fourth block of the transfer, plan.lba +
  // 3.
  std::size_t done = image->write(at, src, n);
  if (done == n) return true;
  // The information field names the first block that is not (all) written.
  sense = sense::write_error(uint32_t(plan.lba + (offset + done) / block));
  plan.status = kCheckCondition;
  return false;
}

}  // namespace sim::disk
