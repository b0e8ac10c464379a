/*
 * Fake versions of the hidapi and libudev C functions for tests, defining the same symbols on top
 * of one in-process Bus guarded by a single mutex. Tests plug, unplug and inject reports through
 * the fakehid functions. hid_write records each report and queues the device's Respond answers as
 * input, and hid_read_timeout waits on the Bus condition variable until input arrives, the handle
 * closes or the device is removed. A plug or unplug can be announced to every udev monitor by
 * queueing an event and signalling its eventfd, which udev_monitor_receive_device drains.
 */
#include "FakeHidapi.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <hidapi/hidapi.h>
#include <libudev.h>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sys/eventfd.h>
#include <unistd.h>

// A handle stores the path it was opened on, its last error, and whether a reader is blocked in
// it.
struct hid_device_ {
    std::string path;
    std::wstring error;
    bool waiting = false;
};

struct udev {
    int unused = 0;
};

struct udev_monitor {
    int fd = -1;
    std::deque<std::pair<std::string, std::string>> events; // action, node
};

struct udev_device {
    std::string action;
    std::string node;
};

namespace {

// Per-path state: the spec, queued input reports, every report written so far, and a flag that
// removes the device on its next write.
struct Device {
    fakehid::DeviceSpec spec;
    std::deque<fakehid::Report> input;
    std::vector<fakehid::Report> written;
    bool vanishOnWrite = false;
};

struct Bus {
    std::mutex m;
    std::condition_variable changed;
    std::map<std::string, Device> devices;
    // Handles that are open now; all owns every handle ever opened.
    std::set<hid_device_*> live;
    // Closed handles stay allocated, so that a stale pointer is recognised, not reused.
    std::vector<std::unique_ptr<hid_device_>> all;
    std::set<udev_monitor*> monitors;
    std::wstring globalError;
    bool refuseSecondOpen = false;
    bool monitorAvailable = true;
    // Counts calls on closed or unknown handles, and reads whose handle was closed while they
    // waited.
    int misuse = 0;
};

Bus& B() {
    // A function-local static, built on first use and shared by all threads.
    static Bus bus;
    return bus;
}

// Caller holds the lock.
void Announce(const char* action, const std::string& node) {
    for (udev_monitor* mon : B().monitors) {
        mon->events.emplace_back(action, node);
        uint64_t one = 1;
        // An eventfd adds the written count, so the descriptor stays readable until it is drained;
        // the write's result is ignored.
        [[maybe_unused]] ssize_t n = ::write(mon->fd, &one, sizeof one);
    }
}

// Caller holds the lock. False (and counted) for a closed or unknown handle.
bool Live(hid_device_* dev) {
    if (dev && B().live.count(dev)) return true;
    ++B().misuse;
    return false;
}

wchar_t* Copy(const std::wstring& s) {
    // calloc zero-fills, so the extra element terminates the string; hid_free_enumeration releases
    // it with free.
    auto* out = static_cast<wchar_t*>(std::calloc(s.size() + 1, sizeof(wchar_t)));
    std::copy(s.begin(), s.end(), out);
    return out;
}

} // namespace

namespace fakehid {

// all and monitors are kept, so handles from before become not live; notify_all wakes blocked
// readers, which then find their handle closed.
void Reset() {
    std::lock_guard lock(B().m);
    B().devices.clear();
    B().live.clear();
    B().refuseSecondOpen = false;
    B().monitorAvailable = true;
    B().misuse = 0;
    B().changed.notify_all();
}

void Plug(const DeviceSpec& device, bool announce) {
    std::lock_guard lock(B().m);
    // Plugging an existing path again replaces it with empty queues and clears vanishOnWrite.
    B().devices[device.Path] = Device{device, {}, {}, false};
    if (announce) Announce("add", device.Path);
}

void Unplug(const std::string& path, bool announce) {
    std::lock_guard lock(B().m);
    B().devices.erase(path);
    if (announce) Announce("remove", path);
    // Readers on that path wake up and return -1 with "No such device".
    B().changed.notify_all();
}

void Inject(const std::string& path, Report report) {
    std::lock_guard lock(B().m);
    auto it = B().devices.find(path);
    // Reports for a path that is not plugged are dropped.
    if (it == B().devices.end()) return;
    it->second.input.push_back(std::move(report));
    B().changed.notify_all();
}

void VanishDuringNextWrite(const std::string& path) {
    std::lock_guard lock(B().m);
    auto it = B().devices.find(path);
    if (it != B().devices.end()) it->second.vanishOnWrite = true;
}

void RefuseSecondOpen(bool refuse) {
    std::lock_guard lock(B().m);
    B().refuseSecondOpen = refuse;
}

void MonitorAvailable(bool available) {
    std::lock_guard lock(B().m);
    B().monitorAvailable = available;
}

std::vector<Report> Written(const std::string& path) {
    std::lock_guard lock(B().m);
    auto it = B().devices.find(path);
    // Returns a copy taken under the lock, or an empty list for an unknown path.
    return it == B().devices.end() ? std::vector<Report>{} : it->second.written;
}

int OpenHandles() {
    std::lock_guard lock(B().m);
    return static_cast<int>(B().live.size());
}

int ReadersWaiting(const std::string& path) {
    std::lock_guard lock(B().m);
    return static_cast<int>(std::count_if(B().live.begin(), B().live.end(), [&](hid_device_* d) {
        // Counts open handles on the path whose reader is blocked in hid_read_timeout.
        return d->path == path && d->waiting;
    }));
}

int Misuse() {
    std::lock_guard lock(B().m);
    return B().misuse;
}

} // namespace fakehid

