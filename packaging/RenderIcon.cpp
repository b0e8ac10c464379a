// Renders the SVG icon to a PNG of the given size at build time:
//   doroz-render-icon IN.svg OUT.png SIZE
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    // Selects the offscreen platform before the application object is built, so the tool also runs
    // on a build machine with no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: doroz-render-icon IN.svg OUT.png SIZE\n");
        return 2;
    }
    const int size = std::atoi(argv[3]);
    QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
    // atoi gives 0 for a size that is not a number, which falls below 16 and is refused like any
    // size outside 16..1024.
    if (!svg.isValid() || size < 16 || size > 1024) {
        std::fprintf(stderr, "doroz-render-icon: cannot render %s at %d px\n", argv[1], size);
        return 1;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // The image starts fully transparent, so whatever the SVG leaves unpainted stays clear in the
    // PNG.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter);
    painter.end();
    return image.save(QString::fromLocal8Bit(argv[2]), "PNG") ? 0 : 1;
}
