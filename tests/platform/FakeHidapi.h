#pragma once
// A stand-in for hidapi (hidraw) and the parts of libudev the transport uses, so that the
// real transport code runs against devices a test plugs, feeds and pulls out. Linked in
// place of the real libraries; all of it is process-wide, like the libraries themselves.
//
// Input reports are queued per device (not per handle) and read by whichever handle asks.
// Calls on a closed or unknown handle do nothing, fail, and are counted as Misuse().

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fakehid {

using Report = std::vector<uint8_t>;
// What a device sends back for one written report (called outside the fake's lock).
using Responder = std::function<std::vector<Report>(const uint8_t* report, size_t length)>;

struct DeviceSpec {
    std::string Path;
    std::wstring Manufacturer;
    std::wstring Product;
    bool NoStrings = false; // reports neither manufacturer nor product
    Responder Respond;
};

// No devices, no handles, no events; the monitor available; second opens allowed.
void Reset();

// A device comes or goes; `announce` also sends the udev event ("add" or "remove").
// A removed device fails every read and write of its open handles at once.
void Plug(const DeviceSpec& device, bool announce = true);
void Unplug(const std::string& path, bool announce = true);

// Queues an input report of any length for `path`.
void Inject(const std::string& path, Report report);
// The next write to `path` loses the device while it is under way (it fails).
void VanishDuringNextWrite(const std::string& path);
// hid_open_path refuses a second handle on a device that has one.
void RefuseSecondOpen(bool refuse);
// udev cannot be reached (no monitor).
void MonitorAvailable(bool available);

std::vector<Report> Written(const std::string& path);
int OpenHandles();
// Handles of `path` blocked in hid_read_timeout right now.
int ReadersWaiting(const std::string& path);
int Misuse();

} // namespace fakehid
