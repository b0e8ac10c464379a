#pragma once
// What the transceiver driver needs from a HID layer: list devices with a display text,
// open one, write 64-byte output reports, and be called for every input report and for
// every plug/unplug. Backends: hidapi (platform), the in-process simulator (sim), and a
// TCP client of doroz-sim (platform).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct DeviceInfo {
    std::string Id;   // opaque, passed back to Open
    std::string Text; // display text: manufacturer, product and path
};

class Transport {
  public:
    static constexpr size_t ReportSize = 64;
    // Called on the transport's own delivery thread (or, in the simulator's instant mode,
    // synchronously inside Write on the writer's thread). `length` is what arrived; the
    // receiver checks it.
    using ReportHandler = std::function<void(const uint8_t* report, size_t length)>;
    // Called after devices were plugged or unplugged (on the transport's thread).
    using PlugHandler = std::function<void()>;

    virtual ~Transport() = default;
    virtual std::vector<DeviceInfo> Enumerate() = 0;
    virtual bool Open(const std::string& id) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // Writes one report exactly as the device must see it (byte 0 = 1, byte 1 = kind, ...).
    virtual bool Write(const uint8_t* report) = 0;
    virtual void SetReportHandler(ReportHandler handler) = 0;
    virtual void SetPlugHandler(PlugHandler handler) = 0;
};
