#pragma once
// Helpers shared by the widget tests: the shipped constants, a main window over a given
// transport, and answering the one modal dialog while the code under test waits in it.

#include "core/config/Constants.h"
#include "ui/app/Artwork.h"
#include "ui/app/MainWindow.h"
#include "ui/app/MessageDialog.h"
#include "ui/app/StartScreen.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace uitest {

inline ProtocolConstants Constants() {
    ProtocolConstants c;
    std::string error;
    if (!LoadDefaultConstants(c, error)) qFatal("constants: %s", error.c_str());
    return c;
}

inline std::unique_ptr<MainWindow> MakeMain(std::unique_ptr<Transport> transport, Clock* clock,
                                            platform::LanguageStore* language = nullptr) {
    LoadArtwork();
    MainWindow::Setup setup;
    setup.transport = std::move(transport);
    setup.constants = Constants();
    setup.clock = clock;
    setup.language = language;
    setup.placeOnScreen = false; // the offscreen screen is smaller than the window
    return std::make_unique<MainWindow>(std::move(setup));
}

// What a dialog showed.
struct Shown {
    QString title, text;
    bool edit = false, cancel = false, okEnabled = false;
};

// Arms a watcher that waits for the message dialog to be open and then runs `act` on it
// (which must close it). Gives up after `limitMs` of real time.
// Returns the watcher so that a caller can delete it when no dialog came after all.
inline QPointer<QTimer> OnNextDialog(std::function<void(MessageDialog*)> act, int limitMs = 10000) {
    auto* timer = new QTimer;
    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    timer->setInterval(2);
    QObject::connect(timer, &QTimer::timeout, [timer, act, elapsed, limitMs] {
        auto* dlg = qobject_cast<MessageDialog*>(QApplication::activeModalWidget());
        if (dlg && dlg->isVisible()) {
            timer->stop();
            timer->deleteLater();
            act(dlg);
        } else if (elapsed->elapsed() > limitMs) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
    return timer;
}

inline Shown Read(MessageDialog* d) {
    return {d->titleLabel->text(), d->textLabel->isVisible() ? d->textLabel->text() : QString(),
            d->codeEdit->isVisible(), d->cancelButton->isVisible(), d->okButton->isEnabled()};
}

// Records what the next dialog showed and confirms it with OK.
inline void ConfirmNext(Shown* out) {
    OnNextDialog([out](MessageDialog* d) {
        if (out) *out = Read(d);
        QTest::mouseClick(d->okButton, Qt::LeftButton);
    });
}

// Types `code` into the next code entry and confirms it.
inline void TypeCodeNext(const QString& code, Shown* out = nullptr) {
    OnNextDialog([code, out](MessageDialog* d) {
        if (out) *out = Read(d);
        QTest::keyClicks(d->codeEdit, code);
        QTest::mouseClick(d->okButton, Qt::LeftButton);
    });
}

} // namespace uitest
