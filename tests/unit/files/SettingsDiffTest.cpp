// What a settings file would change on a lamp: the rows shown and the writes handed to the
// pending-change routine, for both layouts.

#include "core/files/SettingsDiff.h"

#include "SettingsFileFixtures.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using files::DiffRow;
using files::DiffWrite;
using files::FileError;
using files::FileProblem;
using files::SettingsDiff;
using files::SettingsFileContents;
using records::Schedule;

// A lamp as it reports itself, and a file saved from exactly that lamp.
struct Rig {
    // Must stay declared first: members are initialised in declaration order, and lamp's
    // initialiser reads layoutNew.
    bool layoutNew;
    // The lamp's settings block for the chosen layout, next to its 360-byte text block.
    std::vector<uint8_t> lamp = filetest::SampleSettings(layoutNew);
    std::array<uint8_t, 360> lampTexts = filetest::SampleTexts();
    SettingsFileContents file;

    // The file is encoded from the lamp's blocks and decoded back, so it starts equal to the lamp
    // and each test edits only the file side.
    explicit Rig(bool isNew) : layoutNew(isNew) {
        // The worker keeps these values of a newer block zero.
        if (isNew)
            for (size_t o : records::SettingsNewFixedPointOffsets)
                MutableByteView(lamp.data(), lamp.size()).SetU16(o, 0);
        const auto bytes = files::EncodeSettingsFile(isNew, ByteView(lamp), ByteView(lampTexts));
        FileError e;
        EXPECT_TRUE(files::DecodeSettingsFile(ByteView(bytes), file, e)) << e.Detail;
    }
    // The field layout for the rig's version, used to read and set fields in either block.
    const records::SettingsLayout& L() const { return records::SettingsFor(layoutNew); }
    // A writable view of the file's settings copy; edits here create the differences the tests
    // look for.
    MutableByteView FileBlock() {
        return MutableByteView(file.Settings.data(), file.Settings.size());
    }
    // Diffs the lamp against the file with the given options; a failure is recorded, and the diff
    // is returned as it stands.
    SettingsDiff Diff(files::DiffOptions options = {}) {
        SettingsDiff d;
        FileError e;
        EXPECT_TRUE(files::DiffSettings(layoutNew, ByteView(lamp), ByteView(lampTexts), file,
                                        options, d, e))
            << e.Detail;
        return d;
    }
};

// One row as "name: lamp -> file" in the chosen language, the form all expected strings use.
std::string RowText(const DiffRow& r, Language l = Language::English) {
    return r.NameIn(l) + ": " + r.LampIn(l) + " -> " + r.FileIn(l);
}

TEST(SettingsDiff, AFileSavedFromTheLampChangesNothing) {
    for (bool layoutNew : {false, true}) {
        Rig rig(layoutNew);
        const SettingsDiff d = rig.Diff();
        // On a failure the first unexpected row is printed.
        EXPECT_TRUE(d.Rows.empty()) << (d.Rows.empty() ? "" : RowText(d.Rows[0]));
        EXPECT_TRUE(d.Empty());
    }
}

