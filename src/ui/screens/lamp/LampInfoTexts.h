#pragma once
// What the information screen writes into its value labels, as plain functions of the
// lamp's fields and the language (0 Russian, 1 English).

#include "core/text/Translations.h"

#include <QString>

#include <array>
#include <cstdint>

namespace lampinfo {

// A text of the information table, with its line breaks as "\n".
QString Entry(int language, TextId id);

// The coordinates line: "Not determined" without valid coordinates (both 0 counts as none),
// else whole degrees, a comma, six decimals and the hemisphere, for latitude then longitude.
QString CoordinatesText(int language, bool valid, int32_t latitude, int32_t longitude);
// The map link behind the coordinates ("" without them): host + "?mlat=..&mlon=..&zoom=15".
QString MapLink(const QString& host, bool valid, int32_t latitude, int32_t longitude);

// A matrix's power and its level in hundredths of a percent: "54 W (60%)".
QString PowerText(float watts, int hundredthsPercent);
QString TotalPowerText(float watts1, float watts2);
QString IlluminationText(float lux);
// A matrix temperature; -128 is the lamp's mark for a broken sensor.
QString TemperatureText(int language, int8_t celsius);

// Lifetime, used and remaining hours of the lamp, from its seconds.
struct LifetimeTexts {
    QString full, used, remaining;
};
LifetimeTexts Lifetime(int language, int64_t lifetimeSeconds, int64_t usedSeconds);

// The lamp's radio address as its serial number: ten upper-case hex digits.
QString SerialText(const std::array<uint8_t, 5>& address);

// How long the lamp has not answered, for the line under the state.
QString SilenceText(int language, int seconds);

} // namespace lampinfo
