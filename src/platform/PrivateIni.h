#pragma once
// Changes one value of a user's INI file in place: every other line (comments, blank lines,
// other sections, the user's constants) stays byte for byte. The file may hold access codes,
// so it is written readable by its owner only (0600), also when it was more open before.

#include <QString>

namespace platform {

// Sets `key` in `section` ("General" also matches keys before any section header) to
// `value`, adding the section or the line when missing. Written through a temporary file
// and renamed, so a failure leaves the old file; false with a reason in `error`.
bool SetPrivateIniValue(const QString& path, const QString& section, const QString& key,
                        const QString& value, QString* error = nullptr);

} // namespace platform