// One edit per case must give exactly one row and one write, whose block, offset, byte count, flag
// byte and flag bit the table gives.
TEST(SettingsDiff, EachSettingGivesItsRowAndItsWrite) {
    using Edit = std::function<void(Rig&)>;
    // Times are minutes after midnight and powers hundredths of a percent: 1200 shows as 20:00 and
    // 1225 as 12.25 %. A schedule change writes the whole schedule: 17 bytes at 72 or 89 in the
    // old layout, 61 bytes at 72 or 133 in the new. Zone name n writes its 24-byte text entry n +
    // 1, so name 1 is at 48 and name 8 at 216, and raises bit n - 1 of flag byte 6.
    struct Case {
        const char* name;
        bool layoutNew;
        Edit edit;
        std::string row; // English
        DiffWrite::Block where;
        size_t offset, size;
        int flagByte;
        uint8_t flagBit;
    } cases[] = {
        {"matrix 1", false, [](Rig& r) { r.L().Led1Setting.Set(r.FileBlock(), 1225); },
         "Matrix 1 power: 80.00 % -> 12.25 %", DiffWrite::Block::Settings, 14, 2, 0, 0x08},
        {"matrix 2", true, [](Rig& r) { r.L().Led2Setting.Set(r.FileBlock(), 10000); },
         "Matrix 2 power: 65.50 % -> 100.00 %", DiffWrite::Block::Settings, 18, 2, 0, 0x10},
        {"photo", false, [](Rig& r) { r.L().PhotoSensorOn.Set(r.FileBlock(), false); },
         "Photo sensor: on -> off", DiffWrite::Block::Settings, 20, 1, 0, 0x20},
        {"gps", true, [](Rig& r) { r.L().GpsOn.Set(r.FileBlock(), true); },
         "GPS receiver: off -> on", DiffWrite::Block::Settings, 20, 1, 1, 0x01},
        {"soft start", false, [](Rig& r) { r.L().SoftStartOn.Set(r.FileBlock(), true); },
         "Soft start: off -> on", DiffWrite::Block::Settings, 21, 1, 0, 0x40},
        {"degradation", true, [](Rig& r) { r.L().DegradationOn.Set(r.FileBlock(), false); },
         "Degradation compensation: on -> off", DiffWrite::Block::Settings, 21, 1, 0, 0x80},
        {"zone old", false, [](Rig& r) { r.L().TimeZone.Set(r.FileBlock(), 4); },
         "Time zone: -3 -> +4", DiffWrite::Block::Settings, 122, 1, 1, 0x08},
        {"zone new", true, [](Rig& r) { r.L().TimeZone.Set(r.FileBlock(), 0); },
         "Time zone: -3 -> 0", DiffWrite::Block::Settings, 210, 1, 1, 0x08},
        {"old weekday evening", false,
         [](Rig& r) { Schedule.Time(2).Set(r.L().Weekday.Get(r.FileBlock()), 1200); },
         "Weekday: evening: 02:07 UTC, 10.00 % -> 20:00 UTC, 10.00 %", DiffWrite::Block::Settings,
         72, 17, 1, 0x02},
        {"old weekend enabled", false,
         [](Rig& r) { Schedule.WeekendEnabled.Set(r.L().Weekend.Get(r.FileBlock()), false); },
         "Weekend: weekend schedule: on -> off", DiffWrite::Block::Settings, 89, 17, 1, 0x04},
        {"new weekday auto", true,
         [](Rig& r) { Schedule.AutoMode.Set(r.L().Weekday.Get(r.FileBlock()), false); },
         "Weekday: automatic mode: on -> off", DiffWrite::Block::Settings, 72, 61, 1, 0x02},
        {"new weekend point 8", true,
         [](Rig& r) { Schedule.Power(9).Set(r.L().Weekend.Get(r.FileBlock()), 0); },
         "Weekend: point 8: 22:20 UTC, 73.00 % -> 22:20 UTC, 0.00 %", DiffWrite::Block::Settings,
         133, 61, 1, 0x04},
        {"new spare point", true,
         [](Rig& r) { Schedule.Time(14).Set(r.L().Weekday.Get(r.FileBlock()), 0); },
         "Weekday: spare point 5: 14:07 UTC, 70.00 % -> 00:00 UTC, 70.00 %",
         DiffWrite::Block::Settings, 72, 61, 1, 0x02},
        {"zone name 8", true,
         [](Rig& r) {
             // Entry 9 holds zone name 8.
             records::TextBlock.Entry(9).Set(MutableByteView(r.file.Texts.data(), 360),
                                             "\xCD\xEE\xF7\xFC"); // "Ночь"
         },
         "Zone name 8: abcdefghijklmnopqrstuvw -> Ночь", DiffWrite::Block::Texts, 216, 24, 6, 0x80},
        {"zone name 1 emptied", true,
         [](Rig& r) {
             // An emptied name is a change too; its row shows nothing after the arrow.
             records::TextBlock.Entry(2).Set(MutableByteView(r.file.Texts.data(), 360), "");
         },
         "Zone name 1: zone 1 -> ", DiffWrite::Block::Texts, 48, 24, 6, 0x01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.layoutNew);
        c.edit(rig);
        const SettingsDiff d = rig.Diff();
        ASSERT_EQ(d.Rows.size(), 1u);
        EXPECT_EQ(RowText(d.Rows[0]), c.row);
        EXPECT_TRUE(d.Rows[0].Applied);
        ASSERT_EQ(d.Writes.size(), 1u);
        const DiffWrite& w = d.Writes[0];
        EXPECT_EQ(w.Where, c.where);
        EXPECT_EQ(w.Offset, c.offset);
        EXPECT_EQ(w.Bytes.size(), c.size);
        EXPECT_EQ(w.FlagByte, c.flagByte);
        EXPECT_EQ(w.FlagBit, c.flagBit);

        // Written into the lamp's blocks, the file leaves nothing more to change, and only
        // the write's flag is raised.
        std::array<uint8_t, 8> flags{};
        // ApplyDiff writes into the lamp's copies and raises bits in an eight-byte flag mask that
        // starts clear.
        ASSERT_TRUE(files::ApplyDiff(d, MutableByteView(rig.lamp.data(), rig.lamp.size()),
                                     MutableByteView(rig.lampTexts.data(), 360), flags));
        std::array<uint8_t, 8> want{};
        // Exactly one bit of one byte may be set.
        want[size_t(c.flagByte)] = c.flagBit;
        EXPECT_EQ(flags, want);
        // Once the write is applied, diffing the same file again finds nothing left.
        EXPECT_TRUE(rig.Diff().Rows.empty());
    }
}

