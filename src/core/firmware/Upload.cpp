#include "core/firmware/Upload.h"

#include "core/firmware/Frames.h"
#include "core/firmware/Inspect.h"
#include "core/firmware/Version.h"
#include "core/log/Log.h"
#include "core/radio/LampWorker.h"
#include "core/radio/Records.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace firmware {

namespace {

struct AddressMove {
    LampAddressBytes from, to;
};

// Lamps that take their update on another address.
constexpr AddressMove AddressMoves[] = {
    {{0x21, 0x11, 0x09, 0x04, 0x0E}, {0x01, 0x01, 0x01, 0x01, 0x07}},
    {{0x21, 0x11, 0x09, 0x04, 0x13}, {0x01, 0x01, 0x01, 0x01, 0x09}},
    {{0x21, 0x11, 0x09, 0x04, 0x19}, {0x01, 0x01, 0x01, 0x01, 0x0C}},
};

// The final report: Requester is cleared before it is told.
void Finish(LampWorker& worker, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
    if (LogEnabled(LogCategory::Firmware))
        LogLine(LogCategory::Firmware,
                (msg == MsgFirmwareFailed ? "upload failed: reason " : "upload done: ") +
                    std::to_string(wParam) + " at " + std::to_string(lParam));
    MessageTarget* requester = worker.Requester.exchange(nullptr);
    worker.Notify(requester, msg, wParam, lParam);
}

void Progress(LampWorker& worker, uintptr_t sent, intptr_t total) {
    if (LogEnabled(LogCategory::Firmware))
        LogLine(LogCategory::Firmware,
                "frame sent: " + std::to_string(sent) + " of " + std::to_string(total) + " bytes");
    worker.Notify(worker.Requester.load(), MsgFirmwareProgress, sent, total);
}

void SelectLamp(LampWorker& worker) {
    LampAddressBytes address;
    {
        WorkerHold hold(worker);
        address = worker.LampAddress;
    }
    if (worker.Radio) worker.Radio->SelectLamp(address.data());
}

std::string InfoText(LampWorker& worker, const records::Text& field) {
    WorkerHold hold(worker);
    ByteView info(worker.EditImage.data() + LampWorker::InfoOffset, LampWorker::InfoSize);
    return field.Get(info);
}

} // namespace

static_assert(MaxFramePart == LampWorker::MaxCommandData);

LampAddressBytes UploadAddress(const LampAddressBytes& address) {
    for (const auto& m : AddressMoves)
        if (m.from == address) return m.to;
    return address;
}

void RunFirmwareUpload(LampWorker& worker) {
    // 1. The whole file is read and checked before the lamp hears of it: a file that would
    // stop the upload halfway must never leave the lamp in its update mode.
    std::string path;
    {
        WorkerHold hold(worker);
        path = worker.FirmwareFile;
    }
    std::vector<uint8_t> file;
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) {
        Finish(worker, MsgFirmwareFailed, UploadFileMissing, 0);
        return;
    }
    // A file too large to be genuine fails the file check unread.
    if (!ReadWholeFile(path, file)) {
        Finish(worker, MsgFirmwareFailed, UploadFileCrcBad, 0);
        return;
    }
    // No header and CRC around any text: nothing to send.
    if (file.size() < MinFileSize) {
        Finish(worker, MsgFirmwareProgress, 0, 0);
        return;
    }
    const FirmwareInfo info =
        InspectFirmware(worker.Constants(), file.data(), file.size(), MaxFramePart);
    if (!info.CrcHolds) {
        Finish(worker, MsgFirmwareFailed, UploadFileCrcBad, 0);
        return;
    }
    if (info.StreamLength == 0) {
        Finish(worker, MsgFirmwareProgress, 0, 0);
        return;
    }
    // Every frame: its CRC-16, its size for one command, its decryption and records. A
    // text that stops spelling bytes early hides the frames after it.
    if (info.FrameError || !info.HexComplete) {
        const size_t at = info.FrameError ? info.FrameErrorPosition : info.StreamLength;
        Finish(worker, MsgFirmwareFailed, UploadFrameBad, static_cast<intptr_t>(at));
        return;
    }
    // The stream stays in its own buffer: a large file cannot overrun the answer buffer.
    std::vector<uint8_t> stream = FileFrameStream(file.data(), file.size());
    const size_t total = stream.size();

    // 2. Update mode.
    if (worker.SendCommand(Opcode::UpdateMode, nullptr, 0) != 0) {
        Finish(worker, MsgFirmwareFailed, UploadNoUpdateMode, 0);
        return;
    }
    // 3. Some lamps move to another address for the update; the move sticks.
    {
        WorkerHold hold(worker);
        worker.LampAddress = UploadAddress(worker.LampAddress);
    }
    SelectLamp(worker);
    worker.WorkerClock().SleepMs(UpdateModePauseMs);
    // 4. Reopen.
    if (worker.SendCommand(Opcode::Open, nullptr, 0) != 0) {
        Finish(worker, MsgFirmwareFailed, UploadCannotReopen, 0);
        return;
    }
    {
        WorkerHold hold(worker);
        worker.RxLength = 0;
    }
    Progress(worker, 0, static_cast<intptr_t>(total));

    // 5. One command per frame, each checked again before it is sent.
    size_t sent = 0;
    bool failed = false;
    while (sent < total) {
        FrameSpan frame = CheckFrame(stream.data(), total, sent, MaxFramePart);
        if (frame.Fault != FrameSound) {
            Finish(worker, MsgFirmwareFailed, UploadFrameBad, static_cast<intptr_t>(sent));
            failed = true;
            break;
        }
        SelectLamp(worker);
        uint16_t result =
            worker.SendCommand(Opcode::FirmwareFrame, stream.data() + frame.Part, frame.PartLength);
        if (result != 0) {
            if (result != linkresult::Stopping)
                Finish(worker, MsgFirmwareFailed, UploadStopped, static_cast<intptr_t>(sent));
            failed = true;
            break;
        }
        sent = std::min(frame.Next, total);
        {
            WorkerHold hold(worker);
            worker.RxLength = static_cast<uint32_t>(sent);
        }
        if (sent < total) Progress(worker, sent, static_cast<intptr_t>(total));
    }
    // 6.
    if (worker.StopRequested.load() || failed) {
        worker.Requester = nullptr;
        return;
    }
    Finish(worker, MsgFirmwareProgress, total, static_cast<intptr_t>(total));
}

void InstallFirmwareUpload(LampWorker& worker) {
    worker.FirmwareUpload = RunFirmwareUpload;
}

bool CompareModelVersion(LampWorker* worker, const std::string& path) {
    if (!worker || !worker->Running()) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::array<uint8_t, 255> head{};
    in.read(reinterpret_cast<char*>(head.data()), head.size());
    std::string header = FileHeaderText(head.data(), static_cast<size_t>(in.gcount()));
    return ModelsMatch(InfoText(*worker, records::InfoBlock.Model), header);
}

bool CheckFirmwareVersion(const ProtocolConstants& constants, const std::string& path) {
    std::vector<uint8_t> file;
    if (!ReadWholeFile(path, file)) return false;
    return FirmwareFamilyBit(ExtractFirmwareVersion(constants, file.data(), file.size()));
}

bool CheckFirmwareVersion_2(LampWorker* worker) {
    if (!worker) return false;
    return FirmwareFamilyBit(InfoText(*worker, records::InfoBlock.FirmwareVersion));
}

} // namespace firmware
