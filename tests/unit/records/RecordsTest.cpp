/*
 * Tests the record layouts in Records.h by building zeroed byte buffers, placing raw little-endian
 * values at fixed offsets with Poke, and reading or writing them back through the layout
 * accessors. Each test checks one rule: where each field sits, that reads past a view's end return
 * zero or empty, that writes which don't fit change nothing, that writes keep neighbouring bits
 * and bytes, and how search replies, serials, journal records, curves and text entries are
 * decoded. The tests share no state, and each builds its own buffers.
 */
#include "core/radio/Records.h"

#include <gtest/gtest.h>
#include <vector>

using namespace records;

namespace {

// Every buffer starts at zero, so any field the test does not poke reads as zero or empty.
std::vector<uint8_t> Zeros(size_t n) {
    return std::vector<uint8_t>(n, 0);
}

// Puts little-endian bytes at a raw offset, independently of the accessors under test.
void Poke(std::vector<uint8_t>& b, size_t at, std::initializer_list<uint8_t> bytes) {
    // at() throws on an offset past the buffer, so a wrong offset in a test fails loudly instead
    // of writing outside it.
    for (uint8_t v : bytes)
        b.at(at++) = v;
}

TEST(Records, InfoBlockFieldsReadFromTheirOffsets) {
    auto b = Zeros(InfoBlockLayout::Size);
    Poke(b, 5, {'V', 'L', 'M', '-', '2', '2', '5', '6'});
    Poke(b, 13, {0x01, 0x02, 0x03, 0x04});  // ManufactureDate
    // The bytes read little-endian as 0x000F4240, which is 1000000.
    Poke(b, 25, {0x40, 0x42, 0x0F, 0x00});  // Longitude 1000000
    // The bytes form 0xFFF0BDC0, which as a signed 32-bit value is -1000000.
    Poke(b, 29, {0xC0, 0xBD, 0xF0, 0xFF});  // Latitude -1000000
    Poke(b, 65, {'v', '1', '.', '3', '1'}); // FirmwareVersion
    // The bytes form 0x3FC00000, the IEEE single-precision pattern for 1.5.
    Poke(b, 73, {0x00, 0x00, 0xC0, 0x3F});  // EnergyTotal 1.5
    Poke(b, 90, {0x10, 0x27});              // Led1Percent 10000
    Poke(b, 98, {0x00, 0x00, 0x48, 0x42});  // Led2Power 50.0
    // The byte is 0x7D: bit 0x40 sets GpsOn and the low bits hold state code 61, which the test
    // expects to read as StateMaintenance.
    Poke(b, 102, {0x40 | 61});              // GPS on, maintenance
    Poke(b, 103, {0x02});                   // locate on, coordinates invalid
    Poke(b, 108, {0xD3, 0xEB, 0x2E, 0x05}); // description ends at the control byte
    Poke(b, 130, {0x10, 0x0E, 0x00, 0x00}); // UsedSeconds 3600
    // A temperature byte of 0x80 reads as TempSensorFault, and 0x23 reads as 35 degrees.
    Poke(b, 138, {0x80, 0x23});             // Led1Temp fault, Led2Temp 35
    Poke(b, 144, {0x07, 0x00, 0x03, 0x00}); // CriticalCount 7, NewRecords 3
    Poke(b, 148, {0x01});                   // JournalExtended

    ByteView v(b.data(), b.size());
    EXPECT_EQ(InfoBlock.Model.Get(v), "VLM-2256");
    EXPECT_EQ(InfoBlock.ManufactureDate.Get(v), 0x04030201);
    EXPECT_EQ(InfoBlock.Longitude.Get(v), 1000000);
    EXPECT_EQ(InfoBlock.Latitude.Get(v), -1000000);
    EXPECT_EQ(InfoBlock.FirmwareVersion.Get(v), "v1.31");
    EXPECT_FLOAT_EQ(InfoBlock.EnergyTotal.Get(v), 1.5f);
    EXPECT_EQ(InfoBlock.Led1Percent.Get(v), 10000);
    EXPECT_FLOAT_EQ(InfoBlock.Led2Power.Get(v), 50.0f);
    EXPECT_EQ(InfoBlock.StateCode.Get(v), StateMaintenance);
    EXPECT_TRUE(InfoBlock.GpsOn.Get(v));
    EXPECT_TRUE(InfoBlock.LocateOn.Get(v));
    EXPECT_FALSE(InfoBlock.CoordinatesValid.Get(v));
    EXPECT_EQ(InfoBlock.Description.Get(v), "\xD3\xEB.");
    EXPECT_EQ(InfoBlock.UsedSeconds.Get(v), 3600u);
    EXPECT_EQ(InfoBlock.Led1Temp.Get(v), TempSensorFault);
    EXPECT_EQ(InfoBlock.Led2Temp.Get(v), 35);
    EXPECT_EQ(InfoBlock.CriticalCount.Get(v), 7);
    EXPECT_EQ(InfoBlock.NewRecords.Get(v), 3);
    EXPECT_EQ(InfoBlock.JournalExtended.Get(v), 1);
}

TEST(Records, ShortBlocksAreNeverReadOrWrittenPastTheirEnd) {
    // An older lamp's 148-byte information block: the last field is simply absent.
    auto older = Zeros(InfoBlockLayout::OlderSize + 4);
    // The guard byte shows whether a write past the 148-byte view would spill into the memory that
    // follows it.
    older[InfoBlockLayout::OlderSize] = 0x5A; // guard byte just past the block
    MutableByteView block(older.data(), InfoBlockLayout::OlderSize);
    // JournalExtended sits at offset 148, exactly the older block's size, so it lies wholly
    // outside the view.
    EXPECT_EQ(InfoBlock.JournalExtended.Get(block), 0);
    EXPECT_FALSE(InfoBlock.JournalExtended.Set(block, 1));
    EXPECT_EQ(older[InfoBlockLayout::OlderSize], 0x5A);

    // A field that straddles the end reads as zero and is not written, not even partly.
    auto b = Zeros(75);
    b[73] = 0x11;
    b[74] = 0x22;
    MutableByteView cut(b.data(), b.size());
    // EnergyTotal needs bytes 73 to 76, but the view ends after byte 74, so the read gives 0.0
    // even though two of its bytes are present.
    EXPECT_EQ(InfoBlock.EnergyTotal.Get(cut), 0.0f);
    EXPECT_FALSE(InfoBlock.EnergyTotal.Set(cut, 2.0f));
    EXPECT_EQ(b[73], 0x11);
    EXPECT_EQ(b[74], 0x22);

    // Texts stop at the block's end; a text field that does not fit is not written.
    auto t = Zeros(10);
    Poke(t, 5, {'A', 'B', 'C', 'D', 'E'});
    MutableByteView tv(t.data(), t.size());
    // Model spans bytes 5 to 12. A text read returns only the bytes that fit, here the five up to
    // the view's end.
    EXPECT_EQ(InfoBlock.Model.Get(tv), "ABCDE");
    EXPECT_FALSE(InfoBlock.Model.Set(tv, "XY"));
    EXPECT_EQ(t[5], 'A');

    // An empty view is harmless for every kind of accessor.
    MutableByteView empty;
    EXPECT_EQ(InfoBlock.Led1Temp.Get(empty), 0);
    EXPECT_FALSE(InfoBlock.GpsOn.Get(empty));
    EXPECT_FALSE(InfoBlock.GpsOn.Set(empty, true));
    EXPECT_FALSE(InfoBlock.StateCode.Set(empty, 60));
    EXPECT_EQ(InfoBlock.Description.Get(empty), "");
    // A range read from an empty view gives a view of size zero, not a failure.
    EXPECT_EQ(SettingsNew.Weekday.Get(ByteView(empty)).Size(), 0u);

    // Ranges take exactly their size.
    auto s = Zeros(SettingsOld.Size);
    auto sched = Zeros(17);
    MutableByteView sv(s.data(), s.size());
    EXPECT_TRUE(SettingsOld.Weekday.Set(sv, ByteView(sched.data(), 17)));
    EXPECT_FALSE(SettingsOld.Weekday.Set(sv, ByteView(sched.data(), 16)));
    // The newer weekend schedule needs bytes 133 to 193, which lies past the older block's 142
    // bytes.
    EXPECT_FALSE(SettingsNew.Weekend.Set(sv, ByteView(sched.data(), 17))); // 133+61 > 142
}

TEST(Records, WritesKeepNeighbouringBytesAndBits) {
    auto b = Zeros(SettingsNew.Size);
    MutableByteView v(b.data(), b.size());
    b[20] = 0xFF;
    EXPECT_TRUE(SettingsNew.PhotoSensorOn.Set(v, false));
    // Clearing PhotoSensorOn clears only bit 0x80, so 0xFF becomes 0x7F.
    EXPECT_EQ(b[20], 0x7F);
    EXPECT_TRUE(SettingsNew.StateCode.Set(v, StateFailure));
    // Setting the state replaces only the low bits with 60 (StateFailure) and keeps bit 0x40,
    // which is still set from before.
    EXPECT_EQ(b[20], 0x40 | 60);
    EXPECT_TRUE(SettingsNew.TimeZone.Set(v, -5));
    // -5 is stored as the single byte 0xFB, and the bytes on either side stay zero.
    EXPECT_EQ(b[210], 0xFB);
    EXPECT_EQ(b[209], 0);
    EXPECT_EQ(b[211], 0);
    // Texts are zero-filled to their width and cut at it.
    b[211 + 17] = 0x33;
    EXPECT_TRUE(SettingsNew.Description.Set(v, "abc"));
    EXPECT_EQ(b[211 + 3], 0);
    EXPECT_EQ(b[211 + 17], 0);
    EXPECT_TRUE(SettingsNew.Description.Set(v, std::string(30, 'x')));
    // A 30-character text is cut to the field's 18 bytes.
    EXPECT_EQ(SettingsNew.Description.Get(v), std::string(18, 'x'));
    EXPECT_EQ(b[229], 0); // the gauge threshold after the description is untouched
}

TEST(Records, SettingsLayoutsShareTheEditedOffsetsAndDifferElsewhere) {
    struct Case {
        const SettingsLayout& layout;
        // Each case lists one layout's total size and the offsets of fields whose position differs
        // between layouts. The two LED settings at 14 and 18 are checked as common to both.
        size_t size, weekday, weekend, scheduleSize, clock, zone, description, gauge;
    } cases[] = {
        {SettingsOld, 142, 72, 89, 17, 118, 122, 123, 141},
        {SettingsNew, 230, 72, 133, 61, 206, 210, 211, 229},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(c.layout.Size, c.size);
        EXPECT_EQ(c.layout.Weekday.Offset, c.weekday);
        EXPECT_EQ(c.layout.Weekend.Offset, c.weekend);
        EXPECT_EQ(c.layout.Weekday.Size, c.scheduleSize);
        EXPECT_EQ(ScheduleLayout::SizeFor(c.layout.SchedulePoints), c.scheduleSize);
        EXPECT_EQ(c.layout.LampClock.Offset, c.clock);
        EXPECT_EQ(c.layout.TimeZone.Offset, c.zone);
        EXPECT_EQ(c.layout.Description.Offset, c.description);
        EXPECT_EQ(c.layout.GaugeThreshold.Offset, c.gauge);
        EXPECT_EQ(c.layout.Led1Setting.Offset, 14u);
        EXPECT_EQ(c.layout.Led2Setting.Offset, 18u);
        // The weekend schedule follows the weekday one, and the temperatures follow it.
        EXPECT_EQ(c.layout.Weekday.Offset + c.layout.Weekday.Size, c.layout.Weekend.Offset);
        EXPECT_LE(c.layout.Weekend.Offset + c.layout.Weekend.Size, c.layout.Led1Temp.Offset);
        EXPECT_EQ(c.layout.GaugeThreshold.Offset + 1, c.layout.Size);
        // A settings answer is one byte longer than the settings block.
        EXPECT_EQ(c.layout.AnswerSize(), c.size + 1);
    }
    EXPECT_EQ(&SettingsFor(true), &SettingsNew);
    EXPECT_EQ(&SettingsFor(false), &SettingsOld);
    // The fixed schedule points of the newer layout are point 0 time/power, point 1 time.
    EXPECT_EQ(SettingsNewFixedPointOffsets[0], 72 + Schedule.Time(0).Offset);
    EXPECT_EQ(SettingsNewFixedPointOffsets[1], 72 + Schedule.Power(0).Offset);
    EXPECT_EQ(SettingsNewFixedPointOffsets[2], 72 + Schedule.Time(1).Offset);
    EXPECT_EQ(SettingsNewFixedPointOffsets[3], 133 + Schedule.Time(0).Offset);
}

TEST(Records, ImageBlocksAreContiguousAndInsideTheImage) {
    const Range blocks[] = {Image.InfoBlock, Image.SettingsOld, Image.SettingsNew,
                            Image.ServiceBlock, Image.TextBlock};
    // Each block starts where the previous one ends: 0+149=149, 149+142=291, 291+230=521,
    // 521+83=604, and the text block ends at 964, which must fit in the image.
    const size_t offsets[] = {0, 149, 291, 521, 604};
    const size_t sizes[] = {149, 142, 230, 83, 360};
    size_t next = 0;
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(blocks[i].Offset, offsets[i]);
        EXPECT_EQ(blocks[i].Size, sizes[i]);
        EXPECT_EQ(blocks[i].Offset, next);
        next = blocks[i].Offset + blocks[i].Size;
    }
    EXPECT_LE(next, ImageLayout::Size);
    EXPECT_EQ(Image.Settings(true).Offset, 291u);
    // Settings(true) picks the newer block at 291, and Settings(false) picks the older one at 149.
    EXPECT_EQ(Image.Settings(false).Offset, 149u);
}