TEST(SettingsDiff, RowsCarryBothLanguages) {
    Rig rig(true);
    rig.L().PhotoSensorOn.Set(rig.FileBlock(), false);
    // Time(2) of a new weekday schedule is shown as point 1, and the rows come in the order
    // asserted: photo sensor first, then the schedule.
    Schedule.Time(2).Set(rig.L().Weekday.Get(rig.FileBlock()), 0);
    const SettingsDiff d = rig.Diff();
    ASSERT_EQ(d.Rows.size(), 2u);
    EXPECT_EQ(RowText(d.Rows[0], Language::Russian), "Фотодатчик: вкл -> выкл");
    EXPECT_EQ(RowText(d.Rows[1], Language::Russian),
              "Будни: точка 1: 02:07 UTC, 10.00 % -> 00:00 UTC, 10.00 %");
}

TEST(SettingsDiff, ManyChangesOnlyTouchTheirOwnBitsAndBytes) {
    Rig rig(false);
    rig.L().GpsOn.Set(rig.FileBlock(), true);
    rig.L().SoftStartOn.Set(rig.FileBlock(), true);
    rig.L().Led1Setting.Set(rig.FileBlock(), 0);
    const SettingsDiff d = rig.Diff();
    EXPECT_EQ(d.Rows.size(), 3u);
    std::array<uint8_t, 8> flags{};
    auto before = rig.lamp;
    ASSERT_TRUE(files::ApplyDiff(d, MutableByteView(rig.lamp.data(), rig.lamp.size()),
                                 MutableByteView(rig.lampTexts.data(), 360), flags));
    // Byte 0 holds matrix 1 (0x08) and soft start (0x40), and byte 1 holds GPS (0x01), the same
    // bits the single-change table gives.
    EXPECT_EQ(flags, (std::array<uint8_t, 8>{0x48, 0x01, 0, 0, 0, 0, 0, 0}));
    // State code 61 in the low bits of byte 20 and the stray bit 0 of byte 21 stay.
    EXPECT_EQ(rig.lamp[20], 0x80 | 0x40 | 0x3D);
    EXPECT_EQ(rig.lamp[21], 0x08 | 0x04 | 0x01);
    // Byte 14 is the low byte of matrix 1 power, now 0.
    EXPECT_EQ(rig.lamp[14], 0);
    // The expected lamp is the old one with only bytes 14, 15, 20 and 21 updated, so a change to
    // any other byte fails the comparison.
    before[20] = rig.lamp[20];
    before[21] = rig.lamp[21];
    before[14] = before[15] = 0;
    EXPECT_EQ(rig.lamp, before);
}

