/*
 * Turns the lamp's raw fields into the strings the information screen shows: coordinates and a map
 * URL, power, light, temperature, lifetime hours, serial number and the silence line. Translated
 * entries come from Tr, with their CRLF breaks turned into plain newlines. Numbers are formatted
 * here by fixed rules. The functions share no state and can be called in any order.
 */
#include "ui/screens/lamp/LampInfoTexts.h"

#include "core/radio/Records.h"
#include "core/text/Translations.h"

#include <algorithm>
#include <cstdlib>

namespace lampinfo {

namespace {

// |v| / 1e6 as whole degrees, a separator and six decimals; v kept in 64 bits so that the
// most negative field value has a magnitude too.
QString Degrees(int64_t v, QChar separator) {
    // Example: v = -55751244 gives a = 55751244, whole part 55 and remainder 751244 padded to six
    // digits, so with a comma separator the result is "55,751244".
    const int64_t a = std::llabs(v);
    return QString::number(a / 1000000) + separator +
           QStringLiteral("%1").arg(a % 1000000, 6, 10, QChar('0'));
}

bool HasCoordinates(bool valid, int32_t latitude, int32_t longitude) {
    // An exact 0,0 pair counts as missing even when the valid flag is set.
    return valid && !(latitude == 0 && longitude == 0);
}

} // namespace

QString Entry(int language, TextId id) {
    return QString::fromUtf8(Tr(language, id))
        .replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

QString CoordinatesText(int language, bool valid, int32_t latitude, int32_t longitude) {
    if (!HasCoordinates(valid, latitude, longitude)) return Entry(language, TextId::NotDetermined);
    // A value of exactly zero takes the South or West text, since only a positive value picks
    // North or East.
    return Degrees(latitude, QChar(',')) +
           Entry(language, latitude > 0 ? TextId::North : TextId::South) +
           Degrees(longitude, QChar(',')) +
           Entry(language, longitude > 0 ? TextId::East : TextId::West);
}

QString MapLink(const QString& host, bool valid, int32_t latitude, int32_t longitude) {
    if (!HasCoordinates(valid, latitude, longitude)) return {};
    // Degrees drops the sign, so the link puts it back: -33500000 becomes "-33.500000".
    auto signedDegrees = [](int32_t v) {
        return (v < 0 ? QStringLiteral("-") : QString()) + Degrees(v, QChar('.'));
    };
    return host + QStringLiteral("?mlat=") + signedDegrees(latitude) + QStringLiteral("&mlon=") +
           signedDegrees(longitude) + QStringLiteral("&zoom=15");
}

QString PowerText(float watts, int hundredthsPercent) {
    // Integer division truncates the level: 6050 hundredths shows as 60%.
    return QString::asprintf("%.0f W (%d%%)", static_cast<double>(watts), hundredthsPercent / 100);
}

QString TotalPowerText(float watts1, float watts2) {
    return QString::asprintf("%.0f W", static_cast<double>(watts1 + watts2));
}

QString IlluminationText(float lux) {
    return QString::asprintf("%.0f lux", static_cast<double>(lux));
}

QString TemperatureText(int language, int8_t celsius) {
    if (celsius == -128) return Entry(language, TextId::ThermoSensorError);
    return QString::number(celsius) + QStringLiteral(" °C");
}

LifetimeTexts Lifetime(int language, int64_t lifetimeSeconds, int64_t usedSeconds) {
    // Both values are cut to whole hours before they are compared. Example: 180000000 s and 7200 s
    // give 50000 and 2 hours. When used exceeds the lifetime, the remaining text is the ZeroHours
    // entry instead of a negative number.
    const int64_t full = lifetimeSeconds / 3600, used = usedSeconds / 3600;
    const QString hours = Entry(language, TextId::Hours);
    return {QString::number(full) + hours, QString::number(used) + hours,
            used > full ? Entry(language, TextId::ZeroHours)
                        : QString::number(full - used) + hours};
}

QString SerialText(const std::array<uint8_t, 5>& address) {
    return QString::fromStdString(records::SerialText(address));
}

QString SilenceText(int language, int seconds) {
    // A negative elapsed time is shown as 0 s.
    seconds = std::max(seconds, 0);
    return language == 0 ? QStringLiteral("Нет ответа %1 с").arg(seconds)
                         : QStringLiteral("No answer for %1 s").arg(seconds);
}

} // namespace lampinfo
