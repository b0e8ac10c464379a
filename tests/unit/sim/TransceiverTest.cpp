// The virtual KRX-03 driven with raw output reports.
#include "Harness.h"

using namespace simtest;

namespace {

// The two STATUS flags every send is judged by; `h.Status()` is masked with them so other STATUS
// bits do not affect the checks.
constexpr uint8_t TX_DS = 0x20, MAX_RT = 0x10;

TEST(Transceiver, InitRadioProgramsTheRadioAndTheResetAnswersWithTheIdentity) {
    Harness h;
    auto reports = h.InitRadio();
    // Only the reset (kind 0, parameter 0) answers, with the 12-byte identity.
    ASSERT_EQ(reports.size(), 1u);
    // The answer starts with two fixed bytes, 7 then 3, and carries the simulator's identity from
    // byte 2 on.
    EXPECT_EQ(reports[0][0], 7);
    EXPECT_EQ(reports[0][1], 3);
    EXPECT_TRUE(
        std::equal(h.sim->Identity().begin(), h.sim->Identity().end(), reports[0].begin() + 2));
    // `InitRadio` leaves the radio powered up, which the acknowledgement test below relies on.
    EXPECT_TRUE(h.sim->Transceiver().PoweredUp());

    struct Read {
        uint8_t reg, count;
        Bytes expect;
    } reads[] = {
        {0x05, 1, B({0x01})},
        {0x06, 1, B({0x26})},
        {0x1C, 1, B({0x03})},
        {0x1D, 1, B({0x05})},
        {0x01, 1, B({0x01})},
        {0x04, 1, B({0x1F})},
        {0x10, 5, B({0x79, 0x78, 0x91, 0x60, 0x4C})},
        {0x0B, 5, B({0x79, 0x78, 0x91, 0x60, 0x4C})},
    };
    // Each read is a kind-2 report naming a register and a byte count. Its single answer echoes
    // the register at byte 2 and the count at byte 3, with the value from byte 4. The last two
    // rows expect the same five-byte value in two registers.
    for (const auto& r : reads) {
        auto out = h.Out(2, r.reg, Bytes(r.count, 0));
        ASSERT_EQ(out.size(), 1u) << int(r.reg);
        EXPECT_EQ(out[0][2], r.reg);
        EXPECT_EQ(out[0][3], r.count);
        EXPECT_EQ(Bytes(out[0].begin() + 4, out[0].begin() + 4 + r.count), r.expect) << int(r.reg);
    }
    // STATUS after ClearTx: no TX_DS, no MAX_RT, RX FIFO empty (pipe bits 111).
    EXPECT_EQ(h.Status(), 0x0E);
}

TEST(Transceiver, AcknowledgementNeedsALampAndARadioSetUpToHearIt) {
    // Each row changes one thing from the working "lamp in range" row. `expectBits` is the STATUS
    // pair after one send, and `lampHears` says whether the lamp counted the piece. So "ack pipe
    // not set" shows the lamp receiving while the sender still ends in MAX_RT.
    struct Case {
        const char* name;
        const char* lamp;
        bool powerUp;
        bool ackPipe; // RX_ADDR_P0 = TX_ADDR
        uint8_t channel;
        uint8_t expectBits;
        bool lampHears;
    } cases[] = {
        {"lamp in range", "0102030401", true, true, 1, TX_DS, true},
        {"nobody at the address", "0A0B0C0D0E", true, true, 1, MAX_RT, false},
        {"silent lamp", "0102030404", true, true, 1, MAX_RT, false},
        {"other channel", "0102030401", true, true, 2, MAX_RT, false},
        {"ack pipe not set", "0102030401", true, false, 1, MAX_RT, true},
        {"radio never powered up", "0102030401", false, true, 1, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.InitRadio();
        // The reset is sent after `InitRadio`, so only the power-up step is undone.
        if (!c.powerUp) h.Out(0, 0); // reset leaves the radio powered down
        // These three writes restore the values the read table above expects after `InitRadio` (3,
        // 5 and 0x26), so power is the only difference from the other rows.
        if (!c.powerUp) {
            h.Reg(0x1C, B({3}));
            h.Reg(0x1D, B({5}));
            h.Reg(0x06, B({0x26}));
        }
        h.SelectLamp(Addr(c.lamp));
        h.Reg(0x05, B({c.channel}));
        // Writing other bytes to 0x0A breaks the equality that `ackPipe` names. The lamp still
        // gets the piece, but its acknowledgement goes unheard.
        if (!c.ackPipe) h.Reg(0x0A, B({0xE7, 0xE7, 0xE7, 0xE7, 0xE7}));
        // No lamp has the "nobody at the address" serial, so `lamp` is null there, `before` is 0
        // and the counter check below is skipped.
        auto* lamp = h.sim->FindLamp(c.lamp);
        const uint64_t before = lamp ? lamp->Counters().PiecesReceived : 0;

        // Kind 1 with 0xA0 sends one payload, here the first piece of a command-64 message.
        h.Out(1, 0xA0, h.Pieces(h.CommandMessage(64, {}))[0], 1);
        EXPECT_EQ(h.Status() & (TX_DS | MAX_RT), c.expectBits);
        if (lamp) {
            EXPECT_EQ(lamp->Counters().PiecesReceived - before, c.lampHears ? 1u : 0u);
        }
    }
}

TEST(Transceiver, MaxRtHoldsThePayloadsUntilTheFifoIsFlushed) {
    Harness h;
    h.InitRadio();
    h.SelectLamp(Addr("0A0B0C0D0E")); // nobody there
    // A raw ten-byte payload to an address no lamp has, so retries run out.
    h.Out(1, 0xA0, B({0, 1, 64, 0, 0, 0, 0, 0, 0, 0}), 1);
    ASSERT_EQ(h.Status() & MAX_RT, MAX_RT);

    // Talking to a lamp now without clearing MAX_RT sends nothing at all.
    auto& lamp = *h.sim->FindLamp("0102030401");
    // Both registers now hold the lamp's address, so only the uncleared MAX_RT can explain the
    // silence that follows.
    h.Reg(0x10, Addr("0102030401"));
    h.Reg(0x0A, Addr("0102030401"));
    h.Out(1, 0xA0, h.Pieces(h.CommandMessage(64, {}))[0], 1);
    EXPECT_EQ(lamp.Counters().PiecesReceived, 0u);
    EXPECT_EQ(h.Status() & (TX_DS | MAX_RT), MAX_RT);
    // Two payloads wait: the one that failed and the one just refused.
    EXPECT_EQ(h.sim->Transceiver().TxQueued(), 2u);

    // ClearTx: FLUSH_TX, then STATUS bits written back to clear them.
    h.ClearTx();
    EXPECT_EQ(h.sim->Transceiver().TxQueued(), 0u);
    EXPECT_EQ(h.Status() & (TX_DS | MAX_RT), 0);
    // After the flush, the same piece reaches the lamp on the first try.
    EXPECT_TRUE(h.Send(h.Pieces(h.CommandMessage(64, {}))[0], 1));
    EXPECT_EQ(lamp.Counters().PiecesReceived, 1u);
}

TEST(Transceiver, SearchBroadcastBringsOneReplyPerLampOnPipe1) {
    Harness h;
    h.InitRadio();
    h.ListenCommon();
    // 0xB0 with a single zero byte is the search broadcast, sent without waiting for
    // acknowledgements.
    h.Out(1, 0xB0, B({0}), 1);
    EXPECT_EQ(h.Status() & TX_DS, TX_DS); // no acknowledgement needed

    // `Deliver` hands back each queued reply with the pipe it arrived on, in arrival order, so the
    // serial list below also checks the order.
    auto got = h.Deliver();
    std::vector<std::string> serials;
    for (const auto& [pipe, reply] : got) {
        EXPECT_EQ(pipe, 1);
        ASSERT_EQ(reply.size(), 32u);
        records::SearchReplyInfo info;
        ASSERT_TRUE(records::DecodeSearchReply(ByteView(reply.data(), reply.size()), info));
        serials.push_back(info.Serial);
        if (info.Serial == "0102030402") {
            EXPECT_TRUE(info.Pin);
            EXPECT_FALSE(info.Busy);
            EXPECT_EQ(info.Model, "VLM-2250");
            EXPECT_EQ(info.Description, "old one");
        }
        if (info.Serial == "0102030403") {
            EXPECT_TRUE(info.Busy);
        }
        if (info.Serial == "0102030401") {
            EXPECT_FALSE(info.Pin || info.Busy);
        }
    }
    // The silent lamp does not answer.
    EXPECT_EQ(serials, (std::vector<std::string>{"0102030401", "0102030402", "0102030403"}));
    EXPECT_TRUE(h.Deliver().empty()); // delivered once

    // Without EN_DYN_ACK the radio refuses the no-acknowledge payload.
    h.Reg(0x1D, B({0x04}));
    // Clears the TX_DS left by the first broadcast; otherwise the check below would still see it.
    h.ClearTx();
    h.Out(1, 0xB0, B({0}), 1);
    EXPECT_EQ(h.Status() & TX_DS, 0);
    EXPECT_TRUE(h.Deliver().empty());
}

// Each row removes one condition from the working row. 0x01 in place of 0x03 drops the pipe-1 bit,
// either in `enRxAddr` or in `dynpd`.
TEST(Transceiver, RepliesAreHeardOnlyByAnEnabledPipeWithTheirAddress) {
    struct Case {
        const char* name;
        uint8_t enRxAddr, dynpd;
        bool commonOnP1;
        bool heard;
    } cases[] = {
        {"pipe 1 on", 0x03, 0x03, true, true},
        {"pipe 1 disabled", 0x01, 0x03, true, false},
        {"no dynamic length on pipe 1", 0x03, 0x01, true, false},
        {"pipe 1 on another address", 0x03, 0x03, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.InitRadio();
        h.ListenCommon();
        h.Reg(0x02, B({c.enRxAddr}));
        h.Reg(0x1C, B({c.dynpd}));
        if (!c.commonOnP1) h.Reg(0x0B, B({1, 2, 3, 4, 5}));
        h.Out(1, 0xB0, B({0}), 1);
        // Three replies, one for each lamp that answered the search above.
        EXPECT_EQ(h.Deliver().size(), c.heard ? 3u : 0u);
    }
}

TEST(Transceiver, MalformedOrUnknownReportsChangeNothing) {
    Harness h;
    h.InitRadio();
    h.SelectLamp(Addr("0102030401"));
    auto& lamp = *h.sim->FindLamp("0102030401");

    std::array<uint8_t, 64> r{};
    // Byte 0 must be 1. Here a well-formed send carrying ten bytes is refused only because of that
    // byte.
    r[0] = 2; // not an output report
    r[1] = 1;
    r[2] = 0xA0;
    r[3] = 10;
    EXPECT_TRUE(h.sim->HandleOutputReport(r.data(), r.size()).empty());
    r[0] = 1;
    // One byte short of the 64-byte report size.
    EXPECT_TRUE(h.sim->HandleOutputReport(r.data(), 63).empty()); // short report
    EXPECT_TRUE(h.sim->HandleOutputReport(nullptr, 64).empty());
    h.Out(1, 0xA0, Bytes{}, 1);                  // empty payload
    // 33 bytes, one more than the 32-byte replies seen above.
    h.Out(1, 0xA0, Bytes(33, 0), 1);             // wider than the radio takes
    h.Out(42, 0x07, B({0}));                     // unknown kind
    EXPECT_TRUE(h.Out(2, 0xA0, B({0})).empty()); // only registers can be read
    EXPECT_EQ(lamp.Counters().PiecesReceived, 0u);
    // None of the rejected reports left a piece at the lamp or a flag in STATUS.
    EXPECT_EQ(h.Status() & (TX_DS | MAX_RT), 0);

    // Unplugged: nothing is executed and nothing comes back.
    h.sim->Unplug();
    EXPECT_TRUE(h.Out(2, 0x07, B({0})).empty());
    EXPECT_TRUE(h.Out(0, 0).empty());
    h.sim->Plug();
    // Plugging back in restarts the radio as after power-on, so it needs `InitRadio` again. Only
    // the reset answers at once.
    EXPECT_FALSE(h.sim->Transceiver().PoweredUp()); // back in its power-on state
    EXPECT_EQ(h.Out(0, 0).size(), 1u);
}

TEST(Transceiver, TheReceiveBufferIsBounded) {
    Harness h;
    h.InitRadio();
    h.ListenCommon();
    // Each of the 30 rounds draws three replies, 90 in all. The queue keeps the first `RxQueueMax`
    // and counts the rest as dropped.
    for (int i = 0; i < 30; ++i) {
        h.ClearTx();
        h.Out(1, 0xB0, B({0}), 1);
    }
    EXPECT_EQ(h.sim->Transceiver().RxQueued(), sim::VirtualTransceiver::RxQueueMax);
    EXPECT_EQ(h.sim->Transceiver().RxDropped(), 90u - sim::VirtualTransceiver::RxQueueMax);
    EXPECT_EQ(h.Deliver().size(), sim::VirtualTransceiver::RxQueueMax);
}

} // namespace
