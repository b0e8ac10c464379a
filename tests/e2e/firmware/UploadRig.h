/*
 * Builds the simulator rig with two lamps and installs the firmware upload on its worker, so
 * upload tests run the real worker states against the lamps' update mode. Each lamp gets a
 * ScriptedUpdateMode that forwards to the genuine LampUpdateMode but can drop a reopen or fall
 * silent at a chosen frame, as the rig's LampScript says. Upload asks for the Firmware state on
 * behalf of the settings window. OpenSettings walks the worker to the settings poll first when a
 * test wants the lamp opened. Files written for uploads are deleted with the rig.
 */
#pragma once
// The shared simulator rig with the lamps' update mode installed, each lamp scripted to
// misbehave as a case asks.

#include "FirmwareFixtures.h"
#include "SimWorkerRig.h"

#include "core/firmware/Upload.h"
#include "sim/firmware/UpdateMode.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace fwe2e {

using fwtest::Bytes;

using testrig::Msg;

using Address = std::array<uint8_t, 5>;
inline constexpr Address PlainLamp{0x01, 0x02, 0x03, 0x04, 0x01};
inline constexpr Address MovingLamp{0x21, 0x11, 0x09, 0x04, 0x0E};
// The address the worker is left on after updating MovingLamp; Lamp() accepts it for MovingLamp.
inline constexpr Address MovedTo{0x01, 0x01, 0x01, 0x01, 0x07};

// Both lamps start on v1.31 with LiveValues off; they differ only in address and model.
inline sim::Scenario UploadScenario() {
    sim::LampSpec a;
    a.Address = PlainLamp;
    a.Model = "VLM-2256";
    a.FirmwareVersion = "v1.31";
    a.LiveValues = false;
    sim::LampSpec b = a;
    b.Address = MovingLamp;
    b.Model = "VLM-2";
    sim::Scenario s;
    s.Lamps = {a, b};
    return s;
}

// How a lamp misbehaves during its update, on top of its genuine update mode.
struct LampScript {
    int silentAtFrame = 0; // the lamp falls silent when this frame (1-based) arrives
    // When set, an Open arriving while in update mode gets no reply.
    bool ignoreReopen = false;
};

class ScriptedUpdateMode final : public sim::FirmwareHandler {
  public:
    ScriptedUpdateMode(const ProtocolConstants& c, LampScript script)
        : inner_(c), script_(script) {}
    std::optional<sim::LampReply> HandleCommand(sim::VirtualLamp& lamp, Opcode opcode,
                                                ByteView data) override {
        // The script acts only once inner_ is in update mode; before that every command goes
        // straight to the real handler.
        if (inner_.InUpdateMode() && opcode == Opcode::Open && script_.ignoreReopen)
            return sim::LampReply::None();
        // frames_ counts only frames received in update mode. With silentAtFrame 0 the
        // pre-incremented count, always at least 1, never matches, so no silence is scripted.
        if (inner_.InUpdateMode() && opcode == Opcode::FirmwareFrame &&
            ++frames_ == script_.silentAtFrame) {
            lamp.SetSilent(true);
            return sim::LampReply::None();
        }
        return inner_.HandleCommand(lamp, opcode, data);
    }
    bool InUpdateMode() const override { return inner_.InUpdateMode(); }
    // Public so that Mode() can reach the real update mode's counters.
    sim::LampUpdateMode inner_;

  private:
    LampScript script_;
    int frames_ = 0;
};

inline std::string TempFile(const Bytes& bytes) {
    // mkstemp creates a unique empty file; its descriptor is closed and the path reopened with
    // ofstream to write the bytes. The caller removes the file.
    char name[] = "/tmp/doroz-fw-XXXXXX";
    int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    close(fd);
    std::ofstream(name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return name;
}

struct UploadRig : testrig::SimWorkerRig {
    // Raw pointers to each handler the factory made; the shared_ptr handed to the lamp owns it.
    std::vector<ScriptedUpdateMode*> modes;
    std::vector<std::string> files;

    explicit UploadRig(LampScript script = {}) : SimWorkerRig(UploadScenario(), false) {
        // The factory is set before InstallFirmwareUpload and Attach, so every lamp handler
        // created through it is scripted, all with the same copy of script.
        hid.Sim().SetFirmwareHandlerFactory([this, script](sim::VirtualLamp&) {
            auto m = std::make_shared<ScriptedUpdateMode>(constants, script);
            modes.push_back(m.get());
            return m;
        });
        firmware::InstallFirmwareUpload(worker);
        Attach();
    }
    ~UploadRig() {
        for (const auto& f : files)
            std::remove(f.c_str());
    }

    // Finds a lamp by its starting address, and finds MovingLamp also when it sits on MovedTo.
    // With no match it records a failure and returns lamp 0, so callers still get a reference.
    sim::VirtualLamp& Lamp(const Address& home) {
        for (size_t i = 0; i < hid.Sim().LampCount(); ++i) {
            auto& l = hid.Sim().Lamp(i);
            if (l.Address() == home || (home == MovingLamp && l.Address() == MovedTo)) return l;
        }
        ADD_FAILURE() << "no such lamp";
        return hid.Sim().Lamp(0);
    }
    sim::LampUpdateMode& Mode(const Address& home) {
        return dynamic_cast<ScriptedUpdateMode&>(*Lamp(home).GetFirmwareHandler()).inner_;
    }

    // Opens `lamp` and its settings, as the lamp list and the settings screen would.
    void OpenSettings(const Address& lamp) {
        {
            WorkerHold hold(worker);
            worker.LampAddress = lamp;
        }
        ASSERT_TRUE(RunUntil([&] { return worker.State == WorkerState::Search; }));
        ASSERT_TRUE(worker.RequestState(WorkerState::Open, &list));
        ASSERT_TRUE(RunUntil([&] { return worker.State == WorkerState::InfoPoll; }));
        ASSERT_TRUE(worker.RequestState(WorkerState::OpenSettings, &settings));
        ASSERT_TRUE(RunUntil([&] { return worker.State == WorkerState::SettingsPoll; }));
    }

    // Asks for state 9 with `file` and runs the worker until it is idle again.
    void Upload(const Bytes& file) {
        // With no bytes the upload gets a path that does not exist, which exercises the
        // missing-file case; nothing is added to files for removal.
        std::string path = file.empty() ? std::string("/nonexistent/doroz.enc") : TempFile(file);
        if (!file.empty()) files.push_back(path);
        UploadPath(path);
    }
    void UploadPath(const std::string& path) {
        {
            WorkerHold hold(worker);
            worker.FirmwareFile = path;
        }
        // The state is requested for settings. Once the worker reaches Firmware within the limit
        // of 5, one RunOnce performs the whole upload. After that the worker must be Idle with its
        // requester cleared.
        ASSERT_TRUE(worker.RequestState(WorkerState::Firmware, &settings));
        ASSERT_TRUE(RunUntil([&] { return worker.State == WorkerState::Firmware; }, 5));
        worker.RunOnce();
        EXPECT_EQ(worker.State, WorkerState::Idle);
        EXPECT_EQ(worker.Requester.load(), nullptr);
    }
};

} // namespace fwe2e
