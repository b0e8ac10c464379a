// Filing of accepted answers into LampImage and the curves, and the merges into
// EditImage that keep every value a screen is still sending.

#include "core/radio/LampWorker.h"

#include <algorithm>
#include <cstring>

namespace {

struct Keep {
    int flagByte;
    uint8_t flagBit;
    size_t offset;
    size_t size; // bytes kept; 0 = only the bits in `mask` of one byte
    uint8_t mask;
};

// Copies `size` bytes of the lamp's block over the edit block, then puts back every field
// whose flag is still set. Returns whether the edit block changed.
bool MergeBlock(uint8_t* edit, const uint8_t* lamp, size_t size, const uint8_t* flags,
                std::initializer_list<Keep> keeps) {
    if (std::memcmp(edit, lamp, size) == 0) return false;
    std::vector<uint8_t> before(edit, edit + size);
    std::memcpy(edit, lamp, size);
    for (const Keep& k : keeps) {
        if (!(flags[k.flagByte] & k.flagBit)) continue;
        if (k.size)
            std::memcpy(edit + k.offset, before.data() + k.offset, k.size);
        else
            edit[k.offset] =
                static_cast<uint8_t>((edit[k.offset] & ~k.mask) | (before[k.offset] & k.mask));
    }
    return std::memcmp(edit, before.data(), size) != 0;
}

// Settings fields at the same offset in both layouts, and the time zone of each.
bool MergeSettings(uint8_t* edit, const uint8_t* lamp, size_t size, size_t timeZone,
                   const uint8_t* flags) {
    return MergeBlock(edit, lamp, size, flags,
                      {
                          {0, 0x08, 14, 2, 0},       // matrix 1 power setting
                          {0, 0x10, 18, 2, 0},       // matrix 2 power setting
                          {0, 0x20, 20, 0, 0x80},    // photo sensor
                          {1, 0x01, 20, 0, 0x40},    // GPS
                          {0, 0x40, 21, 0, 0x04},    // soft start
                          {0, 0x80, 21, 0, 0x08},    // degradation compensation
                          {1, 0x08, timeZone, 1, 0}, // time zone
                      });
}

} // namespace

bool LampWorker::MergeInfo() {
    uint8_t* edit = EditImage.data() + InfoOffset;
    const uint8_t* lamp = LampImage.data() + InfoOffset;
    if (std::memcmp(edit, lamp, InfoSize) == 0) return false;
    // InfoBlock 146: NewRecords, records added since they were last fetched.
    if (lamp[146] | lamp[147]) PendingFlags[0] |= 0x02;
    // InfoBlock 103 bit 1: locate mode.
    return MergeBlock(edit, lamp, InfoSize, PendingFlags.data(), {{0, 0x01, 103, 0, 0x02}});
}

bool LampWorker::MergeSettingsOld() {
    return MergeSettings(EditImage.data() + SettingsOldOffset, LampImage.data() + SettingsOldOffset,
                         SettingsOldSize, 122, PendingFlags.data());
}

bool LampWorker::MergeSettingsNew() {
    return MergeSettings(EditImage.data() + SettingsNewOffset, LampImage.data() + SettingsNewOffset,
                         SettingsNewSize, 210, PendingFlags.data());
}

bool LampWorker::MergeService() {
    uint8_t* edit = EditImage.data() + ServiceOffset;
    const uint8_t* lamp = LampImage.data() + ServiceOffset;
    if (std::memcmp(edit, lamp, ServiceSize) == 0) return false;
    const std::vector<uint8_t> before(edit, edit + ServiceSize);
    MergeBlock(edit, lamp, ServiceSize, PendingFlags.data(),
               {
                   {2, 0x40, 65, 1, 0},  // critical temperature
                   {2, 0x04, 63, 2, 0},  // minimum power
                   {2, 0x80, 70, 1, 0},  // switch-off temperature
                   {3, 0x01, 66, 2, 0},  // soft-start slope
                   {3, 0x02, 68, 2, 0},  // maintenance interval
                   {3, 0x80, 18, 1, 0},  // switching off allowed
                   {3, 0x20, 79, 4, 0},  // glass darkening
                   {3, 0x08, 71, 4, 0},  // matrix 1 nominal power
                   {3, 0x10, 75, 4, 0},  // matrix 2 nominal power
                   {3, 0x40, 16, 2, 0},  // adjustment window
                   {4, 0x01, 8, 4, 0},   // minimum illuminance
                   {4, 0x02, 12, 4, 0},  // normal illuminance
                   {4, 0x04, 0, 4, 0},   // first sun angle
                   {4, 0x08, 4, 4, 0},   // second sun angle
                   {4, 0x20, 19, 22, 0}, // matrix 1 power-brightness profile, not yet sent
                   {4, 0x40, 41, 22, 0}, // matrix 2 profile
               });
    // Switching off allowed is kept as 0 or 1, also when nothing else changed.
    if (PendingFlags[3] & 0x80) edit[18] = edit[18] ? 1 : 0;
    return std::memcmp(edit, before.data(), ServiceSize) != 0;
}

