// The information screen's value texts without any widget.
#include "ui/screens/lamp/LampInfoTexts.h"

#include "core/text/Translations.h"

#include <QtTest>

#include <climits>

using namespace lampinfo;

namespace {

// Expected texts are read from the translation table rather than written out, so these rows keep
// passing when a translation's wording changes.
QString E(int lang, int entry) {
    return QString::fromUtf8(TranslationText(lang, entry));
}

} // namespace

class LampInfoTextsTest : public QObject {
    Q_OBJECT
  private slots:
    // Latitude and longitude come in millionths of a degree: 55012345 is shown as "55,012345" with
    // a decimal comma and a hemisphere word, while the map query writes the same value with a dot
    // and a sign.
    void coordinatesAndMapLink_data() {
        QTest::addColumn<int>("lang");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("lat");
        QTest::addColumn<int>("lon");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("query");
        QTest::newRow("north east")
            << 1 << true << 55012345 << 37500000 << "55,012345 N   37,500000 E"
            << "?mlat=55.012345&mlon=37.500000&zoom=15";
        QTest::newRow("south west ru") << 0 << true << -500000 << -73000001
                                       << QString::fromUtf8("0,500000 ю.ш.   73,000001 з.д.")
                                       << "?mlat=-0.500000&mlon=-73.000001&zoom=15";
        // The most negative int still prints its full magnitude, 2147,483648, so the text is not
        // limited to real latitudes.
        QTest::newRow("extreme field")
            << 1 << true << int(INT32_MIN) << 1 << "2147,483648 S   0,000001 E"
            << "?mlat=-2147.483648&mlon=0.000001&zoom=15";
        // A zero latitude with a non-zero longitude is valid and is labelled south, because only
        // strictly positive values count as north.
        QTest::newRow("equator counts as south")
            << 1 << true << 0 << 30000000 << "0,000000 S   30,000000 E"
            << "?mlat=0.000000&mlon=30.000000&zoom=15";
        QTest::newRow("not valid") << 1 << false << 55012345 << 37500000 << "Not determined"
                                   << "";
        // The valid flag is set, yet both coordinates being zero still gives the undetermined text
        // and no link.
        QTest::newRow("both zero")
            << 0 << true << 0 << 0 << QString::fromUtf8("Не определены") << "";
    }
    void coordinatesAndMapLink() {
        QFETCH(int, lang);
        QFETCH(bool, valid);
        QFETCH(int, lat);
        QFETCH(int, lon);
        QFETCH(QString, line);
        QFETCH(QString, query);
        QCOMPARE(CoordinatesText(lang, valid, lat, lon), line);
        const QString host = "https://map.example/";
        // An empty expected query stands for no link at all, not for the bare host.
        QCOMPARE(MapLink(host, valid, lat, lon), query.isEmpty() ? "" : host + query);
    }

    void powerAndIllumination() {
        // The percent field is in hundredths and is rounded: 6099 gives 60%, and 54.4 W gives 54.
        QCOMPARE(PowerText(54.4f, 6099), QString("54 W (60%)"));
        QCOMPARE(PowerText(0.0f, 0), QString("0 W (0%)"));
        // The total is rounded after adding: 54.4 + 20.0 = 74.4 gives 74.
        QCOMPARE(TotalPowerText(54.4f, 20.0f), QString("74 W"));
        QCOMPARE(IlluminationText(12.6f), QString("13 lux"));
    }

    void temperature_data() {
        QTest::addColumn<int>("lang");
        QTest::addColumn<int>("celsius");
        QTest::addColumn<QString>("text");
        // -128 is the sensor-error value, while -127 is still shown as a reading.
        QTest::newRow("sensor error en") << 1 << -128 << E(1, 50);
        QTest::newRow("sensor error ru") << 0 << -128 << E(0, 50);
        QTest::newRow("frost") << 1 << -5 << QString::fromUtf8("-5 °C");
        QTest::newRow("coldest real") << 0 << -127 << QString::fromUtf8("-127 °C");
        QTest::newRow("hot") << 1 << 127 << QString::fromUtf8("127 °C");
    }
    void temperature() {
        QFETCH(int, lang);
        QFETCH(int, celsius);
        QFETCH(QString, text);
        QCOMPARE(TemperatureText(lang, static_cast<int8_t>(celsius)), text);
    }

    void lifetime_data() {
        QTest::addColumn<int>("lang");
        QTest::addColumn<qint64>("full");
        QTest::addColumn<qint64>("used");
        QTest::addColumn<QStringList>("texts");
        const QString h = E(1, 51);
        // Remaining time is the difference of the whole hours shown (100 − 40 = 60), not of the
        // seconds, which would truncate to 59.
        QTest::newRow("hours left") << 1 << qint64(3600 * 100 + 5) << qint64(3600 * 40 + 3599)
                                    << QStringList{"100" + h, "40" + h, "60" + h};
        QTest::newRow("used up exactly") << 1 << qint64(3600 * 100) << qint64(3600 * 100)
                                         << QStringList{"100" + h, "100" + h, "0" + h};
        // When more time is used than the lifetime allows, entry 52 replaces a negative hour
        // count.
        QTest::newRow("overused ru") << 0 << qint64(3600 * 100) << qint64(3600 * 101)
                                     << QStringList{"100" + E(0, 51), "101" + E(0, 51), E(0, 52)};
        // 3600 × 3000000 seconds does not fit in 32 bits, so this row needs the 64-bit arguments.
        QTest::newRow("beyond 32 bits") << 1 << qint64(3600) * 3000000 << qint64(0)
                                        << QStringList{"3000000" + h, "0" + h, "3000000" + h};
    }
    void lifetime() {
        QFETCH(int, lang);
        QFETCH(qint64, full);
        QFETCH(qint64, used);
        QFETCH(QStringList, texts);
        const LifetimeTexts t = Lifetime(lang, full, used);
        QCOMPARE((QStringList{t.full, t.used, t.remaining}), texts);
    }

    void serialAndSilence() {
        // Each address byte becomes two upper-case hex digits with leading zeros kept, giving ten
        // characters for five bytes.
        QCOMPARE(SerialText({0x21, 0x11, 0x09, 0x0A, 0xFF}), QString("2111090AFF"));
        QCOMPARE(SerialText({0, 0, 0, 0, 1}), QString("0000000001"));
        QCOMPARE(SilenceText(1, -3), QString("No answer for 0 s")); // a clock set back
        QCOMPARE(SilenceText(1, 7), QString("No answer for 7 s"));
        // For language 0 only the number is checked, not the surrounding words.
        QVERIFY(SilenceText(0, 7).contains("7"));
    }
};

// No QApplication is created, since the functions under test draw no widgets.
QTEST_APPLESS_MAIN(LampInfoTextsTest)
#include "LampInfoTextsTest.moc"
