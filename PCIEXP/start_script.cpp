// Running the script: start, wait for the controller to stop, take in a
// target's synchronous-transfer reply and decode the stop into an error number.
#include <cstdio>

#include "COMMANDS/commands.h"
#include "PCIEXP/script.h"
#include "PCIEXP/siop.h"
#include "TOOLS/tools.h"
#include "platform/console.h"

using dos::far_ptr;

const uint32_t start_offset[3] = {0x00, 0x08, 0x10};

const char* const phase[8] = {"DATA OUT", "DATA IN", "COMMAND",     "STATUS",
                              "RES0",     "RES1",    "MESSAGE OUT", "MESSAGE IN"};

namespace {

constexpr uint32_t kFirstDataEntry = data_adr_off;
// The low byte of err9's code: the target disconnected and has reselected.
constexpr unsigned char kReselectedCode = 0x09;

// Writes the offset in the script that SCRIPT_PTR holds, as "%x\n".
void print_script_offset() {
  unsigned char addr[4];
  for (int i = 0; i < 4; ++i) addr[i] = read_reg(SCRIPT_PTR + i);
  uint32_t at = uint32_t(addr[0]) | uint32_t(addr[1]) << 8 | uint32_t(addr[2]) << 16 |
                uint32_t(addr[3]) << 24;
  std::printf("%x\n", unsigned(uint16_t(at - getPhysAddr(script))));
}

// "Script interrupt #%02x%02x%02x%02x was received.\n" of the code (least
// significant byte first), put together here: the line follows every command.
void print_script_interrupt(const unsigned char code[4]) {
  static constexpr char kHead[] = "Script interrupt #";
  static constexpr char kTail[] = " was received.\n";
  char line[sizeof kHead + 8 + sizeof kTail];
  char* out = put_text(line, kHead, sizeof kHead - 1);
  for (int i = 3; i >= 0; --i) out = put_hex2(out, code[i]);
  out = put_text(out, kTail, sizeof kTail - 1);
  std::fwrite(line, 1, std::size_t(out - line), stdout);
}

// Turns a target's SDTR reply (period factor, REQ/ACK offset) into the
// setting selections load into SYNC_XFER, kept in the high byte.
//
// Both bytes are read unsigned: read as signed, a factor of 128 or more
// (a slow target) would come out below 40 and be driven at the fastest rate.
// A factor slower than the 4-bit period code can express (above 190, i.e.
// beyond 160 + 40 * 15 ns) cannot be honoured synchronously, so the target
// is run asynchronously (setting 0). The offset is held at 8 whatever its size.
constexpr unsigned kSlowestFactor = 190;  // period code 15: 760 ns

uint16_t sync_setting(unsigned char factor, unsigned char req_ack_offset) {
  unsigned f = factor;
  if (f <= 40) f = 40;
  if (f > kSlowestFactor) return 0;
  unsigned period = f / 10 - 3;
  if (f % 10 == 0) period -= 1;
  unsigned o = req_ack_offset;
  if (o >= 8) o = 8;
  return static_cast<uint16_t>(period << 12 | o << 8);
}

// One run: start at `mode`, wait, take in a reply, decode. Sets `resume`
// when the run ended in a reselection, so that the caller runs the command
// on from the phase dispatch. `new_command` puts the data-entry counter
// back to the first entry.
int16_t run_once(int mode, far_ptr<uint16_t> offperiod, bool new_command, bool& resume) {
  resume = false;

  unsigned char istat = read_reg(ISTAT);
  if (istat & ISTAT_DIP) (void)read_reg(DSTAT);
  if (istat & ISTAT_SIP) {
    (void)read_reg(SIST0);
    (void)read_reg(SIST1);
  }

  ext_msg[0] = 0;
  if (new_command) {
    script[kOutOffsetWordIndex] = kFirstDataEntry;
    script[kInOffsetWordIndex] = kFirstDataEntry;
  }

  write_long_reg(SCRIPT_PTR, getPhysAddr(script) + start_offset[mode]);

  // A waiting key ends the wait without being read: it stays for the next
  // console input. The controller is left as it is: the next start rewrites
  // SCRIPT_PTR, which starts the script processor afresh.
  do {
    istat = read_reg(ISTAT);
  } while ((istat & (ISTAT_DIP | ISTAT_SIP)) == 0 && !dos::kbhit());

  if (ext_msg[0] == 3) {
    *offperiod = sync_setting(static_cast<unsigned char>(sync_in[1]),
                              static_cast<unsigned char>(sync_in[2]));
    const unsigned factor = static_cast<unsigned char>(sync_in[1]);
    unsigned period_ns = (*offperiod >> 12) * 40 + 160;
    // Run asynchronously, a target slower than the slowest code is shown
    // with its own period, so the line does not claim 160 ns.
    if (factor > kSlowestFactor) period_ns = 4 * factor;
    std::printf("The period is now %d ns.\n", int(period_ns));
    std::printf("The offset is now %d.\n", (*offperiod >> 8) & 0x0F);
  }

  istat = read_reg(ISTAT);
  if (istat & ISTAT_DIP) {
    unsigned char dstat = read_reg(DSTAT);
    if (dstat & DSTAT_IID) {
      std::printf("An illegal instruction was detected at script address ");
      print_script_offset();
      return kIllegalInstruction;
    }
    if (dstat & DSTAT_WTD) {
      std::printf("A watchdog timeout was detected.\n");
      return kWatchdogTimeout;
    }
    if (dstat & DSTAT_SIR) {
      unsigned char code[4];
      for (int i = 0; i < 4; ++i) code[i] = read_reg(SCRIPT_PTR_SAVE + i);
      print_script_interrupt(code);
      if (read_reg(SCRIPT_PTR_SAVE) == kReselectedCode) {
        std::printf("disconnect\n");
        resume = true;
        return kScriptOk;
      }
      unsigned char high = read_reg(SCRIPT_PTR_SAVE + 1);
      unsigned char low = read_reg(SCRIPT_PTR_SAVE);
      return static_cast<int16_t>(uint16_t(high << 8 | low));
    }
    if (dstat & DSTAT_BF) {
      std::printf("a bus fault occured\n");
      return kDmaBusFault;
    }
  }
  if (istat & ISTAT_SIP) {
    unsigned char sist0 = read_reg(SIST0);
    if (sist0 & SIST0_PAR) {
      std::printf("A parity error has occured.\n");
      return kParityError;
    }
    if (sist0 & SIST0_RST) {
      std::printf("A scsi reset was received.\n");
      return kScsiResetReceived;
    }
    if (sist0 & SIST0_UDC) {
      std::printf("an unexpected disconnect occured.\n");
      return kUnexpectedDisconnect;
    }
    if (sist0 & SIST0_MA) {
      std::printf("Phase mismatch at script address ");
      print_script_offset();
      std::printf("Expecting %s phase.\n", phase[read_reg(SCSI_BUS_LINES) & 0x07]);
      return kPhaseMismatch;
    }
    unsigned char sist1 = read_reg(SIST1);
    if (sist1 & SIST1_HTH) {
      std::printf("Handshake timer Expired\n");
      return kTimeout;
    }
    if (sist1 & SIST1_GEN) {
      std::printf("General Purpose Timer Expired\n");
      return kTimeout;
    }
    if (sist1 & SIST1_STO) {
      std::printf("Selection Time-out\n");
      return kTimeout;
    }
  }
  return kNothingRecognised;
}

}  // namespace

int16_t start_script(int mode, far_ptr<uint16_t> offperiod) {
  if (mode < kStartSelfTest || mode > kStartPhaseDispatch) return kNothingRecognised;
  // A reselection resumes the command at the phase dispatch; each link of
  // the chain is a fresh run. A loop rather than a nested call, so a target
  // that keeps disconnecting cannot exhaust the stack.
  //
  // The resumed runs keep the data-entry counter where the script left it.
  // A target disconnects between blocks (after SAVE DATA POINTER), so the
  // counter already names the next block; putting it back to the first
  // entry would land the rest of the data on top of the blocks already
  // moved.
  bool resume = false;
  int16_t result = run_once(mode, offperiod, true, resume);
  while (resume) result = run_once(kStartPhaseDispatch, offperiod, false, resume);
  return result;
}

void pciexp_reset() {
  script_reset();
}
