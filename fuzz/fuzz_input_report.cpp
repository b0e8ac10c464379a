// Arbitrary input reports through the transceiver's input handling, the receive routing
// and the answer reassembly: nothing may crash or read past a report.

#include "core/crc/Crc.h"
#include "core/radio/LampWorker.h"

#include <algorithm>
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
    bool Write(const uint8_t* r) override {
        if (open && r[1] == 3) {
            // The identity report, or the driver would not take the device.
            uint8_t id[64] = {7, 3, 1, 2, 3, 4, 5};
            if (handler) handler(id, sizeof id);
        }
        return open;
    }
    void SetReportHandler(ReportHandler h) override { handler = std::move(h); }
    void SetPlugHandler(PlugHandler) override {}
    bool open = false;
    ReportHandler handler;
};

// Touches the ends of every range a message hands over, so a bad one shows.
class Reader : public MessageTarget {
  public:
    intptr_t HandleMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override {
        if (msg == MsgSearchReply || msg == MsgJournalRecords || msg == MsgDegradationCurve ||
            msg == MsgLuxTempCurve) {
            const auto* p = reinterpret_cast<const volatile uint8_t*>(wParam);
            if (lParam > 0) sum += p[0] + p[lParam - 1];
        }
        return 1;
    }
    unsigned sum = 0;
};

class Input {
  public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool More() const { return pos_ < size_; }
    uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::vector<uint8_t> Bytes(size_t n) {
        std::vector<uint8_t> out(n, 0);
        const size_t take = std::min(n, size_ - pos_);
        if (take) std::memcpy(out.data(), data_ + pos_, take);
        pos_ += take;
        return out;
    }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

void Deliver(QuietTransport& hid, const std::vector<uint8_t>& report) {
    hid.handler(report.data(), report.size());
}

// A well-formed answer (right CRC and echo unless told otherwise) cut into pieces, some
// of them dropped, repeated or with a wrong width, as a lamp and a bad radio would.
void Answer(QuietTransport& hid, Input& in, uint8_t opcode) {
    const size_t m = size_t(in.Byte()) * 8 + in.Byte() % 8;
    const uint8_t damage = in.Byte();
    std::vector<uint8_t> msg{0, static_cast<uint8_t>(opcode | 0x80), 0, 0};
    if (damage & 0x01) msg[1] ^= 0x01;
    if (damage & 0x02) msg[2] = in.Byte();
    const auto payload = in.Bytes(m);
    msg.insert(msg.end(), payload.begin(), payload.end());
    msg[0] = static_cast<uint8_t>((msg.size() + 2 + 30) / 31);
    if (damage & 0x04) msg[0] = in.Byte();
    const uint16_t crc = Crc16(0x6363, msg.data(), msg.size());
    msg.push_back(static_cast<uint8_t>(crc ^ ((damage & 0x08) ? 1 : 0)));
    msg.push_back(static_cast<uint8_t>(crc >> 8));
    const uint8_t drops = in.Byte();
    for (size_t i = 0; i * 31 < msg.size(); ++i) {
        if ((drops >> (i % 8)) & 1 && (damage & 0x10)) continue;
        const size_t n = std::min<size_t>(31, msg.size() - i * 31);
        std::vector<uint8_t> r(64, 0);
        r[0] = 7, r[1] = 2, r[2] = 0x61, r[3] = 0;
        r[4] = static_cast<uint8_t>((damage & 0x20) ? in.Byte() : n + 1);
        r[5] = static_cast<uint8_t>(i);
        std::memcpy(r.data() + 6, msg.data() + i * 31, n);
        Deliver(hid, r);
        if (damage & 0x40) Deliver(hid, r);
    }
}

} // namespace

// Input: byte 0 = LastOpcode, then records: [mode, ...]. Mode bit 7: a 64-byte
// received-payload report (7, 2, 0x61 forced) from the next bytes; mode bit 6: a whole
// answer (see Answer); otherwise a report of (mode % 72) bytes taken as they come.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static VirtualClock clock;
    if (size < 1) return 0;
    QuietTransport hid;
    Reader window;
    LampWorker worker(ProtocolConstants{}, clock);
    worker.Attach(hid, &window);
    worker.LampListWindow = &window;
    worker.LampInfoWindow = &window;
    worker.SettingsWindow = &window;
    worker.ServiceWindow = &window;

    Input in(data, size);
    const uint8_t opcode = in.Byte();
    worker.LastOpcode = static_cast<Opcode>(opcode);
    while (in.More()) {
        const uint8_t mode = in.Byte();
        if (mode & 0x80) {
            auto report = in.Bytes(64);
            report[0] = 7, report[1] = 2, report[2] = 0x61;
            Deliver(hid, report);
        } else if (mode & 0x40) {
            {
                WorkerHold hold(worker);
                worker.RxLength = 0;
            }
            Answer(hid, in, opcode);
        } else {
            // Exactly `length` bytes, so a read past the report shows.
            Deliver(hid, in.Bytes(mode % 72));
        }
    }
    return 0;
}