TEST(Records, ServiceBlockFieldsReadFromTheirOffsets) {
    auto b = Zeros(ServiceBlockLayout::Size);
    // 0x42B60000 is the single-precision pattern for 91.0.
    Poke(b, 4, {0x00, 0x00, 0xB6, 0x42});  // second sun angle 91.0
    Poke(b, 16, {0x88, 0x13});             // adjustment window 5000
    // Profile 2 begins at offset 41 and its points are two bytes wide, so point 10 is at 41+20.
    // 0x2710 is 10000.
    Poke(b, 41 + 20, {0x10, 0x27});        // matrix 2 profile, point 10
    Poke(b, 63, {0xE8, 0x03, 0xF6});       // min power 1000, critical temp -10
    // 0x016D is 365 days, and the next byte, 0x55, is 85.
    Poke(b, 68, {0x6D, 0x01, 0x55});       // maintenance 365 days, switch-off 85
    Poke(b, 79, {0x00, 0x00, 0x20, 0x41}); // glass darkening 10.0
    ByteView v(b.data(), b.size());
    EXPECT_FLOAT_EQ(ServiceBlock.SunAngle2.Get(v), 91.0f);
    EXPECT_EQ(ServiceBlock.AdjustmentWindow.Get(v), 5000);
    EXPECT_EQ(ServiceBlock.ProfilePoint(10).Get(ServiceBlock.Profile2.Get(v)), 10000);
    EXPECT_EQ(ServiceBlock.MinPower.Get(v), 1000);
    EXPECT_EQ(ServiceBlock.CriticalTemp.Get(v), -10);
    EXPECT_EQ(ServiceBlock.MaintenanceInterval.Get(v), 365);
    EXPECT_EQ(ServiceBlock.SwitchOffTemp.Get(v), 85);
    EXPECT_FLOAT_EQ(ServiceBlock.GlassDarkening.Get(v), 10.0f);
    EXPECT_EQ(ServiceBlock.Profile1.Offset + ServiceBlock.Profile1.Size,
              ServiceBlock.Profile2.Offset);
}

