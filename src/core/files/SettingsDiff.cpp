/*
 * Compares a decoded settings file with a lamp's settings and text blocks and turns each
 * difference into a display row plus a write. Builder collects both into one SettingsDiff: its
 * helpers read a field from the lamp view and the file view, add a two-language row when they
 * differ, and queue the file's bytes with the change flag that sends them. DiffSettings checks
 * layout and sizes first, then walks powers, options, time zone, both schedules, zone names and
 * the description in that order, and only then hands the result out. ApplyDiff later copies those
 * writes into an edit image and raises their flags.
 */
#include "core/files/SettingsDiff.h"

#include "core/text/CodePage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace files {

namespace {

using records::Schedule;
using records::SettingsLayout;
using Texts2 = std::array<std::string, kLanguageCount>;

// Change flags (byte, bit) of the pending-change routine for what a file carries.
struct Flag {
    // Index into the eight-byte flags array that ApplyDiff raises; ApplyDiff checks it against the
    // array's size before any write lands.
    int Byte;
    // A single bit that is ORed into that byte, so several writes can share a byte with different
    // bits.
    uint8_t Bit;
};
// Bytes 0 and 1 hold one bit per carried setting; each power, option, time zone and schedule write
// names one of these.
constexpr Flag kLed1Flag{0, 0x08}, kLed2Flag{0, 0x10}, kPhotoFlag{0, 0x20}, kSoftStartFlag{0, 0x40},
    kDegradationFlag{0, 0x80}, kGpsFlag{1, 0x01}, kWeekdayFlag{1, 0x02}, kWeekendFlag{1, 0x04},
    kTimeZoneFlag{1, 0x08};
constexpr int kZoneFlagByte = 6; // bit k: zone name k + 1

// Fills the Russian and English slots of a per-language array; any other slot stays an empty
// string.
Texts2 Both(const std::string& ru, const std::string& en) {
    Texts2 t;
    t[size_t(Language::Russian)] = ru;
    t[size_t(Language::English)] = en;
    return t;
}

// For values that read the same in every language, such as numbers and texts taken from the lamp.
Texts2 Same(const std::string& text) {
    return Both(text, text);
}

Texts2 OnOff(bool on) {
    return on ? Both("вкл", "on") : Both("выкл", "off");
}

// Power in hundredths of a percent as text with two decimals, e.g. 7550 gives "75.50 %" (the %%
// prints one percent sign).
std::string Percent(uint16_t hundredths) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%u.%02u %%", hundredths / 100u, hundredths % 100u);
    return buf;
}

// Adds a plus only to positive hours, since to_string already supplies the minus: 3 gives "+3", -5
// gives "-5" and 0 gives "0".
std::string Zone(int hours) {
    return (hours > 0 ? "+" : "") + std::to_string(hours);
}

std::string Point(uint16_t minutes, uint16_t power) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02u:%02u UTC, ", minutes / 60u, minutes % 60u);
    return buf + Percent(power);
}

// Bytes of a text field up to its first zero byte, at most `width`, as the worker sends it.
size_t TextLength(const uint8_t* text, size_t width) {
    // Gives the full width when the field holds no zero byte.
    return size_t(std::find(text, text + width, 0) - text);
}

// Stops at the first byte below 32 (the zero byte or any control byte), then converts the lamp's
// code page to UTF-8.
std::string TextValue(const uint8_t* text, size_t width) {
    size_t n = 0;
    while (n < width && text[n] >= 32)
        ++n;
    return AnsiToUtf8(text, n);
}

// The names of schedule point k.
Texts2 PointName(bool layoutNew, size_t k) {
    // The older block has four points, so k must be below 4 here; the arrays are indexed directly.
    if (!layoutNew) {
        // The older block keeps its points in the order morning, day, evening, night.
        static const char* ru[] = {"утро", "день", "вечер", "ночь"};
        static const char* en[] = {"morning", "day", "evening", "night"};
        return Both(ru[k], en[k]);
    }
    // In the newer block, 0 and 1 are sunrise and sunset, 2..9 are points 1..8, and 10 onwards are
    // spare points 1, 2 and so on; e.g. k = 3 gives "point 2" and k = 11 gives "spare point 2".
    if (k == 0) return Both("восход", "sunrise");
    if (k == 1) return Both("закат", "sunset");
    if (k < 10) return Both("точка " + std::to_string(k - 1), "point " + std::to_string(k - 1));
    return Both("запасная точка " + std::to_string(k - 9), "spare point " + std::to_string(k - 9));
}

