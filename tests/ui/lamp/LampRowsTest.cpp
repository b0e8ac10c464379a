// The lamp list's rows without any widget: where a lamp goes, how rows age out, and what a
// search reply turns into.
#include "ui/screens/lamp/LampRows.h"

#include <QtTest>

#include <array>
#include <cstring>

namespace {

using Reply = std::array<uint8_t, 32>;

// A search reply: address 0x10 0x00 0x00 0x00 n, status byte, model and description.
Reply MakeReply(uint8_t n, uint8_t status = 0, const char* model = "VLM-2256",
                const char* description = "Street 1") {
    // The reply starts zero-filled, so any byte not set below (the address bytes 1 to 3, and the
    // tail of a short model or description) stays zero.
    Reply r{};
    r[0] = 0x10;
    r[4] = n;
    r[5] = status;
    // The model fills bytes 6 to 13 and the description bytes 14 to 31, each cut to its field
    // width and not terminated when it fills it.
    std::memcpy(r.data() + 6, model, std::min<size_t>(std::strlen(model), 8));
    std::memcpy(r.data() + 14, description, std::min<size_t>(std::strlen(description), 18));
    return r;
}

// The serial is the five address bytes in hex, ending in n as two uppercase digits; for n = 30
// this gives "100000001E".
QString SerialOf(int n) {
    return QStringLiteral("10000000%1").arg(n, 2, 16, QChar('0')).toUpper();
}

// The lamps 1..n, answering in that order.
LampRows Listed(int n) {
    // Each lamp answers into an empty list, so lamp i lands in row i-1 while free rows remain.
    LampRows rows;
    for (int i = 1; i <= n; ++i)
        rows.Take(MakeReply(static_cast<uint8_t>(i)).data());
    return rows;
}

// The serials from the top, free rows as "-".
QStringList Serials(const LampRows& rows) {
    QStringList s;
    for (int r = 0; r < rows.Count(); ++r)
        s << (rows.At(r).IsFree() ? QStringLiteral("-") : rows.At(r).serial);
    return s;
}

// The lamps in list order, then the free rows, in the same form Serials gives.
QStringList Expect(std::initializer_list<int> lamps, int freeRows) {
    QStringList s;
    for (int n : lamps)
        s << SerialOf(n);
    for (int i = 0; i < freeRows; ++i)
        s << QStringLiteral("-");
    return s;
}

} // namespace

// Registers QList<int> so the cycle test can use it as a data column type.
Q_DECLARE_METATYPE(QList<int>)

class LampRowsTest : public QObject {
    Q_OBJECT
  private slots:
    // An empty list has MinRows (19) rows, all free, so lamp 30 takes the top row and 18 stay
    // free. With 19 lamps listed there is no free row, so the newcomer is put on top and the list
    // grows to 20 rows. A lamp already listed only updates its own row.
    void aNewLampTakesTheFirstFreeRowOrTheTop_data() {
        QTest::addColumn<int>("listed");
        QTest::addColumn<int>("newLamp");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("empty list") << 0 << 30 << Expect({30}, 18);
        QTest::newRow("below the others") << 3 << 30 << Expect({1, 2, 3, 30}, 15);
        QTest::newRow("last free row")
            << 18 << 30
            << Expect({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 30}, 0);
        QTest::newRow("full: on top, one row more")
            << 19 << 30
            << Expect({30, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}, 0);
        QTest::newRow("known lamp keeps its row") << 3 << 2 << Expect({1, 2, 3}, 16);
    }
    void aNewLampTakesTheFirstFreeRowOrTheTop() {
        QFETCH(int, listed);
        QFETCH(int, newLamp);
        QFETCH(QStringList, expected);
        LampRows rows = Listed(listed);
        QVERIFY(rows.Take(MakeReply(static_cast<uint8_t>(newLamp)).data()));
        QCOMPARE(Serials(rows), expected);
        // The lamp count must equal the rows that are not free.
        QCOMPARE(rows.LampCount(), int(expected.count() - expected.count("-")));
    }

