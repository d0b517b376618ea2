/*
 * Turns a register offset into its display name by searching a constant table from front to back.
 * The table holds no state that changes, so lookups can come in any order.
 */
#include "sim/chip/chip_registers.h"

namespace sim::chip {
namespace {

// One entry stands for one byte, so a 4-byte register takes four: kDsa + 2, offset 0x12, gives
// "DSA2".
struct Named {
  int offset;
  const char* name;
};

// The registers the diagnostic program names; the model's own additions
// (SSID, TEMP, GP_TIMER) stay unnamed in listings and traces.
constexpr Named kNames[] = {
    {kCtl0, "SCSI_CTL0"},
    {kCtl1, "SCSI_CTL1"},
    {kCtl2, "SCSI_CTL2"},
    {kScntl3, "SCNTL3"},
    {kChipId, "SCSI_CHIP_ID"},
    {kSyncXfer, "SYNC_XFER"},
    {kFirstByte, "SCSI_FIRST_BYTE"},
    {kBusLines, "SCSI_BUS_LINES"},
    {kDstat, "DSTAT"},
    {kDsa, "DSA0"},
    {kDsa + 1, "DSA1"},
    {kDsa + 2, "DSA2"},
    {kDsa + 3, "DSA3"},
    {kIstat, "ISTAT"},
    {kChipTest0, "CHIP_TEST0"},
    {kChipTest3, "CHIP_TEST3"},
    {kScriptPtr, "SCRIPT_PTR0"},
    {kScriptPtr + 1, "SCRIPT_PTR1"},
    {kScriptPtr + 2, "SCRIPT_PTR2"},
    {kScriptPtr + 3, "SCRIPT_PTR3"},
    {kSave, "SCRIPT_PTR_SAVE0"},
    {kSave + 1, "SCRIPT_PTR_SAVE1"},
    {kSave + 2, "SCRIPT_PTR_SAVE2"},
    {kSave + 3, "SCRIPT_PTR_SAVE3"},
    {kScratchA, "SCRATCHA0"},
    {kScratchA + 1, "SCRATCHA1"},
    {kScratchA + 2, "SCRATCHA2"},
    {kScratchA + 3, "SCRATCHA3"},
    {kDmaMode, "DMA_MODE"},
    {kSist0, "SIST0"},
    {kSist1, "SIST1"},
    {kSelTimeout, "SEL_TIMEOUT"},
    {kResponseId, "RESPONSE_ID"},
    {kTest2, "SCSI_TEST2"},
};

}  // namespace

// An offset with no entry, even one outside the block, gives nullptr, so test the result before
// printing it. The names are string literals and must not be freed.
const char* register_name(int offset) {
  for (const Named& n : kNames) {
    if (n.offset == offset) return n.name;
  }
  return nullptr;
}

}  // namespace sim::chip
