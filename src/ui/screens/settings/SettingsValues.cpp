/*
 * Checks and converts values typed on the settings screen. UnstorableAt finds the first character
 * that does not survive a Windows-1251 round trip, LampTextBytes refuses such text before packing
 * a zero-filled field, and ParseZone and ZoneText convert time zones between text and int.
 */
#include "ui/screens/settings/SettingsValues.h"

#include "core/text/CodePage.h"

namespace settings {

int UnstorableAt(const QString& text) {
    for (int i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        const uint8_t b = WideToCp1251(c);
        // A zero byte would end the text early; other misses become another character.
        if (b == 0 || Cp1251ToWide(b) != c) return i;
    }
    return -1;
}

std::optional<std::vector<uint8_t>> LampTextBytes(const QString& text, size_t width) {
    if (UnstorableAt(text) >= 0) return std::nullopt;
    std::vector<uint8_t> out(width, 0);
    // One byte always stays zero: width 8 takes at most 7 characters.
    const size_t n = std::min<size_t>(static_cast<size_t>(text.size()), width - 1);
    for (size_t i = 0; i < n; ++i)
        out[i] = WideToCp1251(text.at(static_cast<qsizetype>(i)).unicode());
    return out;
}

std::optional<int> ParseZone(const QString& text) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok) return std::nullopt;
    return v;
}

QString ZoneText(int zone) {
    // Example: 3 gives "+3", 0 gives "0", -2 gives "-2".
    return zone >= 1 ? QStringLiteral("+%1").arg(zone) : QString::number(zone);
}

} // namespace settings
