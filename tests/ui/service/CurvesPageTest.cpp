// The curves page against the simulated lamp: each of the four curves read and drawn,
// saved to its file, changed on the lamp through a loaded file, loaded back through the
// comparison and confirmed by the lamp; damaged files refused; a curve not received in
// this visit cannot be saved; the read requests are raised under the worker's hold.
#include "ServiceRig.h"

#include "core/files/CurveFile.h"
#include "ui/screens/settings/CurveChart.h"
#include "ui/screens/settings/ServiceTexts.h"

#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

using namespace servicetest;
using files::CurveKind;

namespace {

using Curve = CurvesPage::Curve;

// Returns an empty vector when the file cannot be opened, so a missing or unwritten file compares
// as no bytes and fails the comparison rather than aborting the test.
std::vector<uint8_t> ReadAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray b = f.readAll();
    return {b.begin(), b.end()};
}

// Truncate makes the new bytes replace an existing file whole, so a shorter file leaves no tail of
// earlier content; a failed open returns from this helper only, after recording the failure.
void WriteAll(const QString& path, const std::vector<uint8_t>& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

} // namespace

// Each slot builds its own rig through OpenDefault and cleanup drops it, so every test starts on a
// fresh simulated lamp; files live in a temporary directory that goes away with the test object.
class CurvesPageTest : public QObject {
    Q_OBJECT
    std::unique_ptr<Rig> rig;
    QTemporaryDir dir;
    QString nextFile; // what the next file dialog answers

    // Opens the lamp up to the service screen, then replaces the page's file dialog with a
    // callback that answers nextFile, so each test chooses paths by setting nextFile before a
    // click; Ctrl+4 then switches to the curves page. A failed check returns from this helper
    // only.
    void OpenDefault(const sim::LampSpec& lamp = Lamp()) {
        rig = std::make_unique<Rig>(lamp);
        QCOMPARE(rig->Open(), uintptr_t(ResultDone));
        rig->Curves()->ChooseFile = [this](bool, const QString&, const QString&) {
            return nextFile;
        };
        QTest::keyRelease(rig->screen, Qt::Key_4, Qt::ControlModifier);
        QVERIFY(rig->screen->CurvesShown());
    }
    // The lamp's bytes of a curve.
    std::vector<uint8_t> LampCurve(Curve c) {
        // Degradation and LuxTemp come from their own lamp blocks; any other curve is treated as a
        // power profile, sliced from the service block.
        switch (c) {
        case Curve::Degradation:
            return rig->L().DegradationCurve();
        case Curve::LuxTemp:
            return rig->L().LuxTempCurve();
        default: {
            const auto service = rig->L().ServiceBlock();
            const auto& r = c == Curve::Power1 ? records::ServiceBlock.Profile1
                                               : records::ServiceBlock.Profile2;
            // The half-open range [Offset, Offset + Size) of the profile record inside the service
            // block.
            return {service.begin() + static_cast<long>(r.Offset),
                    service.begin() + static_cast<long>(r.Offset + r.Size)};
        }
        }
    }
    QString Path(const char* name) { return dir.filePath(QString::fromUtf8(name)); }

  private slots:
    // Runs after every slot, so a failed test cannot leave its simulator running into the next
    // one.
    void cleanup() { rig.reset(); }

