#include "platform/HidTransport.h"

#include <QString>

#include <cerrno>
#include <cstring>
#include <hidapi/hidapi.h>
#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform {

namespace {

// Every blocking call wakes at least this often, so a stop is seen promptly and every
// join below is bounded.
constexpr int PollMs = 100;

// hidapi's enumeration and open share a global error string and udev context; one
// caller at a time.
std::mutex& ApiMutex() {
    static std::mutex m;
    return m;
}

std::string Utf8(const wchar_t* text) {
    return text ? QString::fromWCharArray(text).toStdString() : std::string();
}

} // namespace

HidTransport::HidTransport() {
    {
        std::lock_guard lock(ApiMutex());
        hid_init();
    }
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    monitor_ = std::thread(&HidTransport::MonitorLoop, this);
}

HidTransport::~HidTransport() {
    Close();
    monitorStop_ = true;
    Wake();
    if (monitor_.joinable()) monitor_.join();
    {
        std::lock_guard lock(lifeMutex_);
        if (reader_.joinable()) reader_.join(); // a reader that closed itself
    }
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

std::vector<DeviceInfo> HidTransport::Enumerate() {
    std::vector<DeviceInfo> out;
    std::lock_guard lock(ApiMutex());
    hid_device_info* list = hid_enumerate(0, 0);
    for (hid_device_info* d = list; d; d = d->next) {
        std::string path = d->path ? d->path : "";
        if (path.empty()) continue;
        std::string text = Utf8(d->manufacturer_string);
        std::string product = Utf8(d->product_string);
        if (!product.empty()) text += (text.empty() ? "" : " ") + product;
        text += (text.empty() ? "(" : " (") + path + ")";
        out.push_back({path, text});
    }
    hid_free_enumeration(list);
    return out;
}

bool HidTransport::Open(const std::string& id) {
    std::lock_guard life(lifeMutex_);
    StopReader();
    hid_device* readDev = nullptr;
    hid_device* writeDev = nullptr;
    {
        std::lock_guard api(ApiMutex());
        readDev = hid_open_path(id.c_str());
        if (readDev) writeDev = hid_open_path(id.c_str());
    }
    if (!readDev) return false;
    {
        std::lock_guard lock(writeMutex_);
        writeDev_ = writeDev ? writeDev : readDev;
    }
    openPath_ = id;
    readerStop_ = false;
    open_ = true;
    reader_ = std::thread(&HidTransport::ReaderLoop, this, readDev);
    return true;
}

void HidTransport::Close() {
    std::lock_guard life(lifeMutex_);
    StopReader();
}

void HidTransport::StopReader() {
    open_ = false;
    readerStop_ = true;
    // From inside the report handler: the reader finishes (and closes the handles) as
    // soon as the handler returns; it is joined by the next Open or the destructor.
    if (!reader_.joinable() || reader_.get_id() == std::this_thread::get_id()) return;
    reader_.join();
    openPath_.clear();
}

bool HidTransport::IsOpen() const {
    return open_;
}

bool HidTransport::Write(const uint8_t* report) {
    if (report == nullptr) return false;
    std::lock_guard lock(writeMutex_);
    if (!open_ || !writeDev_) return false;
    // The 64 bytes as they are: byte 0 is the report number (see the header).
    return hid_write(writeDev_, report, ReportSize) == static_cast<int>(ReportSize);
}

void HidTransport::SetReportHandler(ReportHandler handler) {
    reportHandler_.Set(std::move(handler));
}

void HidTransport::SetPlugHandler(PlugHandler handler) {
    plugHandler_.Set(std::move(handler));
}

void HidTransport::ReaderLoop(hid_device* dev) {
    // Larger than a report, so that an over-long one shows its real length to the driver
    // (which ignores it) instead of arriving cut to 64 bytes.
    uint8_t buffer[256];
    bool lost = false;
    while (!readerStop_) {
        int n = hid_read_timeout(dev, buffer, sizeof buffer, PollMs);
        if (n < 0) {
            lost = true; // unplugged, or the node went away under us
            break;
        }
        if (n == 0 || readerStop_) continue;
        reportHandler_.Call(buffer, static_cast<size_t>(n));
    }
    // The reader owns the handles' end, so a lost device is closed without waiting for
    // anybody, and a writer never uses a closed handle.
    open_ = false;
    {
        std::lock_guard lock(writeMutex_);
        if (writeDev_ && writeDev_ != dev) hid_close(writeDev_);
        writeDev_ = nullptr;
    }
    hid_close(dev);
    if (lost) {
        lostPending_ = true;
        Wake();
    }
}

void HidTransport::Wake() {
    if (wakeFd_ < 0) return;
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

void HidTransport::MonitorLoop() {
    udev* u = udev_new();
    udev_monitor* mon = u ? udev_monitor_new_from_netlink(u, "udev") : nullptr;
    if (mon && (udev_monitor_filter_add_match_subsystem_devtype(mon, "hidraw", nullptr) < 0 ||
                udev_monitor_enable_receiving(mon) < 0)) {
        udev_monitor_unref(mon);
        mon = nullptr;
    }
    monitorActive_ = mon != nullptr;

    while (!monitorStop_) {
        pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {mon ? udev_monitor_get_fd(mon) : -1, POLLIN, 0}};
        int rc = ::poll(fds, mon ? 2 : 1, PollMs);
        if (rc < 0 && errno != EINTR) break;
        if (fds[0].revents & POLLIN) {
            uint64_t count;
            [[maybe_unused]] ssize_t n = ::read(wakeFd_, &count, sizeof count);
        }
        if (monitorStop_) break;

        bool plug = false;
        if (lostPending_.exchange(false)) {
            Close(); // joins the reader, which has already closed the handles
            plug = true;
        }
        if (mon && (fds[1].revents & POLLIN)) {
            while (udev_device* dev = udev_monitor_receive_device(mon)) {
                const char* action = udev_device_get_action(dev);
                const char* node = udev_device_get_devnode(dev);
                bool add = action && std::strcmp(action, "add") == 0;
                bool remove = action && std::strcmp(action, "remove") == 0;
                if (remove && node) {
                    std::string path;
                    {
                        std::lock_guard life(lifeMutex_);
                        path = openPath_;
                    }
                    // Do not wait for the reader to trip over the missing node.
                    if (path == node) Close();
                }
                plug = plug || add || remove;
                udev_device_unref(dev);
            }
        }
        if (plug) FirePlug();
    }
    if (mon) udev_monitor_unref(mon);
    if (u) udev_unref(u);
}

void HidTransport::FirePlug() {
    plugHandler_.Call();
}

} // namespace platform
