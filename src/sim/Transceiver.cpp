/*
 * Models a radio chip behind the USB report protocol: a register file, a transmit FIFO, a receive
 * queue and the status bits. HandleReport decodes each output report by its kind byte. Queued
 * payloads go out through SendQueued, which hands them to the RadioMedium and sets TX_DS or MAX_RT
 * from the acknowledgement. The medium calls Receive for arriving traffic, filling the queue that
 * kind 5 drains, and reads and drains answer with input reports whose byte 0 is 7. With the cost
 * model, each transmission's outcome bits are held until SetTime reaches the end of its air time.
 */
#include "sim/Transceiver.h"

#include <algorithm>

namespace sim {

namespace {

InputReport MakeInput(uint8_t kind) {
    InputReport r{};
    r[0] = 7;
    r[1] = kind;
    return r;
}

} // namespace

// Reset runs here, so a new transceiver starts in the same state as after a reset command.
VirtualTransceiver::VirtualTransceiver(RadioMedium& medium, const std::array<uint8_t, 12>& identity)
    : medium_(medium), identity_(identity) {
    Reset();
}

// Power-on state: unpowered until control command 1, empty queues and no pending outcome. control_
// is not touched, so control values survive a reset.
void VirtualTransceiver::Reset() {
    regs_.fill(0);
    regs_[nrf::CONFIG] = 0x08;
    regs_[nrf::EN_AA] = 0x3F;
    regs_[nrf::EN_RXADDR] = 0x03;
    regs_[nrf::SETUP_AW] = 0x03;
    regs_[nrf::SETUP_RETR] = 0x03;
    regs_[nrf::RF_CH] = 0x02;
    regs_[nrf::RF_SETUP] = 0x0E;
    rxAddr0_ = {0xE7, 0xE7, 0xE7, 0xE7, 0xE7};
    rxAddr1_ = {0xC2, 0xC2, 0xC2, 0xC2, 0xC2};
    txAddr_ = rxAddr0_;
    status_ = 0;
    powered_ = false;
    tx_.clear();
    rx_.clear();
    lastFlag_ = 0;
    busyUntilUs_ = 0;
    pendingBits_ = 0;
}

void VirtualTransceiver::SetTime(int64_t us) {
    nowUs_ = us;
    // A held outcome becomes visible once its time is reached, and only then may the next queued
    // payload go out.
    if (pendingBits_ && nowUs_ >= busyUntilUs_) {
        status_ |= pendingBits_;
        pendingBits_ = 0;
        SendQueued();
    }
}

Address5 VirtualTransceiver::AddressRegister(uint8_t reg) const {
    switch (reg) {
    case nrf::RX_ADDR_P0:
        return rxAddr0_;
    case nrf::RX_ADDR_P1:
        return rxAddr1_;
    case nrf::TX_ADDR:
        return txAddr_;
    default:
        return {};
    }
}

uint8_t VirtualTransceiver::Status() const {
    // Bits 1 to 3 carry the pipe of the oldest received payload, or 7 when none waits: pipe 1
    // gives 0x02, an empty queue 0x0E.
    uint8_t pipe = rx_.empty() ? 7 : rx_.front().Pipe;
    uint8_t s = uint8_t(status_ & (nrf::RX_DR | nrf::TX_DS | nrf::MAX_RT)) | uint8_t(pipe << 1);
    if (tx_.size() >= TxFifoDepth) s |= nrf::TX_FULL;
    return s;
}

int VirtualTransceiver::Control(uint8_t kind) const {
    // Kinds outside the table give -1.
    return kind < control_.size() ? control_[kind] : -1;
}

AirSettings VirtualTransceiver::Air() const {
    AirSettings a;
    a.Channel = regs_[nrf::RF_CH] & 0x7F;
    a.Rate = regs_[nrf::RF_SETUP] & nrf::RateMask;
    a.To = txAddr_;
    return a;
}

void VirtualTransceiver::WriteRegister(uint8_t reg, ByteView data) {
    // Empty writes and registers past the table are ignored.
    if (data.Size() == 0 || reg >= regs_.size()) return;
    // Copies at most five bytes; a shorter write changes only the leading bytes of the address.
    auto copyAddress = [&](Address5& a) {
        for (size_t i = 0; i < std::min<size_t>(5, data.Size()); ++i)
            a[i] = data.U8(i);
    };
    switch (reg) {
    case nrf::STATUS: // write 1 to clear
        // Writing 1 clears an outcome bit and writing 0 keeps it; other bits of the written byte
        // are ignored.
        status_ &= uint8_t(~(data.U8(0) & (nrf::RX_DR | nrf::TX_DS | nrf::MAX_RT)));
        break;
    case nrf::RX_ADDR_P0:
        copyAddress(rxAddr0_);
        break;
    case nrf::RX_ADDR_P1:
        copyAddress(rxAddr1_);
        break;
    case nrf::TX_ADDR:
        copyAddress(txAddr_);
        break;
    case nrf::OBSERVE_TX:
    case nrf::FIFO_STATUS:
        break; // read-only
    default:
        regs_[reg] = data.U8(0);
        break;
    }
}

void VirtualTransceiver::ReadRegister(uint8_t command, uint8_t count,
                                      std::vector<InputReport>& out) {
    uint8_t bytes[5] = {};
    // The count asks for 1 to 5 bytes, so 0 reads as 1 and anything over 5 as 5. Only the three
    // address registers return more than one byte.
    uint8_t n = std::clamp<uint8_t>(count, 1, 5);
    if (command == nrf::NOP) {
        bytes[0] = Status();
        n = 1;
    } else if ((command & 0xE0) == 0) {
        uint8_t reg = command & 0x1F;
        if (reg == nrf::RX_ADDR_P0 || reg == nrf::RX_ADDR_P1 || reg == nrf::TX_ADDR) {
            Address5 a = AddressRegister(reg);
            std::copy(a.begin(), a.begin() + n, bytes);
        } else if (reg == nrf::STATUS) {
            bytes[0] = Status();
        } else if (reg == nrf::FIFO_STATUS) {
            // Each queue is reported full from three entries.
            bytes[0] = uint8_t((rx_.empty() ? 0x01 : 0) | (rx_.size() >= 3 ? 0x02 : 0) |
                               (tx_.empty() ? 0x10 : 0) | (tx_.size() >= 3 ? 0x20 : 0));
        } else if (reg < regs_.size()) {
            bytes[0] = regs_[reg];
        }
        if (reg != nrf::RX_ADDR_P0 && reg != nrf::RX_ADDR_P1 && reg != nrf::TX_ADDR) n = 1;
    } else {
        return; // only register reads give a result
    }
    // The answer carries the command in byte 2, the byte count in byte 3 and the bytes from byte
    // 4.
    InputReport r = MakeInput(2);
    r[2] = command;
    r[3] = n;
    std::copy(bytes, bytes + n, r.begin() + 4);
    out.push_back(r);
}

void VirtualTransceiver::SendQueued() {
    // Payloads reach the air only with dynamic payload length on pipe 0 and five-byte addresses.
    // Otherwise nothing is sent, yet a payload without auto-acknowledge still counts as sent.
    const bool dynamic = (regs_[nrf::FEATURE] & nrf::EN_DPL) && (regs_[nrf::DYNPD] & 0x01);
    const bool fiveByte = (regs_[nrf::SETUP_AW] & 0x03) == 0x03;
    const bool timed = costs_ && costs_->Enabled;
    // Untimed, the loop sends payload after payload until one fails; timed, it sends one and waits
    // for SetTime. MAX_RT stops it until cleared through STATUS, and the stuck payload is tried
    // again only on the next payload write or released outcome.
    while (powered_ && !(status_ & nrf::MAX_RT) && !tx_.empty() && !pendingBits_) {
        const TxEntry& e = tx_.front();
        ByteView payload(e.Bytes.data(), e.Bytes.size());
        const bool onAir = dynamic && fiveByte;
        const bool autoAck = !e.NoAck && (regs_[nrf::EN_AA] & 0x01);
        bool heardAck = false;
        if (onAir) heardAck = medium_.Transmit(Air(), payload, autoAck);
        // Success needs the acknowledgement and pipe 0 listening on the transmit address, where
        // the acknowledgement arrives.
        const bool done =
            !autoAck || (heardAck && rxAddr0_ == txAddr_ && (regs_[nrf::EN_RXADDR] & 0x01));
        if (timed) {
            // The outcome shows when the air time (and every retransmission) has passed.
            busyUntilUs_ = nowUs_ + costs_->TransmitUs(payload.Size(),
                                                       CostModel::RateKbps(regs_[nrf::RF_SETUP]),
                                                       autoAck, done, regs_[nrf::SETUP_RETR]);
            pendingBits_ = done ? nrf::TX_DS : nrf::MAX_RT;
            if (done) tx_.pop_front(); // else it stays in the FIFO
            return;
        }
        if (!done) {
            status_ |= nrf::MAX_RT; // the payload stays in the FIFO
            return;
        }
        status_ |= nrf::TX_DS;
        tx_.pop_front();
    }
}

void VirtualTransceiver::HandleReport(const uint8_t* r, std::vector<InputReport>& out) {
    // Output report layout: byte 1 kind, byte 2 command, byte 3 length or count, byte 4 flag, and
    // data from byte 5, at most 59 bytes.
    if (r[0] != 1) return;
    const uint8_t kind = r[1], command = r[2], flag = r[4];
    const uint8_t length = std::min<uint8_t>(r[3], 64 - 5);
    ByteView data(r + 5, length);

    switch (kind) {
    case 1:
        if ((command & 0xE0) == nrf::W_REGISTER) {
            WriteRegister(command & 0x1F, data);
        } else if (command == nrf::W_TX_PAYLOAD || command == nrf::W_TX_PAYLOAD_NOACK) {
            const bool noAck = command == nrf::W_TX_PAYLOAD_NOACK;
            // Bad payload writes are dropped without a sign: a length outside 1 to 32, no-ack
            // without EN_DYN_ACK, or a full FIFO.
            if (length < 1 || length > 32) return;
            if (noAck && !(regs_[nrf::FEATURE] & nrf::EN_DYN_ACK)) return;
            if (tx_.size() >= TxFifoDepth) return;
            tx_.push_back({std::vector<uint8_t>(data.Data(), data.Data() + length), noAck});
            lastFlag_ = flag;
            SendQueued();
        } else if (command == nrf::FLUSH_TX) {
            tx_.clear();
        } else if (command == nrf::FLUSH_RX) {
            rx_.clear();
            status_ &= uint8_t(~nrf::RX_DR);
        }
        break;
    case 2:
        ReadRegister(command, r[3], out);
        break;
    case 5:
        // Drains every waiting payload, one input report each: pipe in byte 3, length in byte 4,
        // bytes from byte 5.
        while (!rx_.empty()) {
            const ReceivedPayload& p = rx_.front();
            InputReport rep = MakeInput(2);
            rep[2] = nrf::R_RX_PAYLOAD;
            rep[3] = p.Pipe;
            rep[4] = static_cast<uint8_t>(p.Bytes.size());
            std::copy(p.Bytes.begin(), p.Bytes.end(), rep.begin() + 5);
            out.push_back(rep);
            rx_.pop_front();
        }
        status_ &= uint8_t(~nrf::RX_DR);
        break;
    case 0:
        control_[0] = command;
        // Command 0 resets and answers with the identity (kind 3), which the simulator may hold
        // back. Command 1 powers the radio, without which nothing is sent or received.
        if (command == 0) {
            Reset();
            control_[0] = 0;
            InputReport id = MakeInput(3);
            std::copy(identity_.begin(), identity_.end(), id.begin() + 2);
            out.push_back(id);
        } else if (command == 1) {
            powered_ = true;
        }
        break;
    case 3:
    case 6:
    case 8:
        control_[kind] = command;
        break;
    default:
        break;
    }
}

bool VirtualTransceiver::Receive(uint8_t channel, uint8_t rate, const Address5& to,
                                 ByteView payload) {
    // Only a powered radio on the same channel and rate, with five-byte addresses and dynamic
    // payloads, takes 1 to 32-byte payloads.
    if (!powered_ || payload.Size() < 1 || payload.Size() > 32) return false;
    if ((regs_[nrf::RF_CH] & 0x7F) != channel || (regs_[nrf::RF_SETUP] & nrf::RateMask) != rate)
        return false;
    if ((regs_[nrf::SETUP_AW] & 0x03) != 0x03 || !(regs_[nrf::FEATURE] & nrf::EN_DPL)) return false;
    // A pipe must be enabled both for receiving and for dynamic payloads; pipe 0 is checked first
    // when both addresses match.
    const uint8_t enabled = regs_[nrf::EN_RXADDR] & regs_[nrf::DYNPD];
    int pipe = -1;
    if ((enabled & 0x01) && rxAddr0_ == to)
        pipe = 0;
    else if ((enabled & 0x02) && rxAddr1_ == to)
        pipe = 1;
    if (pipe < 0) return false;
    // A full queue drops the payload and counts it in rxDropped_, and the sender is told it was
    // not heard.
    if (rx_.size() >= RxLimit()) {
        ++rxDropped_;
        return false;
    }
    rx_.push_back(
        {uint8_t(pipe), std::vector<uint8_t>(payload.Data(), payload.Data() + payload.Size())});
    status_ |= nrf::RX_DR;
    return true;
}

} // namespace sim
