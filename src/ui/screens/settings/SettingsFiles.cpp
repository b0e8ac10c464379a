// Settings files from the settings screen.
#include "ui/app/MainWindow.h"
#include "ui/screens/settings/SettingsScreen.h"

void SettingsScreen::onSaveFileClicked() {}
void SettingsScreen::onLoadFileClicked() {}
void SettingsScreen::SaveFile(const QString&) {}
void SettingsScreen::LoadFile(const QString&) {}
