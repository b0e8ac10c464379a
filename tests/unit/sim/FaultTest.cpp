// Fault knobs: what each one breaks, and that a seed replays the same faults.
#include "Harness.h"

#include "sim/VirtualLamp.h"

using namespace simtest;

namespace {

// Serial of the first lamp in SmallScenario, the "new one"; the tests log in to it, so Poll's
// commands go to it.
const auto NewLamp = Addr("0102030401");

struct Outcome {
    size_t acks;
    bool answered;     // pieces came
    bool complete;     // and made a good answer
    uint64_t executed; // the lamp ran the command
};

// Poll sends command 17 with the single data byte 0 to whichever lamp was selected last, so it
// relies on an earlier Login. executed is the change in the lamp's opcode-17 counter, so earlier
// polls on the same harness do not count.
Outcome Poll(Harness& h) {
    auto& lamp = *h.sim->FindLamp("0102030401");
    const uint64_t before = lamp.Counters().PerOpcode[17];
    Outcome o{};
    // The message is 1 + 1 + 5 + 1 + 2 = 10 bytes, so it goes out as one piece and acks can only
    // be 0 or 1.
    auto got = [&] {
        auto pieces = h.Pieces(h.CommandMessage(17, B({0})));
        for (size_t i = 0; i < pieces.size(); ++i)
            o.acks += h.Send(pieces[i], 1) ? 1 : 0;
        return h.Deliver();
    }();
    o.answered = !got.empty();
    o.complete = Harness::Reassemble(got).Complete;
    o.executed = lamp.Counters().PerOpcode[17] - before;
    return o;
}

// Each case sets one knob to probability 1, either for the whole simulator or for this lamp alone.
// A lost acknowledgement still lets the lamp run the command and answer, while a lost piece stops
// everything after it.
TEST(Faults, EachKnobBreaksItsOwnStep) {
    struct Case {
        const char* name;
        sim::FaultKnobs global, lamp;
        Outcome expect;
    } cases[] = {
        {"none", {}, {}, {1, true, true, 1}},
        {"piece lost (global)", {.PieceLoss = 1}, {}, {0, false, false, 0}},
        {"piece lost (this lamp)", {}, {.PieceLoss = 1}, {0, false, false, 0}},
        {"acknowledgement lost", {.AckLoss = 1}, {}, {0, true, true, 1}},
        {"answer lost", {}, {.AnswerLoss = 1}, {1, false, false, 1}},
        {"answer CRC damaged", {.CrcCorruption = 1}, {}, {1, true, false, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.InitRadio();
        ASSERT_EQ(h.Login(NewLamp, h.constants.UserCode), 0);
        h.sim->SetFaults(c.global);
        h.sim->FindLamp("0102030401")->SetFaults(c.lamp);
        Outcome o = Poll(h);
        EXPECT_EQ(o.acks, c.expect.acks);
        EXPECT_EQ(o.answered, c.expect.answered);
        EXPECT_EQ(o.complete, c.expect.complete);
        EXPECT_EQ(o.executed, c.expect.executed);
    }
}

// After a search broadcast on the common address, the new lamp's answers are lost and the silent
// lamp never replies. Byte 4 of the two replies matches the last address byte of the old lamp
// (0x02) and the busy lamp (0x03), in that order.
TEST(Faults, LampKnobsLeaveOtherLampsAlone) {
    Harness h;
    h.InitRadio();
    h.sim->FindLamp("0102030401")->SetFaults({.AnswerLoss = 1});
    h.ListenCommon();
    h.Out(1, 0xB0, B({0}), 1);
    auto got = h.Deliver();
    ASSERT_EQ(got.size(), 2u); // the old and the busy lamp; the silent one never answers
    EXPECT_EQ(got[0].second[4], 0x02);
    EXPECT_EQ(got[1].second[4], 0x03);

    // A lamp made silent at run time stops acknowledging; made audible again it answers.
    auto& lamp = *h.sim->FindLamp("0102030401");
    // Answer loss is cleared first, so that the failed send and the later login depend only on the
    // silent flag.
    lamp.SetFaults({});
    lamp.SetSilent(true);
    h.SelectLamp(NewLamp);
    EXPECT_FALSE(h.Send(h.Pieces(h.CommandMessage(22, {}))[0], 1));
    lamp.SetSilent(false);
    EXPECT_EQ(h.Login(NewLamp, h.constants.UserCode), 0);
}

// Each run builds a fresh harness from the seed and records one digit (the acks) and one letter
// per poll: c for a complete answer, a for pieces without a good answer, - for nothing.
TEST(Faults, TheSameSeedReplaysTheSameFaults) {
    auto run = [](uint64_t seed) {
        Harness h(SmallScenario(), seed);
        h.InitRadio();
        EXPECT_EQ(h.Login(NewLamp, h.constants.UserCode), 0);
        h.sim->SetFaults(
            {.PieceLoss = 0.2, .AckLoss = 0.2, .AnswerLoss = 0.1, .CrcCorruption = 0.1});
        std::string trace;
        for (int i = 0; i < 60; ++i) {
            Outcome o = Poll(h);
            trace += char('0' + o.acks) + std::string(o.complete ? "c" : o.answered ? "a" : "-");
        }
        return trace;
    };
    const std::string a = run(7);
    EXPECT_EQ(run(7), a);
    EXPECT_NE(run(8), a);
    // Every kind of outcome shows up at these rates.
    EXPECT_NE(a.find("1c"), std::string::npos);
    EXPECT_NE(a.find("0-"), std::string::npos);
    EXPECT_NE(a.find("0c"), std::string::npos);
}

} // namespace
