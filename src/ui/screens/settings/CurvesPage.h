#pragma once
// The curves page of the service screen: the two power-brightness profiles (11 points
// each, in the service block), the degradation curve (1001 points) and the brightness-
// temperature curve (180 points) as charts. A curve is read from the lamp on demand,
// saved to its file, and loaded from a file: the file's curve is first drawn over the
// lamp's and only Apply writes it to the lamp. A curve can be saved only once this visit
// has received it from the lamp or loaded it from a file.

#include "core/files/CurveFile.h"

#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class CurveChart;
class MainWindow;
class QLabel;
class QPushButton;
class ServiceScreen;

class CurvesPage : public QWidget {
    Q_OBJECT
  public:
    enum Curve { Power1 = 0, Power2, Degradation, LuxTemp, CurveCount };

    CurvesPage(MainWindow& main, ServiceScreen& screen, QWidget* parent);

    // The profiles of a received service block (83 bytes); `changedN` redraws profile N.
    void ShowProfiles(const std::array<uint8_t, 83>& block, bool changed1, bool changed2);
    // Draws the worker's degradation (or brightness-temperature) curve, just received.
    void ShowLampCurve(bool degradation);
    // Start and end of a visit of the screen.
    void Activate();
    void EndVisit();

    static files::CurveKind KindOf(Curve c);
    // The chart's points of a curve's bytes.
    static QList<QPointF> ChartPoints(Curve c, const uint8_t* data, size_t size);

    bool CanSave(Curve c) const { return received_[c]; }
    // Asks for a file: `save` or open, with a filter "Text (*.ext)" and a start folder.
    // A file dialog unless a test sets it.
    std::function<QString(bool save, const QString& filter, const QString& folder)> ChooseFile;

    std::array<CurveChart*, CurveCount> charts{};
    std::array<QPushButton*, CurveCount> loadButtons{}, saveButtons{}, applyButtons{},
        cancelButtons{};
    std::array<QPushButton*, CurveCount> readButtons{}; // only degradation and lux-temp
    std::array<QLabel*, CurveCount> captions{}, compareNotes{};

  public slots:
    void onLoadClicked(int curve);
    void onSaveClicked(int curve);
    void onReadClicked(int curve);
    void onApplyClicked(int curve);
    void onCancelClicked(int curve);

  private:
    void BuildWidgets();
    void SetReceived(Curve c, bool on);
    QString Filter(Curve c) const;
    void Message(const QString& text);
    void FocusMain();

    MainWindow& main_;
    ServiceScreen& screen_;
    std::array<bool, CurveCount> received_{};
    std::array<std::vector<uint8_t>, CurveCount> pending_; // a loaded file awaiting Apply
    std::array<std::vector<uint8_t>, 2> shownProfiles_;    // the profiles last drawn
    QString folder_;
};
