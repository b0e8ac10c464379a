/*
 * Reads, writes and describes three fixed-size curve files, each made of a four-byte magic, a
 * block of points and a CRC-16 over everything before the CRC. kFormats holds each kind's sizes
 * and point limit. BuildCurveFile wraps raw point data into a file, and ParseCurveFile checks a
 * file for length, magic, checksum and point range, in that order, before returning its data.
 * DescribeCurveFile picks the kind from the magic and then parses; CurvePoints and
 * CurveFileInfoText turn the data into numbers for display.
 */
#include "core/files/CurveFile.h"

#include "core/crc/Crc.h"
#include "core/util/Bytes.h"

#include <cstring>

namespace files {

namespace {

// .qspl, 28 bytes:   0 magic "SLPL", 4 11 x u16 power (% x 100) at brightness 0, 10 .. 100 %,
//                   26 u16 CRC of bytes 0..25
// .qscd, 1007 bytes: 0 magic "SLCD", 4 1001 x u8 compensation at 0, 10 .. 10000,
//                 1005 u16 CRC of bytes 0..1004
// .qslt, 366 bytes:  0 magic "SLLT", 4 180 x u16 brightness (% x 100) at -59 .. +120 deg C,
//                  364 u16 CRC of bytes 0..363
constexpr size_t kMagicSize = 4;
// The same starting value Crc.h gives for the program's files.
constexpr uint16_t kCrcInitial = 0x6363;
constexpr uint16_t kMaxHundredths = 10000;

// FormatOf indexes this table by the CurveKind value, so the entries must stay in the enum's
// order. Each entry gives the extension, name, magic, data bytes, point count, bytes per point and
// highest allowed point. For example, 11 points of 2 bytes make 22 data bytes, and 4 + 22 + 2 = 28
// matches the .qspl layout above. With single-byte points, the degradation limit of 255 can never
// be exceeded.
const CurveFormat kFormats[] = {
    {CurveKind::PowerBrightness,
     ".qspl",
     "power-brightness",
     {'S', 'L', 'P', 'L'},
     22,
     11,
     2,
     kMaxHundredths},
    {CurveKind::Degradation, ".qscd", "degradation", {'S', 'L', 'C', 'D'}, 1001, 1001, 1, 255},
    {CurveKind::LuxTemp,
     ".qslt",
     "brightness-temperature",
     {'S', 'L', 'L', 'T'},
     360,
     180,
     2,
     kMaxHundredths},
};

// The first point above the format's limit, or Points when there is none.
size_t FirstBadPoint(const CurveFormat& f, const uint8_t* data) {
    // Points are read as u16 or u8 according to PointSize. A point equal to MaxPoint passes, so
    // 10000 is allowed and 10001 is not.
    const ByteView v(data, f.DataSize);
    for (size_t i = 0; i < f.Points; ++i) {
        const uint16_t p = f.PointSize == 2 ? v.U16(2 * i) : v.U8(i);
        if (p > f.MaxPoint) return i;
    }
    return f.Points;
}

} // namespace

const CurveFormat& FormatOf(CurveKind kind) {
    return kFormats[static_cast<size_t>(kind)];
}

// Compares only the first four bytes; length and checksum are left to ParseCurveFile.
std::optional<CurveKind> KindFromMagic(const uint8_t* bytes, size_t size) {
    if (size < kMagicSize) return std::nullopt;
    for (const CurveFormat& f : kFormats)
        if (std::memcmp(bytes, f.Magic.data(), kMagicSize) == 0) return f.Kind;
    return std::nullopt;
}

std::string CurveErrorText(CurveError error, CurveKind kind) {
    const CurveFormat& f = FormatOf(kind);
    switch (error) {
    case CurveError::None:
        return "valid";
    case CurveError::WrongLength:
        return std::string("not a ") + f.Name + " curve file: it must be " +
               std::to_string(f.FileSize()) + " bytes long";
    case CurveError::WrongMagic:
        return std::string("not a ") + f.Name + " curve file (its first four bytes differ)";
    case CurveError::BadCrc:
        return "the file is damaged (checksum mismatch)";
    case CurveError::PointOutOfRange:
        return std::string("the file holds a point above ") + std::to_string(f.MaxPoint);
    }
    // Reached only for a value outside the listed errors.
    return {};
}

std::vector<uint8_t> BuildCurveFile(CurveKind kind, const uint8_t* data, size_t size) {
    const CurveFormat& f = FormatOf(kind);
    // Null data, a size other than DataSize, or any point over the limit gives an empty vector
    // rather than a file that ParseCurveFile would reject.
    if (!data || size != f.DataSize || FirstBadPoint(f, data) != f.Points) return {};
    std::vector<uint8_t> out(f.FileSize());
    std::memcpy(out.data(), f.Magic.data(), kMagicSize);
    std::memcpy(out.data() + kMagicSize, data, f.DataSize);
    const size_t crcAt = kMagicSize + f.DataSize;
    // The CRC covers the magic and the data, everything before its own position: bytes 0..25 for a
    // .qspl.
    MutableByteView(out.data(), out.size()).SetU16(crcAt, Crc16(kCrcInitial, out.data(), crcAt));
    return out;
}

CurveRead ParseCurveFile(CurveKind kind, const uint8_t* bytes, size_t size) {
    const CurveFormat& f = FormatOf(kind);
    CurveRead r;
    // Length first: a short file is never read past its end, a longer one (an old file
    // overwritten in place) is not a curve file.
    if (!bytes || size != f.FileSize()) {
        r.Error = CurveError::WrongLength;
        return r;
    }
    if (std::memcmp(bytes, f.Magic.data(), kMagicSize) != 0) {
        r.Error = CurveError::WrongMagic;
        return r;
    }
    const size_t crcAt = kMagicSize + f.DataSize;
    // The stored checksum must equal one recomputed over bytes 0 up to crcAt.
    if (ByteView(bytes, size).U16(crcAt) != Crc16(kCrcInitial, bytes, crcAt)) {
        r.Error = CurveError::BadCrc;
        return r;
    }
    r.BadPoint = FirstBadPoint(f, bytes + kMagicSize);
    if (r.BadPoint != f.Points) {
        r.Error = CurveError::PointOutOfRange;
        return r;
    }
    // FirstBadPoint returned Points here, so BadPoint is set back to 0 on success.
    r.BadPoint = 0;
    // Data holds only the points, without the magic and the checksum.
    r.Data.assign(bytes + kMagicSize, bytes + crcAt);
    return r;
}

std::vector<uint16_t> CurvePoints(CurveKind kind, const uint8_t* data, size_t size) {
    const CurveFormat& f = FormatOf(kind);
    const ByteView v(data, size);
    std::vector<uint16_t> points;
    // Stops early when the data is too short for the next point, so short input yields fewer
    // points instead of a read past the end.
    for (size_t i = 0; i < f.Points && v.Has(i * f.PointSize, f.PointSize); ++i)
        points.push_back(f.PointSize == 2 ? v.U16(2 * i) : v.U8(i));
    return points;
}

CurveFileInfo DescribeCurveFile(const uint8_t* bytes, size_t size) {
    CurveFileInfo info;
    const auto kind = KindFromMagic(bytes, size);
    // An unknown magic returns info as constructed; IsCurveFile is set only past this point.
    if (!kind) return info;
    info.IsCurveFile = true;
    info.Kind = *kind;
    info.Read = ParseCurveFile(*kind, bytes, size);
    return info;
}

std::string CurveFileInfoText(const CurveFileInfo& info) {
    if (!info.IsCurveFile) return "not a curve file\n";
    const CurveFormat& f = FormatOf(info.Kind);
    std::string out = std::string("kind: ") + f.Name + " curve (" + f.Extension + ")\n";
    // An invalid file shows its kind and the reason, but no points.
    if (info.Read.Error != CurveError::None)
        return out + "invalid: " + CurveErrorText(info.Read.Error, info.Kind) + "\n";
    out += "valid, " + std::to_string(f.Points) + " points\npoints:";
    for (uint16_t p : CurvePoints(info.Kind, info.Read.Data.data(), info.Read.Data.size()))
        out += " " + std::to_string(p);
    return out + "\n";
}

} // namespace files
