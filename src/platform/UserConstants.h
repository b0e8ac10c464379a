#pragma once
// A user's own values for the protocol constants: the keys of the shipped settings file,
// placed in the user's settings file (UserSettingsPath()), replace the shipped ones.

#include "core/config/Constants.h"

#include <string>

namespace platform {

// Overlays `path` onto `constants` when the file exists; a missing file changes nothing
// and is no error. A malformed value fails, names the key and changes nothing.
bool LoadUserConstants(const std::string& path, ProtocolConstants& constants, std::string& error);

// The shipped file (`explicitPath`, i.e. --config, or where FindConstantsFile looks), then
// the user's settings file over it.
bool LoadEffectiveConstants(ProtocolConstants& constants, std::string& error,
                            const std::string& explicitPath = {});

} // namespace platform
