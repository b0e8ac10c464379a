// The CLI's one JSON writer (Qt's): a compact document per line, keys in lower_snake_case.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <iosfwd>
#include <string>
#include <string_view>

void PrintJson(std::ostream& out, const QJsonObject& object);
void PrintJson(std::ostream& out, const QJsonArray& array);

// A record field's name as a key: "Led1Percent" -> "led1_percent".
QString JsonKey(std::string_view camelCase);
QJsonValue JsonText(const std::string& utf8);
// Null when not finite; lamp floats keep the 7 digits they hold, not a double's tail.
QJsonValue JsonNumber(double value);
