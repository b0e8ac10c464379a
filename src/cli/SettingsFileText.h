#pragma once
// Settings file contents as text and as JSON, for file-info and the commands that show a
// file.

#include "core/files/SettingsFile.h"

#include <QJsonObject>

#include <ostream>
#include <string>

// One "Name: value" line per setting (the names the settings command uses).
void PrintSettingsFile(std::ostream& out, const files::SettingsFileContents& file);
// The same with lower_snake keys.
QJsonObject SettingsFileJson(const files::SettingsFileContents& file);
// A file problem for the terminal: its message on one line, then what exactly is wrong.
std::string FileErrorText(const files::FileError& error);