TEST(Records, SearchReplyDecoding) {
    auto r = Zeros(32);
    Poke(r, 0, {0x21, 0x11, 0x09, 0x04, 0x0E});
    // The status byte packs Busy in bit 0x80, Pin in bit 0x40 and state code 60 in the low bits.
    r[5] = 0x80 | 0x40 | 60;
    Poke(r, 6, {'V', 'L', 'M', '-', '2', 0, 'Z', 'Z'});
    Poke(r, 14, {0xCC, 0xEE, 0xF1, 0xF2}); // "Мост", then zeros
    SearchReplyInfo info;
    ASSERT_TRUE(DecodeSearchReply(ByteView(r.data(), r.size()), info));
    // The five address bytes become ten upper-case hex digits.
    EXPECT_EQ(info.Serial, "211109040E");
    EXPECT_EQ(info.Address[4], 0x0E);
    EXPECT_TRUE(info.Busy);
    EXPECT_TRUE(info.Pin);
    EXPECT_EQ(info.StateCode, 60);
    // Model stops at the first zero byte, so the trailing ZZ is dropped.
    EXPECT_EQ(info.Model, "VLM-2");
    EXPECT_EQ(info.Description, "\xCC\xEE\xF1\xF2");

    // Every byte used: a full-width description has no terminator.
    for (size_t i = 14; i < 32; ++i)
        r[i] = 'a';
    ASSERT_TRUE(DecodeSearchReply(ByteView(r.data(), r.size()), info));
    EXPECT_EQ(info.Description, std::string(18, 'a'));

    // Any other length is rejected and leaves the output as it was.
    for (size_t n : {0, 31, 33}) {
        auto other = Zeros(n);
        SearchReplyInfo keep;
        keep.Serial = "unchanged";
        EXPECT_FALSE(DecodeSearchReply(ByteView(other.data(), other.size()), keep)) << n;
        EXPECT_EQ(keep.Serial, "unchanged");
    }
    // SerialText gives an empty string for anything other than five bytes.
    EXPECT_EQ(SerialText(ByteView(r.data(), 4)), "");
}

