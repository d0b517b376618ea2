// SCSI-2 message codes: the first byte of each message, and the codes of the
// extended messages (the byte after the length).
#pragma once

#include <cstdint>

namespace sim::scsi::msg {

constexpr uint8_t kCommandComplete = 0x00;
constexpr uint8_t kExtendedMessage = 0x01;
constexpr uint8_t kSaveDataPointer = 0x02;
constexpr uint8_t kRestorePointers = 0x03;
constexpr uint8_t kDisconnect = 0x04;
constexpr uint8_t kInitiatorDetectedError = 0x05;
constexpr uint8_t kAbort = 0x06;
constexpr uint8_t kMessageReject = 0x07;
constexpr uint8_t kNoOperation = 0x08;
constexpr uint8_t kMessageParityError = 0x09;
constexpr uint8_t kBusDeviceReset = 0x0C;
// Two-byte messages: 0x20 to 0x2F, a code and one argument.
constexpr uint8_t kFirstTwoByte = 0x20;
constexpr uint8_t kLastTwoByte = 0x2F;
// IDENTIFY: bit 7 set, the LUN in bits 2-0; from the initiator bit 6
// grants the disconnect privilege.
constexpr uint8_t kIdentify = 0x80;
constexpr uint8_t kIdentifyDisconnect = 0x40;
constexpr uint8_t kIdentifyTargetRoutine = 0x20;

// Extended message codes.
constexpr uint8_t kModifyDataPointer = 0x00;
constexpr uint8_t kSdtr = 0x01;
constexpr uint8_t kWdtr = 0x03;

}  // namespace sim::scsi::msg
