#include "platform/UserConstants.h"

#include "platform/LanguageStore.h"

#include <filesystem>

namespace platform {

bool LoadUserConstants(const std::string& path, ProtocolConstants& constants, std::string& error) {
    std::error_code ec;
    if (path.empty() || !std::filesystem::exists(path, ec)) return true;
    return LoadConstants(path, constants, error);
}

bool LoadEffectiveConstants(ProtocolConstants& constants, std::string& error) {
    ProtocolConstants next = constants;
    if (!LoadDefaultConstants(next, error)) return false;
    if (!LoadUserConstants(UserSettingsPath().toStdString(), next, error)) return false;
    constants = next;
    return true;
}

} // namespace platform
