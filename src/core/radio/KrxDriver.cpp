#include "core/radio/KrxDriver.h"

#include <algorithm>
#include <cstring>

KrxDriver::KrxDriver(Transport& hid, Clock& clock, RadioPacing pacing)
    : hid_(hid), clock_(clock), pacing_(pacing) {
    hid_.SetReportHandler([this](const uint8_t* r, size_t n) { HandleInput(r, n); });
    hid_.SetPlugHandler([this] { DeviceChanged(); });
    Scan();
}

KrxDriver::~KrxDriver() {
    hid_.SetReportHandler({});
    hid_.SetPlugHandler({});
}

void KrxDriver::Scan() {
    bool opened = false;
    {
        std::lock_guard lock(scanMutex_);
        if (hid_.IsOpen()) return;
        for (const DeviceInfo& d : hid_.Enumerate()) {
            if (d.Text.find(DeviceText) == std::string::npos) continue;
            ready_ = false;
            if (!hid_.Open(d.Id)) continue;
            {
                std::lock_guard lock(stateMutex_);
                identity_.fill(0);
                identitySeen_ = false;
            }
            InitRadio();
            if (!WaitIdentity()) {
                // Silent, answering in pieces, or serving somebody else: not usable.
                hid_.Close();
                continue;
            }
            ready_ = true;
            opened = true;
            // One transceiver is used; the first that opens wins.
            break;
        }
    }
    // Raised outside the scan lock: the handlers send blocking window messages.
    (opened ? onFound_ : onLost_).Call();
}

bool KrxDriver::WaitIdentity() {
    const int64_t start = clock_.NowMs();
    for (unsigned turn = 0;; ++turn) {
        if (identitySeen_) return true;
        if (!hid_.IsOpen() || clock_.NowMs() - start >= IdentityWaitMs) return false;
        // A harmless read keeps the reports flowing from a device that only answers
        // when written to.
        if (turn % 5 == 0) Send(KrxSpiRead, nrf::STATUS, 1, nullptr, 0);
        clock_.SleepMs(2);
    }
}

void KrxDriver::DeviceChanged() {
    Scan();
}

uint8_t KrxDriver::Send(uint8_t kind, uint8_t command, uint8_t length, const uint8_t* data,
                        uint8_t flag) {
    if (!hid_.IsOpen()) return 255;
    // Output report: 0 = 1, 1 = kind, 2 = command (or parameter), 3 = data length
    // (kind 2: bytes to read), 4 = last-piece flag, 5.. = data, rest zero.
    uint8_t report[Transport::ReportSize] = {};
    report[0] = 1;
    report[1] = kind;
    report[2] = command;
    report[3] = length;
    report[4] = flag;
    if (data) std::memcpy(report + 5, data, std::min<size_t>(length, Transport::ReportSize - 5));
    if (!hid_.IsOpen()) return 1;
    const int64_t written = clock_.NowUs();
    if (!hid_.Write(report)) return 1;
    if (kind == KrxSpiWrite && (command == nrf::W_TX_PAYLOAD || command == nrf::W_TX_PAYLOAD_NOACK))
        statusDirty_ = true;
    if (kind != KrxSpiWrite || command != nrf::W_TX_PAYLOAD) return 0;
    if (pacing_ == RadioPacing::Fast) return WaitAcknowledgement(length, clock_.NowUs() - written);

    // Bounded by time, not turns, so a silent device cannot stall a send for longer.
    const int64_t start = clock_.NowMs();
    txDone_ = 0;
    clock_.SleepMs(AckPollMs);
    for (unsigned turn = 0;; ++turn) {
        if (turn % 5 == 0) Send(KrxSpiRead, nrf::STATUS, 1, nullptr, 0);
        clock_.SleepMs(AckPollMs);
        if (txDone_ || clock_.NowMs() - start >= AckWaitMs) break;
    }
    return txDone_ ? 0 : 1;
}

