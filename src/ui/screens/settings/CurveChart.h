#pragma once
// One calibration curve as a line chart with fixed axes, a dotted silver grid and no
// legend. Hovering shows the point under the mouse; the context menu exports the curve as
// CSV or PNG. A second series can lie over the first to compare a file with the lamp's
// curve before the file is applied.

#include <QChartView>
#include <QLineSeries>
#include <QList>
#include <QPointF>

#include <functional>

class CurveChart : public QChartView {
    Q_OBJECT
  public:
    struct Axes {
        double xMin, xMax, yMin, yMax;
    };
    CurveChart(QColor color, Axes axes, QWidget* parent);

    void SetPoints(const QList<QPointF>& points);
    QList<QPointF> Points() const { return series_->points(); }
    void SetComparison(const QList<QPointF>& points);
    void ClearComparison();
    bool Comparing() const { return comparison_->isVisible(); }
    QList<QPointF> ComparisonPoints() const { return comparison_->points(); }
    QLineSeries* Series() const { return series_; }

    // "x; y" of the curve's point nearest to `x` (chart units); empty without points.
    QString PointText(double x) const;
    // The text the tooltip shows for a widget position, empty outside the plot.
    QString HoverText(const QPoint& pos) const;

    // "x;y" lines after a header; false with a reason.
    bool ExportCsv(const QString& path, QString& error) const;
    bool ExportPng(const QString& path, QString& error);
    // Asks for a file to export to (a file dialog unless a test sets it).
    std::function<QString(const QString& filter)> ChooseExportPath;
    // Tells the user why an export failed.
    std::function<void(const QString& error)> ReportError;

    static const QColor ComparisonColour;

  protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    QLineSeries* series_;
    QLineSeries* comparison_;
};
