#include "ui/app/Screen.h"

#include "ui/app/MainWindow.h"
#include "ui/app/MessageDialog.h"
#include "ui/screens/lamp/LampListScreen.h"

#include <QFont>

Screen::Screen(MainWindow& main)
    : main_(main),
      target_(this, [this](uint32_t m, uintptr_t w, intptr_t l) { return OnMessage(m, w, l); }) {
    setFixedSize(ClientWidth, ClientHeight);
    setAttribute(Qt::WA_StyledBackground);
    setProperty("screen", true);
    setContextMenuPolicy(Qt::NoContextMenu); // no default context menu anywhere on a screen
    returnTimer_.setInterval(200);
    connect(&returnTimer_, &QTimer::timeout, this, &Screen::onReturnTimer);
}

void Screen::ReturnToList() {
    returnTimer_.start();
}

void Screen::onReturnTimer() {
    LampWorker* w = main_.Worker();
    // Without a worker there is nothing to ask: go back to the list all the same.
    if (!w || !w->Running() || w->RequestState(WorkerState::Search, Target())) {
        returnTimer_.stop();
        OnReturnedToList();
        if (main_.lampListScreen) main_.ShowScreen(main_.lampListScreen);
        return;
    }
    const QString refused = ReturnRefusedText();
    if (!refused.isEmpty()) main_.messageDialog->ShowError(refused);
}

QFont Screen::PixelFont(int px, bool bold) {
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}
