/*
 * Every helper ends in Out, which packs one 64-byte report and hands it to the simulator's
 * HandleOutputReport. InitRadio runs first, and SelectLamp or Login comes before Command. Command
 * chains CommandMessage, Pieces, Send for each piece, Deliver and Reassemble. The harness owns the
 * virtual clock that the simulator advances, so tests read elapsed time from clock.
 */
#pragma once
// Drives the simulator with raw 64-byte output reports, as the program's driver would,
// and builds and takes apart messages by hand (not with the simulator's own framing), so
// that the tests check the bytes on the wire.

#include "core/config/Constants.h"
#include "core/crc/Crc.h"
#include "core/util/Clock.h"
#include "sim/Scenario.h"
#include "sim/Simulator.h"

#include <array>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace simtest {

using Bytes = std::vector<uint8_t>;
using sim::InputReport;

// A missing or bad config file is recorded as a non-fatal failure and the default constants are
// returned.
inline ProtocolConstants TestConstants() {
    ProtocolConstants c;
    std::string error;
    EXPECT_TRUE(LoadConstants(DOROZ_TEST_CONFIG, c, error)) << error;
    return c;
}

inline std::array<uint8_t, 5> Addr(const char* serial) {
    std::array<uint8_t, 5> a{};
    EXPECT_TRUE(sim::ParseAddress(serial, a)) << serial;
    return a;
}

// Copies at most 16 characters and zero-fills the rest, so "2468" becomes 4 bytes followed by 12
// zeros.
inline std::array<uint8_t, 16> Code(const std::string& text) {
    std::array<uint8_t, 16> c{};
    for (size_t i = 0; i < text.size() && i < 16; ++i)
        c[i] = uint8_t(text[i]);
    return c;
}

// Each value is cut to its low byte, so 256 becomes 0.
inline Bytes B(std::initializer_list<int> v) {
    Bytes b;
    for (int x : v)
        b.push_back(uint8_t(x));
    return b;
}

// Lamps with frozen live values, so that blocks only change by commands.
inline sim::Scenario SmallScenario() {
    // Lamps b, c and d start as copies of a and change only their address (ending 02, 03, 04) and
    // their distinguishing flags.
    sim::Scenario s;
    sim::LampSpec a;
    a.Address = Addr("0102030401");
    a.Model = "VLM-2256";
    a.Description = "new one";
    a.LayoutNew = true;
    a.LiveValues = false;
    a.EventRecords = 40;
    a.CriticalRecords = 3;
    sim::LampSpec b = a;
    b.Address = Addr("0102030402");
    b.Model = "VLM-2250";
    b.Description = "old one";
    b.LayoutNew = false;
    b.InfoOlder = true;
    b.Pin = Code("2468");
    sim::LampSpec c = a;
    c.Address = Addr("0102030403");
    c.Description = "busy";
    c.Busy = true;
    sim::LampSpec d = a;
    d.Address = Addr("0102030404");
    d.Description = "silent";
    d.Silent = true;
    s.Lamps = {a, b, c, d};
    return s;
}

struct Answer {
    bool Complete = false; // all pieces came, in order, with a good CRC
    uint8_t Opcode = 0;    // echo with bit 7
    uint16_t Status = 0;
    Bytes Payload;
    size_t Pieces = 0;
    // The size of each piece, index byte included.
    std::vector<size_t> Widths;
};

class Harness {
  public:
    static constexpr std::array<uint8_t, 5> Common = {0x79, 0x78, 0x91, 0x60, 0x4C};

    // Members are built in declaration order (clock, constants, sim), and the simulator is given
    // constants and clock, so both must stay declared before sim. This needs scenario.Identity to
    // hold at least five bytes; those bytes become the sender id in every CommandMessage.
    explicit Harness(const sim::Scenario& scenario = SmallScenario(), uint64_t seed = 1)
        : constants(TestConstants()),
          sim(std::make_unique<sim::Simulator>(scenario, constants, clock, Options(seed))) {
        std::copy(scenario.Identity.begin(), scenario.Identity.begin() + 5, ownId.begin());
    }

    static sim::SimulatorOptions Options(uint64_t seed) {
        sim::SimulatorOptions o;
        o.Seed = seed;
        return o;
    }