    void eachCurveIsReadSavedChangedAndLoadedBackThroughTheComparison() {
        OpenDefault();
        CurvesPage* page = rig->Curves();
        for (int k = 0; k < CurvesPage::CurveCount; ++k) {
            const auto c = static_cast<Curve>(k);
            const files::CurveFormat& format = files::FormatOf(CurvesPage::KindOf(c));
            const std::vector<uint8_t> lamp = LampCurve(c);
            // Only these two curves need a Read click; the power profiles are awaited without one.
            if (c == Curve::Degradation || c == Curve::LuxTemp)
                QTest::mouseClick(page->readButtons[k], Qt::LeftButton);
            // Drawn: the series holds the lamp's points, and the chart paints.
            const QList<QPointF> expected = CurvesPage::ChartPoints(c, lamp.data(), lamp.size());
            QCOMPARE(expected.size(), static_cast<qsizetype>(format.Points));
            // Retried because the curve arrives from the worker after a delay.
            QTRY_COMPARE_WITH_TIMEOUT(page->charts[k]->Points(), expected, kWait);
            QVERIFY(!page->charts[k]->grab().toImage().isNull());
            QTRY_VERIFY_WITH_TIMEOUT(page->CanSave(c), kWait);

            // Saved: the exact file of the lamp's curve.
            nextFile = Path("saved") + QString::number(k);
            // The save dialog answers nextFile without an extension; the page adds the format's
            // extension, so the file on disk is nextFile plus that extension.
            QTest::mouseClick(page->saveButtons[k], Qt::LeftButton);
            const QString saved = nextFile + QString::fromLatin1(format.Extension);
            QCOMPARE(ReadAll(saved),
                     files::BuildCurveFile(CurvesPage::KindOf(c), lamp.data(), lamp.size()));

            // Changed on the lamp: another curve's file loaded and applied.
            std::vector<uint8_t> other(lamp);
            // Sets the first byte of each point to 7 + i % 50, cycling 7 to 56 (point 50 is 7
            // again), and zeroes the high byte of two-byte points, giving a different but valid
            // curve of the same length.
            for (size_t i = 0; i < format.Points; ++i) {
                other[i * format.PointSize] = static_cast<uint8_t>(7 + i % 50);
                if (format.PointSize == 2) other[i * 2 + 1] = 0;
            }
            const QString otherFile =
                Path("other") + QString::number(k) + QString::fromLatin1(format.Extension);
            WriteAll(otherFile,
                     files::BuildCurveFile(CurvesPage::KindOf(c), other.data(), other.size()));
            nextFile = otherFile;
            // Loading only draws the file over the lamp's curve for comparison; the lamp keeps its
            // bytes until Apply.
            QTest::mouseClick(page->loadButtons[k], Qt::LeftButton);
            QVERIFY(page->charts[k]->Comparing());
            QVERIFY(LampCurve(c) == lamp); // nothing written before Apply
            QTest::mouseClick(page->applyButtons[k], Qt::LeftButton);
            // The curve index is the failure message, so a timeout names the curve that was not
            // written.
            QTRY_VERIFY2_WITH_TIMEOUT(LampCurve(c) == other, qPrintable(QString::number(k)), kWait);
            // No pending change flag remains once the lamp has reported the write back.
            QVERIFY(rig->Settled());

            // Loaded back: compared first, Cancel leaves the lamp alone, Apply restores it.
            nextFile = saved;
            QTest::mouseClick(page->loadButtons[k], Qt::LeftButton);
            // The saved file holds the lamp's original curve, so its comparison points equal the
            // original chart points.
            QCOMPARE(page->charts[k]->ComparisonPoints(), expected);
            QTest::mouseClick(page->cancelButtons[k], Qt::LeftButton);
            QVERIFY(!page->charts[k]->Comparing());
            QVERIFY(rig->Settled());
            QVERIFY(LampCurve(c) == other);
            // A second load is needed because Cancel ended the first comparison.
            QTest::mouseClick(page->loadButtons[k], Qt::LeftButton);
            QTest::mouseClick(page->applyButtons[k], Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(LampCurve(c) == lamp, kWait);
            QVERIFY(rig->Settled());
            // After Apply the chart redraws from the lamp, back to the original points.
            QTRY_COMPARE_WITH_TIMEOUT(page->charts[k]->Points(), expected, kWait);
        }
    }

    // A file of the power-brightness kind fits either matrix; loading it into the second matrix
    // must write only that matrix.
    void aMatrixOneFileLoadsIntoMatrixTwo() {
        OpenDefault();
        CurvesPage* page = rig->Curves();
        QTRY_VERIFY_WITH_TIMEOUT(page->CanSave(Curve::Power1), kWait);
        // 22 bytes are 11 two-byte points; low bytes run 0, 20, 40 … 200 and high bytes stay zero.
        std::vector<uint8_t> points(22);
        for (size_t i = 0; i < 11; ++i)
            points[2 * i] = static_cast<uint8_t>(i * 20); // low bytes only
        nextFile = Path("m1.qspl");
        WriteAll(nextFile, files::BuildCurveFile(CurveKind::PowerBrightness, points.data(), 22));
        QTest::mouseClick(page->loadButtons[Curve::Power2], Qt::LeftButton);
        QTest::mouseClick(page->applyButtons[Curve::Power2], Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(LampCurve(Curve::Power2) == points, kWait);
        QVERIFY(LampCurve(Curve::Power1) != points);
    }

    // Fault 7: damaged, short, longer and wrong-kind files are refused with the file
    // message and change nothing; a missing file says so.
    void damagedFilesAreRefused() {
        OpenDefault();
        CurvesPage* page = rig->Curves();
        // Both read curves must have arrived first, so the unchanged-lamp check below compares
        // against received data.
        QTRY_VERIFY_WITH_TIMEOUT(page->CanSave(Curve::LuxTemp) && page->CanSave(Curve::Degradation),
                                 kWait);
        for (int k = 0; k < CurvesPage::CurveCount; ++k) {
            const auto c = static_cast<Curve>(k);
            const auto lamp = LampCurve(c);
            const auto good =
                files::BuildCurveFile(CurvesPage::KindOf(c), lamp.data(), lamp.size());
            auto flipped = good;
            // Flips one bit in the middle byte, e.g. byte 14 of a 28-byte file.
            flipped[good.size() / 2] ^= 0x40;
            auto shorter = good;
            shorter.resize(good.size() - 1);
            auto longer = good;
            // Pads with 1000 bytes of 0x55, so the file is longer than any valid one of its kind.
            longer.resize(good.size() + 1000, 0x55);
            // A well-formed file of another kind: Degradation for the degradation curve,
            // Degradation's format for every other curve, filled with ones.
            const auto otherKind =
                c == Curve::Degradation ? CurveKind::LuxTemp : CurveKind::Degradation;
            std::vector<uint8_t> otherData(files::FormatOf(otherKind).DataSize, 1);
            std::vector<uint8_t> wrongKind =
                files::BuildCurveFile(otherKind, otherData.data(), otherData.size());
            for (const std::vector<uint8_t>* bytes : {&flipped, &shorter, &longer, &wrongKind}) {
                nextFile = Path("bad");
                WriteAll(nextFile, *bytes);
                // shown receives the text of the next message box, which lets the test read the
                // refusal.
                uitest::Shown shown;
                uitest::ConfirmNext(&shown);
                QTest::mouseClick(page->loadButtons[k], Qt::LeftButton);
                QCOMPARE(shown.text, service::Text(0, service::ServiceText::FileDamaged));
                QVERIFY(!page->charts[k]->Comparing());
            }
            // After all four refused files, nothing is pending and the lamp still holds its curve.
            QVERIFY(rig->Settled());
            QVERIFY(LampCurve(c) == lamp);
        }
        // A file that does not exist gives its own message, distinct from a damaged one.
        nextFile = Path("missing.qspl");
        uitest::Shown shown;
        uitest::ConfirmNext(&shown);
        QTest::mouseClick(page->loadButtons[0], Qt::LeftButton);
        QCOMPARE(shown.text, service::Text(0, service::ServiceText::FileMissing));
    }

    // Fault 7: an existing longer file is replaced whole (after the question); a write
    // that cannot happen is reported.
    void savingReplacesTheFileAndReportsFailures() {
        OpenDefault();
        CurvesPage* page = rig->Curves();
        QTRY_VERIFY_WITH_TIMEOUT(page->CanSave(Curve::Power1), kWait);
        nextFile = Path("long.qspl");
        // An existing 1007-byte file, longer than the curve file; after the overwrite question the
        // saved file has exactly 28 bytes, so none of the old 0xEE tail survives.
        WriteAll(nextFile, std::vector<uint8_t>(1007, 0xEE));
        uitest::Shown asked;
        uitest::ConfirmNext(&asked);
        QTest::mouseClick(page->saveButtons[Curve::Power1], Qt::LeftButton);
        QCOMPARE(asked.text, service::Text(0, service::ServiceText::FileExists));
        const auto bytes = ReadAll(nextFile);
        QCOMPARE(bytes.size(), size_t(28));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(bytes.data()), 4), QByteArray("SLPL"));

        // The folder does not exist, so the write fails; a message must appear and no file may be
        // created.
        nextFile = Path("no-such-folder/p.qspl");
        uitest::Shown failed;
        uitest::ConfirmNext(&failed);
        QTest::mouseClick(page->saveButtons[Curve::Power1], Qt::LeftButton);
        QVERIFY(!failed.text.isEmpty());
        QVERIFY(!QFile::exists(nextFile));
    }