bool LampWorker::MergeTexts() {
    std::memcpy(EditImage.data() + TextOffset, LampImage.data() + TextOffset, TextSize);
    return true;
}

bool LampWorker::HandleAnswer(const uint8_t* payload, size_t n) {
    struct Message {
        MessageTarget* window;
        uint32_t msg;
        uintptr_t wParam;
        intptr_t lParam;
    };
    std::vector<Message> messages;
    bool journal = false;
    uint32_t journalLength = 0;
    uint16_t journalAsked = 0;
    {
        WorkerHold hold(*this);
        // An answer that would run past RxBuffer is dropped, never written past it.
        if (n > RxBufferSize || RxLength > RxBufferSize - n || (n && !payload)) return false;
        if (n) std::memcpy(RxBuffer.data() + RxLength, payload, n);
        RxLength += static_cast<uint32_t>(n);
        const uint8_t* rx = RxBuffer.data();
        const uintptr_t rxPtr = reinterpret_cast<uintptr_t>(rx);

        switch (LastOpcode.load()) {
        case Opcode::ReadBlock: {
            // RxBuffer: 0 = selector echoed, 1.. = the block.
            const uint8_t selector = rx[0];
            if ((RxLength == 149 || RxLength == 150) && selector == 0) {
                // Older lamps send 148 bytes; their JournalExtended byte is then 0.
                LampImage[InfoOffset + 148] = 0;
                std::memcpy(LampImage.data() + InfoOffset, rx + 1, RxLength - 1);
                if (MergeInfo()) messages.push_back({LampInfoWindow, MsgInfoChanged, 0, 0});
            } else if (RxLength == SettingsOldSize + 1 && selector == 1) {
                std::memcpy(LampImage.data() + SettingsOldOffset, rx + 1, SettingsOldSize);
                LayoutNew = 0;
                if (MergeSettingsOld())
                    messages.push_back({SettingsWindow, MsgSettingsOldChanged, 0, 0});
            } else if (RxLength == SettingsNewSize + 1 && selector == 1) {
                uint8_t* s = LampImage.data() + SettingsNewOffset;
                std::memcpy(s, rx + 1, SettingsNewSize);
                LayoutNew = 1;
                // First point (time, power) and second point's time of each schedule:
                // fixed by the screen, not by the lamp.
                for (size_t o : {73, 75, 77, 134, 136, 138})
                    s[o] = s[o + 1] = 0;
                if (MergeSettingsNew())
                    messages.push_back({SettingsWindow, MsgSettingsNewChanged, 0, 0});
            } else if (RxLength == ServiceSize + 1 && selector == 2) {
                std::memcpy(LampImage.data() + ServiceOffset, rx + 1, ServiceSize);
                if (MergeService()) messages.push_back({ServiceWindow, MsgServiceChanged, 0, 0});
            }
            break;
        }
        case Opcode::ReadJournal:
        case Opcode::ReadCriticalJournal:
            journal = true;
            journalLength = RxLength;
            journalAsked = journalPageAsked_;
            messages.push_back({LampInfoWindow, MsgJournalRecords, rxPtr, RxLength});
            break;
        case Opcode::ReadDegradation:
            if (RxLength == DegradationSize) {
                std::memcpy(DegradationCurve.data(), rx, DegradationSize);
                messages.push_back({ServiceWindow, MsgDegradationCurve, rxPtr, DegradationSize});
            }
            break;
        case Opcode::ReadLuxTemp:
            if (RxLength == LuxTempSize) {
                std::memcpy(LuxTempCurve.data(), rx, LuxTempSize);
                messages.push_back({ServiceWindow, MsgLuxTempCurve, rxPtr, LuxTempSize});
            }
            break;
        case Opcode::ReadTexts:
            if (RxLength == TextSize + 1 && LayoutNew == 1 && rx[0] == 0) {
                std::memcpy(LampImage.data() + TextOffset, rx + 1, TextSize);
                MergeTexts();
                messages.push_back({SettingsWindow, MsgTextsReceived, 0, 0});
            }
            break;
        default:
            break;
        }
    }
    for (const Message& m : messages)
        Notify(m.window, m.msg, m.wParam, m.lParam);
    if (journal) {
        // After the screen took the page: fewer records than the page asked means the end.
        // The fetch of new records asks for a handful and never ends the paging.
        WorkerHold hold(*this);
        if (journalAsked && journalLength / 12 < journalAsked) JournalEnd = 1;
    }
    return true;
}
