#include "sim/firmware/UpdateMode.h"

#include "core/firmware/Upload.h"
#include "core/firmware/Version.h"
#include "sim/VirtualLamp.h"

#include <algorithm>
#include <cstring>

namespace sim {

LampUpdateMode::LampUpdateMode(const ProtocolConstants& constants)
    : constants_(constants), decryptor_(constants) {}

std::optional<LampReply> LampUpdateMode::HandleCommand(VirtualLamp& lamp, Opcode opcode,
                                                       ByteView data) {
    if (opcode == Opcode::UpdateMode) {
        // Only a lamp someone has opened with its access code takes the switch; a second
        // switch starts the update over.
        if (!active_ && !lamp.UserAuthorized()) return LampReply::WithStatus(status::NotAllowed);
        if (!active_) homeAddress_ = lamp.Address();
        active_ = true;
        opened_ = false;
        frames_ = refused_ = 0;
        image_.Clear();
        lastImage_.clear();
        decryptor_.Reset();
        lamp.SetAddress(firmware::UploadAddress(homeAddress_));
        return LampReply::Ok();
    }
    if (!active_) return std::nullopt; // 22 opens a normal session
    switch (opcode) {
    case Opcode::Open:
        opened_ = true;
        return LampReply::Ok();
    case Opcode::FirmwareFrame:
        if (!opened_) return LampReply::WithStatus(status::NotAllowed);
        return Frame(lamp, data);
    default:
        // Anything else: the update was abandoned; the old firmware runs on and takes it.
        Leave(lamp);
        return std::nullopt;
    }
}

LampReply LampUpdateMode::Frame(VirtualLamp& lamp, ByteView data) {
    const size_t n = data.Size();
    if (n == 0 || n % firmware::BlockSize != 0 || n > firmware::MaxFrameLength - 2) {
        ++refused_;
        Leave(lamp);
        return LampReply::WithStatus(status::BadData);
    }
    // The decoder reads frames as they stand in a file: [N BE][part][CRC, unused here].
    std::vector<uint8_t> frame(n + 4, 0);
    frame[0] = static_cast<uint8_t>((n + 2) >> 8);
    frame[1] = static_cast<uint8_t>(n + 2);
    std::memcpy(frame.data() + 2, data.Data(), n);
    auto out = firmware::DecodeFirmware(constants_, decryptor_, frame.data(), frame.size(), image_);
    if (out.Result != firmware::DecodeOk) {
        // The chain is broken now: the lamp gives the update up and runs its old firmware.
        ++refused_;
        Leave(lamp);
        return LampReply::WithStatus(status::BadData);
    }
    ++frames_;
    const auto& tag = constants_.CodeChangeConstant;
    if (image_.Length() >= tag.size() &&
        std::equal(tag.begin(), tag.end(), image_.Data() + image_.Length() - tag.size())) {
        std::string version = firmware::FindVersionText(tag, image_.Data(), image_.Length());
        lastImage_.assign(image_.Data(), image_.Data() + image_.Length());
        ++updates_;
        Leave(lamp);
        lamp.SetFirmwareVersion(version);
        lamp.Restart();
    }
    return LampReply::Ok();
}

void LampUpdateMode::Leave(VirtualLamp& lamp) {
    active_ = false;
    opened_ = false;
    image_.Clear();
    lamp.SetAddress(homeAddress_);
}

void InstallUpdateMode(Simulator& sim) {
    const ProtocolConstants constants = sim.Constants();
    sim.SetFirmwareHandlerFactory(
        [constants](VirtualLamp&) { return std::make_shared<LampUpdateMode>(constants); });
}

LampUpdateMode* UpdateModeOf(VirtualLamp& lamp) {
    return dynamic_cast<LampUpdateMode*>(lamp.GetFirmwareHandler());
}

} // namespace sim
