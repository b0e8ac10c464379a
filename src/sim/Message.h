#pragma once
// Lamp-side framing of the radio messages.
//
// Command message (transceiver to lamp), n data bytes, n + 9 bytes in all:
//   0 u8  piece count P = ceil((n + 9) / 31)
//   1 u8  opcode
//   2 5   sender identity (first five bytes of the transceiver identity)
//   7 n   data
// 7+n u16 CRC-16 (initial 0x6363) over bytes 0 .. 6+n, low byte first
// Answer message (lamp to transceiver), m payload bytes, m + 6 bytes in all:
//   0 u8  piece count, 1 u8 opcode | 0x80, 2 u16 status word, 4 m payload, 4+m u16 CRC
// Each message travels as pieces of at most 32 bytes: byte 0 = piece index i, then message
// bytes 31i .. 31i+30 (fewer in the last piece).

#include "core/radio/LampProtocol.h"
#include "core/util/Bytes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

using Bytes = std::vector<uint8_t>;

inline constexpr size_t PieceMax = 32;
inline constexpr size_t PieceData = PieceMax - 1;
inline constexpr uint16_t MessageCrcInit = 0x6363;
// The transceiver side keeps commands in a 1560-byte buffer; nothing longer is built.
inline constexpr size_t CommandMessageMax = 1560;
inline constexpr size_t CommandHeader = 7;
inline constexpr size_t AnswerHeader = 4;

struct CommandMessage {
    ::Opcode Op{};
    std::array<uint8_t, 5> Sender{};
    Bytes Data;
};

// Whole messages.
Bytes BuildCommand(uint8_t opcode, ByteView sender, ByteView data);
Bytes BuildAnswer(uint8_t opcode, uint16_t status, ByteView payload);
// Splits a message into radio pieces (index byte + up to 31 message bytes).
std::vector<Bytes> SplitIntoPieces(ByteView message);
// Checks the CRC and the piece count of a whole command message and takes it apart.
bool ParseCommand(ByteView message, CommandMessage& out);

// Collects the pieces of one command message inside a lamp. Pieces must come in order;
// a repeated piece (its acknowledgement was lost) is ignored, index 0 restarts.
class CommandAssembler {
  public:
    enum class Result {
        Incomplete, // a piece was taken, more are due
        Complete,   // `out` holds a checked message
        Repeat,     // the final piece of the last complete message came again
        Ignored,    // out of order, malformed, or a message that failed its check
    };
    Result Add(ByteView piece, CommandMessage& out);
    bool Collecting() const { return collecting_; }
    void Reset();

  private:
    bool collecting_ = false;
    uint8_t expected_ = 0;
    uint8_t lastIndex_ = 0;
    Bytes buffer_;
    Bytes lastFinalPiece_; // of the last complete multi-piece message
};

} // namespace sim
