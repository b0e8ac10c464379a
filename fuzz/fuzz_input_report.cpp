// Arbitrary input reports through the transceiver's input handling, the receive routing
// and the answer reassembly: nothing may crash or read past a report.

#include "core/radio/LampThread.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

class QuietTransport : public Transport {
  public:
    std::vector<DeviceInfo> Enumerate() override { return {{"f", "USBKRX-3"}}; }
    bool Open(const std::string&) override { return open = true; }
    void Close() override { open = false; }
    bool IsOpen() const override { return open; }
    bool Write(const uint8_t*) override { return open; }
    void SetReportHandler(ReportHandler h) override { handler = std::move(h); }
    void SetPlugHandler(PlugHandler) override {}
    bool open = false;
    ReportHandler handler;
};

// Reads every byte a message hands over, so a bad pointer or length shows.
class Reader : public MessageTarget {
  public:
    intptr_t HandleMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override {
        if (msg == MsgSearchReply || msg == MsgJournalRecords) {
            // The first and the last byte: enough for a sanitizer to see a bad range.
            const auto* p = reinterpret_cast<const volatile uint8_t*>(wParam);
            if (lParam > 0) sum += p[0] + p[lParam - 1];
        }
        return 1;
    }
    unsigned sum = 0;
};

} // namespace

// Input: byte 0 = LastOpcode, then records of [mode, bytes...]: mode bit 7 makes the
// record a 64-byte received-payload report (7, 2, 0x61 forced), otherwise the record is
// a report of (mode % 72) bytes taken as they come.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static VirtualClock clock;
    if (size < 1) return 0;
    QuietTransport hid;
    Reader window;
    TLightThread worker(ProtocolConstants{}, clock);
    worker.Attach(hid, &window);
    worker.LampListWindow = &window;
    worker.LampInfoWindow = &window;
    worker.LastOpcode = data[0];

    size_t pos = 1;
    while (pos < size) {
        const uint8_t mode = data[pos++];
        const size_t length = (mode & 0x80) ? 64 : mode % 72;
        std::vector<uint8_t> report(length);
        const size_t take = std::min(length, size - pos);
        if (take) std::memcpy(report.data(), data + pos, take);
        pos += take;
        if ((mode & 0x80) && length >= 3) {
            report[0] = 7;
            report[1] = 2;
            report[2] = 0x61;
        }
        hid.handler(report.data(), report.size());
    }
    return 0;
}