    void repliesWithoutAnAddressAreIgnored() {
        LampRows rows = Listed(19);
        // A zero-filled reply and a null pointer must both be refused and leave the rows as they
        // were.
        QVERIFY(!rows.Take(Reply{}.data()));
        QVERIFY(!rows.Take(nullptr));
        // With all 19 rows taken, a rejected reply must not add a 20th row on top.
        QCOMPARE(rows.Count(), 19); // no free row pushed in on top
        QCOMPARE(rows.At(0).serial, SerialOf(1));
    }

    void answeringAgainRefreshesTextsAndAgeButKeepsTheButton() {
        LampRows rows = Listed(2);
        rows.SetButton(1, LampRow::Button::Hover);
        for (int i = 0; i < 5; ++i)
            rows.Age();
        // Each Age lowers a lamp's age by one from AgeOnAnswer (twelve): 12 - 5 = 7.
        QCOMPARE(rows.At(1).age, 7);
        // Status 0x80 | 60 must come out as busy with state 60.
        rows.Take(MakeReply(2, 0x80 | 60, "NEWMODEL").data());
        QCOMPARE(rows.At(1).serial, SerialOf(2));
        QCOMPARE(rows.At(1).model, QString("NEWMODEL"));
        QCOMPARE(rows.At(1).state, 60);
        QVERIFY(rows.At(1).busy);
        QCOMPARE(rows.At(1).button, LampRow::Button::Hover);
        // The answering lamp's age goes back to AgeOnAnswer while the hover state stays, and the
        // other lamp keeps its age of 7.
        QCOMPARE(rows.At(1).age, LampRows::AgeOnAnswer);
        QCOMPARE(rows.At(0).age, 7);
    }

    // Ages before one search cycle and what is left after it.
    void aCycleAgesAndDropsSilentLamps_data() {
        QTest::addColumn<QList<int>>("ages");
        QTest::addColumn<QList<int>>("lampsAfter"); // lamp numbers from the top
        QTest::addColumn<QList<int>>("agesAfter");
        // A lamp is dropped only when Age finds it already at zero; a lamp at 1 goes to 0 and
        // stays. A row that moves up into a dropped lamp's place is skipped in that pass, so in
        // "two in a row" lamp 2 stays at 0 while lamp 3 goes from 4 to 3.
        QTest::newRow("all answering")
            << QList<int>{12, 3} << QList<int>{1, 2} << QList<int>{11, 2};
        QTest::newRow("silent lamp goes") << QList<int>{5, 0, 7} << QList<int>{1, 3}
                                          << QList<int>{4, 7}; // 3 moved up: not aged now
        QTest::newRow("two in a row")
            << QList<int>{0, 0, 4} << QList<int>{2, 3} << QList<int>{0, 3};
        QTest::newRow("last lamp") << QList<int>{1, 0} << QList<int>{1} << QList<int>{0};
    }
    void aCycleAgesAndDropsSilentLamps() {
        QFETCH(QList<int>, ages);
        QFETCH(QList<int>, lampsAfter);
        QFETCH(QList<int>, agesAfter);
        // Every lamp starts at AgeOnAnswer; after twelve Age calls, a lamp that answered in cycle
        // c has been aged 12 - c times since, which leaves it at age c.
        LampRows rows = Listed(static_cast<int>(ages.size()));
        // A lamp that last answered after cycle c of twelve is at age c.
        for (int cycle = 1; cycle <= LampRows::AgeOnAnswer; ++cycle) {
            rows.Age();
            for (int i = 0; i < ages.size(); ++i)
                if (ages[i] == cycle) rows.Take(MakeReply(static_cast<uint8_t>(i + 1)).data());
        }
        for (int i = 0; i < ages.size(); ++i)
            QCOMPARE(rows.At(i).age, ages[i]);
        rows.Age();
        QList<int> lamps, left;
        // Walks the rows until the first free one and reads each lamp number back from the last
        // two hex digits of its serial.
        for (int r = 0; r < rows.Count() && !rows.At(r).IsFree(); ++r) {
            lamps << rows.At(r).serial.right(2).toInt(nullptr, 16);
            left << rows.At(r).age;
        }
        QCOMPARE(lamps, lampsAfter);
        QCOMPARE(left, agesAfter);
        // After lamps are dropped, the list is filled back up to MinRows with free rows.
        QCOMPARE(rows.Count(), LampRows::MinRows);
    }