TEST(Records, SerialParsesTenHexDigitsOnly) {
    std::array<uint8_t, 5> a{};
    // Lower-case digits are accepted, and SerialText writes them back in upper case.
    ASSERT_TRUE(ParseSerial("0a1B2c3D4e", a));
    EXPECT_EQ(SerialText(a), "0A1B2C3D4E");
    for (const char* bad :
         {"", "0A1B2C3D4", "0A1B2C3D4E5", "0A1B2C3D4G", "0x1B2C3D4E", " A1B2C3D4E"}) {
        std::array<uint8_t, 5> keep{1, 2, 3, 4, 5};
        EXPECT_FALSE(ParseSerial(bad, keep)) << bad;
        EXPECT_EQ(keep, (std::array<uint8_t, 5>{1, 2, 3, 4, 5})) << bad;
    }
}

TEST(Records, JournalRecordsRoundTripAndStopAtWholeRecords) {
    const JournalEntry entries[] = {
        {0x12345678, 3, 60, -40, 85, 123.5f},
        {-1, -12, 255, -128, 127, -0.25f},
    };
    // Records are 12 bytes. The third record would need bytes 24 to 35 of a 29-byte buffer, so it
    // neither encodes nor decodes.
    auto b = Zeros(2 * 12 + 5); // two records and a cut third one
    MutableByteView v(b.data(), b.size());
    EXPECT_TRUE(EncodeJournalRecord(v, 0, entries[0]));
    EXPECT_TRUE(EncodeJournalRecord(v, 12, entries[1]));
    EXPECT_FALSE(EncodeJournalRecord(v, 24, entries[0]));
    EXPECT_EQ(b[0], 0x78); // little-endian time
    // 60 is the third field of the first entry, stored at byte 5 of its record.
    EXPECT_EQ(b[5], 60);
    for (size_t i = 0; i < 2; ++i) {
        JournalEntry e;
        ASSERT_TRUE(DecodeJournalRecord(v, i, e));
        EXPECT_EQ(e, entries[i]);
    }
    JournalEntry e;
    EXPECT_FALSE(DecodeJournalRecord(v, 2, e));
    // Here the index times 12 is larger than SIZE_MAX, and the decode must still be rejected.
    EXPECT_FALSE(DecodeJournalRecord(v, SIZE_MAX / 6, e));
}

