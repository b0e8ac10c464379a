#pragma once
// Protocol constants that are keys or passwords. They come from the shipped settings
// file (and a user's override), never from source literals, and are never printed.

#include <array>
#include <cstdint>
#include <string>

// How the radio link spaces its reports: Fast wakes on the transceiver's answers; Classic
// keeps the fixed sleeps and 50 ms polls, for a transceiver sensitive to the report rate.
enum class RadioPacing : uint8_t { Fast, Classic };

bool ParsePacing(const std::string& text, RadioPacing& out);
const char* PacingName(RadioPacing pacing);

struct ProtocolConstants {
    std::array<uint8_t, 16> UserCode{};           // default first access code
    std::array<uint8_t, 16> ServiceCode{};        // default service access code
    std::array<uint8_t, 16> CodeChangeConstant{}; // also the firmware VersionTag
    std::array<uint8_t, 32> FirmwareKey{};
    std::array<uint8_t, 16> FirmwareIv{};
    std::array<uint8_t, 4> FrameCheck{}; // as stored in the frame (big-endian)
    std::string MapHost;
    RadioPacing Pacing = RadioPacing::Fast; // not a secret; [Radio] Pacing
};

// Reads a complete constants file of the shape of data/doroz.ini: every key must be
// there and well-formed, or it returns false with `error` naming the file and the first
// missing or malformed key (never a value); `out` is then unchanged. A folder, a file
// that cannot be read and one past 1 MiB are refused the same way.
// $DOROZ_PACING (fast or classic), when set, overrides the pacing of every file.
bool LoadConstants(const std::string& path, ProtocolConstants& out, std::string& error);

// Reads a partial file (a user's settings): the keys present replace those in `out`,
// absent ones keep them, and a missing file changes nothing. Malformed values fail as
// in LoadConstants.
bool OverlayConstants(const std::string& path, ProtocolConstants& out, std::string& error);

// Where the shipped file is: `explicitPath` (--config) if given, else $DOROZ_CONFIG if
// set, else doroz.ini beside the executable (a build tree), else in the installed data
// folder found relative to the executable. Nothing compiled in is absolute. Empty, with
// `error` saying where it looked, when there is none.
std::string FindConstantsFile(const std::string& explicitPath, std::string& error);

// FindConstantsFile, then LoadConstants on it.
bool LoadDefaultConstants(ProtocolConstants& out, std::string& error,
                          const std::string& explicitPath = {});