    // Fault 4: a curve the lamp never sent in this visit cannot be saved (zeros or the
    // previous lamp's curve would be written).
    void aCurveNotReceivedCannotBeSaved() {
        // The simulated lamp refuses the degradation read, so that curve never arrives in this
        // visit.
        sim::LampSpec lamp = Lamp();
        lamp.RefusedOpcodes = {OpcodeByte(Opcode::ReadDegradation)};
        OpenDefault(lamp);
        CurvesPage* page = rig->Curves();
        QTRY_VERIFY_WITH_TIMEOUT(page->CanSave(Curve::LuxTemp), kWait);
        QVERIFY(rig->Settled()); // the refused read was given up
        QVERIFY(!page->CanSave(Curve::Degradation));
        QVERIFY(!page->saveButtons[Curve::Degradation]->isEnabled());
        nextFile = Path("never.qscd");
        // Called directly because a click on the disabled button would do nothing; this checks the
        // slot itself refuses to write.
        page->onSaveClicked(Curve::Degradation);
        QVERIFY(!QFile::exists(nextFile));

        // A loaded file counts as received.
        std::vector<uint8_t> curve(1001, 42);
        // A degradation file with 1001 data bytes of 42, applied to the lamp, makes the curve
        // saveable without a read.
        nextFile = Path("loaded.qscd");
        WriteAll(nextFile, files::BuildCurveFile(CurveKind::Degradation, curve.data(), 1001));
        QTest::mouseClick(page->loadButtons[Curve::Degradation], Qt::LeftButton);
        QTest::mouseClick(page->applyButtons[Curve::Degradation], Qt::LeftButton);
        QVERIFY(page->CanSave(Curve::Degradation));

        // A new visit starts without curves.
        rig->main->ShowScreen(rig->settings);
        QVERIFY(!page->CanSave(Curve::Degradation) && !page->CanSave(Curve::Power1));
    }