    // 23 lamps give 23 rows. Removing two gives 21. Five more removals leave 16 lamps, and the
    // list stops shrinking at MinRows, so three rows are free.
    void rowsShrinkBackToNineteen() {
        LampRows rows = Listed(23);
        QCOMPARE(rows.Count(), 23);
        rows.Remove(0);
        rows.Remove(0);
        QCOMPARE(rows.Count(), 21);
        for (int i = 0; i < 5; ++i)
            rows.Remove(0);
        QCOMPARE(rows.Count(), LampRows::MinRows);
        QCOMPARE(rows.LampCount(), 16);
        rows.Remove(40); // out of range: nothing
        QCOMPARE(rows.LampCount(), 16);
        // Clear empties every lamp but keeps MinRows free rows.
        rows.Clear();
        QCOMPARE(rows.Count(), LampRows::MinRows);
        QCOMPARE(rows.LampCount(), 0);
    }

    void leavingALampRefreshesEveryLampsAge() {
        LampRows rows = Listed(2);
        for (int i = 0; i < 4; ++i)
            rows.Age();
        // RefreshAges sets each lamp's age back to AgeOnAnswer.
        rows.RefreshAges();
        QCOMPARE(rows.At(0).age, LampRows::AgeOnAnswer);
        QCOMPARE(rows.At(1).age, LampRows::AgeOnAnswer);
        // Free rows carry age -1, and refreshing leaves them free.
        QCOMPARE(rows.At(2).age, -1); // free rows stay free
    }

    void replyFields_data() {
        QTest::addColumn<QByteArray>("model");
        QTest::addColumn<QByteArray>("description");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("modelText");
        QTest::addColumn<QString>("descriptionText");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("pin");
        QTest::addColumn<int>("state");
        // The status byte holds busy in 0x80, pin in 0x40 and the state in the remaining bits;
        // 0x80 | 0x40 | 61 gives busy, pin and state 61. A model byte below 32 ends the text, so
        // "AB\x01XYZ" reads as "AB". The single-byte description must come out as the expected
        // Unicode text.
        QTest::newRow("plain") << QByteArray("VLM-2256") << QByteArray("Street 1") << 0
                               << "VLM-2256"
                               << "Street 1" << false << false << 0;
        QTest::newRow("text ends below 32, Cyrillic")
            << QByteArray("AB\x01XYZ") << QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2")
            << (0x80 | 0x40 | 61) << "AB" << QString::fromUtf8("Привет") << true << true << 61;
        QTest::newRow("pin only, failure")
            << QByteArray("M") << QByteArray("") << (0x40 | 60) << "M"
            << "" << false << true << 60;
    }
    void replyFields() {
        QFETCH(QByteArray, model);
        QFETCH(QByteArray, description);
        QFETCH(int, status);
        const Reply r =
            MakeReply(7, static_cast<uint8_t>(status), model.constData(), description.constData());
        // FromReply builds a row without any list, so these checks show what a reply alone sets.
        const LampRow row = LampRows::FromReply(r.data());
        QCOMPARE(row.serial, SerialOf(7));
        QTEST(row.model, "modelText");
        QTEST(row.description, "descriptionText");
        QTEST(row.busy, "busy");
        QTEST(row.pin, "pin");
        QTEST(row.state, "state");
        // A freshly parsed row is never marked as in the database, and its age starts at
        // AgeOnAnswer.
        QVERIFY(!row.inDatabase);
        QCOMPARE(row.age, LampRows::AgeOnAnswer);
    }
};

// No widgets are used here, so no QApplication is created.
QTEST_APPLESS_MAIN(LampRowsTest)
#include "LampRowsTest.moc"
