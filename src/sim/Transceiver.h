#pragma once
// The virtual KRX-03: a USB bridge in front of an nRF24L01+ radio. It executes the 64-byte
// output reports the program writes and produces the 64-byte input reports it would send.
//
// Output report: 0 = 1, 1 = kind, 2 = SPI command or parameter, 3 = data length,
// 4 = last-piece flag, 5.. = data.
//   kind 1  SPI command with data: W_REGISTER (0x20 | reg), W_TX_PAYLOAD (0xA0),
//           W_TX_PAYLOAD_NOACK (0xB0), FLUSH_TX (0xE1), FLUSH_RX (0xE2), NOP (0xFF)
//   kind 2  SPI read (R_REGISTER | reg, byte 3 = count) -> input kind 2 with the bytes
//   kind 5  deliver every received payload -> one R_RX_PAYLOAD input report each
//   kind 0  parameter 0: reset the radio to its power-on registers, empty both FIFOs and
//           answer with the identity report; parameter 1: power the radio up (PWR_UP)
//   kind 3, 6, 8: device control; recorded, no effect on the radio model
// Input report: 0 = 7, 1 = kind.
//   kind 2, byte 2 = command: byte 3 = count, 4.. = bytes read (STATUS for 0x07)
//   kind 2, byte 2 = 0x61 (R_RX_PAYLOAD): 3 = pipe, 4 = width, 5.. = payload
//   kind 3: bytes 2..13 = 12-byte identity
//
// Radio rules kept because a driver can get them wrong: nothing is sent before power-up;
// an acknowledged payload needs RX_ADDR_P0 = TX_ADDR and pipe 0 enabled to hear the
// acknowledgement; while MAX_RT is set nothing more is sent (payloads wait in the 3-deep TX
// FIFO until FLUSH_TX); W_TX_PAYLOAD_NOACK needs FEATURE EN_DYN_ACK; a payload is received
// on pipe 0 or 1 only when the pipe is enabled, its address matches, dynamic payload
// length is on for it (DYNPD and FEATURE EN_DPL), and channel and data rate match.

#include "core/util/Bytes.h"
#include "sim/CostModel.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace sim {

using InputReport = std::array<uint8_t, 64>;
using Address5 = std::array<uint8_t, 5>;

namespace nrf {
inline constexpr uint8_t CONFIG = 0x00, EN_AA = 0x01, EN_RXADDR = 0x02, SETUP_AW = 0x03,
                         SETUP_RETR = 0x04, RF_CH = 0x05, RF_SETUP = 0x06, STATUS = 0x07,
                         OBSERVE_TX = 0x08, RX_ADDR_P0 = 0x0A, RX_ADDR_P1 = 0x0B, TX_ADDR = 0x10,
                         FIFO_STATUS = 0x17, DYNPD = 0x1C, FEATURE = 0x1D;
inline constexpr uint8_t W_REGISTER = 0x20, R_RX_PAYLOAD = 0x61, W_TX_PAYLOAD = 0xA0,
                         W_TX_PAYLOAD_NOACK = 0xB0, FLUSH_TX = 0xE1, FLUSH_RX = 0xE2, NOP = 0xFF;
inline constexpr uint8_t RX_DR = 0x40, TX_DS = 0x20, MAX_RT = 0x10, TX_FULL = 0x01;
inline constexpr uint8_t EN_DPL = 0x04, EN_DYN_ACK = 0x01;
// RF_SETUP data-rate bits: RF_DR_LOW (0x20) and RF_DR_HIGH (0x08).
inline constexpr uint8_t RateMask = 0x28, Rate250k = 0x20;
} // namespace nrf

// Where the radio's settings stand when a payload goes on the air.
struct AirSettings {
    uint8_t Channel = 0;
    uint8_t Rate = 0; // RF_SETUP & nrf::RateMask
    Address5 To{};
};

// The air between the transceiver and the lamps (the simulator).
class RadioMedium {
  public:
    virtual ~RadioMedium() = default;
    // A payload goes out. With wantAck, returns whether an acknowledgement came back.
    virtual bool Transmit(const AirSettings& air, ByteView payload, bool wantAck) = 0;
};

struct ReceivedPayload {
    uint8_t Pipe = 0;
    std::vector<uint8_t> Bytes;
};

class VirtualTransceiver {
  public:
    static constexpr size_t RxQueueMax = 64; // the bridge's buffer without a cost model
    static constexpr size_t TxFifoDepth = 3;

    VirtualTransceiver(RadioMedium& medium, const std::array<uint8_t, 12>& identity);

    // Power-on state of the radio: default registers, empty FIFOs, powered down.
    void Reset();
    // Executes one output report; input reports it causes are appended to `out`.
    void HandleReport(const uint8_t* report, std::vector<InputReport>& out);
    // A payload sent on the air to `to` arrives: queued for delivery when a pipe takes it.
    bool Receive(uint8_t channel, uint8_t rate, const Address5& to, ByteView payload);
    // With an enabled model a payload stays on the air for its time: TX_DS or MAX_RT shows
    // and the next payload goes out only once the clock passed it. `costs` must outlive
    // this; its buffer size bounds the received payloads whether enabled or not.
    void SetCosts(const CostModel* costs) { costs_ = costs; }
    // The time the next report or arrival happens at (microseconds).
    void SetTime(int64_t us);

    uint8_t Register(uint8_t reg) const { return reg < regs_.size() ? regs_[reg] : 0; }
    Address5 AddressRegister(uint8_t reg) const;
    uint8_t Status() const;
    bool PoweredUp() const { return powered_; }
    size_t RxQueued() const { return rx_.size(); }
    size_t TxQueued() const { return tx_.size(); }
    uint64_t RxDropped() const { return rxDropped_; }
    // Last parameter of each device-control kind (0, 3, 6, 8), -1 before the first.
    int Control(uint8_t kind) const;
    // Last-piece flag of the last W_TX_PAYLOAD.
    uint8_t LastPieceFlag() const { return lastFlag_; }

  private:
    void WriteRegister(uint8_t reg, ByteView data);
    void ReadRegister(uint8_t command, uint8_t count, std::vector<InputReport>& out);
    void SendQueued();
    AirSettings Air() const;
    size_t RxLimit() const { return costs_ ? costs_->RxBufferPayloads : RxQueueMax; }

    RadioMedium& medium_;
    std::array<uint8_t, 12> identity_;
    std::array<uint8_t, 0x1E> regs_{};
    Address5 rxAddr0_{}, rxAddr1_{}, txAddr_{};
    uint8_t status_ = 0;
    bool powered_ = false;
    struct TxEntry {
        std::vector<uint8_t> Bytes;
        bool NoAck = false;
    };
    std::deque<TxEntry> tx_;
    std::deque<ReceivedPayload> rx_;
    uint64_t rxDropped_ = 0;
    std::array<int, 9> control_{-1, -1, -1, -1, -1, -1, -1, -1, -1};
    uint8_t lastFlag_ = 0;
    const CostModel* costs_ = nullptr;
    int64_t nowUs_ = 0;
    int64_t busyUntilUs_ = 0; // the payload on the air is through then
    uint8_t pendingBits_ = 0; // TX_DS or MAX_RT it ends with
};

} // namespace sim
