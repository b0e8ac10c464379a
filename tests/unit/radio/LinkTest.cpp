/*
 * Tests of the worker's command link over a fake transport: how SendCommand splits and frames a
 * command, how a status answer becomes its result, how lost acknowledgements and answers are
 * retried and counted, and how ReceivePiece reassembles answer pieces into RxBuffer. The
 * transport's lamp callback gets each complete command message and either returns answer messages
 * or queues reports itself to lose or repeat pieces. The results checked are 0 for success, 255
 * without a transceiver, 254 after a stop request, 1 for a refused or unanswered command, and a
 * passed-through status otherwise.
 */
#include "WorkerRig.h"

#include <gtest/gtest.h>
#include <numeric>
#include <optional>

namespace {

// Counts up from the first value; as bytes the values wrap past 255, as in Sequence(1700).
Bytes Sequence(size_t n, uint8_t from = 0) {
    Bytes b(n);
    std::iota(b.begin(), b.end(), from);
    return b;
}

// A lamp that answers every command with a status answer (opcode echoed).
FakeTransport::Lamp StatusLamp(uint16_t status = 0) {
    return [status](const Bytes& m) {
        return std::vector<Bytes>{AnswerMessage(WorkerRig::CommandOpcode(m), status)};
    };
}

// A message is the data plus 9 bytes, and each piece carries width − 1 of them. Worked widths: n=0
// gives 9 bytes in one piece of width 10. n=22 gives 31, width 32. n=23 gives 32, split 31+1 as
// widths 32 and 2. n=1001 gives 1010 = 32×31 + 18, so 32 pieces of width 32 and one of 19.
TEST(Link, CommandPiecesHaveTheirWidthsFlagsAndBytes) {
    struct Case {
        size_t n;
        std::vector<uint8_t> widths;
    } cases[] = {
        {0, {10}},
        {22, {32}},
        {23, {32, 2}},
        {1001, {}},
    };
    // The 1001-byte case has 33 widths, so they are filled in here.
    cases[3].widths.assign(32, 32);
    cases[3].widths.push_back(19);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        WorkerRig rig;
        rig.hid.SetLamp(StatusLamp());
        rig.hid.ClearWritten();
        const Bytes data = Sequence(c.n, 0x40);
        EXPECT_EQ(rig.worker.SendCommand(static_cast<Opcode>(0x2A), data.data(), data.size()), 0);

        auto payloads = rig.hid.Payloads();
        ASSERT_EQ(payloads.size(), c.widths.size());
        Bytes message;
        for (size_t i = 0; i < payloads.size(); ++i) {
            // In each payload, byte 3 is the width, byte 4 marks the last piece, byte 5 is the
            // piece index from 0, and bytes 6 up to 5+width are message bytes.
            EXPECT_EQ(payloads[i][3], c.widths[i]) << "piece " << i;
            EXPECT_EQ(payloads[i][4], i + 1 == payloads.size() ? 1 : 0) << "piece " << i;
            EXPECT_EQ(payloads[i][5], i) << "piece " << i;
            message.insert(message.end(), payloads[i].begin() + 6,
                           payloads[i].begin() + 5 + payloads[i][3]);
        }
        // Message: P, opcode, OwnId (the transceiver identity), data, CRC-16 low first.
        Bytes expected{static_cast<uint8_t>(c.widths.size()), 0x2A, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
        expected.insert(expected.end(), data.begin(), data.end());
        // The CRC, seeded with 0x6363, covers every message byte before it.
        const uint16_t crc = Crc16(0x6363, expected.data(), expected.size());
        expected.push_back(uint8_t(crc));
        expected.push_back(uint8_t(crc >> 8));
        EXPECT_EQ(message, expected);
        EXPECT_EQ(rig.worker.RetryCount, 0);
    }
}

// The status is the result except for 0, 309, 320 and 342, which give 0. A Save answer leaves
// JournalEnd at 0 whatever its status.
TEST(Link, StatusAnswersGiveTheCommandResult) {
    struct Case {
        uint16_t status;
        uint16_t result;
        uint8_t journalEnd;
    } cases[] = {
        // 320 / 342 end the journal only as the answer to a page (see the answers).
        {0, 0, 0},     {309, 0, 0}, {320, 0, 0},         {342, 0, 0},
        {332, 332, 0}, {7, 7, 0},   {0xFFFF, 0xFFFF, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        WorkerRig rig;
        rig.hid.SetLamp(StatusLamp(c.status));
        EXPECT_EQ(rig.worker.SendCommand(Opcode::Save, nullptr, 0), c.result);
        WorkerHold hold(rig.worker);
        EXPECT_EQ(rig.worker.JournalEnd, c.journalEnd);
    }
}

// acked gets each payload's ordinal from 0. Worked case: two acknowledgements of the last piece
// lost sends piece 0, then piece 1 three times. That is 4 payloads and 2 retries, each waiting 250
// ms in classic. With no answer at all, the two pieces plus nine repeats of the last give 11
// payloads and 10 retries.
TEST(Link, AttemptsAndRetransmissionsAreCounted) {
    struct Case {
        const char* name;
        size_t n;
        std::function<bool(int)> acked;
        int answerFrom; // the lamp answers the answerFrom-th complete command on (0 = first)
        uint16_t result;
        uint16_t retries;
        size_t payloads;
        int64_t minMs;     // classic: each lost acknowledgement waits its 0.25 s
        int64_t fastMinMs; // fast: MAX_RT ends that wait; the 2 s answer bound stays
    } cases[] = {
        {"never acknowledged", 0, [](int) { return false; }, 0, 1, 10, 10, 10 * 250, 0},
        {"no answer: only the last piece is repeated", 23, [](int) { return true; }, 99, 1, 10, 11,
         10 * 2000, 10 * 2000},
        {"first acknowledgement lost", 0, [](int p) { return p != 0; }, 0, 0, 1, 2, 250, 0},
        {"two acknowledgements of the last piece lost", 23, [](int p) { return p != 1 && p != 2; },
         0, 0, 2, 4, 500, 0},
        {"first answer lost", 5, [](int) { return true; }, 1, 0, 1, 2, 2000, 2000},
        {"answer on the tenth attempt", 0, [](int) { return true; }, 9, 0, 9, 10, 9 * 2000,
         9 * 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkerRig rig;
        rig.hid.acked = c.acked;
        int commands = 0;
        rig.hid.SetLamp([&](const Bytes& m) {
            // The lamp counts complete commands and answers from the answerFrom-th on, echoing
            // byte 1, the opcode.
            return commands++ >= c.answerFrom ? std::vector<Bytes>{AnswerMessage(m[1], 0)}
                                              : std::vector<Bytes>{};
        });
        rig.hid.ClearWritten();
        const Bytes data = Sequence(c.n);
        const int64_t start = rig.clock.NowMs();
        EXPECT_EQ(rig.worker.SendCommand(Opcode::Save, data.data(), data.size()), c.result);
        EXPECT_EQ(rig.worker.RetryCount, c.retries);
        EXPECT_EQ(rig.hid.Payloads().size(), c.payloads);
        EXPECT_GE(rig.clock.NowMs() - start,
                  rig.worker.Pacing() == RadioPacing::Classic ? c.minMs : c.fastMinMs);
    }
}

TEST(Link, WithoutTransceiverNothingIsWritten) {
    WorkerRig rig;
    rig.hid.Close();
    rig.hid.ClearWritten();
    EXPECT_EQ(rig.worker.SendCommand(Opcode::Save, nullptr, 0), 255);
    EXPECT_TRUE(rig.hid.Written().empty());
}

// The lamp sets StopRequested on hearing the command and never answers, so the answer wait ends
// with 254 and no second attempt.
TEST(Link, StopRequestEndsTheAnswerWait) {
    WorkerRig rig;
    rig.hid.SetLamp([&](const Bytes&) {
        rig.worker.StopRequested = true;
        return std::vector<Bytes>{};
    });
    EXPECT_EQ(rig.worker.SendCommand(Opcode::Save, nullptr, 0), 254);
    // No attempt after the stop.
    EXPECT_EQ(rig.hid.Payloads().size(), 1u);
}

// One byte over MaxCommandData is refused with 1 before any piece is written.
TEST(Link, OversizeCommandIsRefusedUnsent) {
    WorkerRig rig;
    rig.hid.ClearWritten();
    Bytes data(LampWorker::MaxCommandData + 1);
    EXPECT_EQ(rig.worker.SendCommand(Opcode::Save, data.data(), data.size()), 1);
    EXPECT_TRUE(rig.hid.Payloads().empty());
}

// ---- Reassembly ------------------------------------------------------------------------

constexpr uint8_t TestOpcode = 99;
constexpr Opcode TestOp =
    static_cast<Opcode>(TestOpcode); // an opcode whose answers only land in RxBuffer

// Pieces of a message, optionally edited by the case.
std::vector<Bytes> PiecesOf(const Bytes& message) {
    return SplitPieces(message);
}

// Flips the lowest bit of one byte in a copy, enough to break the CRC check.
Bytes Corrupt(Bytes m, size_t at) {
    m[at] ^= 0x01;
    return m;
}

TEST(Link, ReceivePieceReassemblesAnswers) {
    const Bytes small = Sequence(3, 1);
    const Bytes big = Sequence(70, 1); // 76-byte message: pieces of 31, 31, 14
    const Bytes bigMessage = AnswerMessage(TestOpcode, 0, big);
    const auto p = PiecesOf(bigMessage);
    const Bytes statusAnswer = AnswerMessage(TestOpcode, 0);
    // 1700 data bytes, more than the assembly area takes, so this answer must be dropped whole.
    const Bytes huge = Sequence(1700);
    const auto hp = PiecesOf(AnswerMessage(TestOpcode, 0, huge));

    struct Case {
        const char* name;
        std::vector<Bytes> pieces;
        std::optional<Bytes> delivered; // what reaches RxBuffer
        bool complete;
    };
    std::vector<Case> cases = {
        {"one piece", PiecesOf(AnswerMessage(TestOpcode, 0, small)), small, true},
        {"three pieces", p, big, true},
        {"lost middle piece", {p[0], p[2]}, std::nullopt, false},
        {"repeated middle piece", {p[0], p[1], p[1], p[2]}, big, true},
        {"out of order", {p[0], p[2], p[1]}, std::nullopt, false},
        {"restarted by a new first piece", {p[0], p[1], p[0], p[1], p[2]}, big, true},
        {"bad CRC, one piece", PiecesOf(Corrupt(AnswerMessage(TestOpcode, 0, small), 5)),
         std::nullopt, false},
        {"bad CRC, three pieces", PiecesOf(Corrupt(bigMessage, 40)), std::nullopt, false},
        {"wrong opcode echo", PiecesOf(AnswerMessage(TestOpcode + 1, 0, big)), std::nullopt, false},
        {"status inside a data answer", PiecesOf(AnswerMessage(TestOpcode, 5, small)), std::nullopt,
         false},
        {"status answer while collecting", {p[0], PiecesOf(statusAnswer)[0]}, std::nullopt, false},
        {"first piece with another index",
         {Bytes{1, 1, 0x80 | TestOpcode, 0, 0, 9, 9, 9}},
         std::nullopt,
         false},
        {"piece count zero", {Bytes{0, 0, 0x80 | TestOpcode, 0, 0, 9, 9, 9}}, std::nullopt, false},
        {"short middle piece",
         {p[0], Bytes(p[1].begin(), p[1].begin() + 20), p[2]},
         std::nullopt,
         false},
        {"answer longer than the assembly area", hp, std::nullopt, false},
        // The lamp heard a piece twice (its acknowledgement was lost) and answered twice.
        {"one-piece answer twice",
         {PiecesOf(AnswerMessage(TestOpcode, 0, small))[0],
          PiecesOf(AnswerMessage(TestOpcode, 0, small))[0]},
         small,
         true},
        {"three-piece answer twice", {p[0], p[1], p[2], p[0], p[1], p[2]}, big, true},
    };
    // One-piece answers too short to hold a header and CRC: never delivered.
    for (uint8_t w = 2; w < 7; ++w) {
        // Keeps the three leading bytes and pads with zeros up to w, for widths 2 through 6.
        Bytes piece{0, 1, 0x80 | TestOpcode};
        piece.resize(w, 0);
        cases.push_back({"short one-piece answer", {piece}, std::nullopt, false});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkerRig rig;
        // Answers are taken only when their echoed opcode matches LastOpcode; the wrong-echo case
        // relies on this.
        rig.worker.LastOpcode = TestOp;
        for (const Bytes& piece : c.pieces) {
            Report r = PayloadReport(0, piece);
            rig.worker.ReceivePiece(r.data(), r.size());
        }
        EXPECT_EQ(rig.worker.AnswerComplete != 0, c.complete);
        {
            WorkerHold hold(rig.worker);
            if (c.delivered) {
                // A delivered answer is stored once: answers heard twice still give one copy, for
                // example 70 bytes.
                ASSERT_EQ(rig.worker.RxLength, c.delivered->size());
                EXPECT_TRUE(std::equal(c.delivered->begin(), c.delivered->end(),
                                       rig.worker.RxBuffer.begin()));
            } else {
                EXPECT_EQ(rig.worker.RxLength, 0u);
            }
        }
    }
}

// The first answer lacks its middle piece, so it never completes. After the 2 s wait the sender
// repeats its last piece, the lamp answers whole, and one retry is counted.
TEST(Link, LostMiddlePieceMakesTheSenderRepeatItsLastPiece) {
    WorkerRig rig;
    int commands = 0;
    rig.hid.SetLamp([&](const Bytes& m) {
        auto pieces = PiecesOf(AnswerMessage(m[1], 0, Sequence(70)));
        // The first answer loses its middle piece; the second arrives whole.
        if (commands++ == 0) pieces.erase(pieces.begin() + 1);
        for (const Bytes& piece : pieces)
            rig.hid.Queue(PayloadReport(0, piece));
        return std::vector<Bytes>{};
    });
    const int64_t start = rig.clock.NowMs();
    EXPECT_EQ(rig.worker.SendCommand(TestOp, {1}), 0);
    EXPECT_EQ(commands, 2);
    EXPECT_EQ(rig.worker.RetryCount, 1);
    EXPECT_GE(rig.clock.NowMs() - start, 2000);
    WorkerHold hold(rig.worker);
    EXPECT_EQ(rig.worker.RxLength, 70u);
}

TEST(Link, HalfCollectedAnswerDoesNotSwallowTheNextCommandsAnswer) {
    WorkerRig rig;
    rig.hid.SetLamp([&](const Bytes& m) {
        // Other opcodes get a plain status answer at once; only the TestOpcode command loses its
        // middle piece every time.
        if (m[1] != TestOpcode) return std::vector<Bytes>{AnswerMessage(m[1], 0)};
        // Every answer of the first command loses its middle piece.
        auto pieces = PiecesOf(AnswerMessage(m[1], 0, Sequence(70)));
        rig.hid.Queue(PayloadReport(0, pieces[0]));
        rig.hid.Queue(PayloadReport(0, pieces[2]));
        return std::vector<Bytes>{};
    });
    EXPECT_EQ(rig.worker.SendCommand(TestOp, {1}), 1);
    rig.worker.RetryCount = 0;
    // The Save must complete on its first attempt even though the TestOp answer was left half
    // collected.
    EXPECT_EQ(rig.worker.SendCommand(Opcode::Save, nullptr, 0), 0);
    EXPECT_EQ(rig.worker.RetryCount, 0);
}

// Only two bytes of RxBuffer are free, so a 3-byte answer neither fits through HandleAnswer nor
// completes through ReceivePiece, and RxLength stays unchanged.
TEST(Link, AnswerThatWouldOverrunRxBufferIsDropped) {
    WorkerRig rig;
    rig.worker.LastOpcode = TestOp;
    {
        WorkerHold hold(rig.worker);
        rig.worker.RxLength = LampWorker::RxBufferSize - 2;
    }
    const Bytes payload = Sequence(3);
    EXPECT_FALSE(rig.worker.HandleAnswer(payload.data(), payload.size()));
    for (const Bytes& piece : PiecesOf(AnswerMessage(TestOpcode, 0, payload))) {
        Report r = PayloadReport(0, piece);
        rig.worker.ReceivePiece(r.data(), r.size());
    }
    EXPECT_FALSE(rig.worker.AnswerComplete);
    WorkerHold hold(rig.worker);
    EXPECT_EQ(rig.worker.RxLength, LampWorker::RxBufferSize - 2);
}

} // namespace