// A changed description gives a row marked not applied, and Empty() is still true with that row
// present.
TEST(SettingsDiff, TheDescriptionIsShownButNeverWritten) {
    for (bool layoutNew : {false, true}) {
        Rig rig(layoutNew);
        rig.L().Description.Set(rig.FileBlock(), "\xC4\xE5\xEF\xEE"); // "Депо"
        const SettingsDiff d = rig.Diff();
        ASSERT_EQ(d.Rows.size(), 1u);
        EXPECT_FALSE(d.Rows[0].Applied);
        EXPECT_EQ(RowText(d.Rows[0]), "Description (not applied): Склад 3 -> Депо");
        EXPECT_TRUE(d.Empty());
    }
}

TEST(SettingsDiff, NewerScheduleFixedPointsAreWrittenZero) {
    // The lamp's copy of a newer block reads the sunrise time and power and the sunset time
    // as zero; a file that carries other values there must neither show them as a
    // difference nor write them (the lamp could never report them back).
    Rig rig(true);
    MutableByteView weekday = rig.L().Weekday.Get(rig.FileBlock());
    Schedule.Time(0).Set(weekday, 300);
    Schedule.Power(0).Set(weekday, 5000);
    Schedule.Time(1).Set(weekday, 1200);
    Schedule.Time(1).Set(rig.L().Weekend.Get(rig.FileBlock()), 1300);
    // Sunrise time and power and sunset time now differ only in the file, and no row results.
    EXPECT_TRUE(rig.Diff().Rows.empty());

    Schedule.Power(1).Set(weekday, 4200); // the sunset power counts
    const SettingsDiff d = rig.Diff();
    ASSERT_EQ(d.Rows.size(), 1u);
    EXPECT_EQ(RowText(d.Rows[0]), "Weekday: sunset: 00:00 UTC, 5.00 % -> 00:00 UTC, 42.00 %");
    ASSERT_EQ(d.Writes.size(), 1u);
    // The single write carries the whole weekday schedule, with the three fixed fields zero and
    // the new sunset power.
    const ByteView w(d.Writes[0].Bytes.data(), d.Writes[0].Bytes.size());
    EXPECT_EQ(Schedule.Time(0).Get(w), 0);
    EXPECT_EQ(Schedule.Power(0).Get(w), 0);
    EXPECT_EQ(Schedule.Time(1).Get(w), 0);
    EXPECT_EQ(Schedule.Power(1).Get(w), 4200);
}

TEST(SettingsDiff, ChainedPowersTakeTheLargerFileSetting) {
    // Whether powers are chained is decided from the model name.
    EXPECT_TRUE(files::HasChainedPowers("VLM-320"));
    EXPECT_FALSE(files::HasChainedPowers("VLM-2256"));
    Rig rig(false);
    rig.L().Led1Setting.Set(rig.FileBlock(), 6000);
    rig.L().Led2Setting.Set(rig.FileBlock(), 9000);
    // With chained powers both matrices take the larger file value, max(6000, 9000) = 9000, shown
    // as 90.00 %, even matrix 1, whose own file value is 6000.
    const SettingsDiff d = rig.Diff({.ChainedPowers = true});
    ASSERT_EQ(d.Rows.size(), 2u);
    EXPECT_EQ(RowText(d.Rows[0]), "Matrix 1 power: 80.00 % -> 90.00 %");
    EXPECT_EQ(RowText(d.Rows[1]), "Matrix 2 power: 65.50 % -> 90.00 %");
}

TEST(SettingsDiff, AFileOfTheOtherLayoutIsRefused) {
    for (bool layoutNew : {false, true}) {
        Rig rig(layoutNew);
        // A rig of the other layout supplies a file in that layout.
        Rig other(!layoutNew);
        SettingsDiff d;
        // d gets one row beforehand, and a refused diff must leave it with that one row.
        d.Rows.resize(1);
        FileError e;
        EXPECT_FALSE(files::DiffSettings(layoutNew, ByteView(rig.lamp), ByteView(rig.lampTexts),
                                         other.file, {}, d, e));
        EXPECT_EQ(e.Problem, FileProblem::OtherLayout);
        // The detail must contain "version 1" when the lamp's layout is new and "version 2" when
        // it is old.
        EXPECT_NE(e.Detail.find(layoutNew ? "version 1" : "version 2"), std::string::npos)
            << e.Detail;
        EXPECT_EQ(d.Rows.size(), 1u);
    }
}

} // namespace