// Collects rows and writes into one SettingsDiff; each helper adds a row only when lamp and file
// differ, and then queues the file's value.
class Builder {
  public:
    // Keeps a reference, so the SettingsDiff must outlive the builder.
    Builder(SettingsDiff& out) : out_(out) {}

    // An applied value of false marks a row that is shown but never written; only the description
    // uses it.
    void Row(Texts2 name, Texts2 lamp, Texts2 file, bool applied = true) {
        out_.Rows.push_back({std::move(name), std::move(lamp), std::move(file), applied});
    }
    // Copies n bytes into the write, so the source may go away afterwards; a nonzero mask makes
    // ApplyDiff replace only those bits of one byte.
    void Write(DiffWrite::Block where, size_t offset, const uint8_t* bytes, size_t n, Flag f,
               uint8_t mask = 0) {
        out_.Writes.push_back(
            {where, offset, std::vector<uint8_t>(bytes, bytes + n), mask, f.Byte, f.Bit});
    }

    // The wanted value is passed apart from the file so that DiffSettings can substitute a chained
    // value. It is written as two bytes, little-endian: 7550 (0x1D7E) becomes 7E 1D.
    void Power(const Texts2& name, records::Field<uint16_t> field, ByteView lamp, uint16_t want,
               Flag f) {
        const uint16_t have = field.Get(lamp);
        if (have == want) return;
        Row(name, Same(Percent(have)), Same(Percent(want)));
        const uint8_t bytes[2] = {uint8_t(want), uint8_t(want >> 8)};
        Write(DiffWrite::Block::Settings, field.Offset, bytes, 2, f);
    }

    // Writes one byte with the bit's mask, so ApplyDiff changes only this bit and leaves the
    // neighbouring bits of that byte as they are.
    void Option(const Texts2& name, records::Bit bit, ByteView lamp, ByteView file, Flag f) {
        const bool have = bit.Get(lamp), want = bit.Get(file);
        if (have == want) return;
        Row(name, OnOff(have), OnOff(want));
        const uint8_t value = want ? bit.Mask : 0;
        Write(DiffWrite::Block::Settings, bit.Offset, &value, 1, f, bit.Mask);
    }

    // Compares and writes a schedule as one range: the rows explain what changed, but a single
    // write carries the whole block under one flag.
    void ScheduleBlock(bool layoutNew, bool weekend, records::Range range, ByteView lamp,
                       ByteView file, size_t points, Flag f) {
        // A copy of the file's schedule bytes, so the zeroing below leaves the file's own block
        // alone.
        std::vector<uint8_t> want(file.Data() + range.Offset,
                                  file.Data() + range.Offset + range.Size);
        if (layoutNew) {
            // The sunrise point's time and power and the sunset point's time are kept zero in
            // the newer block (the lamp's own copy reads so too), or the lamp could never
            // report the schedule back as written.
            MutableByteView w(want.data(), want.size());
            Schedule.Time(0).Set(w, 0);
            Schedule.Power(0).Set(w, 0);
            Schedule.Time(1).Set(w, 0);
        }
        const ByteView have = range.Get(lamp), wantView(want.data(), want.size());
        // Identical blocks produce neither rows nor a write.
        if (std::memcmp(have.Data(), want.data(), want.size()) == 0) return;
        const Texts2 day = weekend ? Both("Выходные", "Weekend") : Both("Будни", "Weekday");
        // Prefixes each row name with Weekday or Weekend in the matching language.
        auto name = [&](const Texts2& what) {
            Texts2 t;
            for (size_t l = 0; l < t.size(); ++l)
                t[l] = day[l] + ": " + what[l];
            return t;
        };
        const uint8_t fHave = Schedule.Flags.Get(have), fWant = Schedule.Flags.Get(wantView);
        if (Schedule.AutoMode.Get(have) != Schedule.AutoMode.Get(wantView))
            Row(name(Both("автоматический режим", "automatic mode")),
                OnOff(Schedule.AutoMode.Get(have)), OnOff(Schedule.AutoMode.Get(wantView)));
        if (weekend && Schedule.WeekendEnabled.Get(have) != Schedule.WeekendEnabled.Get(wantView))
            Row(name(Both("расписание выходных", "weekend schedule")),
                OnOff(Schedule.WeekendEnabled.Get(have)),
                OnOff(Schedule.WeekendEnabled.Get(wantView)));
        // Bit 0x01 (weekday) or bits 0x03 (weekend) are masked out of the flags row, so it appears
        // only when some other bit differs; e.g. weekend flags 0x03 against 0x07 give a row, but
        // 0x01 against 0x03 do not.
        const uint8_t known = weekend ? 0x03 : 0x01;
        if ((fHave & ~known) != (fWant & ~known))
            Row(name(Both("флаги", "flags")), Same(std::to_string(fHave)),
                Same(std::to_string(fWant)));
        // Gives one row per point whose time or power differs, showing both values as time and
        // percent.
        for (size_t k = 0; k < points; ++k) {
            const uint16_t th = Schedule.Time(k).Get(have), ph = Schedule.Power(k).Get(have);
            const uint16_t tw = Schedule.Time(k).Get(wantView),
                           pw = Schedule.Power(k).Get(wantView);
            if (th != tw || ph != pw)
                Row(name(PointName(layoutNew, k)), Same(Point(th, ph)), Same(Point(tw, pw)));
        }
        // The whole range is written, including the zeroed sunrise and sunset fields, even when
        // only one point differs.
        Write(DiffWrite::Block::Settings, range.Offset, want.data(), want.size(), f);
    }

