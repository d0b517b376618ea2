// The table of result numbers. The numbers are the program's own constants
// (start_script's conditions, the command layer's refusals) and the codes of
// the script's error interrupts as the dialogues print them.
#include "packaging/results.h"

#include <cstdint>

#include "COMMANDS/commands.h"
#include "PCIEXP/siop.h"

namespace packaging {
namespace {

// Script error N interrupts with 0xFF00 + N, which start_script returns as a
// signed 16-bit number: error 1 prints as -255.
constexpr int script_error(int n) {
  // The cast to 16 bits with a sign gives the number its printed form: for n = 1, 0xFF01 is 65281,
  // and 65281 - 65536 is -255; for n = 7 the result is -249. Without it the table would list
  // 65281, which start_script does not return.
  return int16_t(uint16_t(0xFF00 + n));
}

}  // namespace

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference. The order of the rows is the order in both the manual page and the Markdown table;
// nothing sorts them.
const std::vector<ResultRow>& result_rows() {
  // The texts are Markdown, with what the program prints in backticks, which from_markdown turns
  // into bold. They must not contain a '|', as results_markdown() puts them into table cells
  // unescaped. An empty last text leaves the entry out, while "nothing" tells the reader that no
  // message comes before the number.
  static const std::vector<ResultRow> rows = {
      {kScriptOk, "the script ran to its end: status and COMMAND COMPLETE received",
       "`Script interrupt #00000000 was received.`"},
      {kIllegalInstruction, "the controller met an illegal script instruction",
       "`An illegal instruction was detected at script address` and the offset"},
      {kWatchdogTimeout, "watchdog: the script ran too long without a bus event",
       "`A watchdog timeout was detected.`"},
      {kParityError, "a parity error on the bus", "`A parity error has occured.`"},
      {kScsiResetReceived, "a SCSI bus reset", "`A scsi reset was received.`"},
      {kUnexpectedDisconnect, "the target let go of the bus unexpectedly",
       "`an unexpected disconnect occured.`"},
      {6, "never printed", ""},
      {kTimeout,
       "a time-out: no target at that id, a target that stopped mid-phase, or the "
       "general-purpose timer",
       "`Selection Time-out`, `Handshake timer Expired` or `General Purpose Timer Expired`"},
      {kPhaseMismatch,
       "the target went to a phase the script did not expect, and the command could not go on",
       "`Phase mismatch at script address`, the offset, `Expecting ... phase.`"},
      {kNothingRecognised,
       "nothing the program recognises, or the wait was ended by a key; the command may still "
       "be running. With piped input, unread input and the end of input count as a key",
       "nothing"},
      {kDmaBusFault, "bus fault: the controller's memory access reached no memory",
       "`a bus fault occured`"},
      {script_error(1), "script error 1: the target went to a reserved phase",
       "`Script interrupt #0000ff01 was received.`"},
      {script_error(2),
       "script error 2: a message byte out of place (for example COMMAND COMPLETE before the "
       "status)",
       "`Script interrupt #0000ff02 was received.`"},
      {script_error(3), "script error 3: an extended message whose length is not 3",
       "`Script interrupt #0000ff03 was received.`"},
      {script_error(4), "script error 4: after reselecting, the target was not in MESSAGE IN",
       "`Script interrupt #0000ff04 was received.`"},
      {script_error(5), "script error 5: after the status byte, the target was not in MESSAGE IN",
       "`Script interrupt #0000ff05 was received.`"},
      {script_error(6), "script error 6: the controller was itself selected before it could select",
       "`Script interrupt #0000ff06 was received.`"},
      {script_error(7),
       "script error 7: the controller was selected while it waited for a reselection",
       "`Script interrupt #0000ff07 was received.`"},
      {kNotAttached, "the probe found no disk at that id: nothing was sent", "nothing"},
      {kRangeRefused,
       "no blocks asked for (0), or blocks past the disk's last one: nothing was sent", "nothing"},
      {kBadDrive, "not a SCSI id from 0 to 6", "`Drive N refused: SCSI ids are 0 to 6.`"},
      {kTooManyBlocks, "more blocks than the 11 data entries of the transfer table",
       "`Request refused: N blocks, at most 11 per command.`"},
      {kBufferTooSmall, "more bytes than the data buffer holds",
       "`Request refused: N bytes, the buffer holds M.`"},
      {kBadLength, "a mode-sense length below 0 or beyond the buffer",
       "`Mode sense refused: length N, the buffer holds M.`"},
      {kNoBlockLength, "the disk's block length is 0 (READ CAPACITY gave none, or 65536 or more)",
       "`Request refused: drive N has no usable block length.`"},
  };
  return rows;
}

std::string results_markdown() {
  // The row of dashes is what makes Markdown read the lines as a table, and its three columns must
  // match the cells that each row writes.
  std::string out = "| Number | Meaning | Printed before it |\n|---|---|---|\n";
  for (const ResultRow& r : result_rows()) {
    // The texts are copied as they are, backticks included, since they are Markdown already.
    out += "| " + std::to_string(r.number) + " | " + r.meaning + " |";
    // The cell is closed even when it is empty, so that the row keeps three columns: number 6
    // gives "| 6 | never printed | |". The test reads the first character, so printed must point
    // to a string.
    out += *r.printed != '\0' ? std::string(" ") + r.printed + " |\n" : std::string(" |\n");
  }
  return out;
}

}  // namespace packaging
