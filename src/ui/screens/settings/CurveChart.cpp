#include "ui/screens/settings/CurveChart.h"

#include <QChart>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QMenu>
#include <QSaveFile>
#include <QToolTip>
#include <QValueAxis>

#include <cmath>

const QColor CurveChart::ComparisonColour = QColor(0x8E, 0x44, 0xAD);

CurveChart::CurveChart(QColor color, Axes axes, QWidget* parent)
    : QChartView(parent), series_(new QLineSeries), comparison_(new QLineSeries) {
    auto* chart = new QChart;
    chart->legend()->hide();
    chart->setTitle({});
    chart->setBackgroundRoundness(0);
    chart->setMargins(QMargins(4, 4, 4, 4));
    series_->setPen(QPen(color, 2));
    QPen dashed(ComparisonColour, 2, Qt::DashLine);
    comparison_->setPen(dashed);
    comparison_->setVisible(false);
    chart->addSeries(series_);
    chart->addSeries(comparison_);

    QFont labels(QStringLiteral("Arial"));
    labels.setPointSize(8);
    // Each axis is attached to both series, so the dashed comparison always shares the main
    // curve's fixed scale; labels are printed as whole numbers.
    auto axis = [&](double lo, double hi, Qt::Alignment where) {
        auto* a = new QValueAxis;
        a->setRange(lo, hi);
        a->setLabelFormat(QStringLiteral("%d"));
        a->setLabelsFont(labels);
        QPen grid(QColor(0xC0, 0xC0, 0xC0), 1, Qt::DotLine);
        a->setGridLinePen(grid);
        a->setMinorGridLineVisible(false);
        a->setLinePen(QPen(Qt::black, 1));
        chart->addAxis(a, where);
        series_->attachAxis(a);
        comparison_->attachAxis(a);
        return a;
    };
    axis(axes.xMin, axes.xMax, Qt::AlignBottom);
    axis(axes.yMin, axes.yMax, Qt::AlignLeft);
    setChart(chart);
    setRenderHint(QPainter::Antialiasing);
    setMouseTracking(true);
    setContextMenuPolicy(Qt::DefaultContextMenu);

    // The default opens a save dialog; replacing this function lets the export run without a
    // dialog.
    ChooseExportPath = [this](const QString& filter) {
        return QFileDialog::getSaveFileName(this, {}, {}, filter);
    };
}

void CurveChart::SetPoints(const QList<QPointF>& points) {
    series_->replace(points);
}

void CurveChart::SetComparison(const QList<QPointF>& points) {
    comparison_->replace(points);
    comparison_->setVisible(true);
}

void CurveChart::ClearComparison() {
    comparison_->clear();
    comparison_->setVisible(false);
}

QString CurveChart::PointText(double x) const {
    const QList<QPointF> pts = series_->points();
    if (pts.isEmpty()) return {};
    QPointF best = pts.first();
    // The strict comparison keeps the earlier of two equally near points: with points at x 10 and
    // 20, x 15 reports the point at 10.
    for (const QPointF& p : pts)
        if (std::abs(p.x() - x) < std::abs(best.x() - x)) best = p;
    return QString::number(best.x()) + QStringLiteral("; ") + QString::number(best.y());
}

QString CurveChart::HoverText(const QPoint& pos) const {
    const QPointF scene = mapToScene(pos);
    // A position outside the plot area yields an empty text, which makes mouseMoveEvent hide the
    // tooltip.
    if (!chart()->plotArea().contains(chart()->mapFromScene(scene))) return {};
    const QPointF value = chart()->mapToValue(chart()->mapFromScene(scene), series_);
    return PointText(value.x());
}

void CurveChart::mouseMoveEvent(QMouseEvent* event) {
    const QString text = HoverText(event->pos());
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(event->globalPosition().toPoint(), text, this);
    // The base view still gets the event, so its own mouse handling is kept.
    QChartView::mouseMoveEvent(event);
}

bool CurveChart::ExportCsv(const QString& path, QString& error) const {
    QByteArray out("x;y\n");
    for (const QPointF& p : series_->points())
        out += QByteArray::number(p.x()) + ';' + QByteArray::number(p.y()) + '\n';
    QSaveFile f(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // export leaves an existing file as it was.
    if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size() || !f.commit()) {
        error = f.errorString();
        return false;
    }
    return true;
}

bool CurveChart::ExportPng(const QString& path, QString& error) {
    // The picture is the widget as drawn, including a visible comparison curve and the axes.
    const QPixmap picture = grab();
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || !picture.save(&f, "PNG") || !f.commit()) {
        error = f.errorString();
        return false;
    }
    return true;
}

void CurveChart::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* csv = menu.addAction(QStringLiteral("Экспорт в CSV…"));
    QAction* png = menu.addAction(QStringLiteral("Экспорт в PNG…"));
    // CSV export needs points; PNG stays enabled even for an empty chart.
    csv->setEnabled(!series_->points().isEmpty());
    QAction* chosen = menu.exec(event->globalPos());
    if (!chosen) return;
    const bool asCsv = chosen == csv;
    QString path =
        ChooseExportPath(asCsv ? QStringLiteral("CSV (*.csv)") : QStringLiteral("PNG (*.png)"));
    if (path.isEmpty()) return;
    const QString ext = asCsv ? QStringLiteral(".csv") : QStringLiteral(".png");
    // The extension is added unless already present in any case: "curve" becomes "curve.csv",
    // "curve.CSV" stays.
    if (!path.endsWith(ext, Qt::CaseInsensitive)) path += ext;
    QString error;
    // Without a ReportError handler, a failed export is not shown to the user.
    if (!(asCsv ? ExportCsv(path, error) : ExportPng(path, error)) && ReportError)
        ReportError(error);
}
