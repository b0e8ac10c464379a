#pragma once
// The virtual lamp's firmware update mode. Opcode 21 switches the lamp into it (moving it
// to its update address where it has one), 22 opens it, and 112 takes one encrypted frame:
// the frame is decrypted with the chain running on from the previous one and its image
// records are appended. When the image ends with the version tag the lamp restarts on its
// old address with the new firmware version. A frame that does not decrypt to the check
// value, or any other command, ends the update mode: the lamp goes back to its old address
// and old firmware (the other command is then the lamp's own to handle).

#include "core/firmware/Frames.h"
#include "sim/LampFirmwareHook.h"
#include "sim/Simulator.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace sim {

class LampUpdateMode final : public FirmwareHandler {
  public:
    explicit LampUpdateMode(const ProtocolConstants& constants);

    std::optional<LampReply> HandleCommand(VirtualLamp& lamp, Opcode opcode,
                                           ByteView data) override;
    bool InUpdateMode() const override { return active_; }

    bool Opened() const { return opened_; }
    size_t FramesTaken() const { return frames_; }
    size_t FramesRefused() const { return refused_; }
    size_t ImageLength() const { return image_.Length(); }
    // The image of the last finished update (until the next update mode begins).
    const std::vector<uint8_t>& LastImage() const { return lastImage_; }
    int Updates() const { return updates_; }

  private:
    LampReply Frame(VirtualLamp& lamp, ByteView data);
    void Leave(VirtualLamp& lamp);

    ProtocolConstants constants_;
    firmware::FrameDecryptor decryptor_;
    firmware::FirmwareImage image_;
    bool active_ = false;
    bool opened_ = false;
    std::array<uint8_t, 5> homeAddress_{};
    size_t frames_ = 0;
    size_t refused_ = 0;
    std::vector<uint8_t> lastImage_;
    int updates_ = 0;
};

// Gives every lamp of `sim` (present and added later) an update mode.
void InstallUpdateMode(Simulator& sim);

// The update mode of a lamp, when it has one.
LampUpdateMode* UpdateModeOf(VirtualLamp& lamp);

} // namespace sim
