#pragma once
// Worker state 9: the firmware upload, and the checks the settings screen makes before it
// asks for it. The worker calls the upload through its FirmwareUpload hook; whoever
// creates a worker installs it with InstallFirmwareUpload.

#include "core/config/Constants.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

class LampWorker;

namespace firmware {

// Reasons of message 2624.
enum UploadFailure : uintptr_t {
    UploadFileMissing = 0,
    UploadNoUpdateMode = 1,
    UploadCannotReopen = 2,
    UploadFrameBad = 3,
    UploadFileCrcBad = 4,
    UploadStopped = 5,
};

// The pause between switching the lamp into update mode and reopening it.
constexpr int UpdateModePauseMs = 2000;

using LampAddressBytes = std::array<uint8_t, 5>;

// The address some lamps take their update on; `address` itself when it does not move.
LampAddressBytes UploadAddress(const LampAddressBytes& address);

// One pass of state 9 on the worker thread. Reports to the requester with 2625 (progress,
// equal values when finished) or 2624 (reason, stream position) and leaves Requester
// cleared; a stop of the worker ends it without a message.
void RunFirmwareUpload(LampWorker& worker);

// Sets the worker's state-9 hook to RunFirmwareUpload.
void InstallFirmwareUpload(LampWorker& worker);

// The file's header model suits the lamp's Model (false without a running worker or when
// the file cannot be read).
bool CompareModelVersion(LampWorker* worker, const std::string& path);
// The firmware family bit of the file's version text.
bool CheckFirmwareVersion(const ProtocolConstants& constants, const std::string& path);
// The firmware family bit of the connected lamp's FirmwareVersion (false without a worker).
bool CheckFirmwareVersion_2(LampWorker* worker);

} // namespace firmware
