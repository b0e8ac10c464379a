// The shared scrolled table: its scroll bar shows only when the rows do not fit, the wheel
// and the keys move whole rows, and the end of the rows is noticed ten rows ahead.
#include "ui/widgets/ScrolledGrid.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QTableWidget>
#include <QtTest>

class ScrolledGridTest : public QObject {
    Q_OBJECT
    static constexpr int Pitch = 20;

    static void Wheel(ScrolledGrid& g, int delta) {
        QWidget* vp = g.table()->viewport();
        QWheelEvent e(QPointF(10, 10), vp->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(vp, &e);
    }

  private slots:
    void wheelAndKeysMoveWholeRows() {
        QWidget box;
        ScrolledGrid grid(&box, {50, 0, 60}, Pitch);
        grid.setGeometry(0, 0, 150, 10 * Pitch);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QCOMPARE(grid.table()->columnWidth(0), 50);
        QVERIFY(grid.table()->isColumnHidden(1));

        grid.setRowCount(8);
        QTRY_VERIFY(!grid.scrollBar()->isVisible()); // all rows fit
        Wheel(grid, -120);
        QCOMPARE(grid.scrollBar()->value(), 0);

        grid.setRowCount(100);
        QTRY_VERIFY(grid.scrollBar()->isVisible());
        QSignalSpy scrolled(&grid, &ScrolledGrid::scrolled);
        Wheel(grid, -120); // one notch down: three rows
        QCOMPARE(grid.scrollBar()->value(), 3 * Pitch);
        Wheel(grid, -60); // half a notch from a fine wheel: nothing yet
        QCOMPARE(grid.scrollBar()->value(), 3 * Pitch);
        Wheel(grid, -60);
        QCOMPARE(grid.scrollBar()->value(), 6 * Pitch);
        grid.setWheelRows(1);
        Wheel(grid, 120);
        QCOMPARE(grid.scrollBar()->value(), 5 * Pitch);
        QCOMPARE(scrolled.count(), 3);
        grid.scrollRows(-10); // clamped at the top
        QCOMPARE(grid.scrollBar()->value(), 0);
        QCOMPARE(grid.scrollBar()->singleStep(), Pitch); // the bar's arrows move a row too
    }

    void theEndIsNoticedTenRowsAhead() {
        QWidget box;
        ScrolledGrid grid(&box, {50}, Pitch);
        grid.setGeometry(0, 0, 100, 10 * Pitch);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        grid.setRowCount(40);
        const int visible = grid.table()->viewport()->height();
        QTRY_COMPARE(grid.scrollBar()->maximum(), 40 * Pitch - visible);
        QVERIFY(!grid.nearEnd(10));
        // The last row's bottom is 40 rows down; it comes within ten rows below the view.
        grid.scrollBar()->setValue(40 * Pitch - visible - 11 * Pitch);
        QVERIFY(!grid.nearEnd(10));
        grid.scrollBar()->setValue(40 * Pitch - visible - 10 * Pitch);
        QVERIFY(grid.nearEnd(10));
        grid.setRowCount(5);
        QVERIFY(grid.nearEnd(10));
    }
};

QTEST_MAIN(ScrolledGridTest)
#include "ScrolledGridTest.moc"
