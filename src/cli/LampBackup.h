#pragma once
// A lamp's settings as a settings file (.qsls of its layout's version): taken from an open
// lamp, and saved as a backup. Used by settings --out, apply, backup and the commands that
// back a lamp up before a risky write.

#include "cli/Session.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct LampSettings {
    bool LayoutNew = false;
    std::vector<uint8_t> Settings;    // the settings block as the lamp last reported it
    std::array<uint8_t, 360> Texts{}; // the text block (newer layout)
    std::string Model;                // Windows-1251 bytes of the information block

    // The settings file of these settings.
    std::vector<uint8_t> FileBytes() const;
};

// The lamp's blocks after Session::OpenSettings (takes the worker's hold).
LampSettings TakeLampSettings(LampWorker& worker);

// Saves the settings of the lamp whose settings `session` has open as
// DIR/SERIAL-YYYYMMDD-HHMMSS.qsls (local time). Returns the path, or empty with `error`.
std::string BackupOpenLamp(Session& session, const std::string& serial, const std::string& dir,
                           std::string& error);

// Opens the lamp `serial` (`pin` as typed, empty for the default code), backs it up as
// BackupOpenLamp does and leaves it. Returns the path, or empty with `error`.
std::string BackupLamp(Session& session, const std::string& serial, const std::string& pin,
                       const std::string& dir, std::string& error);
