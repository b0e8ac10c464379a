/*
 * Shows four curves in a two-by-two grid: the two power-brightness profiles, degradation and
 * lux-temp. Each has a CurveChart with load, save, apply and cancel buttons, and the last two also
 * have a read button. Profiles arrive through ShowProfiles from the service block; the other two
 * curves come through ShowLampCurve from the worker's buffers. Loading a file parses it, draws it
 * as the dashed comparison and keeps its bytes in pending_ until Apply or Cancel. Apply copies
 * them into the worker under WorkerHold, sets a write bit in PendingFlags and wakes the worker
 * after the hold ends. Save rebuilds a file from shownProfiles_ or the worker's buffers.
 */
#include "ui/screens/settings/CurvesPage.h"

#include "core/radio/Records.h"
#include "platform/BinaryFile.h"
#include "ui/app/MainWindow.h"
#include "ui/app/MessageDialog.h"
#include "ui/screens/settings/CurveChart.h"
#include "ui/screens/settings/ServiceScreen.h"
#include "ui/screens/settings/ServiceTexts.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

using files::CurveKind;
using service::ServiceText;

namespace {

// Read requests of the lamp-held curves: PendingFlags byte 2.
constexpr uint8_t kReadDegradation = 0x08;
constexpr uint8_t kReadLuxTemp = 0x10;
// Writes of a curve: byte, bit.
struct Flag {
    size_t byte;
    uint8_t bit;
};
// Indexed by Curve; the entry of a curve is the flag onApplyClicked sets to have that curve
// written.
constexpr Flag kWrite[CurvesPage::CurveCount] = {{4, 0x20}, {4, 0x40}, {4, 0x80}, {5, 0x01}};

// Both power profiles share one colour; every chart gets the same 0 to 101 vertical range in kAxes
// and differs only in its horizontal range.
const QColor kColours[CurvesPage::CurveCount] = {QColor(0x0F, 0xC6, 0x0F), QColor(0x0F, 0xC6, 0x0F),
                                                 QColor(0xFF, 0x08, 0x25),
                                                 QColor(0x29, 0xAB, 0xE2)};
const CurveChart::Axes kAxes[CurvesPage::CurveCount] = {
    {0, 100, 0, 101}, {0, 100, 0, 101}, {0, 10000, 0, 101}, {-60, 120, 0, 101}};

// "Text|*.ext" as a file dialog takes it: "Text (*.ext)".
QString DialogFilter(const QString& table) {
    // Only the first bar splits the text: "Curve|*.crv" becomes "Curve (*.crv)", and text without
    // a bar is returned as it is.
    const int bar = table.indexOf(QLatin1Char('|'));
    if (bar < 0) return table;
    return table.left(bar) + QStringLiteral(" (") + table.mid(bar + 1) + QStringLiteral(")");
}

} // namespace