    // Fault 5: the read request waits for the worker's hold.
    void readRequestsWaitForTheHold() {
        OpenDefault();
        CurvesPage* page = rig->Curves();
        QVERIFY(rig->Settled());
        // Atomic because the reader thread sets it while the test thread reads it.
        std::atomic<bool> asked{false};
        std::thread reader;
        {
            // While the hold is kept, onReadClicked on the reader thread must block before raising
            // its request.
            WorkerHold hold(rig->W());
            reader = std::thread([&] {
                page->onReadClicked(Curve::LuxTemp);
                asked = true;
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            // After 100 ms the reader is still blocked, and the pending bit checked below is still
            // clear.
            QVERIFY(!asked.load()); // still waiting: the flag is not set behind the hold
            QCOMPARE(rig->W().PendingFlags[2] & 0x10, 0);
        }
        // Joined only after the hold's scope ends; joining inside it would wait forever for a
        // thread blocked on the hold.
        reader.join();
        QVERIFY(asked.load());
    }

    // With DOROZ_SCREENS_DIR set (under a real display), pictures of both pages and of a
    // comparison for the README.
    void screenshots() {
        // Skipped unless the variable names an output folder, since grabbing the window needs a
        // real display.
        const QString out = qEnvironmentVariable("DOROZ_SCREENS_DIR");
        if (out.isEmpty()) QSKIP("DOROZ_SCREENS_DIR not set");
        OpenDefault();
        CurvesPage* page = rig->Curves();
        QTRY_VERIFY_WITH_TIMEOUT(page->CanSave(Curve::Degradation) && page->CanSave(Curve::LuxTemp),
                                 kWait);
        // OpenDefault already showed the curves, so this Ctrl+4 toggles back to the parameters for
        // the first picture and the next one returns to the curves.
        QTest::keyRelease(rig->screen, Qt::Key_4, Qt::ControlModifier);
        QTest::qWait(300);
        QVERIFY(rig->main->grab().save(out + "/service-parameters.png"));
        QTest::keyRelease(rig->screen, Qt::Key_4, Qt::ControlModifier);
        QTest::qWait(300);
        QVERIFY(rig->main->grab().save(out + "/service-curves.png"));
        // A gentler lux-temperature curve from a file, drawn over the lamp's.
        std::vector<uint8_t> curve = LampCurve(Curve::LuxTemp);
        // Covers 180 points with t from −59 to 120; v stays 10000 below t = 40 and then falls by
        // 90 per step, floored at 3000, e.g. t = 60 gives 8200, stored low byte first (8, 32).
        for (size_t i = 0; i < 180; ++i) {
            const int t = static_cast<int>(i) - 59;
            const int v = t < 40 ? 10000 : std::max(3000, 10000 - (t - 40) * 90);
            curve[2 * i] = static_cast<uint8_t>(v & 0xFF);
            curve[2 * i + 1] = static_cast<uint8_t>(v >> 8);
        }
        nextFile = Path("gentle.qslt");
        WriteAll(nextFile, files::BuildCurveFile(CurveKind::LuxTemp, curve.data(), curve.size()));
        QTest::mouseClick(page->loadButtons[Curve::LuxTemp], Qt::LeftButton);
        QVERIFY(page->charts[Curve::LuxTemp]->Comparing());
        QTest::qWait(300);
        QVERIFY(rig->main->grab().save(out + "/service-compare.png"));
    }

    void hoverAndExport() {
        OpenDefault();
        CurvesPage* page = rig->Curves();
        CurveChart* chart = page->charts[Curve::LuxTemp];
        QTRY_VERIFY_WITH_TIMEOUT(!chart->Points().isEmpty(), kWait);
        // Points start at x = −59, as the first CSV line below shows, so index 59 is x = 0.
        const QPointF p = chart->Points().at(59); // 0 deg C
        // An x of 0.2 is reported as the point at x = 0, in the "x; y" form.
        QCOMPARE(chart->PointText(0.2), QString::number(p.x()) + "; " + QString::number(p.y()));
        // Maps the chart value (0, 50) through scene coordinates to a widget pixel; hovering there
        // reports the point at x = 0 whatever the y.
        const QPoint at = chart->mapFromScene(chart->chart()->mapToScene(
            chart->chart()->mapToPosition(QPointF(0, 50), chart->Series())));
        QCOMPARE(chart->HoverText(at), chart->PointText(0));
        // A pixel in the widget's corner, away from the plot, gives no hover text.
        QCOMPARE(chart->HoverText(QPoint(1, 1)), QString());

        QString error;
        QVERIFY(chart->ExportCsv(Path("lt.csv"), error));
        const QList<QByteArray> lines =
            QByteArray(reinterpret_cast<const char*>(ReadAll(Path("lt.csv")).data()),
                       static_cast<qsizetype>(ReadAll(Path("lt.csv")).size()))
                .split('\n');
        QCOMPARE(lines.at(0), QByteArray("x;y"));
        QCOMPARE(lines.at(1), QByteArray("-59;") + QByteArray::number(chart->Points().at(0).y()));
        // 180 points plus the header, and split leaves an empty final element after the trailing
        // newline.
        QCOMPARE(lines.size(), 182); // header, 180 points, the final empty line
        QVERIFY(chart->ExportPng(Path("lt.png"), error));
        QVERIFY(!QImage(Path("lt.png")).isNull());
        // A CSV into a missing folder fails and fills error.
        QVERIFY(!chart->ExportCsv(Path("no-such-folder/x.csv"), error));
        QVERIFY(!error.isEmpty());
    }
};

QTEST_MAIN(CurvesPageTest)
#include "CurvesPageTest.moc"