int64_t KrxDriver::PieceAirUs(uint8_t width) {
    // 130 us settling, then preamble + address + 9-bit control field + payload + CRC at
    // 4 us a bit; the acknowledgement is the same packet without payload.
    auto packet = [](int payload) { return 130 + (int64_t(1 + 5 + payload + 2) * 8 + 9) * 4; };
    return packet(width) + packet(0);
}

uint8_t KrxDriver::WaitAcknowledgement(uint8_t width, int64_t writeUs) {
    const int64_t start = clock_.NowUs();
    const int64_t bound = int64_t(AckWaitMs) * 1000;
    txDone_ = 0;
    // A STATUS read that reaches the radio before the piece can have been acknowledged
    // only costs reports. A write that returned at once (a queueing transport) has not
    // reached the device yet; one that took its USB frame has.
    clock_.SleepUs(PieceAirUs(width) - std::min(writeUs, UsbFrameUs));
    for (;;) {
        const uint64_t seen = statusSignal_.Count();
        if (Send(KrxSpiRead, nrf::STATUS, 1, nullptr, 0) != 0) return 1;
        const bool answered = statusSignal_.WaitFor(clock_, seen, StatusReplyUs);
        if (answered) {
            const uint8_t s = status_.load();
            if (s & nrf::STATUS_TX_DS) return 0;
            // Every retransmission spent: no acknowledgement can come any more.
            if (s & nrf::STATUS_MAX_RT) return 1;
        }
        if (clock_.NowUs() - start >= bound) return 1;
        if (answered) clock_.SleepUs(StatusRecheckUs);
    }
}

void KrxDriver::WriteRaw(const uint8_t* report) {
    if (hid_.IsOpen()) hid_.Write(report);
}

uint8_t KrxDriver::WriteRegister(uint8_t reg, const uint8_t* bytes, uint8_t count) {
    return Send(KrxSpiWrite, nrf::W_REGISTER | reg, count, bytes, 0);
}

uint8_t KrxDriver::WriteRegister(uint8_t reg, std::initializer_list<uint8_t> bytes) {
    return WriteRegister(reg, bytes.begin(), static_cast<uint8_t>(bytes.size()));
}

void KrxDriver::InitRadio() {
    Send(KrxControl0, 0, 0, nullptr, 0);
    WriteRegister(nrf::SETUP_RETR, {0x1F}); // 500 us, 15 retransmissions
    WriteRegister(nrf::DYNPD, {0x03});      // dynamic payloads on pipes 0 and 1
    WriteRegister(nrf::FEATURE, {0x05});    // EN_DPL, EN_DYN_ACK
    WriteRegister(nrf::RF_SETUP, {0x26});   // 250 kbit/s, 0 dBm
    WriteRegister(nrf::SETUP_AW, {0x03});   // 5-byte addresses
    WriteRegister(nrf::RF_CH, {Channel});
    WriteRegister(nrf::RX_ADDR_P1, CommonAddress.data(), 5);
    WriteRegister(nrf::TX_ADDR, CommonAddress.data(), 5);
    WriteRegister(nrf::EN_AA, {0x01});
    Send(KrxControl3, 1, 0, nullptr, 0);
    Send(KrxControl0, 1, 0, nullptr, 0);
    Send(KrxControl8, 1, 0, nullptr, 0);
    ClearTx();
}

void KrxDriver::ClearTx() {
    const uint8_t zero = 0;
    if (Send(KrxControl6, 0, 0, nullptr, 0) != 0) return;
    if (Send(KrxSpiWrite, nrf::FLUSH_TX, 1, &zero, 0) != 0) return;
    if (WriteRegister(nrf::STATUS, {nrf::STATUS_MAX_RT}) != 0) return;
    if (WriteRegister(nrf::STATUS, {nrf::STATUS_TX_DS}) == 0) statusDirty_ = false;
}

