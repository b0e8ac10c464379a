#pragma once
// The real transceiver through hidapi (hidraw backend), with a udev monitor for plugging.
//
// Report numbers: the transceiver numbers its reports (output reports start with 1, input
// reports with 7). hid_write takes the report number as the first byte, so the 64 bytes
// of an output report are handed over unchanged: byte 0 (= 1) travels as the report
// number and the device receives exactly those 64 bytes. Input reports come back with
// their number (7) in byte 0, again exactly the 64 bytes the device sent.
//
// Threads: a reader per open device calls the report handler; a monitor thread follows
// udev (subsystem hidraw) and calls the plug handler, also when the reader lost the
// device. The plug handler therefore never runs on the reader and may rescan, open and
// write while the reader keeps delivering the answers.

#include "core/radio/Transport.h"
#include "core/util/HandlerSlot.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

struct hid_device_;

namespace platform {

class HidTransport final : public Transport {
  public:
    HidTransport();
    ~HidTransport() override; // must not run inside one of the handlers
    HidTransport(const HidTransport&) = delete;
    HidTransport& operator=(const HidTransport&) = delete;

    // Every HID device: id = its path, text = "manufacturer product (path)".
    std::vector<DeviceInfo> Enumerate() override;
    bool Open(const std::string& id) override;
    void Close() override;
    bool IsOpen() const override;
    bool Write(const uint8_t* report) override;
    void SetReportHandler(ReportHandler handler) override;
    void SetPlugHandler(PlugHandler handler) override;

    // False when udev could not be reached (no hot-plug events; scans still work).
    bool MonitorActive() const { return monitorActive_; }

  private:
    void ReaderLoop(hid_device_* dev);
    void MonitorLoop();
    void Wake();
    void StopReader(); // caller holds lifeMutex_
    void FirePlug();

    // Serialises Open/Close and the join of the reader.
    std::mutex lifeMutex_;
    std::string openPath_;
    std::thread reader_;
    std::atomic<bool> readerStop_{false};
    std::atomic<bool> open_{false};

    // hidapi keeps a per-handle error string that both hid_read_timeout and hid_write
    // rewrite, so the writer gets its own handle on the same device; only when a second
    // open is refused do both share one.
    std::mutex writeMutex_;
    hid_device_* writeDev_ = nullptr;

    HandlerSlot<void(const uint8_t*, size_t)> reportHandler_;
    HandlerSlot<void()> plugHandler_;

    int wakeFd_ = -1; // eventfd: stop, or the reader lost the device
    std::atomic<bool> monitorStop_{false};
    std::atomic<bool> lostPending_{false};
    std::atomic<bool> monitorActive_{false};
    std::thread monitor_;
};

} // namespace platform