CurvesPage::CurvesPage(MainWindow& main, ServiceScreen& screen, QWidget* parent)
    : QWidget(parent), main_(main), screen_(screen) {
    setObjectName(QStringLiteral("curvesPage"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#curvesPage { background: #EFEFEF; }"));
    // The dialogs open here at first; Activate resets it, and each chosen file moves it to that
    // file's folder.
    folder_ = QCoreApplication::applicationDirPath();
    ChooseFile = [this](bool save, const QString& filter, const QString& folder) {
        // Overwrite confirmation is turned off because onSaveClicked may still append the
        // extension and then asks about the final name itself.
        return save ? QFileDialog::getSaveFileName(this, {}, folder, filter, nullptr,
                                                   QFileDialog::DontConfirmOverwrite)
                    : QFileDialog::getOpenFileName(this, {}, folder, filter);
    };
    BuildWidgets();
    // Every Save button starts disabled until its curve has been received from the lamp.
    for (int c = 0; c < CurveCount; ++c)
        SetReceived(static_cast<Curve>(c), false);
}

void CurvesPage::BuildWidgets() {
    // Matrix 1 top left, matrix 2 bottom left, degradation top right, lux-temp bottom right;
    // the captions are the form's own, Russian in every language.
    const char* const titles[CurveCount] = {"Зависимость мощности от яркости (матрица 1)",
                                            "Зависимость мощности от яркости (матрица 2)",
                                            "Компенсация деградации",
                                            "Зависимость яркости от температуры "};
    const QPoint origin[CurveCount] = {{6, 4}, {6, 294}, {494, 4}, {494, 294}};
    constexpr int w = 481, chartHeight = 226;
    for (int c = 0; c < CurveCount; ++c) {
        const QPoint o = origin[c];
        auto* caption = new QLabel(QString::fromUtf8(titles[c]), this);
        caption->setGeometry(o.x(), o.y(), w, 20);
        QFont f(QStringLiteral("Arial"));
        f.setPixelSize(13);
        f.setBold(true);
        caption->setFont(f);
        captions[c] = caption;
        auto* chart = new CurveChart(kColours[c], kAxes[c], this);
        chart->setGeometry(o.x(), o.y() + 20, w, chartHeight);
        // An export failure from the chart's context menu is shown through this page's message
        // box.
        chart->ReportError = [this](const QString& error) { Message(error); };
        charts[c] = chart;
        auto button = [&](const char* text, int x, int bw) {
            auto* b = new QPushButton(QString::fromUtf8(text), this);
            b->setGeometry(o.x() + x, o.y() + 20 + chartHeight + 6, bw, 30);
            b->setFocusPolicy(Qt::TabFocus);
            return b;
        };
        loadButtons[c] = button("Загрузить", 0, 100);
        saveButtons[c] = button("Сохранить", 106, 100);
        applyButtons[c] = button("Применить", 266, 110);
        cancelButtons[c] = button("Отмена", 382, 99);
        applyButtons[c]->setStyleSheet(QStringLiteral("background: %1; color: white;")
                                           .arg(CurveChart::ComparisonColour.name()));
        applyButtons[c]->setToolTip(QStringLiteral("Записать кривую из файла в светильник"));
        cancelButtons[c]->setToolTip(QStringLiteral("Оставить кривую светильника"));
        applyButtons[c]->hide();
        cancelButtons[c]->hide();
        // While a file is compared, its dashed curve is named above the chart.
        auto* note = new QLabel(QStringLiteral("- - -  кривая из файла"), this);
        note->setGeometry(o.x() + w - 170, o.y(), 170, 20);
        note->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        note->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;")
                                .arg(CurveChart::ComparisonColour.name()));
        note->hide();
        compareNotes[c] = note;
        // Only the two lamp-held curves get a Read button; the other slots are not set here, and
        // onCancelClicked tests the slot for null before showing it.
        if (c == Degradation || c == LuxTemp) {
            readButtons[c] = button("Считать", w - 100, 100);
            connect(readButtons[c], &QPushButton::clicked, this, [this, c] { onReadClicked(c); });
        }
        connect(loadButtons[c], &QPushButton::clicked, this, [this, c] { onLoadClicked(c); });
        connect(saveButtons[c], &QPushButton::clicked, this, [this, c] { onSaveClicked(c); });
        connect(applyButtons[c], &QPushButton::clicked, this, [this, c] { onApplyClicked(c); });
        connect(cancelButtons[c], &QPushButton::clicked, this, [this, c] { onCancelClicked(c); });
    }
}

files::CurveKind CurvesPage::KindOf(Curve c) {
    // Both power profiles map to the same file kind, so their files are interchangeable.
    return c == Degradation ? CurveKind::Degradation
           : c == LuxTemp   ? CurveKind::LuxTemp
                            : CurveKind::PowerBrightness;
}

// Turns the raw values from files::CurvePoints into chart coordinates per curve; the division by
// 100 is integer, so for example a power value of 5050 at point 3 becomes (30, 50).
QList<QPointF> CurvesPage::ChartPoints(Curve c, const uint8_t* data, size_t size) {
    QList<QPointF> out;
    const auto points = files::CurvePoints(KindOf(c), data, size);
    for (size_t i = 0; i < points.size(); ++i) {
        const int v = points[i];
        const int k = static_cast<int>(i);
        switch (c) {
        case Degradation: // point i at 10 i, one byte drawn as it is
            out.append(QPointF(10 * k, v));
            break;
        case LuxTemp: // point i at i - 59 deg C, hundredths of a percent
            out.append(QPointF(k + records::LuxTempCurveLayout::FirstTemperature, v / 100));
            break;
        default: // brightness 10 i %, power in hundredths of a percent
            out.append(QPointF(10 * k, v / 100));
        }
    }
    return out;
}

void CurvesPage::SetReceived(Curve c, bool on) {
    // The flag also gates onSaveClicked, which does nothing for a curve not yet received.
    received_[c] = on;
    saveButtons[c]->setEnabled(on);
    saveButtons[c]->setToolTip(on ? QString()
                                  : QStringLiteral("Кривая ещё не получена от светильника"));
}

void CurvesPage::Activate() {
    folder_ = QCoreApplication::applicationDirPath();
}

void CurvesPage::EndVisit() {
    // Cancelling each curve also drops any pending file and shows the Read buttons again, so the
    // next visit starts with no comparison and nothing to save.
    for (int c = 0; c < CurveCount; ++c) {
        SetReceived(static_cast<Curve>(c), false);
        onCancelClicked(c);
    }
    for (auto& p : shownProfiles_)
        p.clear();
}

// The bytes of both profiles are always stored and Save enabled, but a chart is redrawn only when
// its flag says the profile changed.
void CurvesPage::ShowProfiles(const std::array<uint8_t, 83>& block, bool changed1, bool changed2) {
    const records::Range ranges[2] = {records::ServiceBlock.Profile1,
                                      records::ServiceBlock.Profile2};
    const bool changed[2] = {changed1, changed2};
    for (int k = 0; k < 2; ++k) {
        const ByteView bytes = ranges[k].Get(ByteView(block.data(), block.size()));
        shownProfiles_[static_cast<size_t>(k)].assign(bytes.Data(), bytes.Data() + bytes.Size());
        if (changed[k])
            charts[k]->SetPoints(ChartPoints(static_cast<Curve>(k), bytes.Data(), bytes.Size()));
        SetReceived(static_cast<Curve>(k), true);
    }
}

void CurvesPage::ShowLampCurve(bool degradation) {
    LampWorker* w = main_.Worker();
    if (!w) return;
    const Curve c = degradation ? Degradation : LuxTemp;
    std::vector<uint8_t> data;
    {
        // The buffer is copied while the hold lasts and the chart is built after it ends.
        WorkerHold hold(*w);
        if (degradation)
            data.assign(w->DegradationCurve.begin(), w->DegradationCurve.end());
        else
            data.assign(w->LuxTempCurve.begin(), w->LuxTempCurve.end());
    }
    charts[c]->SetPoints(ChartPoints(c, data.data(), data.size()));
    SetReceived(c, true);
}

QString CurvesPage::Filter(Curve c) const {
    const ServiceText entry = c == Degradation ? ServiceText::FilterDegradation
                              : c == LuxTemp   ? ServiceText::FilterLuxTemp
                                               : ServiceText::FilterPowerBrightness;
    // The filter text follows the current language and is turned into the dialog's form.
    return DialogFilter(service::Text(main_.LanguageIndex, entry));
}

void CurvesPage::Message(const QString& text) {
    // Without a message dialog the text is dropped.
    if (main_.messageDialog)
        main_.messageDialog->ShowMessageBox(
            service::Text(main_.LanguageIndex, ServiceText::FileError), text);
}

void CurvesPage::FocusMain() {
    // Gives focus back to the main window after the file dialog has closed.
    main_.activateWindow();
}

// ---- reading from the lamp -----------------------------------------------------------------

void CurvesPage::onReadClicked(int curve) {
    LampWorker* w = main_.Worker();
    // Reading needs a running worker; otherwise the click is ignored.
    if (!w || !w->Running()) return;
    {
        // The flag byte is shared with other changes: set the bit under the hold.
        WorkerHold hold(*w);
        w->PendingFlags[2] |= curve == Degradation ? kReadDegradation : kReadLuxTemp;
    }
    // Woken only after the hold is released, so the worker can take the flag at once.
    w->Wake();
}

// ---- loading a file: compare, then apply ---------------------------------------------------

void CurvesPage::onLoadClicked(int curve) {
    const auto c = static_cast<Curve>(curve);
    LampWorker* w = main_.Worker();
    if (!w || !w->Running()) return;
    const QString name = ChooseFile(false, Filter(c), folder_);
    FocusMain();
    if (name.isEmpty()) return;
    const int lang = main_.LanguageIndex;
    // A typed name of a file that does not exist is reported as missing before any read is tried.
    if (!QFileInfo::exists(name)) {
        Message(service::Text(lang, ServiceText::FileMissing));
        return;
    }
    // Remembered so the next load or save opens in this folder.
    folder_ = QFileInfo(name).absolutePath();
    const files::CurveFormat& format = files::FormatOf(KindOf(c));
    std::vector<uint8_t> bytes;
    QString error;
    // Capped at the format's length: a longer file is refused without being read whole.
    if (!platform::ReadBinaryFile(name, static_cast<qint64>(format.FileSize()), bytes, error)) {
        const QFileInfo info(name);
        // A file larger than the format allows is reported as damaged; any other read failure
        // shows the reader's own error text.
        Message(info.isFile() && info.size() > static_cast<qint64>(format.FileSize())
                    ? service::Text(lang, ServiceText::FileDamaged)
                    : error);
        return;
    }
    const files::CurveRead read = files::ParseCurveFile(KindOf(c), bytes.data(), bytes.size());
    // Any parse error is reported as a damaged file, and nothing is kept or drawn.
    if (read.Error != files::CurveError::None) {
        Message(service::Text(lang, ServiceText::FileDamaged));
        return;
    }
    // The lamp's curve stays as the solid series; the file only overlays it until Apply or Cancel.
    pending_[c] = read.Data;
    charts[c]->SetComparison(ChartPoints(c, read.Data.data(), read.Data.size()));
    applyButtons[c]->show();
    cancelButtons[c]->show();
    compareNotes[c]->show();
    // The Read button is hidden while a comparison is shown; onCancelClicked shows it again.
    if (readButtons[c]) readButtons[c]->hide();
}

void CurvesPage::onApplyClicked(int curve) {
    const auto c = static_cast<Curve>(curve);
    LampWorker* w = main_.Worker();
    // Copied before onCancelClicked, which clears pending_ and would otherwise empty the data to
    // be written.
    const std::vector<uint8_t> data = pending_[c];
    onCancelClicked(curve);
    // The comparison is removed before these checks, so a failed apply still ends the comparison
    // without writing.
    if (data.empty() || !w || !w->Running() || !screen_.Live()) return;
    {
        WorkerHold hold(*w);
        switch (c) {
        case Power1:
        case Power2: {
            // A profile is written into EditImage at ServiceOffset plus the profile's offset
            // within the service block.
            const auto& range =
                c == Power1 ? records::ServiceBlock.Profile1 : records::ServiceBlock.Profile2;
            std::copy(data.begin(), data.end(),
                      w->EditImage.begin() + LampWorker::ServiceOffset +
                          static_cast<std::ptrdiff_t>(range.Offset));
            break;
        }
        // A read of the same curve still pending would overwrite it before it is sent;
        // the worker reads it back after writing anyway.
        case Degradation:
            std::copy_n(data.begin(), w->DegradationCurve.size(), w->DegradationCurve.begin());
            w->PendingFlags[2] &= static_cast<uint8_t>(~kReadDegradation);
            break;
        default:
            std::copy_n(data.begin(), w->LuxTempCurve.size(), w->LuxTempCurve.begin());
            w->PendingFlags[2] &= static_cast<uint8_t>(~kReadLuxTemp);
        }
        // The curve's write bit is set under the same hold as its data, so the worker never sees
        // the flag without the new bytes.
        w->PendingFlags[kWrite[c].byte] |= kWrite[c].bit;
    }
    w->Wake();
    // The applied data becomes the lamp's shown curve, and for a profile it is also stored so that
    // a later Save writes it.
    charts[c]->SetPoints(ChartPoints(c, data.data(), data.size()));
    if (c == Power1 || c == Power2) shownProfiles_[static_cast<size_t>(c)] = data;
    SetReceived(c, true);
}

void CurvesPage::onCancelClicked(int curve) {
    // Also called from onApplyClicked and EndVisit to drop a comparison.
    pending_[static_cast<size_t>(curve)].clear();
    charts[static_cast<size_t>(curve)]->ClearComparison();
    applyButtons[static_cast<size_t>(curve)]->hide();
    cancelButtons[static_cast<size_t>(curve)]->hide();
    compareNotes[static_cast<size_t>(curve)]->hide();
    if (QPushButton* read = readButtons[static_cast<size_t>(curve)]) read->show();
}

// ---- saving a file -------------------------------------------------------------------------

void CurvesPage::onSaveClicked(int curve) {
    const auto c = static_cast<Curve>(curve);
    LampWorker* w = main_.Worker();
    // Saving needs a running worker and a curve received from the lamp.
    if (!w || !w->Running() || !received_[c]) return;
    QString name = ChooseFile(true, Filter(c), folder_);
    FocusMain();
    if (name.isEmpty()) return;
    folder_ = QFileInfo(name).absolutePath();
    const files::CurveFormat& format = files::FormatOf(KindOf(c));
    const QString ext = QString::fromLatin1(format.Extension);
    // The extension is appended before the existence check, so the question below is asked about
    // the name actually written.
    if (!name.endsWith(ext, Qt::CaseInsensitive)) name += ext;
    const int lang = main_.LanguageIndex;
    // Overwriting needs the user's confirmation; without a message dialog an existing file is
    // never replaced.
    if (QFileInfo::exists(name) &&
        !(main_.messageDialog &&
          main_.messageDialog->AskConfirm(service::Text(lang, ServiceText::FileExists))))
        return;
    std::vector<uint8_t> data;
    if (c == Power1 || c == Power2) {
        // Profiles come from the bytes last shown, the two lamp-held curves from the worker's
        // buffers under the hold.
        data = shownProfiles_[static_cast<size_t>(c)];
    } else {
        WorkerHold hold(*w);
        if (c == Degradation)
            data.assign(w->DegradationCurve.begin(), w->DegradationCurve.end());
        else
            data.assign(w->LuxTempCurve.begin(), w->LuxTempCurve.end());
    }
    const std::vector<uint8_t> image = files::BuildCurveFile(KindOf(c), data.data(), data.size());
    // An empty image means the curve could not be built into a file, which is reported as a point
    // out of range.
    if (image.empty()) {
        Message(QString::fromStdString(
            files::CurveErrorText(files::CurveError::PointOutOfRange, KindOf(c))));
        return;
    }
    QString error;
    // The writer's own error text is shown when writing fails.
    if (!platform::WriteBinaryFile(name, image, error)) Message(error);
}