  private:
    SettingsDiff& out_;
};

} // namespace

// Any occurrence of "320" anywhere in the model text counts.
bool HasChainedPowers(std::string_view modelText) {
    return modelText.find("320") != std::string_view::npos;
}

bool DiffSettings(bool lampLayoutNew, ByteView lampSettings, ByteView lampTexts,
                  const SettingsFileContents& file, const DiffOptions& options, SettingsDiff& out,
                  FileError& error) {
    // The lamp's layout fixes the field offsets used for both views, so the file must have the
    // same layout.
    const SettingsLayout& L = records::SettingsFor(lampLayoutNew);
    // The layout is checked before the sizes, so a file of the other version reports OtherLayout
    // rather than Damaged. Both refusals return before out is touched.
    if (file.LayoutNew != lampLayoutNew) {
        error = {FileProblem::OtherLayout,
                 std::string("a version ") + std::to_string(file.Version()) +
                     " settings file is for lamps with the " + (file.LayoutNew ? "230" : "142") +
                     "-byte settings block; this lamp has the " + (lampLayoutNew ? "230" : "142") +
                     "-byte block"};
        return false;
    }
    // Both blocks must have exactly the layout's size, and the text block its fixed size with the
    // newer layout, so every field read below stays inside them.
    if (lampSettings.Size() != L.Size || file.Settings.size() != L.Size ||
        (lampLayoutNew && lampTexts.Size() != records::TextBlockLayout::Size)) {
        error = {FileProblem::Damaged, "the lamp's settings are incomplete"};
        return false;
    }
    // The diff is built in a local and moved into out only at the end, so a failure leaves out as
    // it was.
    SettingsDiff diff;
    Builder b(diff);
    const ByteView f = file.SettingsView(), lamp = lampSettings;
    uint16_t led1 = L.Led1Setting.Get(f), led2 = L.Led2Setting.Get(f);
    // Chained lamps take one value for both matrices: file values 6000 and 8000 make both 8000,
    // and each matrix's row compares against 8000.
    if (options.ChainedPowers) led1 = led2 = std::max(led1, led2);
    b.Power(Both("Мощность матрицы 1", "Matrix 1 power"), L.Led1Setting, lamp, led1, kLed1Flag);
    b.Power(Both("Мощность матрицы 2", "Matrix 2 power"), L.Led2Setting, lamp, led2, kLed2Flag);
    b.Option(Both("Фотодатчик", "Photo sensor"), L.PhotoSensorOn, lamp, f, kPhotoFlag);
    b.Option(Both("GPS-приёмник", "GPS receiver"), L.GpsOn, lamp, f, kGpsFlag);
    b.Option(Both("Плавный пуск", "Soft start"), L.SoftStartOn, lamp, f, kSoftStartFlag);
    b.Option(Both("Компенсация деградации", "Degradation compensation"), L.DegradationOn, lamp, f,
             kDegradationFlag);
    // Signed hours; the write stores the two's-complement byte, e.g. -5 as 0xFB.
    const int8_t zoneHave = L.TimeZone.Get(lamp), zoneWant = L.TimeZone.Get(f);
    if (zoneHave != zoneWant) {
        b.Row(Both("Часовой пояс", "Time zone"), Same(Zone(zoneHave)), Same(Zone(zoneWant)));
        const uint8_t byte = uint8_t(zoneWant);
        b.Write(DiffWrite::Block::Settings, L.TimeZone.Offset, &byte, 1, kTimeZoneFlag);
    }
    b.ScheduleBlock(lampLayoutNew, false, L.Weekday, lamp, f, L.SchedulePoints, kWeekdayFlag);
    b.ScheduleBlock(lampLayoutNew, true, L.Weekend, lamp, f, L.SchedulePoints, kWeekendFlag);
    // Only the newer layout has zone names; the older one compares no text block.
    if (lampLayoutNew) {
        using T = records::TextBlockLayout;
        for (size_t k = 0; k < T::Zones; ++k) {
            // The offset of entry FirstZone + k, which is the same in the file's and the lamp's
            // text blocks.
            const size_t at = T::EntrySize * (T::FirstZone + k);
            const uint8_t* want = file.Texts.data() + at;
            const uint8_t* have = lampTexts.Data() + at;
            // Compared as the worker confirms it: up to and including the zero byte.
            const size_t n = std::min(TextLength(want, T::EntrySize) + 1, T::EntrySize);
            if (std::memcmp(want, have, n) == 0) continue;
            const std::string number = std::to_string(k + 1);
            b.Row(Both("Название зоны " + number, "Zone name " + number),
                  Same(TextValue(have, T::EntrySize)), Same(TextValue(want, T::EntrySize)));
            // The whole entry width is written, trailing bytes included, and it raises bit k of
            // flag byte 6.
            b.Write(DiffWrite::Block::Texts, at, want, T::EntrySize,
                    {kZoneFlagByte, uint8_t(1u << k)});
        }
    }
    // The description gets a row with applied false and no write, so it never reaches the lamp and
    // never makes Empty() return false.
    const std::string dHave = L.Description.Get(lamp), dWant = L.Description.Get(f);
    if (dHave != dWant)
        b.Row(Both("Описание (не применяется)", "Description (not applied)"),
              Same(AnsiToUtf8(reinterpret_cast<const uint8_t*>(dHave.data()), dHave.size())),
              Same(AnsiToUtf8(reinterpret_cast<const uint8_t*>(dWant.data()), dWant.size())),
              false);
    out = std::move(diff);
    // Clears any earlier error once the diff succeeds.
    error = {};
    return true;
}

