#pragma once
// The three calibration curve files: a power-brightness profile of one LED matrix
// (.qspl), the degradation compensation curve (.qscd) and the brightness-temperature
// curve (.qslt). Each is a four-byte magic, the curve's bytes as the lamp holds them
// (little-endian) and a CRC-16 (initial value 0x6363) over everything before it.
// A file is taken only with its exact length and magic, a matching CRC and points in
// range; nothing is read past the bytes given.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace files {

enum class CurveKind { PowerBrightness, Degradation, LuxTemp };

struct CurveFormat {
    CurveKind Kind;
    const char* Extension; // with its dot
    const char* Name;      // for messages and the command line
    std::array<uint8_t, 4> Magic;
    size_t DataSize;  // the curve's bytes
    size_t Points;    // the curve's points
    size_t PointSize; // bytes per point
    uint16_t MaxPoint;
    size_t FileSize() const { return 4 + DataSize + 2; }
};

const CurveFormat& FormatOf(CurveKind kind);
// The kind whose magic the bytes start with (at least four bytes), if any.
std::optional<CurveKind> KindFromMagic(const uint8_t* bytes, size_t size);

enum class CurveError { None, WrongLength, WrongMagic, BadCrc, PointOutOfRange };
// An English sentence for the command line and the log.
std::string CurveErrorText(CurveError error, CurveKind kind);

// The file image of a curve; empty when `data` is not the curve's size or holds a point
// out of range.
std::vector<uint8_t> BuildCurveFile(CurveKind kind, const uint8_t* data, size_t size);

struct CurveRead {
    CurveError Error = CurveError::None;
    std::vector<uint8_t> Data; // the curve's bytes, only when Error is None
    size_t BadPoint = 0;       // PointOutOfRange: the first such point
};
CurveRead ParseCurveFile(CurveKind kind, const uint8_t* bytes, size_t size);

// The points of a curve's bytes as numbers (u16 or u8 each).
std::vector<uint16_t> CurvePoints(CurveKind kind, const uint8_t* data, size_t size);

// What a file of any curve kind holds, for `doroz-cli file-info`.
struct CurveFileInfo {
    bool IsCurveFile = false; // it starts with a curve magic
    CurveKind Kind = CurveKind::PowerBrightness;
    CurveRead Read;
};
CurveFileInfo DescribeCurveFile(const uint8_t* bytes, size_t size);
// Lines of text: kind, size, validity and the points (or the error).
std::string CurveFileInfoText(const CurveFileInfo& info);

} // namespace files