    // One output report: 1, kind, command, length, flag, data.
    std::vector<InputReport> Out(uint8_t kind, uint8_t command, const Bytes& data = {},
                                 uint8_t flag = 0) {
        std::array<uint8_t, 64> r{};
        r[0] = 1;
        r[1] = kind;
        r[2] = command;
        r[3] = uint8_t(data.size());
        r[4] = flag;
        std::copy(data.begin(), data.end(), r.begin() + 5);
        return sim->HandleOutputReport(r.data(), r.size());
    }
    // 0x20 | reg is the nRF24 register-write command, so Reg(0x07, ...) writes STATUS.
    void Reg(uint8_t reg, const Bytes& value) { Out(1, uint8_t(0x20 | reg), value); }
    void Reg(uint8_t reg, const std::array<uint8_t, 5>& a) { Reg(reg, Bytes(a.begin(), a.end())); }

    // The driver's radio set-up, step by step.
    std::vector<InputReport> InitRadio() {
        // Only the replies to report kinds 0, 3 and 8 are collected; the replies to register
        // writes are dropped.
        std::vector<InputReport> all;
        auto add = [&](std::vector<InputReport> r) { all.insert(all.end(), r.begin(), r.end()); };
        add(Out(0, 0));
        Reg(0x04, B({0x1F}));
        Reg(0x1C, B({0x03}));
        Reg(0x1D, B({0x05}));
        Reg(0x06, B({0x26}));
        Reg(0x03, B({0x03}));
        Reg(0x05, B({0x01}));
        Reg(0x0B, Common);
        Reg(0x10, Common);
        Reg(0x01, B({0x01}));
        add(Out(3, 1));
        add(Out(0, 1));
        add(Out(8, 1));
        ClearTx();
        return all;
    }
    void ClearTx() {
        // Flushes TX and then clears the MAX_RT (0x10) and TX_DS (0x20) status bits, so the next
        // Status reflects only the next payload.
        Out(6, 0);
        Out(1, 0xE1, B({0}));
        Reg(0x07, B({0x10}));
        Reg(0x07, B({0x20}));
    }
    void ListenCommon() {
        ClearTx();
        Reg(0x05, B({1}));
        Reg(0x10, Common);
        Reg(0x0B, Common);
        Reg(0x01, B({1}));
        Reg(0x02, B({3}));
    }
    void SelectLamp(const std::array<uint8_t, 5>& a) {
        // The receive pipes are switched off while the lamp's address goes into TX_ADDR and pipe
        // 0, so its acknowledgements and answers arrive on pipe 0.
        Reg(0x02, B({0}));
        Reg(0x05, B({1}));
        Reg(0x10, a);
        Reg(0x0A, a);
        Reg(0x01, B({1}));
        Reg(0x02, B({3}));
        ClearTx();
    }
    uint8_t Status() {
        auto r = Out(2, 0x07, B({0}));
        EXPECT_EQ(r.size(), 1u);
        // On a wrong report count the failure is recorded and 0xFF is returned.
        if (r.size() != 1) return 0xFF;
        EXPECT_EQ(r[0][0], 7);
        EXPECT_EQ(r[0][1], 2);
        EXPECT_EQ(r[0][2], 0x07);
        EXPECT_EQ(r[0][3], 1);
        return r[0][4];
    }
    // W_TX_PAYLOAD with acknowledgement; true when STATUS shows TX_DS.
    bool Send(const Bytes& piece, uint8_t flag = 0) {
        ClearTx();
        Out(1, 0xA0, piece, flag);
        return (Status() & 0x20) != 0;
    }
    // kind 5: every received payload as (pipe, bytes).
    std::vector<std::pair<uint8_t, Bytes>> Deliver() {
        std::vector<std::pair<uint8_t, Bytes>> out;
        for (const InputReport& r : Out(5, 0)) {
            EXPECT_EQ(r[0], 7);
            EXPECT_EQ(r[1], 2);
            EXPECT_EQ(r[2], 0x61);
            EXPECT_GE(r[4], 1);
            EXPECT_LE(r[4], 32);
            // The length is capped at 59, the room left after the 5-byte header of a 64-byte
            // report.
            out.push_back({r[3], Bytes(r.begin() + 5, r.begin() + 5 + std::min<int>(r[4], 59))});
        }
        return out;
    }