bool ApplyDiff(const SettingsDiff& diff, MutableByteView settings, MutableByteView texts,
               std::array<uint8_t, 8>& flags) {
    // A first pass checks every write before any is applied, so one bad write leaves both blocks
    // and the flags untouched.
    for (const DiffWrite& w : diff.Writes) {
        const MutableByteView& block = w.Where == DiffWrite::Block::Settings ? settings : texts;
        // Each write must fit inside its block and name a flag byte from 0 to 7, and a masked
        // write must carry exactly one byte.
        if (!block.Has(w.Offset, w.Bytes.size()) || w.FlagByte < 0 ||
            size_t(w.FlagByte) >= flags.size() || (w.Mask && w.Bytes.size() != 1))
            return false;
    }
    for (const DiffWrite& w : diff.Writes) {
        const MutableByteView& block = w.Where == DiffWrite::Block::Settings ? settings : texts;
        // A masked write merges bits: old 0xA0, mask 0x20 and byte 0x00 give 0x80.
        if (w.Mask) {
            const uint8_t old = block.U8(w.Offset);
            block.SetU8(w.Offset, uint8_t((old & ~w.Mask) | (w.Bytes[0] & w.Mask)));
        } else {
            std::memcpy(block.MutableData() + w.Offset, w.Bytes.data(), w.Bytes.size());
        }
        // Flags accumulate with OR, so writes that share a byte each set their own bit.
        flags[size_t(w.FlagByte)] |= w.FlagBit;
    }
    return true;
}

} // namespace files