TEST(Records, CurvesAndTexts) {
    auto curve = Zeros(LuxTempCurveLayout::Size);
    // Curve points are two bytes each, so point 179 sits at byte 358. 0x1234 is stored low byte
    // first.
    Poke(curve, 2 * 179, {0x34, 0x12});
    ByteView cv(curve.data(), curve.size());
    EXPECT_EQ(LuxTempCurve.Point(179).Get(cv), 0x1234);
    EXPECT_EQ(LuxTempCurve.Point(180).Get(cv), 0); // past the curve
    // The curve's points are one per degree, so the last point stands for 120 degrees.
    EXPECT_EQ(LuxTempCurveLayout::FirstTemperature + int(LuxTempCurveLayout::Points) - 1, 120);

    auto texts = Zeros(TextBlockLayout::Size);
    MutableByteView tv(texts.data(), texts.size());
    EXPECT_TRUE(TextBlock.Entry(9).Set(tv, "Zone 8"));
    // Text entries are 24 bytes wide, so entry 9 begins at byte 216.
    EXPECT_EQ(texts[9 * 24], 'Z');
    EXPECT_EQ(TextBlock.Entry(9).Get(tv), "Zone 8");
    EXPECT_TRUE(TextBlock.Entry(14).Set(tv, "last"));
    // Entry 15 would start at byte 360, the block's full size, so entry 14 is the last one that
    // fits.
    EXPECT_FALSE(TextBlock.Entry(15).Set(tv, "past the block"));
}

} // namespace
