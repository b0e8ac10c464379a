/*
 * Writes Qt JSON values as one compact line each, and turns record field names and lamp numbers
 * into the CLI's keys and values.
 */
#include "cli/Json.h"

#include <QJsonDocument>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>

namespace {

void Print(std::ostream& out, const QJsonDocument& doc) {
    const QByteArray bytes = doc.toJson(QJsonDocument::Compact);
    out.write(bytes.constData(), bytes.size());
    out << '\n';
}

} // namespace

void PrintJson(std::ostream& out, const QJsonObject& object) {
    Print(out, QJsonDocument(object));
}

void PrintJson(std::ostream& out, const QJsonArray& array) {
    Print(out, QJsonDocument(array));
}

// Each capital becomes an underscore plus its lowercase form, except at the very start, so a run
// of capitals splits letter by letter: "LampID" gives "lamp_i_d".
QString JsonKey(std::string_view camelCase) {
    std::string key;
    for (size_t i = 0; i < camelCase.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(camelCase[i]);
        if (std::isupper(c)) {
            if (i > 0) key += '_';
            key += static_cast<char>(std::tolower(c));
        } else {
            key += static_cast<char>(c);
        }
    }
    return QString::fromStdString(key);
}

QJsonValue JsonText(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

QJsonValue JsonNumber(double value) {
    if (!std::isfinite(value)) return QJsonValue::Null;
    char buf[32];
    // Printing with seven significant digits and reading it back drops a widened float's tail:
    // 0.1f, held as 0.100000001490116, prints as "0.1" and comes back as the double 0.1.
    std::snprintf(buf, sizeof buf, "%.7g", value);
    return std::strtod(buf, nullptr);
}
