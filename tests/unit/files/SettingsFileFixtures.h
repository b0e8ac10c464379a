#pragma once
// Settings blocks of both layouts filled the way a lamp reports them, for the file tests.

#include "core/radio/Records.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace filetest {

inline std::vector<uint8_t> SampleSettings(bool layoutNew) {
    const auto& L = records::SettingsFor(layoutNew);
    std::vector<uint8_t> b(L.Size, 0);
    MutableByteView s(b.data(), b.size());
    L.Led1Setting.Set(s, 8000);
    L.Led2Setting.Set(s, 6550);
    L.Options.Set(s, 0x80 | 0x3D);  // photo sensor on, GPS off, state code 61
    L.Options2.Set(s, 0x08 | 0x01); // degradation on, soft start off, a stray low bit
    L.TimeZone.Set(s, -3);
    L.LampClock.Set(s, 771'595'200);
    L.Led1Temp.Set(s, 31);
    L.Description.Set(s, "\xD1\xEA\xEB\xE0\xE4 3"); // "Склад 3"
    for (size_t k = 0; k < L.SchedulePoints; ++k) {
        records::Schedule.Time(k).Set(L.Weekday.Get(s), uint16_t(60 * k + 7));
        records::Schedule.Power(k).Set(L.Weekday.Get(s), uint16_t(500 * k));
        records::Schedule.Time(k).Set(L.Weekend.Get(s), uint16_t(1439 - 11 * k));
        records::Schedule.Power(k).Set(L.Weekend.Get(s), uint16_t(10000 - 300 * k));
    }
    records::Schedule.Flags.Set(L.Weekday.Get(s), 0x01);
    records::Schedule.Flags.Set(L.Weekend.Get(s), 0x03);
    return b;
}

inline std::array<uint8_t, records::TextBlockLayout::Size> SampleTexts() {
    std::array<uint8_t, records::TextBlockLayout::Size> t{};
    MutableByteView v(t.data(), t.size());
    for (size_t k = 0; k < records::TextBlockLayout::Zones; ++k)
        records::TextBlock.Entry(k + 2).Set(v, "zone " + std::to_string(k + 1));
    // 23 characters: the longest name a zone edit takes, then its zero byte.
    records::TextBlock.Entry(9).Set(v, "abcdefghijklmnopqrstuvw");
    return t;
}

} // namespace filetest
