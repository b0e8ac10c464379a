#pragma once
// Driver of the KRX-03 USB transceiver: a HID device whose 64-byte output reports carry
// SPI commands for its nRF24L01+ radio. It finds and opens the device, programs the
// radio, sends payloads and waits for their acknowledgement, and sorts input reports.
// It knows nothing of lamp commands.

#include "core/config/Constants.h"
#include "core/radio/Transport.h"
#include "core/util/Clock.h"
#include "core/util/HandlerSlot.h"
#include "core/util/WakeSignal.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

namespace nrf {
// nRF24L01+ SPI commands and registers (datasheet names).
constexpr uint8_t W_REGISTER = 0x20;
constexpr uint8_t R_RX_PAYLOAD = 0x61;
constexpr uint8_t W_TX_PAYLOAD = 0xA0;
constexpr uint8_t W_TX_PAYLOAD_NOACK = 0xB0;
constexpr uint8_t FLUSH_TX = 0xE1;
constexpr uint8_t EN_AA = 0x01;
constexpr uint8_t EN_RXADDR = 0x02;
constexpr uint8_t SETUP_AW = 0x03;
constexpr uint8_t SETUP_RETR = 0x04;
constexpr uint8_t RF_CH = 0x05;
constexpr uint8_t RF_SETUP = 0x06;
constexpr uint8_t STATUS = 0x07;
constexpr uint8_t RX_ADDR_P0 = 0x0A;
constexpr uint8_t RX_ADDR_P1 = 0x0B;
constexpr uint8_t TX_ADDR = 0x10;
constexpr uint8_t DYNPD = 0x1C;
constexpr uint8_t FEATURE = 0x1D;
constexpr uint8_t STATUS_TX_DS = 0x20;
constexpr uint8_t STATUS_MAX_RT = 0x10;
} // namespace nrf

// Report kinds (byte 1) of the transceiver.
enum KrxKind : uint8_t {
    KrxControl0 = 0,
    KrxSpiWrite = 1,
    KrxSpiRead = 2,
    KrxControl3 = 3,
    KrxDeliver = 5,
    KrxControl6 = 6,
    KrxControl8 = 8,
};

// Input report bytes 0 and 1.
constexpr uint8_t KrxInputMark = 7;
constexpr uint8_t KrxInSpiResult = 2;
constexpr uint8_t KrxInIdentity = 3;
constexpr uint8_t KrxInBlock = 85;

class KrxDriver {
  public:
    static constexpr const char* DeviceText = "USBKRX-3";
    static constexpr std::array<uint8_t, 5> CommonAddress{0x79, 0x78, 0x91, 0x60, 0x4C};
    static constexpr uint8_t Channel = 1;
    static constexpr int AckWaitMs = 250;
    static constexpr int AckPollMs = 3;
    // How long a freshly programmed transceiver may take to report its identity; without
    // it every command would carry a wrong sender, so it then counts as not found.
    static constexpr int IdentityWaitMs = 250;

    // Fast pacing: a STATUS read not answered within StatusReplyUs is written again; one
    // answered before the piece was through is repeated StatusRecheckUs later.
    static constexpr int64_t StatusReplyUs = 20000;
    static constexpr int64_t StatusRecheckUs = 500;
    static constexpr int64_t UsbFrameUs = 1000;

    using Event = std::function<void()>;
    using DataEvent = std::function<void(const uint8_t* report, size_t length)>;

    // Installs the input and plug handlers on `hid` and scans once (no events are set
    // yet, so that scan raises nothing). `hid` and `clock` must outlive the driver.
    KrxDriver(Transport& hid, Clock& clock, RadioPacing pacing = RadioPacing::Fast);
    ~KrxDriver();
    KrxDriver(const KrxDriver&) = delete;
    KrxDriver& operator=(const KrxDriver&) = delete;

    // Opens the first device whose text contains "USBKRX-3" unless one is open; raises
    // OnFound after programming it, OnLost when nothing was opened. Safe from any thread.
    void Scan();
    // The transport's plug callback: devices came or went.
    void DeviceChanged();

    // 255: not open, nothing written; 1: closed before writing, write failed, or a
    // W_TX_PAYLOAD not acknowledged within AckWaitMs; 0: written (and acknowledged).
    uint8_t Send(uint8_t kind, uint8_t command, uint8_t length, const uint8_t* data, uint8_t flag);
    void WriteRaw(const uint8_t* report);
    void InitRadio();
    void ClearTx();
    // One STATUS write clearing TX_DS and MAX_RT (fast pacing, after an acknowledged piece).
    void ClearStatus();
    // A payload went out since the status bits were last cleared.
    bool StatusDirty() const { return statusDirty_.load(); }
    RadioPacing Pacing() const { return pacing_; }
    // The least air time of an acknowledged payload of `width` bytes as InitRadio sets up
    // the radio (250 kbit/s, 5-byte addresses, 2-byte CRC), settling included.
    static int64_t PieceAirUs(uint8_t width);
    void ListenCommon();
    void SelectLamp(const uint8_t* address);
    // Open, programmed and identified: usable for commands.
    bool IsOpen() const;
    void Close();
    // Asks the transceiver to deliver received payloads (kind 5).
    void RequestPayloads();
    // The search broadcast on the common address (after ListenCommon).
    uint8_t Broadcast();

    std::array<uint8_t, 12> Identity() const;
    std::array<uint8_t, 58> Block() const;
    bool TxDone() const { return txDone_.load(); }

    // Once a setter returns, the old handler is not running on another thread and never
    // runs again: an owner clears its handlers before it goes away.
    void SetOnFound(Event e);
    void SetOnLost(Event e);
    void SetOnRadioData(DataEvent e);
    void SetOnBlock(Event e);

    // Every input report the HID layer delivers; `length` is what arrived.
    void HandleInput(const uint8_t* report, size_t length);

  private:
    uint8_t WriteRegister(uint8_t reg, std::initializer_list<uint8_t> bytes);
    uint8_t WriteRegister(uint8_t reg, const uint8_t* bytes, uint8_t count);
    // Fast pacing: STATUS reads until TX_DS, MAX_RT or AckWaitMs; 0 when acknowledged.
    uint8_t WaitAcknowledgement(uint8_t width, int64_t writeUs);

    Transport& hid_;
    Clock& clock_;
    RadioPacing pacing_;
    std::atomic<uint8_t> txDone_{0};
    // Polls until the identity report came (true) or IdentityWaitMs passed.
    bool WaitIdentity();

    std::atomic<uint8_t> status_{0}; // the last STATUS byte read
    std::atomic<bool> statusDirty_{false};
    WakeSignal statusSignal_;       // raised by every STATUS report
    mutable std::mutex stateMutex_; // Identity, Block, events
    std::array<uint8_t, 12> identity_{};
    std::array<uint8_t, 58> block_{};
    std::atomic<bool> identitySeen_{false};
    std::atomic<bool> ready_{false}; // programmed and identified by the last scan
    HandlerSlot<void()> onFound_, onLost_, onBlock_;
    HandlerSlot<void(const uint8_t*, size_t)> onRadioData_;
    std::mutex scanMutex_;
};
