#pragma once
// What the radio exchange costs in time: USB frames between the PC and the transceiver, air
// time of each payload from the radio settings the program wrote, the lamps' processing time
// per command kind, the search replies' slots and the transceiver's receive buffer.
//
// The simulator charges these costs when the model is on: in real time it sleeps them, on a
// virtual clock it advances the clock, so a benchmark on the virtual clock sees the same
// times as a user against doroz-sim. The figures and which of them are assumptions are
// listed in data/scenarios/README.md.

#include <cstddef>
#include <cstdint>
#include <string>

namespace sim {

struct CostModel {
    bool Enabled = false;

    // Full-speed USB HID: one output and one input report per 1 ms frame.
    int64_t UsbFrameUs = 1000;

    // nRF24L01+ Enhanced ShockBurst: TX/RX settling before every packet, and the packet is
    // preamble (1) + address (5) + 9-bit control field + payload + CRC (2) at the data rate.
    int64_t SettleUs = 130;

    // Lamp processing from the last command piece to the first answer piece.
    int64_t LampCommandUs = 2000;    // an ordinary command
    int64_t LampSaveUs = 30000;      // keeping the settings in flash (50)
    int64_t LampFlashWriteUs = 8000; // writing one firmware frame (112)
    int64_t LampAnswerGapUs = 200;   // between the pieces of one answer

    // Search: each lamp answers in one random slot of the reply window; two replies in the
    // same slot are both lost.
    int64_t ReplyWindowUs = 300000;
    int64_t ReplySlotUs = 1500;

    // Received payloads the transceiver keeps until the PC asks for them.
    size_t RxBufferPayloads = 64;

    // Data rate in kbit/s from RF_SETUP (RF_DR_LOW 0x20, RF_DR_HIGH 0x08).
    static int RateKbps(uint8_t rfSetup);
    // One packet with `payload` bytes on the air, settling included.
    int64_t PacketUs(size_t payload, int rateKbps) const;
    // One attempt: the packet and, when an acknowledgement is wanted, the empty
    // acknowledgement packet coming back.
    int64_t AttemptUs(size_t payload, int rateKbps, bool wantAck) const;
    // From the payload going on the air to TX_DS (acknowledged) or MAX_RT (every
    // retransmission of SETUP_RETR spent: ARC + 1 attempts, ARD apart).
    int64_t TransmitUs(size_t payload, int rateKbps, bool wantAck, bool acked,
                       uint8_t setupRetr) const;
    // Processing time of the lamp for a command with `opcode`.
    int64_t ProcessingUs(uint8_t opcode) const;
    size_t ReplySlots() const;

    // One `name = value` of the scenario's [costs] section; false with `why` set.
    bool SetKey(const std::string& key, const std::string& value, std::string& why);
};

// The model with the defaults switched on.
CostModel HardwareCosts();

} // namespace sim
