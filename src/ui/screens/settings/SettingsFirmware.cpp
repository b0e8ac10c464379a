// The firmware update from the settings screen, and the backup before risky writes.
#include "ui/app/MainWindow.h"
#include "ui/screens/settings/SettingsScreen.h"

void SettingsScreen::onFirmwareClicked() {}
void SettingsScreen::OnFirmwareProgress(uintptr_t, intptr_t) {}
void SettingsScreen::OnFirmwareFailed(uintptr_t, intptr_t) {}
void SettingsScreen::HideProgress() {}
bool SettingsScreen::BackupBeforeRiskyWrite() {
    return true;
}
bool SettingsScreen::BackupsEnabled() const {
    return true;
}
