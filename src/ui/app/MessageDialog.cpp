/*
 * Provides one modal, frameless dialog that is reused for messages, errors, confirmations and
 * PIN-code entry, with texts picked from a two-language table. Each request goes through Run,
 * which resets the result tag_, lays out the controls for the case and blocks in exec(). OK sets
 * tag_ to 1, and for code entry it first copies the typed code into typedCode_. A request made
 * while the dialog is already shown does not open it again.
 */
#include "ui/app/MessageDialog.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSvgRenderer>

namespace {

// [language][entry]: 0 Russian, 1 English.
const char* const kTexts[2][8] = {
    {"ПИН", "Ошибка", "Введите новый ПИН", "Введите ПИН", "Введите ПИН 1", "Введите ПИН 2",
     "ВНИМАНИЕ", "Отмена"},
    {"PIN", "Error", "Enter new PIN-code", "Repeat new PIN-code", "Enter PIN-code 1",
     "Enter PIN-code 2", "WARNING", "Cancel"},
};

// The tables keep the system's "\r\n" line breaks; a label wants plain "\n".
QString Shown(const QString& s) {
    QString out = s;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return out;
}

QFont PixelFont(int px, bool bold) {
    QFont f(QStringLiteral("Arial"));
    // Pixel sizes, not points, so the text matches the labels' fixed pixel geometry.
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

} // namespace

QString MessageDialog::Text(int language, int entry) {
    // Out-of-range indices give an empty string instead of reading past the table.
    if (language < 0 || language > 1 || entry < 0 || entry >= 8) return {};
    return QString::fromUtf8(kTexts[language][entry]);
}

MessageDialog::MessageDialog(QWidget* mainWindow, const int& language)
    : QDialog(mainWindow, Qt::Dialog | Qt::FramelessWindowHint), language_(language) {
    setObjectName(QStringLiteral("MessageDialog"));
    setFixedSize(355, 225);
    // The rounded outline of the background picture gives the dialog its shape; a mask
    // works without a compositor, where translucency would show black corners.
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal")) {
        QPainterPath outline;
        outline.addRoundedRect(QRectF(0, 0, 355, 225), 14, 14);
        setMask(QRegion(outline.toFillPolygon().toPolygon()));
    }
    setModal(true);

    titleLabel = new QLabel(this);
    titleLabel->setObjectName(QStringLiteral("titleLabel"));
    titleLabel->setGeometry(15, 55, 325, 27);
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setFont(PixelFont(23, true));

    textLabel = new QLabel(this);
    textLabel->setObjectName(QStringLiteral("textLabel"));
    textLabel->setGeometry(15, 87, 325, 60);
    textLabel->setAlignment(Qt::AlignCenter);
    textLabel->setWordWrap(true);
    textLabel->setFont(PixelFont(17, false));

    codeEdit = new QLineEdit(this);
    codeEdit->setObjectName(QStringLiteral("codeEdit"));
    codeEdit->setGeometry(15, 97, 325, 36);
    // Sixteen characters at most, which is the size onOkClicked copies into typedCode_.
    codeEdit->setMaxLength(16);
    codeEdit->setEchoMode(QLineEdit::Password);
    codeEdit->setAlignment(Qt::AlignCenter);
    codeEdit->setContextMenuPolicy(Qt::NoContextMenu);

