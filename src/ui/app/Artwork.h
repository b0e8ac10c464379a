#pragma once
// The program's pictures: SVG artwork in the resources, rendered at the sizes the screens
// lay them out at, and the small spinning wait picture.

#include <QPixmap>
#include <QString>
#include <QTimer>
#include <QWidget>

// Renders ":/ui/<name>.svg" at `size` (device-independent pixels, drawn at the screen's
// pixel density); an empty pixmap of that size if it is missing.
QPixmap SvgPixmap(const QString& name, QSize size);
// Registers the resources and applies the style sheet to the application.
void LoadArtwork();

// The wait animation: turns while visible, stands still while hidden.
class WaitAnimation : public QWidget {
    Q_OBJECT
  public:
    explicit WaitAnimation(QWidget* parent, int size = 40);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    QPixmap picture_;
    QTimer timer_;
    int step_ = 0;
};
