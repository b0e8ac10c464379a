// The drum counter: which digit lands on which drum, and that the picture really shows the
// case, the coloured frame parts, the comma and the digits.
#include "ui/widgets/DrumCounter.h"

#include <QtTest>

#include <cmath>
#include <limits>

using OldClock::DrumCounter;

namespace {

// Checks both how DrumCounter::Digits spreads a value over the drums and what the rendered picture
// shows. Drums turns a digit vector into text so that each table row can be compared with one
// string. The picture tests count reddish or whitish pixels inside fixed rectangles, relying on an
// 18 px drum pitch from x = 8. Redraw and size checks read the widget's counters and dimensions
// directly.
QString Drums(const std::vector<int>& digits, int decimals) {
    QString s;
    const int n = static_cast<int>(digits.size());
    for (int i = 0; i < n; ++i) {
        // The comma goes before the first fractional drum: with 6 drums and 3 decimals it comes
        // before index 3, giving "001,500".
        if (decimals > 0 && i == n - decimals) s += ',';
        // A negative entry marks an empty drum and is shown as '_'.
        s += digits[static_cast<size_t>(i)] < 0 ? QChar('_')
                                                : QChar('0' + digits[static_cast<size_t>(i)]);
    }
    return s;
}

bool Reddish(QRgb c) {
    return qRed(c) > 180 && qGreen(c) < 90 && qBlue(c) < 90;
}
bool Whitish(QRgb c) {
    return qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) > 200;
}

// QRect's right() and bottom() are inclusive, so the loops cover exactly width × height pixels.
int CountIn(const QImage& img, QRect r, bool (*pred)(QRgb)) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (pred(img.pixel(x, y))) ++n;
    return n;
}

} // namespace

class DrumCounterTest : public QObject {
    Q_OBJECT
  private slots:
    void digits_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("shown");
        QTest::newRow("fraction padded with zeros") << 1.5 << 6 << 3 << "001,500";
        // Six drums with one decimal leave five integer drums, so the leading 1 of 123456 has no
        // drum and is dropped.
        QTest::newRow("leading digit dropped") << 123456.7 << 6 << 1 << "23456,7";
        QTest::newRow("extra place cut") << 12.34 << 6 << 1 << "00012,3";
        QTest::newRow("small excess cut") << 12.341 << 6 << 1 << "00012,3";
        QTest::newRow("excess rounds the kept place up") << 12.391 << 6 << 1 << "00012,4";
        // 9.9991 to two decimals rounds to 10.00, and the carry reaches the integer drums.
        QTest::newRow("carry through the integer") << 9.9991 << 4 << 2 << "10,00";
        QTest::newRow("zero fills every drum") << 0.0 << 6 << 2 << "0000,00";
        QTest::newRow("no fraction") << 4711.0 << 6 << 0 << "004711";
        QTest::newRow("no value") << -1.0 << 6 << 1 << "_____,_";
        QTest::newRow("tiny negative is no value") << -0.0001 << 6 << 3 << "___,___";
    }
    void digits() {
        QFETCH(double, value);
        QFETCH(int, count);
        QFETCH(int, decimals);
        QFETCH(QString, shown);
        // Digits takes a float, so each double row value is narrowed first.
        QCOMPARE(Drums(DrumCounter::Digits(static_cast<float>(value), count, decimals), decimals),
                 shown);
    }

    // NaN, infinity and the float maximum all give empty drums, and zero drums give an empty
    // vector.
    void valuesWithoutDigitsStayEmpty() {
        for (float v :
             {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
              std::numeric_limits<float>::max()}) {
            const auto d = DrumCounter::Digits(v, 6, 1);
            QCOMPARE(Drums(d, 1), QString("_____,_"));
        }
        QVERIFY(DrumCounter::Digits(1.0f, 0, 0).empty());
    }

    void sizeFollowsDigitCount() {
        DrumCounter six(nullptr, 6, 1, -1);
        // Width grows by 18 px per drum: 122 = 14 + 6 × 18, and two drums give 14 + 2 × 18 = 50.
        QCOMPARE(six.size(), QSize(122, 34));
        QCOMPARE(six.Picture().size(), QSize(122, 34));
        DrumCounter two(nullptr, 2, 0, 5);
        QCOMPARE(two.width(), 50);
    }

    void frameAndCommaColours() {
        // Without decimals the frame is near-black all round and nothing is red.
        DrumCounter plain(nullptr, 6, 0, -1);
        const QImage& a = plain.Picture();
        QVERIFY(qRed(a.pixel(plain.width() - 20, 0)) < 40);
        QCOMPARE(CountIn(a, a.rect(), Reddish), 0);

        // With three decimals the right part of the frame and the last drums are red, and a
        // comma sits between the third and fourth drum even without a value.
        DrumCounter frac(nullptr, 6, 3, -1);
        const QImage& b = frac.Picture();
        QVERIFY(Reddish(b.pixel(frac.width() - 20, 0)));
        QVERIFY(qRed(b.pixel(10, 0)) < 40);
        // The drum face at index i starts at x = 8 + 18 × i. With 6 drums and 3 decimals, index 4
        // is fractional and index 1 is an integer drum.
        QVERIFY(Reddish(b.pixel(8 + 18 * 4 + 6, 20)));  // fractional drum face
        QVERIFY(!Reddish(b.pixel(8 + 18 * 1 + 6, 20))); // integer drum face
        // 18 × 3 + 1 = 55 lies just left of the fourth drum face at x = 62.
        const int commaX = 18 * 3 + 1;
        QVERIFY(CountIn(b, QRect(commaX, 24, 8, 9), Reddish) > 0);
    }

    void digitsArePaintedOnlyWithAValue() {
        DrumCounter c(nullptr, 6, 1, -1);
        // The rectangle spans the six drum faces: 6 × 18 = 108 px starting at x = 8.
        const QRect faces(8, 4, 18 * 6, 21);
        QCOMPARE(CountIn(c.Picture(), faces, Whitish), 0);
        c.SetValue(888.8);
        const int lit = CountIn(c.Picture(), faces, Whitish);
        QVERIFY(lit > 60);
        // Each drum carries its own digit: the first drum shows a zero.
        QVERIFY(CountIn(c.Picture(), QRect(8, 4, 12, 21), Whitish) > 5);
    }

    void repeatedValueIsNotRedrawn() {
        DrumCounter c(nullptr, 6, 2, -1);
        const int before = c.RedrawCount();
        c.SetValue(12.5);
        c.SetValue(12.5);
        // A repeated SetValue adds no redraw; only the first 12.5 and the later -1 count.
        QCOMPARE(c.RedrawCount(), before + 1);
        c.SetValue(-1);
        QCOMPARE(c.RedrawCount(), before + 2);
        QCOMPARE(c.Value(), -1.0f);
    }

    void colourIsTheBackgroundOutsideTheCase() {
        DrumCounter c(nullptr, 6, 1, -1);
        c.SetColor(0x0000FF); // 0x00BBGGRR: pure red
        const QRgb corner = c.Picture().pixel(0, c.height() - 1);
        QCOMPARE(qRed(corner), 255);
        QCOMPARE(qBlue(corner), 0);
    }
};

QTEST_MAIN(DrumCounterTest)
#include "DrumCounterTest.moc"
