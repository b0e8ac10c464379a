#pragma once
// Drum-style counter display: a dark rounded case with one drum per digit, the fractional
// drums red, a red comma, white digits. A negative value means "no value": the drums stay
// empty. The whole picture is composed off-screen on every change and copied on paint.

#include <QColor>
#include <QImage>
#include <QWidget>

#include <vector>

namespace OldClock {

class DrumCounter : public QWidget {
    Q_OBJECT
  public:
    DrumCounter(QWidget* owner, int digitCount, int decimals, double value);

    // Redraws only when the value differs (compared in single precision).
    void SetValue(double value);
    // Background around the case, 0x00BBGGRR as the lamp screens store colours.
    void SetColor(uint32_t color);

    float Value() const { return value_; }
    int DigitCount() const { return digits_; }
    int Decimals() const { return decimals_; }
    const QImage& Picture() const { return buffer_; }
    // How many times the picture was composed; lets callers see that a repeat was skipped.
    int RedrawCount() const { return redraws_; }

    // The digit of every drum from the left, -1 for an empty drum. The value is taken to
    // decimals + 1 places rounding up, the last place cut; digits past the drums drop out.
    static std::vector<int> Digits(float value, int digitCount, int decimals);

    static constexpr int Height = 34;
    static int WidthFor(int digitCount) { return 18 * digitCount + 14; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void Redraw();

    int digits_;
    int decimals_;
    float value_;
    QColor color_{0xEF, 0xEF, 0xEF};
    QImage buffer_;
    int redraws_ = 0;
};

} // namespace OldClock
