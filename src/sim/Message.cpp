/*
 * Builds and checks the lamp-side radio messages and reassembles commands from radio pieces.
 * BuildCommand and BuildAnswer put a piece count first and a CRC-16 last, and SplitIntoPieces cuts
 * a message into indexed pieces. CommandAssembler takes pieces one call at a time, keeping its
 * buffer, expected count and last index between calls, until the final piece lets ParseCommand
 * check the whole message. It also remembers the final piece of the last multi-piece command, so
 * that a resend of that piece is reported as Repeat.
 */
#include "sim/Message.h"

#include "core/crc/Crc.h"

#include <algorithm>

namespace sim {

namespace {

uint8_t PieceCount(size_t messageSize) {
    // Ceiling division by 31: a 40-byte message needs (40 + 30) / 31 = 2 pieces.
    return static_cast<uint8_t>((messageSize + PieceData - 1) / PieceData);
}

void AppendCrc(Bytes& m) {
    uint16_t crc = Crc16(MessageCrcInit, m.data(), m.size());
    m.push_back(uint8_t(crc));
    m.push_back(uint8_t(crc >> 8));
}

bool CrcHolds(ByteView m) {
    if (m.Size() < 2) return false;
    return Crc16(MessageCrcInit, m.Data(), m.Size() - 2) == m.U16(m.Size() - 2);
}

} // namespace

Bytes BuildCommand(uint8_t opcode, ByteView sender, ByteView data) {
    Bytes m;
    m.reserve(data.Size() + CommandHeader + 2);
    // The count covers the header, data and CRC; with no data that is 9 bytes, so 1 piece.
    m.push_back(PieceCount(data.Size() + CommandHeader + 2));
    m.push_back(opcode);
    for (size_t i = 0; i < 5; ++i)
        m.push_back(sender.U8(i));
    m.insert(m.end(), data.Data(), data.Data() + data.Size());
    AppendCrc(m);
    return m;
}

Bytes BuildAnswer(uint8_t opcode, uint16_t status, ByteView payload) {
    Bytes m;
    m.reserve(payload.Size() + AnswerHeader + 2);
    m.push_back(PieceCount(payload.Size() + AnswerHeader + 2));
    m.push_back(uint8_t(opcode | 0x80));
    m.push_back(uint8_t(status));
    m.push_back(uint8_t(status >> 8));
    if (payload.Size()) m.insert(m.end(), payload.Data(), payload.Data() + payload.Size());
    AppendCrc(m);
    return m;
}

std::vector<Bytes> SplitIntoPieces(ByteView message) {
    std::vector<Bytes> pieces;
    for (size_t at = 0, i = 0; at < message.Size(); at += PieceData, ++i) {
        size_t n = std::min(PieceData, message.Size() - at);
        Bytes p;
        p.reserve(n + 1);
        p.push_back(static_cast<uint8_t>(i));
        p.insert(p.end(), message.Data() + at, message.Data() + at + n);
        pieces.push_back(std::move(p));
    }
    return pieces;
}

bool ParseCommand(ByteView m, CommandMessage& out) {
    if (m.Size() < CommandHeader + 2 || m.Size() > CommandMessageMax) return false;
    // The count byte must match the real length, so a message with a missing or extra piece fails
    // here even when its CRC holds.
    if (m.U8(0) != PieceCount(m.Size()) || !CrcHolds(m)) return false;
    out.Op = static_cast<Opcode>(m.U8(1));
    for (size_t i = 0; i < 5; ++i)
        out.Sender[i] = m.U8(2 + i);
    out.Data.assign(m.Data() + CommandHeader, m.Data() + m.Size() - 2);
    return true;
}

void CommandAssembler::Reset() {
    collecting_ = false;
    expected_ = 0;
    lastIndex_ = 0;
    buffer_.clear();
}

CommandAssembler::Result CommandAssembler::Add(ByteView piece, CommandMessage& out) {
    if (piece.Size() < 2 || piece.Size() > PieceMax) return Result::Ignored;
    const uint8_t index = piece.U8(0);
    const ByteView body = piece.Sub(1, piece.Size() - 1);

    // Index 0 always starts a new message, dropping any half-collected one and the remembered
    // final piece.
    if (index == 0) {
        const uint8_t count = body.U8(0);
        if (count == 0) return Result::Ignored;
        Reset();
        lastFinalPiece_.clear();
        buffer_.assign(body.Data(), body.Data() + body.Size());
        // A one-piece message is checked at once and is not remembered, so a resend of it is
        // parsed again as a new command.
        if (count == 1) {
            Bytes whole = std::move(buffer_);
            Reset();
            bool ok = ParseCommand(ByteView(whole.data(), whole.size()), out);
            return ok ? Result::Complete : Result::Ignored;
        }
        // Only the last piece may be short.
        if (body.Size() != PieceData) {
            Reset();
            return Result::Ignored;
        }
        collecting_ = true;
        expected_ = count;
        lastIndex_ = 0;
        return Result::Incomplete;
    }

    // Outside a message, only a byte-for-byte copy of the last final piece counts as Repeat.
    if (!collecting_) {
        Bytes p(piece.Data(), piece.Data() + piece.Size());
        return (!lastFinalPiece_.empty() && p == lastFinalPiece_) ? Result::Repeat
                                                                  : Result::Ignored;
    }
    if (index == lastIndex_) return Result::Ignored; // its acknowledgement was lost
    // With an expected count of 3, after index 0 only index 1 and then index 2 are taken.
    if (index != lastIndex_ + 1 || index >= expected_) return Result::Ignored;
    const bool last = index + 1 == expected_;
    if (!last && body.Size() != PieceData) return Result::Ignored;
    if (buffer_.size() + body.Size() > CommandMessageMax) {
        Reset();
        return Result::Ignored;
    }
    buffer_.insert(buffer_.end(), body.Data(), body.Data() + body.Size());
    lastIndex_ = index;
    if (!last) return Result::Incomplete;

    Bytes whole = std::move(buffer_);
    Reset();
    if (!ParseCommand(ByteView(whole.data(), whole.size()), out)) return Result::Ignored;
    // The final piece is remembered only after the whole message has passed its check.
    lastFinalPiece_.assign(piece.Data(), piece.Data() + piece.Size());
    return Result::Complete;
}

} // namespace sim
