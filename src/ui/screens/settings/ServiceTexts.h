#pragma once
// The service screen's text table (48 entries per language, Russian first), the
// maintenance interval table and the small conversions between the lamp's service values
// and the positions and texts the screen shows.

#include <QString>

#include <cstdint>

namespace service {

enum class ServiceText {
    FileError = 0,
    RequestRefused = 1,
    ErrorLimit = 2,
    NoReceiver = 3,
    LostUsb = 4,
    LostLamp = 5,
    Parameters = 6,
    Curves = 7,
    FirstInterval = 8, // 8..17: interval texts of positions 1..10
    FileExists = 42,
    FileMissing = 43,
    FileDamaged = 44,
    FilterPowerBrightness = 45,
    FilterDegradation = 46,
    FilterLuxTemp = 47,
};
inline constexpr int kServiceTexts = 48;

// An entry of the table, line breaks as "\n"; empty outside it.
QString Text(int language, int entry);
inline QString Text(int language, ServiceText entry) {
    return Text(language, static_cast<int>(entry));
}

// Questions asked before the screen destroys something on the lamp.
enum class ServiceQuestion { ClearJournal, RestoreParameters, RestoreCurves };
QString Question(int language, ServiceQuestion q);

// Maintenance interval: track position 1..10 <-> days. Positions outside 2..10 count as 1.
int IntervalDays(int position);
int IntervalPosition(int days);
QString IntervalText(int language, int position);

// Switch-on ramp: the lamp keeps 10000 / seconds (0 = no ramp).
int SlopePosition(uint16_t value);
uint16_t SlopeValue(int position);

// A number with a decimal comma: "%.<decimals>f" with "." made ",".
QString CommaNumber(double v, int decimals);

} // namespace service
