// The three curve files: exact images of known curves, a round trip of each kind, and a
// table of damaged files that must all be refused with the reason, never read past.
#include "core/files/CurveFile.h"

#include "core/crc/Crc.h"

#include <gtest/gtest.h>
#include <numeric>
#include <vector>

using files::CurveError;
using files::CurveKind;

namespace {

// The point data for a kind: Points values of PointSize bytes each, low byte first for two-byte
// points. Two-byte points step by 997 modulo 10001, so i = 2 gives 1994, stored as 0xCA, 0x07;
// one-byte points run 0..250.
std::vector<uint8_t> Curve(CurveKind kind) {
    const auto& f = files::FormatOf(kind);
    std::vector<uint8_t> d(f.DataSize);
    for (size_t i = 0; i < f.Points; ++i) {
        // Distinct, in-range points: 0, 997, 1994 ... (u16) or 0..250 (u8).
        const uint16_t v = f.PointSize == 2 ? static_cast<uint16_t>((i * 997) % 10001)
                                            : static_cast<uint16_t>(i % 251);
        d[i * f.PointSize] = static_cast<uint8_t>(v);
        if (f.PointSize == 2) d[i * 2 + 1] = static_cast<uint8_t>(v >> 8);
    }
    return d;
}

// A whole valid file for the kind, built by the code under test from Curve's points.
std::vector<uint8_t> File(CurveKind kind) {
    const auto d = Curve(kind);
    return files::BuildCurveFile(kind, d.data(), d.size());
}

} // namespace

TEST(CurveFile, PowerBrightnessImageIsExact) {
    std::vector<uint8_t> points(22);
    // Eleven two-byte points 0, 1000 ... 10000, low byte first; the last, 10000, is stored as
    // 0x10, 0x27.
    for (size_t i = 0; i < 11; ++i) {
        points[2 * i] = static_cast<uint8_t>((i * 1000) & 0xFF);
        points[2 * i + 1] = static_cast<uint8_t>((i * 1000) >> 8);
    }
    const auto f = files::BuildCurveFile(CurveKind::PowerBrightness, points.data(), 22);
    // 28 = 4 magic bytes + 22 point bytes + 2 CRC bytes.
    ASSERT_EQ(f.size(), 28u);
    EXPECT_EQ(std::vector<uint8_t>(f.begin(), f.begin() + 4),
              (std::vector<uint8_t>{0x53, 0x4C, 0x50, 0x4C}));
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + 4, f.begin() + 26), points);
    // The CRC covers the magic and the points, bytes 0..25, and is stored low byte first.
    const uint16_t crc = Crc16(0x6363, f.data(), 26);
    EXPECT_EQ(f[26], crc & 0xFF);
    EXPECT_EQ(f[27], crc >> 8);
}

TEST(CurveFile, EveryKindRoundTripsWithItsSizeAndMagic) {
    struct Case {
        CurveKind kind;
        size_t size;
        const char* magic;
    } cases[] = {{CurveKind::PowerBrightness, 28, "SLPL"},
                 {CurveKind::Degradation, 1007, "SLCD"},
                 {CurveKind::LuxTemp, 366, "SLLT"}};
    // Each file must round-trip: KindFromMagic tells its kind from the bytes, and ParseCurveFile
    // returns exactly the points it was built from.
    for (const auto& c : cases) {
        const auto f = File(c.kind);
        ASSERT_EQ(f.size(), c.size);
        EXPECT_EQ(std::string(f.begin(), f.begin() + 4), c.magic);
        EXPECT_EQ(files::KindFromMagic(f.data(), f.size()), c.kind);
        const auto r = files::ParseCurveFile(c.kind, f.data(), f.size());
        EXPECT_EQ(r.Error, CurveError::None);
        EXPECT_EQ(r.Data, Curve(c.kind));
    }
}

TEST(CurveFile, BuildRefusesWrongSizeAndPointsOutOfRange) {
    auto d = Curve(CurveKind::LuxTemp);
    // A data size one byte short gives an empty result instead of a file.
    EXPECT_TRUE(files::BuildCurveFile(CurveKind::LuxTemp, d.data(), d.size() - 1).empty());
    d[2 * 179] = 0x11; // 10001 = 0x2711
    d[2 * 179 + 1] = 0x27;
    // Point 179 at 10001, one above 10000, makes Build refuse the whole curve.
    EXPECT_TRUE(files::BuildCurveFile(CurveKind::LuxTemp, d.data(), d.size()).empty());
}

