// Both pacings against the simulator with its cost model on the virtual clock: slow lamps,
// lost acknowledgements and a small transceiver buffer still give the right results, a lamp
// hears exactly the same pieces whichever pacing sends them, and the search starts at once.

#include "SimWorkerRig.h"

#include "core/firmware/Pack.h"
#include "core/firmware/Upload.h"
#include "core/radio/Records.h"
#include "sim/firmware/UpdateMode.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using testrig::SimWorkerRig;
using Bytes = std::vector<uint8_t>;

constexpr RadioPacing Pacings[] = {RadioPacing::Fast, RadioPacing::Classic};

const char* Name(RadioPacing p) {
    return p == RadioPacing::Fast ? "fast" : "classic";
}

sim::LampSpec Lamp(uint8_t last) {
    sim::LampSpec l;
    l.Address = {0x21, 0x11, 0x09, 0x04, last};
    l.LiveValues = false;
    l.EventRecords = 60;
    return l;
}

sim::Scenario Costly(std::vector<sim::LampSpec> lamps) {
    sim::Scenario s;
    s.Lamps = std::move(lamps);
    s.Costs = sim::HardwareCosts();
    return s;
}

// Connects to the first lamp as the lamp list does; the result of 2324, or -1.
intptr_t Open(SimWorkerRig& rig, int cycles = 300) {
    if (!rig.RunUntil([&] { return rig.worker.State == WorkerState::Search; })) return -1;
    {
        WorkerHold hold(rig.worker);
        rig.worker.LampAddress = rig.hid.Sim().Lamp(0).Address();
    }
    if (!rig.worker.RequestState(WorkerState::Open, &rig.list)) return -1;
    if (!rig.RunUntil([&] { return rig.list.Count(MsgOpenDone) > 0; }, cycles)) return -1;
    for (const auto& m : rig.list.Messages())
        if (m.msg == MsgOpenDone) return intptr_t(m.wParam);
    return -1;
}

TEST(Pacing, SlowLampsLostAcknowledgementsAndASmallBufferGiveTheRightResult) {
    struct Case {
        const char* name;
        std::function<void(sim::Scenario&)> edit;
        intptr_t fast, classic; // 2324 result per pacing
    } cases[] = {
        {"answers 1.9 s late", [](sim::Scenario& s) { s.Costs.LampCommandUs = 1'900'000; }, 0, 0},
        // Past the 2 s bound the last piece goes again; the lamp does not run the command
        // twice, and its late answer is taken then.
        {"answers 2.1 s late", [](sim::Scenario& s) { s.Costs.LampCommandUs = 2'100'000; }, 0, 0},
        {"a third of the acknowledgements lost", [](sim::Scenario& s) { s.Faults.AckLoss = 0.3; },
         0, 0},
        // The journal head comes as 14 pieces within 30 ms: 50 ms polls lose them to a
        // four-payload buffer, and the lamp is reported as not answering.
        {"a four-payload buffer", [](sim::Scenario& s) { s.Costs.RxBufferPayloads = 4; }, 0, 1},
    };
    for (const Case& c : cases) {
        for (RadioPacing pacing : Pacings) {
            SCOPED_TRACE(std::string(c.name) + ", " + Name(pacing));
            sim::Scenario s = Costly({Lamp(1)});
            c.edit(s);
            SimWorkerRig rig(s, true, pacing);
            const intptr_t want = pacing == RadioPacing::Fast ? c.fast : c.classic;
            const intptr_t got = Open(rig, 2000);
            EXPECT_EQ(got, want);
            if (got != 0 || want != 0) continue;
            // The journal head: 35 records of 12 bytes, whole and in order.
            std::vector<uint8_t> records;
            for (const auto& p : rig.info.Data())
                records.insert(records.end(), p.begin(), p.end());
            EXPECT_EQ(records.size(), 35u * 12u);
            WorkerHold hold(rig.worker);
            const auto& info = records::InfoBlock;
            ByteView block(rig.worker.LampImage.data() + LampWorker::InfoOffset,
                           LampWorker::InfoSize);
            EXPECT_EQ(info.Model.Get(block), "VLM-2256");
        }
    }
}

