// The program names the chip's registers in TOOLS/regs.h, the model in
// sim/chip/chip_registers.h: the two must agree on every offset and bit both know.
#include <gtest/gtest.h>

#include <string>

#include "TOOLS/regs.h"
#include "sim/chip/chip_registers.h"

namespace {

namespace chip = sim::chip;

// Checks the program's register constants against the simulator's. Each row pairs a label with the
// program's value and the model's; one test walks the offset rows, another the bit rows, and a
// third runs over the whole register block, comparing the model's write predicates with rules
// spelled out here.
struct Same {
  const char* what;
  int program;
  int model;
};

// The labels are also test data: each must equal the name the model gives for that offset, hence
// "DSA0" for DSA. SCRATCHA0 has two rows because the program has two constants for that offset.
constexpr Same kOffsets[] = {
    {"SCSI_CTL0", SCSI_CTL0, chip::kCtl0},
    {"SCSI_CTL1", SCSI_CTL1, chip::kCtl1},
    {"SCSI_CTL2", SCSI_CTL2, chip::kCtl2},
    {"SCNTL3", SCNTL3, chip::kScntl3},
    {"SCSI_CHIP_ID", SCSI_CHIP_ID, chip::kChipId},
    {"SYNC_XFER", SYNC_XFER, chip::kSyncXfer},
    {"SCSI_FIRST_BYTE", SCSI_FIRST_BYTE, chip::kFirstByte},
    {"SCSI_BUS_LINES", SCSI_BUS_LINES, chip::kBusLines},
    {"DSTAT", DSTAT, chip::kDstat},
    {"DSA0", DSA, chip::kDsa},
    {"ISTAT", ISTAT, chip::kIstat},
    {"CHIP_TEST0", CHIP_TEST0, chip::kChipTest0},
    {"CHIP_TEST3", CHIP_TEST3, chip::kChipTest3},
    {"SCRIPT_PTR0", SCRIPT_PTR, chip::kScriptPtr},
    {"SCRIPT_PTR_SAVE0", SCRIPT_PTR_SAVE, chip::kSave},
    {"SCRATCHA0", SCRATCHA, chip::kScratchA},
    {"SCRATCHA0", SCRATCHA0, chip::kScratchA},
    {"SCRATCHA1", SCRATCHA1, chip::kScratchA + 1},
    {"DMA_MODE", DMA_MODE, chip::kDmaMode},
    {"SIST0", SIST0, chip::kSist0},
    {"SIST1", SIST1, chip::kSist1},
    {"SEL_TIMEOUT", SEL_TIMEOUT, chip::kSelTimeout},
    {"RESPONSE_ID", RESPONSE_ID, chip::kResponseId},
    {"SCSI_TEST2", SCSI_TEST2, chip::kTest2},
};

// Labels here serve only the failure message.
constexpr Same kBits[] = {
    {"ISTAT DIP", ISTAT_DIP, chip::istat::kDstatPending},
    {"ISTAT SIP", ISTAT_SIP, chip::istat::kSistPending},
    {"ISTAT RST", ISTAT_RST, chip::istat::kReset},
    {"DSTAT IID", DSTAT_IID, chip::dstat::kIllegal},
    {"DSTAT WTD", DSTAT_WTD, chip::dstat::kWatchdog},
    {"DSTAT SIR", DSTAT_SIR, chip::dstat::kScriptInt},
    {"DSTAT BF", DSTAT_BF, chip::dstat::kBusFault},
    {"SIST0 PAR", SIST0_PAR, chip::sist0::kParity},
    {"SIST0 RST", SIST0_RST, chip::sist0::kBusReset},
    {"SIST0 UDC", SIST0_UDC, chip::sist0::kUnexpected},
    {"SIST0 MA", SIST0_MA, chip::sist0::kMismatch},
    {"SIST1 HTH", SIST1_HTH, chip::sist1::kHandshake},
    {"SIST1 GEN", SIST1_GEN, chip::sist1::kGpTimer},
    {"SIST1 STO", SIST1_STO, chip::sist1::kSelTimeout},
};

TEST(RegisterMap, ProgramAndModelAgreeOnOffsetsAndNames) {
  for (const Same& r : kOffsets) {
    EXPECT_EQ(r.program, r.model) << r.what;
    // A null name becomes "(none)", since building a std::string from a null pointer is undefined;
    // an unnamed register then fails as an ordinary mismatch.
    const char* name = chip::register_name(r.model);
    EXPECT_EQ(std::string(name != nullptr ? name : "(none)"), r.what);
  }
}

TEST(RegisterMap, ProgramAndModelAgreeOnBits) {
  for (const Same& b : kBits) EXPECT_EQ(b.program, b.model) << b.what;
}

// What a script may write, what DMA may write, and what is plain storage.
TEST(RegisterMap, WriteRules) {
  for (int reg = 0; reg < chip::kBlockSize; ++reg) {
    // SCRIPT_PTR counts as four byte registers, so SCRIPT_PTR + 3 is still refused and SCRIPT_PTR
    // + 4 is not.
    const bool status = reg == ISTAT || reg == DSTAT || reg == SIST0 || reg == SIST1 ||
                        (reg >= SCRIPT_PTR && reg < SCRIPT_PTR + 4);
    EXPECT_EQ(chip::refused_to_script(reg), status) << reg;
    // DMA is refused everything a script is, plus two registers that a script may write.
    EXPECT_EQ(chip::refused_to_dma(reg), status || reg == SCSI_CTL1 || reg == chip::kGpTimer)
        << reg;
    // Not being storage doesn't imply being refused: SCSI_BUS_LINES and CHIP_TEST3 accept both
    // kinds of write yet aren't storage.
    const bool storage = !status && reg != SCSI_CTL1 && reg != SCSI_BUS_LINES &&
                         reg != CHIP_TEST3 && reg != chip::kGpTimer;
    EXPECT_EQ(chip::storage(reg), storage) << reg;
  }
  EXPECT_TRUE(chip::storage_range(SCRATCHA, 4));
  // One byte outside storage spoils the range, though its second byte, SCRIPT_PTR_SAVE, is
  // storage.
  EXPECT_FALSE(chip::storage_range(SCRIPT_PTR_SAVE - 1, 2));
}

}  // namespace
