/*
 * Loads the protocol constants that take effect: the shipped file first, then the user's settings
 * file over it.
 */
#include "platform/UserConstants.h"

#include "platform/LanguageStore.h"

namespace platform {

bool LoadUserConstants(const std::string& path, ProtocolConstants& constants, std::string& error) {
    return OverlayConstants(path, constants, error);
}

bool LoadEffectiveConstants(ProtocolConstants& constants, std::string& error,
                            const std::string& explicitPath) {
    // Works on a copy, so a failure in either step leaves `constants` untouched. The user's keys
    // win because they are applied last.
    ProtocolConstants next = constants;
    if (!LoadDefaultConstants(next, error, explicitPath)) return false;
    if (!LoadUserConstants(UserSettingsPath().toStdString(), next, error)) return false;
    constants = next;
    return true;
}

} // namespace platform
