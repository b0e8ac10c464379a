// Arbitrary answers under arbitrary opcodes, layouts, flags and buffer positions into the
// answer filing and merges: nothing may crash, overrun RxBuffer or hand a window a bad
// range.

#include "core/radio/LampWorker.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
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

// Opcodes whose answers are filed, and the lengths each of them takes.
constexpr Opcode Opcodes[] = {Opcode::ReadBlock,           Opcode::ReadJournal,
                              Opcode::ReadCriticalJournal, Opcode::ReadDegradation,
                              Opcode::ReadLuxTemp,         Opcode::ReadTexts};
constexpr size_t Lengths[] = {0, 1, 12, 84, 143, 148, 149, 150, 231, 360, 361, 1001, 1200};

} // namespace

// Input: 0 = opcode (below 128: one of the filed opcodes), 1 = LayoutNew, 2..9 =
// PendingFlags, 10..11 = JournalCount, 12 = where RxLength starts (bit 7: a position from
// 13..15 near the end of RxBuffer), 16 = answer length (below 128: one of the lengths the
// filing knows, else the rest of the input), 17 = selector, 18.. = answer bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static VirtualClock clock;
    static Reader window;
    static LampWorker* worker = [] {
        auto* w = new LampWorker(ProtocolConstants{}, clock);
        w->LampInfoWindow = &window;
        w->SettingsWindow = &window;
        w->ServiceWindow = &window;
        return w;
    }();
    if (size < 18) return 0;
    worker->LastOpcode =
        data[0] < 128 ? Opcodes[data[0] % std::size(Opcodes)] : static_cast<Opcode>(data[0]);
    worker->LayoutNew = data[1] & 1;
    {
        WorkerHold hold(*worker);
        std::memcpy(worker->PendingFlags.data(), data + 2, 8);
        worker->JournalCount = static_cast<uint16_t>(data[10] | data[11] << 8);
        worker->RxLength =
            (data[12] & 0x80)
                ? static_cast<uint32_t>(LampWorker::RxBufferSize -
                                        ((data[13] | data[14] << 8 | data[15] << 16) % 4096))
                : 0;
    }
    const size_t n =
        data[16] < 128 ? Lengths[data[16] % (sizeof Lengths / sizeof Lengths[0])] : size - 17;
    // The answer in a buffer of its own exact size; missing bytes are zero.
    std::vector<uint8_t> answer(n, 0);
    if (n) answer[0] = data[17];
    for (size_t i = 1; i < n && 17 + i < size; ++i)
        answer[i] = data[17 + i];
    worker->HandleAnswer(answer.data(), answer.size());
    // The same answer again: the unchanged side of the merges.
    {
        WorkerHold hold(*worker);
        worker->RxLength = 0;
    }
    worker->HandleAnswer(answer.data(), answer.size());
    return 0;
}
