/*
 * Drives the bus trace with hand-made events and compares the text it writes, then checks the
 * decoding functions below it directly. The helper class joins an observer to a memory stream, so
 * a test makes its calls in bus order and afterwards looks at the text in one go. Several tests
 * depend on what the observer remembers between calls: the last command, a half-received message,
 * the last instruction or a pending interrupt code. The order of calls is therefore part of each
 * such test, and moving one can change later lines.
 */
#include "sim/observe/trace.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sim/observe/trace_decode.h"
#include "tests/support/memory_stream.h"

namespace {

using sim::Phase;

// A trace writing into memory; text() returns everything written so far.
class Trace {
  vyx_test::MemoryStream out_;  // declared first: outlives the observer

 public:
  // The observer is built on the file of out_, so the stream must already exist here. Members are
  // initialised in declaration order, whatever the order of an initialiser list.
  explicit Trace(bool script = false) : observer(sim::make_bus_trace(out_.file(), script)) {}
  std::string text() { return out_.text(); }
  // Taking the vector by value keeps the bytes alive for the whole call, even when a test passes a
  // braced list. An empty vector arrives as length 0.
  void send(int bus, uint64_t t, Phase phase, std::vector<uint8_t> bytes) {
    observer->transfer(bus, t, phase, bytes.data(), bytes.size());
  }
  std::unique_ptr<sim::BusObserver> observer;
};

// Times are nanoseconds, printed as seconds with nine decimals. The seconds are padded to four
// places, so 12'345'678'901 gives "  12.345678901" and stays in line with the one-digit times
// above it.
TEST(BusTrace, OneReadFromSelectionToBusFree) {
  Trace trace;
  auto& o = *trace.observer;
  o.arbitration(0, 1'000'000'000, 7);
  // The ids are passed as initiator, then target, but the text names the target first. The two
  // flags select "with ATN" and "answered".
  o.selection(0, 1'000'002'400, 7, 0, true, true);
  o.connection_setting(0, 1'000'002'400, 0x33, 0x18);
  trace.send(0, 1'000'010'000, Phase::kMessageOut, {0xC0});
  // The block address is the three bytes 0x01 0x23 0x45, high byte first: 0x012345 is 74565.
  // Length 2 counts blocks, which is why two moves of 512 bytes follow.
  trace.send(0, 1'000'020'000, Phase::kCommand, {0x08, 0x01, 0x23, 0x45, 0x02, 0x00});
  trace.send(0, 1'000'100'000, Phase::kDataIn, std::vector<uint8_t>(512));
  trace.send(0, 1'000'200'000, Phase::kDataIn, std::vector<uint8_t>(512));
  trace.send(0, 1'000'210'000, Phase::kStatus, {0x00});
  trace.send(0, 1'000'220'000, Phase::kMessageIn, {0x00});
  o.bus_free(0, 12'345'678'901, true);
  EXPECT_EQ(trace.text(),
            "   1.000000000 [0] ARBITRATION won by 7\n"
            "   1.000002400 [0] SELECTION of 0 by 7 with ATN: answered\n"
            "   1.000002400 [0] SETTING SCNTL3 0x33, SYNC_XFER 0x18: synchronous, period 200 ns, "
            "offset 8\n"
            "   1.000010000 [0] MESSAGE OUT C0  IDENTIFY LUN 0, disconnect allowed\n"
            "   1.000020000 [0] COMMAND 08 01 23 45 02 00  READ(6) block 74565, length 2\n"
            "   1.000100000 [0] DATA IN 512 bytes\n"
            "   1.000200000 [0] DATA IN 512 bytes\n"
            "   1.000210000 [0] STATUS 00  GOOD\n"
            "   1.000220000 [0] MESSAGE IN 00  COMMAND COMPLETE\n"
            "  12.345678901 [0] BUS FREE, expected disconnect\n");
}

// Two buses share one trace here. Lines come out in the order of the calls, with the bus number in
// brackets to tell them apart.
TEST(BusTrace, ConnectionEventsAndConditions) {
  Trace trace;
  auto& o = *trace.observer;
  o.selection(1, 5, 7, 3, false, false);
  o.condition(1, 6, 0x43, 0x04);
  // The low digit of the second setting is the offset. Here it is 0, so the transfer is
  // asynchronous and no period is printed.
  o.connection_setting(0, 7, 0x33, 0x00);
  trace.send(0, 8, Phase::kMessageIn, {0x04});
  o.bus_free(0, 9, true);
  // In a reselection the target acts: the first id, 2, is the device that reselects, and 7 is the
  // one reselected.
  o.reselection(0, 10, 2, 7);
  // From the target, an IDENTIFY is printed without a remark on disconnecting. The same byte 0x80
  // sent as MESSAGE OUT in the next test does get "no disconnect".
  trace.send(0, 11, Phase::kMessageIn, {0x80});
  o.bus_free(0, 12, false);
  o.condition(0, 12, 0x42, 0x04);
  // The last argument is the id that drives the reset. Id 7 is reported as the controller, 5 as a
  // target.
  o.bus_reset(0, 13, 7);
  o.bus_reset(0, 14, 5);
  EXPECT_EQ(trace.text(),
            "   0.000000005 [1] SELECTION of 3 by 7 without ATN: no answer, time-out\n"
            "   0.000000006 [1] CONDITION SIST1 0x04 selection time-out\n"
            "   0.000000007 [0] SETTING SCNTL3 0x33, SYNC_XFER 0x00: asynchronous\n"
            "   0.000000008 [0] MESSAGE IN 04  DISCONNECT\n"
            "   0.000000009 [0] BUS FREE, expected disconnect\n"
            "   0.000000010 [0] RESELECTION of 7 by 2\n"
            "   0.000000011 [0] MESSAGE IN 80  IDENTIFY LUN 0\n"
            "   0.000000012 [0] BUS FREE, unexpected disconnect\n"
            "   0.000000012 [0] CONDITION SIST0 0x04 unexpected disconnect\n"
            "   0.000000013 [0] BUS RESET driven by the controller (7)\n"
            "   0.000000014 [0] BUS RESET driven by target 5\n");
}

TEST(BusTrace, ExtendedMessagesSpanSeveralMoves) {
  Trace trace;
  // The request goes out in one move with the IDENTIFY; the reply comes in
  // three (first byte, length, the rest), as the script reads it.
  trace.send(0, 0, Phase::kMessageOut, {0x80, 0x01, 0x03, 0x01, 0x28, 0x08});
  // The text for each move depends on the bytes already collected: 0x01 alone opens an extended
  // message, and the 0x03 after it is then a length, not RESTORE POINTERS.
  trace.send(0, 0, Phase::kMessageIn, {0x01});
  trace.send(0, 0, Phase::kMessageIn, {0x03});
  // These bytes complete 01 03 01 32 08. The period factor counts units of 4 ns, so 0x32 = 50
  // gives 200 ns, while the 0x28 = 40 in the request gave 160 ns.
  trace.send(0, 0, Phase::kMessageIn, {0x01, 0x32, 0x08});
  // A 2-byte reply the script gives up on; the next connection starts afresh.
  trace.send(0, 0, Phase::kMessageIn, {0x01});
  trace.send(0, 0, Phase::kMessageIn, {0x02});
  trace.observer->bus_free(0, 0, false);
  // Without the reset at bus free, 0x07 and 0x02 would be swallowed as the two bytes still owed to
  // the abandoned message. Six bytes give five lines, because 0x23 takes the byte after it as its
  // argument.
  trace.send(0, 0, Phase::kMessageIn, {0x07, 0x02, 0x03, 0x23, 0x01, 0x42});
  // A complete message in one move gets its length and meaning on a single line. The width byte is
  // an exponent: 1 means 8 << 1 = 16 bits.
  trace.send(0, 0, Phase::kMessageIn, {0x01, 0x02, 0x03, 0x01});
  // The same reply a byte at a time: each byte named where it stands.
  for (uint8_t b : {0x01, 0x03, 0x01, 0x32, 0x08}) trace.send(0, 0, Phase::kMessageIn, {b});
  // When the reply comes byte by byte, the full summary waits for the last byte and stands in
  // brackets there. Until then only the byte at hand is explained.
  EXPECT_EQ(trace.text(),
            "   0.000000000 [0] MESSAGE OUT 80  IDENTIFY LUN 0, no disconnect\n"
            "   0.000000000 [0] MESSAGE OUT 01 03 01 28 08  EXTENDED MESSAGE, length 3: "
            "SYNCHRONOUS DATA TRANSFER REQUEST, period 160 ns, offset 8\n"
            "   0.000000000 [0] MESSAGE IN 01  EXTENDED MESSAGE\n"
            "   0.000000000 [0] MESSAGE IN 03  extended message length 3\n"
            "   0.000000000 [0] MESSAGE IN 01 32 08  SYNCHRONOUS DATA TRANSFER REQUEST, period "
            "200 ns, offset 8\n"
            "   0.000000000 [0] MESSAGE IN 01  EXTENDED MESSAGE\n"
            "   0.000000000 [0] MESSAGE IN 02  extended message length 2\n"
            "   0.000000000 [0] BUS FREE, unexpected disconnect\n"
            "   0.000000000 [0] MESSAGE IN 07  MESSAGE REJECT\n"
            "   0.000000000 [0] MESSAGE IN 02  SAVE DATA POINTER\n"
            "   0.000000000 [0] MESSAGE IN 03  RESTORE POINTERS\n"
            "   0.000000000 [0] MESSAGE IN 23 01  IGNORE WIDE RESIDUE 0x01\n"
            "   0.000000000 [0] MESSAGE IN 42  message 0x42 (unknown)\n"
            "   0.000000000 [0] MESSAGE IN 01 02 03 01  EXTENDED MESSAGE, length 2: WIDE DATA "
            "TRANSFER REQUEST, width 16 bits\n"
            "   0.000000000 [0] MESSAGE IN 01  EXTENDED MESSAGE\n"
            "   0.000000000 [0] MESSAGE IN 03  extended message length 3\n"
            "   0.000000000 [0] MESSAGE IN 01  SYNCHRONOUS DATA TRANSFER REQUEST\n"
            "   0.000000000 [0] MESSAGE IN 32  transfer period 200 ns\n"
            "   0.000000000 [0] MESSAGE IN 08  REQ/ACK offset 8 (SYNCHRONOUS DATA TRANSFER "
            "REQUEST, period 200 ns, offset 8)\n");
}

TEST(BusTrace, DataInIsReadAgainstTheLastCommandOfItsBus) {
  Trace trace;
  // Fixed-format sense data: the key is in byte 2, the ASC in byte 12 and the ASCQ in byte 13,
  // which stays 0 here.
  std::vector<uint8_t> sense(18);
  sense[0] = 0x70;
  sense[2] = 0x06;
  sense[12] = 0x29;
  // Bus 1 gets its command before bus 0 does. Were the last command shared between buses, the READ
  // would replace this REQUEST SENSE and the sense data on bus 1 would be printed as a bare count.
  trace.send(1, 0, Phase::kCommand, {0x03, 0x00, 0x00, 0x00, 0x12, 0x00});
  trace.send(0, 0, Phase::kCommand, {0x08, 0x00, 0x00, 0x00, 0x01, 0x00});
  trace.send(0, 0, Phase::kDataIn, sense);  // a READ's data: not sense
  trace.send(1, 0, Phase::kDataIn, sense);
  trace.send(1, 0, Phase::kDataIn, {0x70, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00});  // 7 bytes: no ASC
  trace.send(1, 0, Phase::kCommand, {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  // Two big-endian words: 0x0003FFFF is the last block, 262143, and 0x00000200 the block length,
  // 512.
  trace.send(1, 0, Phase::kDataIn, {0x00, 0x03, 0xFF, 0xFF, 0x00, 0x00, 0x02, 0x00});
  trace.send(1, 0, Phase::kCommand, {0x1A, 0x00, 0x3F, 0x00, 0xFF, 0x00});
  // The reply has 4 + 8 + 4 + 6 + 3 = 25 bytes, while its header claims 0x1B = 27; both numbers
  // are printed as they stand. The third header byte, 0x80, gives "write-protected", and the
  // fourth, 0x08, is the size of the block descriptor to step over. Page 0x08 announces ten bytes
  // but brings one, and is still listed.
  trace.send(1, 0, Phase::kDataIn,
             {0x1B, 0x00, 0x80, 0x08,                          // header, write-protected
              0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x02, 0x00,  // 2048 blocks of 512 bytes
              0x81, 0x02, 0x00, 0x00,                          // page 0x01 (saveable bit)
              0x03, 0x04, 0x00, 0x00, 0x00, 0x00,              // page 0x03
              0x08, 0x0A, 0x00});                              // page 0x08, cut short
  trace.send(1, 0, Phase::kCommand, {0x5A, 0, 0x3F, 0, 0, 0, 0, 0, 0x08, 0});
  // The ten-byte command has an eight-byte header with a two-byte length, so 0x00 0x06 reads as 6.
  // Read with the four-byte header of MODE SENSE(6), the length would come out as 0.
  trace.send(1, 0, Phase::kDataIn, {0x00, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
  trace.send(1, 0, Phase::kDataIn, {0x00, 0x06});  // shorter than its header
  // Data going out is only counted, even though the last command on this bus is still a MODE
  // SENSE.
  trace.send(1, 0, Phase::kDataOut, {0x00});
  // The hex dump stops after 16 bytes and gives the total instead. The decoder still takes its
  // fields from their usual places: byte 4 is 0x12, an allocation length of 18.
  trace.send(1, 0, Phase::kCommand, std::vector<uint8_t>(20, 0x12));
  EXPECT_EQ(trace.text(),
            "   0.000000000 [1] COMMAND 03 00 00 00 12 00  REQUEST SENSE allocation length 18\n"
            "   0.000000000 [0] COMMAND 08 00 00 00 01 00  READ(6) block 0, length 1\n"
            "   0.000000000 [0] DATA IN 18 bytes\n"
            "   0.000000000 [1] DATA IN 18 bytes: sense key 0x6 UNIT ATTENTION, ASC 0x29 ASCQ "
            "0x00 POWER ON, RESET, OR BUS DEVICE RESET OCCURRED\n"
            "   0.000000000 [1] DATA IN 7 bytes: sense key 0x5 ILLEGAL REQUEST\n"
            "   0.000000000 [1] COMMAND 25 00 00 00 00 00 00 00 00 00  READ CAPACITY block 0\n"
            "   0.000000000 [1] DATA IN 8 bytes: last block 262143, block length 512\n"
            "   0.000000000 [1] COMMAND 1A 00 3F 00 FF 00  MODE SENSE(6) page code 0x3F, page "
            "control current, allocation length 255\n"
            "   0.000000000 [1] DATA IN 25 bytes: mode data length 27, medium type 0x00, "
            "write-protected, 2048 blocks of 512 bytes, pages 0x01 0x03 0x08\n"
            "   0.000000000 [1] COMMAND 5A 00 3F 00 00 00 00 00 08 00  MODE SENSE(10) page code "
            "0x3F, page control current, allocation length 8\n"
            "   0.000000000 [1] DATA IN 8 bytes: mode data length 6, medium type 0x00\n"
            "   0.000000000 [1] DATA IN 2 bytes\n"
            "   0.000000000 [1] DATA OUT 1 byte\n"
            "   0.000000000 [1] COMMAND 12 12 12 12 12 12 12 12 12 12 12 12 12 12 12 12 ... (20 "
            "bytes)  INQUIRY allocation length 18\n");
}

// A page in the subpage format carries a two-byte length: read as a page of
// the old format, its subpage code would be taken for a length.
TEST(BusTrace, ModeDataListsSubpagesByTheirOwnLength) {
  Trace trace;
  std::vector<uint8_t> data = {0x00, 0x00, 0x00, 0x00};  // header, no block descriptor
  const std::vector<uint8_t> control = {0x0A, 0x0A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // 0x4A is page 0x0A with bit 0x40 set, and the length 0x001C = 28 follows the subpage code. With
  // that code 0x01 taken as the length, the page would end after three bytes and the 0x1C would
  // pass for the next page.
  std::vector<uint8_t> extension = {0x4A, 0x01, 0x00, 0x1C};  // 0x0A subpage 0x01, SPF set
  extension.resize(4 + 0x1C, 0);
  const std::vector<uint8_t> exceptions = {0x1C, 0x0A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (const std::vector<uint8_t>& page : {control, extension, exceptions})
    data.insert(data.end(), page.begin(), page.end());
  // The length byte does not count itself: 4 + 12 + 32 + 12 = 60 bytes in all, so it holds 59.
  data[0] = uint8_t(data.size() - 1);
  trace.send(0, 0, Phase::kCommand, {0x1A, 0x00, 0x3F, 0x00, 0xFF, 0x00});
  trace.send(0, 0, Phase::kDataIn, data);
  trace.send(0, 0, Phase::kDataIn, {0x07, 0, 0, 0, 0x4A, 0x01, 0x00, 0x1C});  // cut short
  // The data ends before the subpage code, so only the page number can be named. In the move
  // before, the code had arrived and is printed as 0x0A/0x01.
  trace.send(0, 0, Phase::kDataIn, {0x07, 0, 0, 0, 0x4A});
  const std::string text = trace.text();
  // The newline at the end of the pattern matters: it makes the check fail if further pages are
  // listed after 0x1C.
  EXPECT_NE(text.find("bytes: mode data length 59, medium type 0x00, pages 0x0A 0x0A/0x01 0x1C\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("8 bytes: mode data length 7, medium type 0x00, pages 0x0A/0x01\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("5 bytes: mode data length 7, medium type 0x00, pages 0x0A\n"),
            std::string::npos)
      << text;
}

TEST(BusTrace, ScriptInstructionsAsOffsetsFromTheFirstFetch) {
  const uint32_t self_test[] = {0x98080000, 0x00000001};
  const uint32_t dispatch[] = {0x878B0000, 0x00000030};
  Trace quiet;
  EXPECT_FALSE(quiet.observer->wants_instructions());  // the processor runs as untraced
  // An observer made without script tracing also ignores an instruction that is handed to it
  // anyway.
  quiet.observer->instruction(0, 0, 0x12340, self_test, 2);
  EXPECT_EQ(quiet.text(), "");

  Trace trace(true);
  EXPECT_TRUE(trace.observer->wants_instructions());
  trace.observer->instruction(0, 100, 0x12340, self_test, 2);
  // The first fetch at 0x12340 is offset 0, so this one is 0x010. The jump is relative to the
  // instruction after it: 0x10 + 8 + 0x30 = 0x048. On bus 1 the same words sit at offset 0 and
  // give 0x038.
  trace.observer->instruction(0, 200, 0x12350, dispatch, 2);
  trace.observer->instruction(0, 900, 0x12350, dispatch, 2);  // the same one after its wait
  trace.observer->condition(0, 900, 0x43, 0x04);
  // The line is printed again because a condition came in between; the repeat at 900 had none and
  // was dropped. The offset is still 0x010, so the condition does not move the starting point.
  trace.observer->instruction(0, 950, 0x12350, dispatch, 2);  // started there again
  trace.observer->instruction(1, 300, 0x20000, dispatch, 2);  // each bus has its own start
  trace.observer->instruction(1, 300, 0x20000, dispatch, 2);  // a loop: no time passed
  EXPECT_EQ(trace.text(),
            "   0.000000100 [0] SCRIPT 0x000  98080000 00000001           INT 0x00000001\n"
            "   0.000000200 [0] SCRIPT 0x010  878B0000 00000030           JUMP 0x048 WHEN "
            "MESSAGE IN\n"
            "   0.000000900 [0] CONDITION SIST1 0x04 selection time-out\n"
            "   0.000000950 [0] SCRIPT 0x010  878B0000 00000030           JUMP 0x048 WHEN "
            "MESSAGE IN\n"
            "   0.000000300 [1] SCRIPT 0x000  878B0000 00000030           JUMP 0x038 WHEN "
            "MESSAGE IN\n"
            "   0.000000300 [1] SCRIPT 0x000  878B0000 00000030           JUMP 0x038 WHEN "
            "MESSAGE IN\n");
}

TEST(BusTrace, ScriptInterruptShowsTheCodeOfItsInt) {
  Trace trace;
  // This call writes nothing itself. The code is kept until the DSTAT 0x04 condition arrives, is
  // printed there and is then used up.
  trace.observer->script_interrupt(0, 1, 0x0000FF09);
  trace.observer->condition(0, 1, 0x0C, 0x04);
  trace.observer->condition(0, 3, 0x42, 0x80);
  trace.observer->condition(0, 3, 0x0C, 0x04);  // no INT reported for it: no code to show
  EXPECT_EQ(trace.text(),
            "   0.000000001 [0] CONDITION DSTAT 0x04 script interrupt 0x0000FF09\n"
            "   0.000000003 [0] CONDITION SIST0 0x80 phase mismatch\n"
            "   0.000000003 [0] CONDITION DSTAT 0x04 script interrupt\n");
}

// Whatever a target puts on the bus, the trace writes whole lines.
TEST(BusTrace, ArbitraryBytesInEveryPhase) {
  Trace trace(true);
  // A fixed seed makes the generator give the same sequence on every run, so a failure can be
  // repeated.
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    // The upper bits are taken because the low bits of such a generator repeat after very few
    // steps. Unsigned arithmetic lets the multiplication wrap around.
    return uint8_t(seed >> 16);
  };
  for (int round = 0; round < 2000; ++round) {
    // Lengths run from 0 to 19, so empty moves and moves beyond the 16-byte dump limit both occur.
    std::vector<uint8_t> bytes(next() % 20);
    for (auto& b : bytes) b = next();
    // All eight values of the three phase lines are tried, on three buses in turn, so messages are
    // broken off and taken up again at arbitrary points.
    trace.send(round % 3, uint64_t(round), Phase(next() % 8), bytes);
    if (next() % 16 == 0) trace.observer->bus_free(0, uint64_t(round), next() & 1);
    // The cast comes before the shift because a uint8_t is promoted to int, where a large byte
    // moved up by 24 would not fit.
    const uint32_t words[3] = {uint32_t(next()) << 24 | next(), next(), next()};
    trace.observer->instruction(0, uint64_t(round), 0x1000 + next(), words, 2 + (next() & 1));
    trace.observer->condition(0, uint64_t(round), next(), next());
  }
  const std::string text = trace.text();
  // This has to stop the test on failure, since back() on an empty string is undefined.
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  // A zero byte in the text would mean that raw data, or the end of a buffer, had been written
  // instead of its printed form.
  EXPECT_EQ(text.find('\0'), std::string::npos);
}

// Some fields share a byte. In the second byte of a command the top three bits are the LUN, so
// 0x20 is LUN 1; in MODE SENSE, 0xC8 splits into page control 3 (saved) and page 0x08. WRITE(6)
// has a 21-bit block address, and its length 0 stands for 256 blocks.
TEST(TraceDecode, CommandBlocks) {
  const struct {
    std::vector<uint8_t> cdb;
    const char* text;
  } cases[] = {
      {{0x00, 0, 0, 0, 0, 0}, "TEST UNIT READY"},
      {{0x12, 0, 0, 0, 0x24, 0}, "INQUIRY allocation length 36"},
      {{0x12, 0x01, 0x80, 0, 0xFF, 0}, "INQUIRY EVPD page 0x80, allocation length 255"},
      {{0x0A, 0x1F, 0xFF, 0xFF, 0x00, 0}, "WRITE(6) block 2097151, length 256"},
      {{0x2A, 0, 0x00, 0x40, 0x00, 0x00, 0, 0x01, 0x01, 0}, "WRITE(10) block 4194304, length 257"},
      {{0x28, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0},
       "READ(10) block 4294967295, length 65535"},
      {{0x1A, 0, 0x3F, 0, 0xFF, 0},
       "MODE SENSE(6) page code 0x3F, page control current, allocation length 255"},
      {{0x5A, 0x08, 0x7F, 0, 0, 0, 0, 0x01, 0x2C, 0},
       "MODE SENSE(10) page code 0x3F, page control changeable, allocation length 300, DBD"},
      {{0x1A, 0, 0xC8, 0, 0x10, 0},
       "MODE SENSE(6) page code 0x08, page control saved, allocation length 16"},
      {{0x03, 0, 0, 0, 0x07, 0}, "REQUEST SENSE allocation length 7"},
      {{0x04, 0, 0, 0, 0, 0},
       "FORMAT UNIT FmtData 0, CmpLst 0, defect list format 0, interleave 0"},
      {{0x04, 0x18, 0, 0x00, 0x02, 0},
       "FORMAT UNIT FmtData 1, CmpLst 1, defect list format 0, interleave 2"},
      {{0x25, 0, 0, 0, 0x10, 0, 0, 0, 0x01, 0}, "READ CAPACITY block 4096, PMI"},
      {{0x00, 0x20, 0, 0, 0, 0}, "TEST UNIT READY LUN 1"},
      {{0x28, 0, 0, 0, 0, 0}, "READ(10) (short: 6 of 10 bytes)"},
      {{0xC1, 1, 2}, "opcode 0xC1 (unknown)"},
      {{0x5F, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "opcode 0x5F (unknown)"},
      {{}, "(no bytes)"},
  };
  for (const auto& c : cases) {
    // The expected text doubles as the failure message, which shows which case broke. For the
    // empty block the pointer may be null, with size 0.
    EXPECT_EQ(sim::trace::describe_command(c.cdb.data(), c.cdb.size()), c.text) << c.text;
  }
}

TEST(TraceDecode, StatusConditionsAndSettings) {
  EXPECT_EQ(sim::trace::describe_status(0x02), "CHECK CONDITION");
  EXPECT_EQ(sim::trace::describe_status(0x08), "BUSY");
  EXPECT_EQ(sim::trace::describe_status(0x18), "RESERVATION CONFLICT");
  // 0x03 is still read as 0x02, with a remark about the extra low bit. 0x3E has no such bit set
  // but matches no status, so it is unknown.
  EXPECT_EQ(sim::trace::describe_status(0x03), "CHECK CONDITION (reserved bits set)");
  EXPECT_EQ(sim::trace::describe_status(0x3E), "(unknown status)");

  const struct {
    int reg;
    uint8_t bit;
    const char* text;
  } conditions[] = {
      {0x0C, 0x01, "DSTAT 0x01 illegal instruction"},
      {0x0C, 0x02, "DSTAT 0x02 watchdog time-out"},
      {0x0C, 0x04, "DSTAT 0x04 script interrupt"},
      {0x0C, 0x20, "DSTAT 0x20 bus fault"},
      {0x42, 0x01, "SIST0 0x01 parity error"},
      {0x42, 0x02, "SIST0 0x02 SCSI bus reset"},
      {0x42, 0x80, "SIST0 0x80 phase mismatch"},
      {0x43, 0x01, "SIST1 0x01 handshake timer expired"},
      {0x43, 0x02, "SIST1 0x02 general-purpose timer expired"},
      {0x42, 0x08, "SIST0 0x08 (no meaning defined)"},
      {0x99, 0x01, "0x99 0x01 (no meaning defined)"},
  };
  // An undefined bit keeps the name of its register, and an unknown register is shown by its
  // number, so neither is lost from the trace.
  for (const auto& c : conditions) EXPECT_EQ(sim::trace::describe_condition(c.reg, c.bit), c.text);

  // The low digit is the offset and the next one sets the period: 0, 1 and 3 give 160, 200 and 280
  // ns, which is 40 ns a step. With offset 0 the period digit has no effect, so 0x30 is
  // asynchronous.
  EXPECT_EQ(sim::trace::describe_sync_xfer(0x08), "synchronous, period 160 ns, offset 8");
  EXPECT_EQ(sim::trace::describe_sync_xfer(0x31), "synchronous, period 280 ns, offset 1");
  EXPECT_EQ(sim::trace::describe_sync_xfer(0x30), "asynchronous");
}

}  // namespace
