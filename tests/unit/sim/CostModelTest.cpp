// The simulator's cost model: what the radio settings make of air time, that the virtual
// clock is charged per USB report, that answers and acknowledgements only show once their
// time has passed, and that search replies collide and overflow as the model says.

#include "sim/CostModel.h"

#include "Harness.h"

#include <gtest/gtest.h>

namespace {

using simtest::Addr;
using simtest::B;
using simtest::Bytes;
using simtest::Harness;

TEST(CostModel, AirTimeFollowsTheRadioSettings) {
    const sim::CostModel m = sim::HardwareCosts();
    struct Case {
        const char* name;
        size_t payload;
        uint8_t rfSetup;
        bool wantAck, acked;
        uint8_t setupRetr;
        int64_t us;
    } cases[] = {
        // 130 us settling + (8 + 32 bytes) * 8 + 9 bits at 4 us, then the 73-bit acknowledgement.
        {"full piece, acknowledged", 32, 0x26, true, true, 0x1F, 130 + 1316 + 130 + 292},
        {"status-size piece", 7, 0x26, true, true, 0x1F, 130 + 516 + 130 + 292},
        {"broadcast, no acknowledgement", 1, 0x26, false, false, 0x1F, 130 + 324},
        {"1 Mbit/s", 32, 0x06, true, true, 0x1F, 130 + 329 + 130 + 73},
        // 16 attempts 500 us apart before MAX_RT.
        {"never acknowledged", 32, 0x26, true, false, 0x1F, 16 * 1868 + 15 * 500},
        {"power-on retransmit setting", 32, 0x26, true, false, 0x03, 4 * 1868 + 3 * 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(m.TransmitUs(c.payload, sim::CostModel::RateKbps(c.rfSetup), c.wantAck, c.acked,
                               c.setupRetr),
                  c.us);
    }
}

TEST(CostModel, ScenarioKeysAreCheckedAndScaled) {
    sim::Scenario s;
    std::string error;
    ASSERT_TRUE(sim::ParseScenario("[costs]\nenabled = yes\nflash_write_ms = 25\nrx_buffer = 8\n"
                                   "reply_window_ms = 90\nreply_slot_us = 1800\n",
                                   s, error))
        << error;
    EXPECT_TRUE(s.Costs.Enabled);
    EXPECT_EQ(s.Costs.LampFlashWriteUs, 25000);
    EXPECT_EQ(s.Costs.RxBufferPayloads, 8u);
    EXPECT_EQ(s.Costs.ReplySlots(), 50u);
    for (const char* bad :
         {"[costs]\nrx_buffer = 0\n", "[costs]\nflash_write_ms = -1\n",
          "[costs]\nenabled = maybe\n", "[costs]\nwarp = 9\n", "[costs]\ncommand_ms = 2x\n"}) {
        SCOPED_TRACE(bad);
        sim::Scenario t;
        EXPECT_FALSE(sim::ParseScenario(bad, t, error));
        EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    }
}

sim::Scenario CostlyScenario(size_t lamps) {
    sim::Scenario s = simtest::SmallScenario();
    s.Lamps.resize(1);
    for (size_t i = 1; i < lamps; ++i) {
        sim::LampSpec l = s.Lamps[0];
        l.Address[4] = uint8_t(0x10 + i);
        s.Lamps.push_back(l);
    }
    s.Costs = sim::HardwareCosts();
    return s;
}

TEST(CostModel, ReportsAndAirTakeTheirTimeOnTheVirtualClock) {
    Harness h(CostlyScenario(1));
    h.InitRadio();
    h.SelectLamp(Addr("0102030401"));

    // Every report takes a USB frame; a reply takes one more.
    int64_t t = h.clock.NowUs();
    h.Reg(0x05, B({1}));
    EXPECT_EQ(h.clock.NowUs() - t, 1000);
    t = h.clock.NowUs();
    h.Status();
    EXPECT_EQ(h.clock.NowUs() - t, 2000);

    // A one-piece command: its acknowledgement shows only after the air time, its answer
    // only after the lamp's processing and the answer's own air time.
    const Bytes piece = Harness::Pieces(h.CommandMessage(22, {}))[0];
    h.Out(1, 0xA0, piece, 1);
    EXPECT_EQ(h.Status() & 0x30, 0) << "read one frame after the piece: still on the air";
    EXPECT_TRUE(h.Deliver().empty()) << "the lamp is still working";
    EXPECT_EQ(h.Status() & 0x30, 0x20) << "read after the air time";
    const auto got = h.Deliver();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, 0);
    EXPECT_GT(h.sim->Stats().FloorUs, 0u);
}

TEST(CostModel, SearchRepliesCollideAndOverflowTheBuffer) {
    struct Case {
        const char* name;
        size_t lamps;
        int64_t windowUs;
        size_t buffer;
        size_t delivered;
    } cases[] = {
        {"one lamp, one slot", 1, 1500, 64, 1},
        {"two lamps in the one slot", 2, 1500, 64, 0},
        {"ten lamps, wide window, small buffer", 10, 1'500'000, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Scenario s = CostlyScenario(c.lamps);
        s.Costs.ReplyWindowUs = c.windowUs;
        s.Costs.RxBufferPayloads = c.buffer;
        Harness h(s);
        h.InitRadio();
        h.ListenCommon();
        h.Out(1, 0xB0, B({0}), 1);
        h.clock.SleepUs(c.windowUs + 10'000);
        const auto got = h.Deliver();
        EXPECT_EQ(got.size(), c.delivered);
        for (const auto& [pipe, reply] : got) {
            EXPECT_EQ(pipe, 1);
            EXPECT_EQ(reply.size(), 32u);
        }
        EXPECT_EQ(h.sim->Transceiver().RxDropped(), c.lamps > c.buffer ? c.lamps - c.buffer : 0u);
    }
}

} // namespace