void KrxDriver::ClearStatus() {
    if (WriteRegister(nrf::STATUS, {nrf::STATUS_MAX_RT | nrf::STATUS_TX_DS}) == 0)
        statusDirty_ = false;
}

void KrxDriver::ListenCommon() {
    ClearTx();
    WriteRegister(nrf::RF_CH, {Channel});
    WriteRegister(nrf::TX_ADDR, CommonAddress.data(), 5);
    WriteRegister(nrf::RX_ADDR_P1, CommonAddress.data(), 5);
    WriteRegister(nrf::EN_AA, {0x01});
    WriteRegister(nrf::EN_RXADDR, {0x03});
}

void KrxDriver::SelectLamp(const uint8_t* address) {
    WriteRegister(nrf::EN_RXADDR, {0x00});
    WriteRegister(nrf::RF_CH, {Channel});
    WriteRegister(nrf::TX_ADDR, address, 5);
    // Pipe 0 receives the acknowledgements and the lamp's answers.
    WriteRegister(nrf::RX_ADDR_P0, address, 5);
    WriteRegister(nrf::EN_AA, {0x01});
    WriteRegister(nrf::EN_RXADDR, {0x03});
    ClearTx();
}

bool KrxDriver::IsOpen() const {
    // Not while a scan is still programming it or waiting for its identity.
    return ready_ && hid_.IsOpen();
}

void KrxDriver::Close() {
    ready_ = false;
    hid_.Close();
}

void KrxDriver::RequestPayloads() {
    Send(KrxDeliver, 0, 0, nullptr, 0);
}

uint8_t KrxDriver::Broadcast() {
    const uint8_t zero = 0;
    return Send(KrxSpiWrite, nrf::W_TX_PAYLOAD_NOACK, 1, &zero, 1);
}

std::array<uint8_t, 12> KrxDriver::Identity() const {
    std::lock_guard lock(stateMutex_);
    return identity_;
}

std::array<uint8_t, 58> KrxDriver::Block() const {
    std::lock_guard lock(stateMutex_);
    return block_;
}

void KrxDriver::SetOnFound(Event e) {
    onFound_.Set(std::move(e));
}

void KrxDriver::SetOnLost(Event e) {
    onLost_.Set(std::move(e));
}

void KrxDriver::SetOnRadioData(DataEvent e) {
    onRadioData_.Set(std::move(e));
}

void KrxDriver::SetOnBlock(Event e) {
    onBlock_.Set(std::move(e));
}

void KrxDriver::HandleInput(const uint8_t* report, size_t length) {
    // Input report: 0 = 7, 1 = kind (2 SPI result, 3 identity, 85 status block).
    if (!report || length != Transport::ReportSize || report[0] != KrxInputMark) return;
    if (!hid_.IsOpen()) return;
    if (report[1] == KrxInSpiResult && report[2] == nrf::R_RX_PAYLOAD) {
        // 3 = pipe, 4 = width, 5.. = payload: never sorted as a STATUS result.
        onRadioData_.Call(report, length);
        return;
    }
    switch (report[1]) {
    case KrxInSpiResult:
        // 2 = command (0x07 STATUS read), 3 = bytes read, 4 = STATUS.
        if (report[2] == nrf::STATUS) {
            txDone_ = (report[3] == 1 && (report[4] & nrf::STATUS_TX_DS)) ? 1 : 0;
            status_ = report[3] == 1 ? report[4] : 0;
            statusSignal_.Raise();
        }
        break;
    case KrxInIdentity: {
        std::lock_guard lock(stateMutex_);
        std::memcpy(identity_.data(), report + 2, identity_.size());
        identitySeen_ = true;
        break;
    }
    case KrxInBlock: {
        {
            std::lock_guard lock(stateMutex_);
            std::memcpy(block_.data(), report + 2, block_.size());
        }
        onBlock_.Call();
        break;
    }
    default:
        break;
    }
}