TEST(CurveFile, DamagedFilesAreRefusedWithTheirReason) {
    // A file with a point above 100.00 % and a correct checksum.
    auto overRange = [] {
        auto f = File(CurveKind::PowerBrightness);
        // Point 10, at byte 4 + 20, becomes 10001, and the CRC is recomputed so the range check is
        // all that can refuse the file.
        f[4 + 20] = 0x11; // last point 10001
        f[4 + 21] = 0x27;
        const uint16_t crc = Crc16(0x6363, f.data(), 26);
        f[26] = crc & 0xFF;
        f[27] = crc >> 8;
        return f;
    };
    auto flipped = [](CurveKind k, size_t at) {
        auto f = File(k);
        // Flips the lowest bit of one byte.
        f[at] ^= 0x01;
        return f;
    };
    auto resized = [](CurveKind k, long delta) {
        auto f = File(k);
        // Grows or shrinks the file by delta bytes, padding with 0xAB.
        f.resize(static_cast<size_t>(static_cast<long>(f.size()) + delta), 0xAB);
        return f;
    };
    // Rows that fail on several counts show which check reports first. "magic only" has the right
    // magic but is WrongLength, and a flipped magic byte also breaks the CRC yet is WrongMagic.
    // "old tail left" is 28 + 979 = 1007 bytes, a Degradation file's length, and is still refused
    // as power-brightness.
    struct Case {
        const char* what;
        CurveKind kind;
        std::vector<uint8_t> bytes;
        CurveError error;
    } cases[] = {
        {"empty", CurveKind::Degradation, {}, CurveError::WrongLength},
        {"magic only", CurveKind::PowerBrightness, {'S', 'L', 'P', 'L'}, CurveError::WrongLength},
        {"one byte short", CurveKind::LuxTemp, resized(CurveKind::LuxTemp, -1),
         CurveError::WrongLength},
        {"old tail left", CurveKind::PowerBrightness, resized(CurveKind::PowerBrightness, 979),
         CurveError::WrongLength},
        {"degradation as lux-temp", CurveKind::LuxTemp, File(CurveKind::Degradation),
         CurveError::WrongLength},
        {"magic byte", CurveKind::Degradation, flipped(CurveKind::Degradation, 2),
         CurveError::WrongMagic},
        {"point byte", CurveKind::Degradation, flipped(CurveKind::Degradation, 500),
         CurveError::BadCrc},
        {"crc byte", CurveKind::LuxTemp, flipped(CurveKind::LuxTemp, 365), CurveError::BadCrc},
        {"point above 10000", CurveKind::PowerBrightness, overRange(), CurveError::PointOutOfRange},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy of exactly its size, so that a read past the end is caught by ASan.
        std::vector<uint8_t> exact(c.bytes);
        const auto r = files::ParseCurveFile(c.kind, exact.data(), exact.size());
        EXPECT_EQ(r.Error, c.error);
        // No refused parse returns any points, and every error has a text for its kind.
        EXPECT_TRUE(r.Data.empty());
        EXPECT_FALSE(files::CurveErrorText(c.error, c.kind).empty());
    }
}

TEST(CurveFile, DescribeNamesTheKindAndThePoints) {
    const auto f = File(CurveKind::PowerBrightness);
    // DescribeCurveFile finds the kind from the bytes alone, without being told it.
    const auto info = files::DescribeCurveFile(f.data(), f.size());
    ASSERT_TRUE(info.IsCurveFile);
    EXPECT_EQ(info.Kind, CurveKind::PowerBrightness);
    const std::string text = files::CurveFileInfoText(info);
    EXPECT_NE(text.find("power-brightness"), std::string::npos);
    // Points are listed from the first one: 0 997 1994 as built by Curve.
    EXPECT_NE(text.find("points: 0 997 1994"), std::string::npos);

    const uint8_t junk[] = {'Q', 'S', 'L', 'S', 1};
    // Five bytes that begin with another magic are not a curve file.
    EXPECT_FALSE(files::DescribeCurveFile(junk, sizeof junk).IsCurveFile);
    auto bad = f;
    // Inverting byte 10, inside the point data, breaks the CRC; the description still comes back,
    // and its text says invalid.
    bad[10] ^= 0xFF;
    EXPECT_NE(
        files::CurveFileInfoText(files::DescribeCurveFile(bad.data(), bad.size())).find("invalid"),
        std::string::npos);
}