    cancelButton = new QPushButton(this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    cancelButton->setGeometry(15, 154, 160, 54);
    cancelButton->setAutoDefault(false);

    okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setObjectName(QStringLiteral("okButton"));
    okButton->setGeometry(181, 154, 160, 54);
    okButton->setDefault(true);

    // Tab moves from OK to Cancel and then to the code edit.
    setTabOrder(okButton, cancelButton);
    setTabOrder(cancelButton, codeEdit);

    connect(okButton, &QPushButton::clicked, this, &MessageDialog::onOkClicked);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(codeEdit, &QLineEdit::textChanged, this, &MessageDialog::onCodeEdited);
}

bool MessageDialog::Busy() const {
    return isVisible();
}

// Code entry is decided by the edit being offered, not by the title's wording: a message
// whose title merely contains "PIN" must still be confirmable.
bool MessageDialog::IsCodeEntry() const {
    return codeEntry_;
}

void MessageDialog::Run(const QString& title, const QString* text, bool edit, bool cancel) {
    // tag_ starts at 0, so closing by Cancel or Escape leaves it unset and the Ask methods return
    // false.
    tag_ = 0;
    codeEntry_ = edit;
    titleLabel->setText(Shown(title));
    textLabel->setVisible(text != nullptr);
    textLabel->setText(text ? Shown(*text) : QString());
    codeEdit->clear();
    codeEdit->setVisible(edit);
    cancelButton->setVisible(cancel);
    // On its own, OK is centred at (355 - 160) / 2 = 97; with Cancel shown, it sits beside it at
    // 180.
    okButton->move(cancel ? 180 : 97, 154);
    // Centred on the owner's frame, title bar included.
    if (QWidget* owner = parentWidget()) {
        const QRect r = owner->frameGeometry();
        move(r.center() - QPoint(width() / 2, height() / 2));
    }
    exec();
}

void MessageDialog::ShowMessageBox(const QString& title, const QString& text) {
    if (Busy()) return;
    Run(title, &text, false, false);
}

void MessageDialog::ShowError(const QString& text) {
    if (Busy()) return;
    Run(Text(language_, DialogText::Error), &text, false, false);
}

bool MessageDialog::AskCode(int mode) {
    // While another request is shown, Run has set tag_ to 0 for it, so a nested request returns
    // false without asking.
    if (Busy()) return tag_ == 1;
    // Modes 0 to 3 pick table entries 2 to 5; any other mode falls back to entry 2.
    const int entry = mode >= 0 && mode <= 3 ? 2 + mode : 2;
    Run(Text(language_, entry), nullptr, true, true);
    return tag_ == 1;
}

bool MessageDialog::AskConfirm(const QString& text) {
    if (Busy()) return tag_ == 1;
    Run(Text(language_, DialogText::Warning), &text, false, true);
    return tag_ == 1;
}

void MessageDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormActivate();
}

void MessageDialog::FormActivate() {
    cancelButton->setText(Text(language_, DialogText::Cancel));
    // For code entry, OK starts disabled and focus goes to the edit; otherwise OK, when visible,
    // takes focus.
    const bool code = IsCodeEntry();
    okButton->setEnabled(!code);
    if (okButton->isVisible() && okButton->isEnabled())
        okButton->setFocus();
    else if (!code && cancelButton->isVisible() && cancelButton->isEnabled())
        cancelButton->setFocus();
    else if (codeEdit->isVisible() && codeEdit->isEnabled())
        codeEdit->setFocus();
}

void MessageDialog::onCodeEdited() {
    // OK becomes usable only once at least one character is typed.
    if (IsCodeEntry()) okButton->setEnabled(!codeEdit->text().isEmpty());
}

void MessageDialog::onOkClicked() {
    if (!okButton->isEnabled()) return;
    if (codeEdit->isVisible()) {
        // Zeroed first so that a shorter code leaves no bytes from an earlier one: typing 1234
        // gives those four character bytes followed by twelve zeros. Only the low 8 bits of each
        // UTF-16 unit are kept.
        typedCode_.fill(0);
        const QString typed = codeEdit->text();
        for (int i = 0; i < typed.size() && i < 16; ++i)
            typedCode_[static_cast<size_t>(i)] = static_cast<uint8_t>(typed[i].unicode() & 0xFF);
    }
    tag_ = 1;
    accept();
}

void MessageDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The background picture is loaded on every paint; without it, a plain dark fill takes its
    // place.
    QSvgRenderer svg(QStringLiteral(":/ui/dialog.svg"));
    if (svg.isValid())
        svg.render(&p, QRectF(rect()));
    else
        p.fillRect(rect(), QColor(0x2b, 0x3a, 0x4a));
}
