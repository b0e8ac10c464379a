/*
 * Renders SVG artwork from the built-in resources into pixmaps at the screen's pixel density and
 * applies the application style sheet. It also provides a wait picture that a timer turns in
 * twelve 30-degree steps while the widget is shown.
 */
#include "ui/app/Artwork.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

QPixmap SvgPixmap(const QString& name, QSize size) {
    // Rendered at the screen's pixel density: stretched 1x pictures look blurred at 125 %.
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    // At a density of 1.25, a 40x40 request gives a 50x50 pixmap that still lays out as 40x40.
    QPixmap pm(QSize(qRound(size.width() * dpr), qRound(size.height() * dpr)));
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QSvgRenderer svg(QStringLiteral(":/ui/%1.svg").arg(name));
    if (svg.isValid()) {
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        svg.render(&p, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    return pm;
}

void LoadArtwork() {
    // Registers the resource file before the style sheet is first looked up in it.
    Q_INIT_RESOURCE(ui);
    QFile qss(QStringLiteral(":/ui/style.qss"));
    if (qss.open(QIODevice::ReadOnly) && qApp)
        qApp->setStyleSheet(QString::fromUtf8(qss.readAll()));
}

WaitAnimation::WaitAnimation(QWidget* parent, int size)
    : QWidget(parent), picture_(SvgPixmap(QStringLiteral("wait"), QSize(size, size))) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    timer_.setInterval(80);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // Twelve steps of 30 degrees make one full turn every 960 ms.
        step_ = (step_ + 1) % 12;
        update();
    });
}

void WaitAnimation::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.translate(width() / 2.0, height() / 2.0);
    p.rotate(step_ * 30.0);
    p.drawPixmap(-width() / 2, -height() / 2, picture_);
}

void WaitAnimation::showEvent(QShowEvent*) {
    timer_.start();
}
void WaitAnimation::hideEvent(QHideEvent*) {
    timer_.stop();
}
