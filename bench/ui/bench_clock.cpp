// Paint and drag costs of the schedule controls at the settings screen's size: one full
// paint (background copy, zones, overlay, handles) and one drag step (a mouse move that
// changes a power, then the paint it asks for).

#include "core/schedule/NewSchedule.h"
#include "core/schedule/OldSchedule.h"
#include "ui/clock/NewClockWidget.h"
#include "ui/clock/OldClockWidget.h"

#include <QApplication>
#include <QMouseEvent>

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>

namespace {

// Width and height of the control at the settings screen's size; Prepare adds 242 to the width
// when a view mode is nonzero.
constexpr int kW = 357, kH = 345;

std::unique_ptr<OldClock::OldSchedule> FourPoints() {
    auto d = std::make_unique<OldClock::OldSchedule>();
    d->AddItem(1200, 100, 0x2508FF, u'E', 0);
    d->AddItem(60, 60, 0xE2AB29, u'N', 0);
    d->AddItem(300, 30, 0x3BB0FB, u'M', 0);
    d->AddItem(480, 5, 0x0FC60F, u'D', 15);
    d->SetTimeStep(15);
    return d;
}

// Adds eight items labelled '1' through '8', since the label is incremented after each AddItem.
std::unique_ptr<NewClock::NewSchedule> TenPoints() {
    auto d = std::make_unique<NewClock::NewSchedule>();
    const int nights[][2] = {{540, 10},  {1020, 50}, {1080, 70}, {1140, 80},
                             {1260, 70}, {1380, 40}, {300, 30},  {360, 30}};
    char16_t label = u'1';
    for (auto& n : nights)
        d->AddItem(n[0], n[1], label++);
    return d;
}

// Called once before timing, so the timed loops measure only frames and drags on a fully
// configured control.
template <class Control> void Prepare(Control& c, int viewMode) {
    c.SetColor(0xEFEFEF);
    c.resize(viewMode ? kW + 242 : kW, kH);
    c.SetViewMode(viewMode);
    c.SetLocation(54.519886, 36.287155, 4, 90.8333, 90.8333);
    c.SetAutoMode(true);
    c.SetCurrentTime(870);
}

// The single-button field is LeftButton for a press or release and NoButton for a move, while
// `buttons` carries the held state. sendEvent delivers synchronously, so the widget has handled
// the event before Send returns.
void Send(QWidget& w, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, at, w.mapToGlobal(at),
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &e);
}

template <class Control, class Diagram>
void Paint(benchmark::State& state, std::unique_ptr<Diagram> (*make)()) {
    // d is declared before c, so the schedule outlives the control that holds its raw pointer.
    auto d = make();
    Control c(nullptr, d.get());
    Prepare(c, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        c.RenderFrame();
        // Reading the picture's bits keeps the optimiser from dropping the render as unused.
        benchmark::DoNotOptimize(c.Picture().constBits());
    }
}

// Drags the power handle of point `slot` back and forth between two powers.
template <class Control, class Diagram>
void DragStep(benchmark::State& state, std::unique_ptr<Diagram> (*make)(), int slot) {
    auto d = make();
    Control c(nullptr, d.get());
    Prepare(c, 0);
    // slot must index an existing item: 1 of FourPoints' four, 7 of TenPoints' eight.
    auto* handle = c.Items().Items()[static_cast<size_t>(slot)]->PowerHandle();
    const QPointF start(handle->X, handle->Y);
    Send(c, QEvent::MouseMove, start, Qt::NoButton);
    Send(c, QEvent::MouseButtonPress, start, Qt::LeftButton);
    const QPointF o = c.Geometry().Origin;
    // Unit vector from the origin through the handle; if the handle sits 80 px right of the
    // origin, dir is (1, 0) and the moves alternate between o+(100, 0) and o+(50, 0).
    const QPointF dir = (start - o) / std::hypot(start.x() - o.x(), start.y() - o.y());
    bool out = false;
    for (auto _ : state) {
        // Flipping each iteration makes every move land at a different radius from the last, so
        // every step changes the power.
        out = !out;
        Send(c, QEvent::MouseMove, o + dir * (out ? 100.0 : 50.0), Qt::LeftButton);
        c.RenderFrame();
        benchmark::DoNotOptimize(c.Picture().constBits());
    }
    // The release comes after timing, so it is not measured.
    Send(c, QEvent::MouseButtonRelease, start, Qt::NoButton);
}

void BM_FourPointPaint(benchmark::State& s) {
    Paint<OldClock::OldClockWidget>(s, &FourPoints);
}
void BM_SunPointPaint(benchmark::State& s) {
    Paint<NewClock::NewClockWidget>(s, &TenPoints);
}
void BM_FourPointDragStep(benchmark::State& s) {
    DragStep<OldClock::OldClockWidget>(s, &FourPoints, 1);
}
void BM_SunPointDragStep(benchmark::State& s) {
    DragStep<NewClock::NewClockWidget>(s, &TenPoints, 7);
}
// Rebuild redraws the background (resize, mode, colour, location or time changes).
void BM_FourPointRebuild(benchmark::State& state) {
    auto d = FourPoints();
    OldClock::OldClockWidget c(nullptr, d.get());
    Prepare(c, static_cast<int>(state.range(0)));
    for (auto _ : state)
        c.Rebuild();
}

} // namespace

// The band argument, 0 or 1, becomes Prepare's view mode.
BENCHMARK(BM_FourPointPaint)->ArgName("band")->Arg(0)->Arg(1);
BENCHMARK(BM_SunPointPaint)->ArgName("band")->Arg(0)->Arg(1);
BENCHMARK(BM_FourPointDragStep);
BENCHMARK(BM_SunPointDragStep);
BENCHMARK(BM_FourPointRebuild)->ArgName("band")->Arg(0)->Arg(1);

int main(int argc, char** argv) {
    // Defaults to the offscreen platform so the run needs no display, but keeps a platform already
    // chosen. It must be set before QApplication is constructed.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    // Runs after QApplication, which removes the Qt options it recognises from argc and argv
    // first.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
