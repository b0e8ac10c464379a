/*
 * Parses and validates numbers written with a decimal comma against an EditProfile, and gives the
 * edit its leave signal and key handling. Both the validator and Value() go through ParseComma, so
 * what the edit accepts while typing is exactly what the screen can read back.
 */
#include "ui/screens/settings/ServiceNumberEdit.h"

#include <QApplication>
#include <QKeyEvent>

namespace service {

std::optional<double> ParseComma(const QString& text, const EditProfile& p) {
    if (text.isEmpty() || text == QLatin1String("-")) return std::nullopt;
    const int comma = text.indexOf(QLatin1Char(','));
    // A comma is refused in whole-number edits, and also when more digits follow it than allowed:
    // "12,345" with 2 decimals has 3 after the comma.
    if (comma >= 0 && (p.Whole || text.size() - comma - 1 > p.Decimals)) return std::nullopt;
    // Digits, at most one leading "-" and one comma: nothing else reaches the parser.
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // The code-point test refuses non-ASCII digits that isDigit() would accept.
        if (c.isDigit() && c.unicode() < 128) continue;
        if (c == QLatin1Char('-') && i == 0) continue;
        if (c == QLatin1Char(',') && i == comma) continue;
        return std::nullopt;
    }
    QString plain = text;
    plain.replace(QLatin1Char(','), QLatin1Char('.'));
    // A trailing comma, as in "12," while typing, is read as 12.
    if (plain.endsWith(QLatin1Char('.'))) plain.chop(1);
    bool ok = false;
    const double v = plain.toDouble(&ok); // QString::toDouble uses the C locale
    if (!ok || v > p.Highest || v < p.Lowest) return std::nullopt;
    return v;
}

QValidator::State CommaValidator::validate(QString& input, int& pos) const {
    Q_UNUSED(pos);
    // This changes the user's own text, so a typed "." appears as ",".
    if (!profile_.Whole) input.replace(QLatin1Char('.'), QLatin1Char(','));
    // An empty edit may stay while typing; the screen's OnEditLeft puts the lamp's value back.
    if (input.isEmpty()) return Intermediate;
    if (input == QLatin1String("-")) return profile_.Lowest < 0 ? Intermediate : Invalid;
    return ParseComma(input, profile_) ? Acceptable : Invalid;
}

ServiceNumberEdit::ServiceNumberEdit(QWidget* parent)
    : QLineEdit(parent), validator_(new CommaValidator(this)) {
    setValidator(validator_);
}

void ServiceNumberEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    emit left();
}

void ServiceNumberEdit::keyPressEvent(QKeyEvent* event) {
    // Escape is accepted and dropped, so it reaches neither the line edit nor the parent widget.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    const QString before = text();
    QLineEdit::keyPressEvent(event);
    // A refused character beeps, as the rest of the program does.
    if (!event->text().isEmpty() && event->text()[0].isPrint() && text() == before &&
        !(event->modifiers() & Qt::ControlModifier))
        QApplication::beep();
    // The signal comes after the base handling, so the text already holds the key's effect.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) emit left();
}

} // namespace service