// ---- hidapi ----

extern "C" {

int HID_API_EXPORT hid_init(void) {
    return 0;
}

int HID_API_EXPORT hid_exit(void) {
    return 0;
}

// Vendor and product ids are ignored: every plugged device is listed, in path order because
// devices is a map.
struct hid_device_info HID_API_EXPORT* hid_enumerate(unsigned short, unsigned short) {
    std::lock_guard lock(B().m);
    hid_device_info* head = nullptr;
    // tail points at the last next field, so each new entry is appended without walking the list.
    hid_device_info** tail = &head;
    for (const auto& [path, d] : B().devices) {
        auto* info = static_cast<hid_device_info*>(std::calloc(1, sizeof(hid_device_info)));
        info->path = ::strdup(path.c_str());
        // With NoStrings, the manufacturer and product strings stay null from calloc.
        if (!d.spec.NoStrings) {
            info->manufacturer_string = Copy(d.spec.Manufacturer);
            info->product_string = Copy(d.spec.Product);
        }
        info->serial_number = Copy(L"");
        info->bus_type = HID_API_BUS_USB;
        *tail = info;
        tail = &info->next;
    }
    return head;
}

void HID_API_EXPORT hid_free_enumeration(struct hid_device_info* devs) {
    while (devs) {
        hid_device_info* next = devs->next;
        std::free(devs->path);
        std::free(devs->manufacturer_string);
        std::free(devs->product_string);
        std::free(devs->serial_number);
        std::free(devs);
        devs = next;
    }
}

hid_device* HID_API_EXPORT hid_open_path(const char* path) {
    std::lock_guard lock(B().m);
    // A null or unplugged path fails with the global error that hid_error(nullptr) returns.
    if (!path || !B().devices.count(path)) {
        B().globalError = L"No such device";
        return nullptr;
    }
    const bool taken = std::any_of(B().live.begin(), B().live.end(),
                                   [&](hid_device_* d) { return d->path == path; });
    // A second open of the same path succeeds unless refuseSecondOpen is set.
    if (taken && B().refuseSecondOpen) {
        B().globalError = L"Device or resource busy";
        return nullptr;
    }
    B().all.push_back(std::make_unique<hid_device_>());
    hid_device_* dev = B().all.back().get();
    dev->path = path;
    B().live.insert(dev);
    return dev;
}

void HID_API_EXPORT hid_close(hid_device* dev) {
    std::lock_guard lock(B().m);
    if (!Live(dev)) return;
    B().live.erase(dev);
    B().changed.notify_all();
}

int HID_API_EXPORT hid_write(hid_device* dev, const unsigned char* data, size_t length) {
    // The responder is taken out under the lock and called after the lock is released, so it can
    // call fakehid functions without deadlocking on the mutex.
    fakehid::Responder respond;
    {
        std::lock_guard lock(B().m);
        if (!Live(dev)) return -1;
        auto it = B().devices.find(dev->path);
        if (it == B().devices.end()) {
            dev->error = L"No such device";
            return -1;
        }
        if (it->second.vanishOnWrite) {
            // Pulled out while the report was on its way.
            B().devices.erase(it);
            B().changed.notify_all();
            dev->error = L"No such device";
            return -1;
        }
        // The report is recorded before any answer; a device that vanishes on this write records
        // nothing.
        it->second.written.emplace_back(data, data + length);
        respond = it->second.spec.Respond;
    }
    std::vector<fakehid::Report> answers;
    if (respond) answers = respond(data, length);
    std::lock_guard lock(B().m);
    // The device is looked up again because it may have been unplugged while respond ran; its
    // answers are then dropped, but the write still returns the full length.
    auto it = B().devices.find(dev->path);
    if (it != B().devices.end()) {
        for (auto& a : answers)
            it->second.input.push_back(std::move(a));
        B().changed.notify_all();
    }
    return static_cast<int>(length);
}

int HID_API_EXPORT hid_read_timeout(hid_device* dev, unsigned char* data, size_t length,
                                    int milliseconds) {
    std::unique_lock lock(B().m);
    if (!Live(dev)) return -1;
    auto ready = [&] {
        auto it = B().devices.find(dev->path);
        // Wakes on close, on unplug, or when input is queued.
        return !B().live.count(dev) || it == B().devices.end() || !it->second.input.empty();
    };
    dev->waiting = true;
    // A negative timeout waits without limit, which is how hid_read calls it.
    if (milliseconds < 0)
        B().changed.wait(lock, ready);
    else
        B().changed.wait_for(lock, std::chrono::milliseconds(milliseconds), ready);
    dev->waiting = false;
    if (!B().live.count(dev)) { // closed under a reader
        ++B().misuse;
        return -1;
    }
    auto it = B().devices.find(dev->path);
    if (it == B().devices.end()) {
        dev->error = L"No such device";
        return -1;
    }
    // The wait timed out with nothing queued, so 0 bytes are read.
    if (it->second.input.empty()) return 0;
    fakehid::Report r = std::move(it->second.input.front());
    it->second.input.pop_front();
    // A report longer than the buffer is cut to length, and the rest of it is lost.
    const size_t n = std::min(length, r.size());
    std::memcpy(data, r.data(), n);
    return static_cast<int>(n);
}

int HID_API_EXPORT hid_read(hid_device* dev, unsigned char* data, size_t length) {
    return hid_read_timeout(dev, data, length, -1);
}

const wchar_t* HID_API_EXPORT hid_error(hid_device* dev) {
    std::lock_guard lock(B().m);
    // Without a handle, returns the last recorded open error, or null if there is none.
    if (!dev) return B().globalError.empty() ? nullptr : B().globalError.c_str();
    if (!Live(dev)) return L"Invalid handle";
    return dev->error.empty() ? nullptr : dev->error.c_str();
}

// ---- libudev ----

struct udev* udev_new(void) {
    return new udev;
}

struct udev* udev_unref(struct udev* u) {
    delete u;
    return nullptr;
}

struct udev_monitor* udev_monitor_new_from_netlink(struct udev*, const char*) {
    std::lock_guard lock(B().m);
    if (!B().monitorAvailable) return nullptr;
    auto* mon = new udev_monitor;
    // A non-blocking eventfd that starts at 0, so it becomes readable only after an Announce.
    mon->fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    B().monitors.insert(mon);
    return mon;
}

int udev_monitor_filter_add_match_subsystem_devtype(struct udev_monitor*, const char* subsystem,
                                                    const char*) {
    // Only the hidraw subsystem is accepted.
    return subsystem && std::strcmp(subsystem, "hidraw") == 0 ? 0 : -1;
}

int udev_monitor_enable_receiving(struct udev_monitor*) {
    return 0;
}

int udev_monitor_get_fd(struct udev_monitor* mon) {
    return mon ? mon->fd : -1;
}

struct udev_device* udev_monitor_receive_device(struct udev_monitor* mon) {
    std::lock_guard lock(B().m);
    if (!mon) return nullptr;
    if (mon->events.empty()) {
        uint64_t count; // drained: the descriptor stops being readable
        [[maybe_unused]] ssize_t n = ::read(mon->fd, &count, sizeof count);
        return nullptr;
    }
    // The caller owns the returned event and frees it with udev_device_unref.
    auto* dev = new udev_device{mon->events.front().first, mon->events.front().second};
    mon->events.pop_front();
    return dev;
}

const char* udev_device_get_action(struct udev_device* dev) {
    return dev ? dev->action.c_str() : nullptr;
}

const char* udev_device_get_devnode(struct udev_device* dev) {
    return dev ? dev->node.c_str() : nullptr;
}

struct udev_device* udev_device_unref(struct udev_device* dev) {
    delete dev;
    return nullptr;
}

struct udev_monitor* udev_monitor_unref(struct udev_monitor* mon) {
    if (!mon) return nullptr;
    std::lock_guard lock(B().m);
    // The monitor is unregistered under the lock before it is deleted, so no later Announce writes
    // to it.
    B().monitors.erase(mon);
    ::close(mon->fd);
    delete mon;
    return nullptr;
}

} // extern "C"
