#pragma once
// Writes of the settings screens into the worker: the block of the layout shown, under the
// worker's hold, with the change flags raised in the same hold; then the worker is woken.

#include "core/radio/LampWorker.h"
#include "core/util/Bytes.h"

namespace settings {

// PendingFlags bits this screen raises: byte 0, byte 1, byte 2, byte 6 (zone name k).
inline constexpr uint8_t kF0Power1 = 0x08, kF0Power2 = 0x10, kF0Photo = 0x20, kF0Slow = 0x40,
                         kF0Degradation = 0x80;
inline constexpr uint8_t kF1Gps = 0x01, kF1Weekday = 0x02, kF1Weekend = 0x04, kF1Zone = 0x08,
                         kF1Description = 0x10, kF1Save = 0x20, kF1Restore = 0x40;
inline constexpr uint8_t kF2Code = 0x20;

// `write(worker, block)` runs under the hold; false (nothing written) without a running
// worker.
template <class F> bool WriteSettings(LampWorker* w, bool isNew, F&& write) {
    if (!w || !w->Running()) return false;
    {
        WorkerHold hold(*w);
        const size_t base = isNew ? LampWorker::SettingsNewOffset : LampWorker::SettingsOldOffset;
        const size_t size = isNew ? LampWorker::SettingsNewSize : LampWorker::SettingsOldSize;
        write(*w, MutableByteView(w->EditImage.data() + base, size));
    }
    w->Wake();
    return true;
}

} // namespace settings
