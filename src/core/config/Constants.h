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

// Reads an INI file of the shape of data/doroz.ini. Keys present in the file replace
// the values in `out`; keys absent keep them, so a user's file can override a few.
// On a malformed value returns false and names the key (never its value) in `error`.
// $DOROZ_PACING (fast or classic), when set, overrides the pacing of every file.
bool LoadConstants(const std::string& path, ProtocolConstants& out, std::string& error);

// The shipped file: $DOROZ_CONFIG if set, else doroz.ini beside the executable, else
// the one in the source tree.
std::string DefaultConstantsPath();

// Loads DefaultConstantsPath(); aborts the caller's start with `error` when missing.
bool LoadDefaultConstants(ProtocolConstants& out, std::string& error);