std::string TempFile(const Bytes& bytes) {
    char name[] = "/tmp/doroz-pacing-XXXXXX";
    const int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    close(fd);
    std::ofstream(name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return name;
}

// Every piece the lamps receive, in order, for an info read, a settings change with a save,
// and a firmware upload.
std::vector<Bytes> PiecesHeard(RadioPacing pacing, const std::string& firmware) {
    std::vector<Bytes> heard;
    SimWorkerRig rig(Costly({Lamp(1)}), false, pacing);
    rig.hid.Sim().SetPieceObserver([&](const sim::Address5&, ByteView piece) {
        heard.emplace_back(piece.Data(), piece.Data() + piece.Size());
    });
    rig.hid.Sim().SetFirmwareHandlerFactory(
        [&](sim::VirtualLamp&) { return std::make_shared<sim::LampUpdateMode>(rig.constants); });
    firmware::InstallFirmwareUpload(rig.worker);
    rig.Attach();

    EXPECT_EQ(Open(rig), 0);
    EXPECT_TRUE(rig.worker.RequestState(WorkerState::OpenSettings, &rig.settings));
    EXPECT_TRUE(rig.RunUntil([&] { return rig.worker.State == WorkerState::SettingsPoll; }));
    {
        WorkerHold hold(rig.worker);
        const auto& layout = records::SettingsFor(rig.worker.LayoutNew);
        MutableByteView block(rig.worker.EditImage.data() + LampWorker::SettingsNewOffset,
                              LampWorker::SettingsNewSize);
        layout.Led1Setting.Set(block, uint16_t(4321));
        rig.worker.PendingFlags[0] |= 0x08;
        rig.worker.PendingFlags[1] |= 0x20;
    }
    rig.worker.Wake();
    EXPECT_TRUE(rig.RunUntil([&] { return rig.settings.Count(MsgSaveRestoreDone) > 0; }));
    {
        WorkerHold hold(rig.worker);
        rig.worker.FirmwareFile = firmware;
    }
    EXPECT_TRUE(rig.worker.RequestState(WorkerState::Firmware, &rig.settings));
    EXPECT_TRUE(rig.RunUntil([&] { return rig.worker.State == WorkerState::Firmware; }));
    rig.worker.RunOnce();
    const auto progress = rig.settings.Messages();
    EXPECT_TRUE(!progress.empty() && progress.back().msg == MsgFirmwareProgress &&
                progress.back().wParam == uintptr_t(progress.back().lParam));
    return heard;
}

TEST(Pacing, ALampReceivesTheSamePiecesInBothPacings) {
    ProtocolConstants constants = testrig::TestConstants();
    firmware::PackRequest req;
    req.Model = "VLM-2256";
    req.Version = "v1.33";
    req.Image.resize(6000);
    for (size_t i = 0; i < req.Image.size(); ++i)
        req.Image[i] = uint8_t(i * 7 + 3);
    Bytes file;
    std::string error;
    ASSERT_TRUE(firmware::PackFirmware(constants, req, file, error)) << error;
    const std::string path = TempFile(file);

    const auto fast = PiecesHeard(RadioPacing::Fast, path);
    const auto classic = PiecesHeard(RadioPacing::Classic, path);
    std::remove(path.c_str());
    EXPECT_GT(fast.size(), 200u);
    EXPECT_EQ(fast.size(), classic.size());
    EXPECT_TRUE(fast == classic) << "the pacings sent different pieces";
}

TEST(Pacing, TheSearchStartsAtOnceAndKeepsEveryReply) {
    std::vector<sim::LampSpec> lamps;
    for (uint8_t i = 0; i < 40; ++i)
        lamps.push_back(Lamp(i));
    sim::Scenario s = Costly(lamps);
    s.Costs.RxBufferPayloads = 16;
    SimWorkerRig rig(s, false, RadioPacing::Fast);
    const int64_t start = rig.clock.NowMs();
    std::set<std::string> found;
    int64_t first = -1;
    rig.list.OnMessage([&](const testrig::Msg& m) {
        if (m.msg != MsgSearchReply) return;
        if (first < 0) first = rig.clock.NowMs() - start;
    });
    rig.Attach();
    rig.RunUntil([&] { return rig.clock.NowMs() - start >= 3000; }, 1000);
    for (const auto& p : rig.list.Data())
        found.insert(std::string(p.begin(), p.begin() + 5));
    EXPECT_GE(first, 0);
    EXPECT_LE(first, 200);
    EXPECT_EQ(found.size(), lamps.size());
    EXPECT_EQ(rig.hid.Sim().Transceiver().RxDropped(), 0u);
}

} // namespace
