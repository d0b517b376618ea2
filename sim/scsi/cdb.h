// Field decoders of command blocks and the big-endian numbers SCSI carries:
// every reader of a command block (the disk, the pass-through, the trace,
// the tests) takes its fields from here, so each field is decoded once.
#pragma once

#include <cstdint>

namespace sim::scsi {

constexpr uint32_t be16(const uint8_t* p) {
  return uint32_t(p[0]) << 8 | p[1];
}
constexpr uint32_t be24(const uint8_t* p) {
  return uint32_t(p[0]) << 16 | be16(p + 1);
}
constexpr uint32_t be32(const uint8_t* p) {
  return be16(p) << 16 | be16(p + 2);
}
// `bytes` bytes from `p` on, most significant first (at most 8).
constexpr uint64_t be(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | p[i];
  return v;
}

constexpr void put16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}
constexpr void put24(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 16);
  put16(p + 1, v);
}
constexpr void put32(uint8_t* p, uint32_t v) {
  put16(p, v >> 16);
  put16(p + 2, v);
}

namespace cdb {

// The logical unit number of SCSI-2's command blocks (byte 1, bits 7-5).
constexpr unsigned lun(const uint8_t* c) {
  return c[1] >> 5;
}

// 6-byte READ, WRITE and SEEK: a 21-bit block address in bytes 1 to 3, and
// a transfer length in byte 4 where 0 means 256 blocks.
constexpr uint32_t block6(const uint8_t* c) {
  return uint32_t(c[1] & 0x1F) << 16 | be16(c + 2);
}
constexpr uint32_t blocks6(const uint8_t* c) {
  return c[4] == 0 ? 256u : c[4];
}

// 10-byte commands: the block address in bytes 2 to 5, the transfer length
// in bytes 7 and 8.
constexpr uint32_t block10(const uint8_t* c) {
  return be32(c + 2);
}
constexpr uint32_t length10(const uint8_t* c) {
  return be16(c + 7);
}

// The control byte, last of the block; bits 1-0 ask for a linked command.
constexpr uint8_t control(const uint8_t* c, int length) {
  return c[length - 1];
}

// INQUIRY: EVPD (byte 1 bit 0) and the page it asks for.
constexpr bool evpd(const uint8_t* c) {
  return c[1] & 0x01;
}

// MODE SENSE: DBD (byte 1 bit 3), page control and page code of byte 2.
constexpr bool dbd(const uint8_t* c) {
  return c[1] & 0x08;
}
constexpr unsigned page_control(const uint8_t* c) {
  return c[2] >> 6;
}
constexpr unsigned page_code(const uint8_t* c) {
  return c[2] & 0x3Fu;
}

// READ CAPACITY: PMI (byte 8 bit 0) and RelAdr (byte 1 bit 0).
constexpr bool pmi(const uint8_t* c) {
  return c[8] & 0x01;
}
// READ(10), WRITE(10), READ CAPACITY: relative addressing (byte 1 bit 0).
constexpr bool reladr(const uint8_t* c) {
  return c[1] & 0x01;
}

// FORMAT UNIT: FmtData, CmpLst, defect list format and interleave.
constexpr bool fmtdata(const uint8_t* c) {
  return c[1] & 0x10;
}
constexpr bool cmplst(const uint8_t* c) {
  return c[1] & 0x08;
}
constexpr unsigned defect_list_format(const uint8_t* c) {
  return c[1] & 0x07u;
}
constexpr uint32_t interleave(const uint8_t* c) {
  return be16(c + 3);
}

}  // namespace cdb
}  // namespace sim::scsi
