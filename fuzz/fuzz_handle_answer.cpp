// Arbitrary answers under arbitrary opcodes, layouts, flags and buffer positions into the
// answer filing and merges: nothing may crash, overrun RxBuffer or hand a window a bad
// pointer.

#include "core/radio/LampThread.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

class Reader : public MessageTarget {
  public:
    intptr_t HandleMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override {
        if (msg == MsgJournalRecords || msg == MsgDegradationCurve || msg == MsgLuxTempCurve) {
            // The first and the last byte: enough for a sanitizer to see a bad range.
            const auto* p = reinterpret_cast<const volatile uint8_t*>(wParam);
            if (lParam > 0) sum += p[0] + p[lParam - 1];
        }
        return 1;
    }
    unsigned sum = 0;
};

} // namespace

// Input: 0 = opcode, 1 = LayoutNew, 2..9 = PendingFlags, 10..11 = JournalCount,
// 12..15 = RxLength before the answer (taken modulo a little over RxBuffer), 16.. = answer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static VirtualClock clock;
    static TLightThread* worker = [] {
        auto* w = new TLightThread(ProtocolConstants{}, clock);
        static Reader window;
        w->LampInfoWindow = &window;
        w->SettingsWindow = &window;
        w->ServiceWindow = &window;
        return w;
    }();
    if (size < 16) return 0;
    worker->LastOpcode = data[0];
    worker->LayoutNew = data[1] & 1;
    {
        auto hold = worker->Hold();
        std::memcpy(worker->PendingFlags.data(), data + 2, 8);
        worker->JournalCount = static_cast<uint16_t>(data[10] | data[11] << 8);
        uint32_t rx;
        std::memcpy(&rx, data + 12, 4);
        worker->RxLength = rx % (TLightThread::RxBufferSize + 64);
    }
    // The answer in a buffer of its own exact size.
    std::vector<uint8_t> answer(data + 16, data + size);
    worker->HandleAnswer(answer.data(), answer.size());
    // Filing the same answer twice exercises the "unchanged block" side of the merges.
    {
        auto hold = worker->Hold();
        worker->RxLength = 0;
    }
    worker->HandleAnswer(answer.data(), answer.size());
    return 0;
}
