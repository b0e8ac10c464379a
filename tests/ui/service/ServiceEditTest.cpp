// The service screen's numeric edits: typing and pasting under each edit profile, with a
// decimal comma whatever the locale.
#include "ui/screens/settings/ServiceNumberEdit.h"
#include "ui/screens/settings/ServiceTexts.h"

#include <QApplication>
#include <QClipboard>
#include <QLocale>
#include <QtTest>

using service::EditProfile;
using service::ServiceNumberEdit;

// Tests the service screen's numeric edit and its helpers without a lamp: keystroke and paste
// filtering, whole-text parsing, and the bar-position and text mappings.
class ServiceEditTest : public QObject {
    Q_OBJECT
  private slots:
    // Without this, a locale whose separator is already a comma could hide an edit that follows
    // the locale.
    void initTestCase() {
        // A locale whose decimal separator is a full stop: the edits must not follow it.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    // Columns are passed to SetProfile in order as {highest, lowest, decimals, whole}; shown is
    // the text left after every key of typed has been offered.
    void typing_data() {
        QTest::addColumn<double>("highest");
        QTest::addColumn<double>("lowest");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<bool>("whole");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        // illuminance: 0..50, one decimal
        QTest::newRow("second decimal refused") << 50.0 << 0.0 << 1 << false << "12,34"
                                                << "12,3";
        // Typing "50," passes, but the final 1 would make 50,1 exceed 50 and is refused, leaving
        // "50,".
        QTest::newRow("above the highest refused") << 50.0 << 0.0 << 1 << false << "50,1"
                                                   << "50,";
        QTest::newRow("the highest itself") << 50.0 << 0.0 << 1 << false << "50"
                                            << "50";
        QTest::newRow("full stop becomes comma") << 10.0 << 0.0 << 2 << false << "1.25"
                                                 << "1,25";
        // The space and the letter are refused key by key, and the remaining keys still build
        // "1,5".
        QTest::newRow("space and letters refused") << 10.0 << 0.0 << 2 << false << "1 a,5"
                                                   << "1,5";
        // A whole-number profile refuses the separator, so the digits join into 125.
        QTest::newRow("whole: full stop refused") << 300.0 << 0.0 << 0 << true << "12.5"
                                                  << "125";
        // "300" reaches the highest; the fourth key would give 3001 and is refused.
        QTest::newRow("whole: above 300 refused") << 300.0 << 0.0 << 0 << true << "3001"
                                                  << "300";
        QTest::newRow("no minus without negatives") << 50.0 << 0.0 << 0 << true << "-5"
                                                    << "5";
        QTest::newRow("minutes may be negative") << 20.0 << -25.0 << 0 << true << "-25"
                                                 << "-25";
        // "-2" is accepted, but "-26" is below −25, so the 6 is refused.
        QTest::newRow("minutes below the lowest") << 20.0 << -25.0 << 0 << true << "-26"
                                                  << "-2";
    }
    // keyClicks sends one key at a time, so each key is accepted or refused against the text it
    // would produce.
    void typing() {
        QFETCH(double, highest);
        QFETCH(double, lowest);
        QFETCH(int, decimals);
        QFETCH(bool, whole);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        ServiceNumberEdit e(nullptr);
        e.SetProfile({highest, lowest, decimals, whole});
        QTest::keyClicks(&e, typed);
        QCOMPARE(e.text(), shown);
    }

    // A pasted full stop becomes a comma and the value parses as 1.5; a paste that cannot form a
    // number leaves the previous text.
    void pastingNormalisesOrRefuses() {
        ServiceNumberEdit e(nullptr);
        e.SetProfile({10, 0, 2, false});
        QApplication::clipboard()->setText("1.5");
        e.paste();
        QCOMPARE(e.text(), QString("1,5"));
        QCOMPARE(e.Value(), std::optional<double>(1.5));
        QApplication::clipboard()->setText("abc");
        e.paste();
        QCOMPARE(e.text(), QString("1,5"));
    }

    // The whole text must parse with a comma and lie within 0..50: empty, a lone minus, an
    // exponent, a full stop and 60 each give no value.
    void parsingNeedsTheWholeTextInRange() {
        const EditProfile lux{50, 0, 1, false};
        QCOMPARE(service::ParseComma("12,5", lux), std::optional<double>(12.5));
        QVERIFY(!service::ParseComma("", lux));
        QVERIFY(!service::ParseComma("-", lux));
        QVERIFY(!service::ParseComma("1e3", lux));
        QVERIFY(!service::ParseComma("12.5", lux));
        QVERIFY(!service::ParseComma("60", lux));
    }

    // Each pair is a day count and its interval bar position, e.g. 60 to 269 days map to positions
    // 2 to 6 and 270 begins 7; SlopeValue(3) gives 3333 although 3000 maps to position 3, and
    // language 1's text 47 is a file filter for .qslt while text 48 of language 0 is empty.
    void intervalsAndRamps() {
        const int days[][2] = {{0, 1},   {59, 1},  {60, 2},  {200, 6}, {269, 6},
                               {270, 7}, {364, 7}, {365, 8}, {548, 9}, {5000, 10}};
        for (const auto& d : days)
            QCOMPARE(service::IntervalPosition(d[0]), d[1]);
        QCOMPARE(service::IntervalDays(11), 30);
        QCOMPARE(service::IntervalDays(9), 548);
        QCOMPARE(service::IntervalText(0, 10), QString("2 года"));
        QCOMPARE(service::SlopePosition(3000), 3);
        QCOMPARE(service::SlopePosition(0), 0);
        QCOMPARE(service::SlopeValue(3), uint16_t(3333));
        QCOMPARE(service::SlopeValue(0), uint16_t(0));
        QCOMPARE(service::Text(1, 47), QString("Профиль Световой поток - Температура|*.qslt"));
        QCOMPARE(service::Text(0, 48), QString());
    }
};

QTEST_MAIN(ServiceEditTest)
#include "ServiceEditTest.moc"
