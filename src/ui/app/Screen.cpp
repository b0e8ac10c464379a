#include "ui/app/Screen.h"

#include <QFont>

Screen::Screen(MainWindow& main)
    : main_(main),
      target_(this, [this](uint32_t m, uintptr_t w, intptr_t l) { return OnMessage(m, w, l); }) {
    setFixedSize(ClientWidth, ClientHeight);
    setAttribute(Qt::WA_StyledBackground);
    setProperty("screen", true);
    setContextMenuPolicy(Qt::NoContextMenu); // no default context menu anywhere on a screen
}

QFont Screen::PixelFont(int px, bool bold) {
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}