    // The command message exactly as the program builds it.
    Bytes CommandMessage(uint8_t opcode, const Bytes& data) const {
        const size_t n = data.size();
        Bytes m;
        // The first byte is the piece count. The 7-byte header and 2-byte CRC leave 22 data bytes
        // for one 31-byte piece, and each further piece adds 31. For example, n = 54 gives 1 + 62
        // / 31 = 3 pieces for 63 bytes.
        m.push_back(uint8_t(n <= 22 ? 1 : 1 + (n - 22 + 30) / 31));
        m.push_back(opcode);
        m.reserve(n + 9);
        for (uint8_t b : ownId)
            m.push_back(b);
        for (uint8_t b : data)
            m.push_back(b);
        // CRC-16 with seed 0x6363 over the count, opcode, id and data, stored low byte first.
        uint16_t crc = Crc16(0x6363, m.data(), m.size());
        m.push_back(uint8_t(crc));
        m.push_back(uint8_t(crc >> 8));
        return m;
    }
    static std::vector<Bytes> Pieces(const Bytes& m) {
        std::vector<Bytes> p;
        // Each piece is an index byte followed by up to 31 message bytes, so at most 32 bytes.
        for (size_t at = 0, i = 0; at < m.size(); at += 31, ++i) {
            Bytes piece{uint8_t(i)};
            piece.insert(piece.end(), m.begin() + at, m.begin() + std::min(m.size(), at + 31));
            p.push_back(piece);
        }
        return p;
    }
    // Takes apart the pipe-0 pieces of one answer.
    static Answer Reassemble(const std::vector<std::pair<uint8_t, Bytes>>& got) {
        Answer a;
        Bytes m;
        size_t expected = 0;
        for (const auto& [pipe, piece] : got) {
            // Other pipes and pieces without content are skipped. The first out-of-order index
            // returns with Complete false.
            if (pipe != 0 || piece.size() < 2) continue;
            if (piece[0] != a.Pieces) return a; // out of order
            if (a.Pieces == 0) expected = piece[1];
            m.insert(m.end(), piece.begin() + 1, piece.end());
            a.Widths.push_back(piece.size());
            ++a.Pieces;
        }
        // Six bytes is the minimum message: count, opcode, two status bytes and two CRC bytes. The
        // count from the first piece must match the pieces received.
        if (a.Pieces == 0 || a.Pieces != expected || m.size() < 6) return a;
        uint16_t crc = Crc16(0x6363, m.data(), m.size() - 2);
        if (crc != uint16_t(m[m.size() - 2] | (m[m.size() - 1] << 8))) return a;
        a.Complete = true;
        a.Opcode = m[1];
        a.Status = uint16_t(m[2] | (m[3] << 8));
        a.Payload.assign(m.begin() + 4, m.end() - 2);
        return a;
    }
    // Sends one command to the selected lamp and collects its answer. acks counts the
    // pieces the radio acknowledged.
    Answer Command(uint8_t opcode, const Bytes& data = {}, size_t* acks = nullptr) {
        auto pieces = Pieces(CommandMessage(opcode, data));
        size_t acked = 0;
        for (size_t i = 0; i < pieces.size(); ++i)
            acked += Send(pieces[i], i + 1 == pieces.size()) ? 1 : 0;
        if (acks) *acks = acked;
        return Reassemble(Deliver());
    }
    // 22 then 56 with the given first access code.
    uint16_t Login(const std::array<uint8_t, 5>& lamp, const std::array<uint8_t, 16>& code) {
        SelectLamp(lamp);
        EXPECT_EQ(Command(22).Status, 0);
        Bytes d{0};
        d.insert(d.end(), code.begin(), code.end());
        return Command(56, d).Status;
    }
    // Sends the service variant (first data byte 1) without selecting a lamp, so it goes to the
    // lamp chosen by an earlier Login or SelectLamp.
    uint16_t LoginService(const std::array<uint8_t, 16>& code) {
        Bytes d{1};
        d.insert(d.end(), code.begin(), code.end());
        return Command(56, d).Status;
    }

    VirtualClock clock;
    ProtocolConstants constants;
    std::unique_ptr<sim::Simulator> sim;
    std::array<uint8_t, 5> ownId{};
};

} // namespace simtest
