// curve: one calibration curve of a lamp to its file (--out), or a file to the lamp (--in),
// confirmed by reading the curve back.

#include "cli/ServiceAccess.h"
#include "core/files/CurveFile.h"
#include "core/radio/Records.h"
#include "platform/BinaryFile.h"

#include <algorithm>
#include <cstring>
#include <ostream>

namespace {

using files::CurveKind;

// Worker time for the curves to arrive and for a written curve to come back.
constexpr int64_t kCurveTimeoutMs = 60000;
constexpr qint64 kMaxCurveFile = 4096;

struct CurveChoice {
    const char* name;
    CurveKind kind;
    size_t profileOffset; // power-brightness: where in the service block
    size_t writeByte;     // PendingFlags byte and bit of the write
    uint8_t writeBit;
    uint8_t readBit; // PendingFlags byte 2: the read of a lamp-held curve
};
constexpr CurveChoice kCurves[] = {
    {"power1", CurveKind::PowerBrightness, 19, 4, 0x20, 0},
    {"power2", CurveKind::PowerBrightness, 41, 4, 0x40, 0},
    {"degradation", CurveKind::Degradation, 0, 4, 0x80, 0x08},
    {"luxtemp", CurveKind::LuxTemp, 0, 5, 0x01, 0x10},
};

std::vector<uint8_t> Received(LampWorker& w, const CurveChoice& c) NO_THREAD_SAFETY_ANALYSIS {
    switch (c.kind) {
    case CurveKind::Degradation:
        return {w.DegradationCurve.begin(), w.DegradationCurve.end()};
    case CurveKind::LuxTemp:
        return {w.LuxTempCurve.begin(), w.LuxTempCurve.end()};
    default: {
        const auto at = w.LampImage.begin() +
                        static_cast<std::ptrdiff_t>(LampWorker::ServiceOffset + c.profileOffset);
        return {at, at + 22};
    }
    }
}

int Curve(CliContext& ctx) {
    std::optional<std::string> serviceCode, out, in;
    if (!TakeOption(ctx, "curve", "--service-code", serviceCode) ||
        !TakeOption(ctx, "curve", "--out", out) || !TakeOption(ctx, "curve", "--in", in))
        return 2;
    // The curve's name is the word after the serial.
    LampArgs args;
    if (!ParseLampArgs(ctx, "curve", {}, args, true)) return 2;
    if (args.Rest.size() != 1) {
        ctx.Err << "curve: name one curve: power1, power2, degradation or luxtemp\n";
        return 2;
    }
    const auto* choice = std::find_if(std::begin(kCurves), std::end(kCurves),
                                      [&](const CurveChoice& c) { return args.Rest[0] == c.name; });
    if (choice == std::end(kCurves)) {
        ctx.Err << "curve: \"" << args.Rest[0]
                << "\" is not a curve (power1, power2, degradation, luxtemp)\n";
        return 2;
    }
    if (out.has_value() == in.has_value()) {
        ctx.Err << "curve: give either --out FILE or --in FILE\n";
        return 2;
    }
    const CurveChoice& c = *choice;
    const files::CurveFormat& format = files::FormatOf(c.kind);

    // A file to load is checked before the lamp is disturbed.
    std::vector<uint8_t> wanted;
    if (in) {
        std::vector<uint8_t> bytes;
        QString error;
        const QString path = QString::fromStdString(*in);
        // Room for any curve file and a little more, so that a file of another kind or a
        // longer one is named for what it is; anything larger is refused unread.
        if (!platform::ReadBinaryFile(path, kMaxCurveFile, bytes, error)) {
            ctx.Err << "curve: " << error.toStdString() << "\n";
            return 1;
        }
        if (const auto kind = files::KindFromMagic(bytes.data(), bytes.size());
            kind && *kind != c.kind) {
            ctx.Err << "curve: " << *in << " holds a " << files::FormatOf(*kind).Name
                    << " curve, not a " << format.Name << " curve\n";
            return 1;
        }
        const files::CurveRead read = files::ParseCurveFile(c.kind, bytes.data(), bytes.size());
        if (read.Error != files::CurveError::None) {
            ctx.Err << "curve: " << *in << ": " << files::CurveErrorText(read.Error, c.kind)
                    << "\n";
            return 1;
        }
        wanted = read.Data;
    }

    Session session(ctx);
    if (!session.Open() || !session.OpenLamp(args.Address, args.Pin) || !session.OpenSettings() ||
        !OpenService(session, ctx, serviceCode))
        return 1;
    LampWorker& w = session.Worker();
    // Entering the service settings reads both lamp-held curves; wait for them first, so
    // that no read in flight overwrites the curve being written.
    if (!session.WaitUntil(
            [](LampWorker& lw)
                NO_THREAD_SAFETY_ANALYSIS { return (lw.PendingFlags[2] & (0x08 | 0x10)) == 0; },
            kCurveTimeoutMs)) {
        ctx.Err << "curve: the lamp did not send its curves\n";
        session.LeaveLamp();
        return 1;
    }

    if (out) {
        std::vector<uint8_t> data;
        {
            WorkerHold hold(w);
            data = Received(w, c);
        }
        session.LeaveLamp();
        const std::vector<uint8_t> image = files::BuildCurveFile(c.kind, data.data(), data.size());
        if (image.empty()) {
            ctx.Err << "curve: the lamp's " << format.Name
                    << " curve holds a point out of range; nothing written\n";
            return 1;
        }
        QString error;
        if (!platform::WriteBinaryFile(QString::fromStdString(*out), image, error)) {
            ctx.Err << "curve: " << error.toStdString() << "\n";
            return 1;
        }
        ctx.Out << "wrote the " << format.Name << " curve of " << SerialText(args.Address) << " to "
                << *out << " (" << image.size() << " bytes)\n";
        return 0;
    }

    {
        WorkerHold hold(w);
        switch (c.kind) {
        case CurveKind::Degradation:
            std::copy(wanted.begin(), wanted.end(), w.DegradationCurve.begin());
            break;
        case CurveKind::LuxTemp:
            std::copy(wanted.begin(), wanted.end(), w.LuxTempCurve.begin());
            break;
        default:
            std::copy(wanted.begin(), wanted.end(),
                      w.EditImage.begin() +
                          static_cast<std::ptrdiff_t>(LampWorker::ServiceOffset + c.profileOffset));
        }
        w.PendingFlags[c.writeByte] |= c.writeBit;
    }
    w.Wake();
    // Confirmed when the write is through and the lamp's own copy, read back after it,
    // equals the file's curve.
    const bool confirmed = session.WaitUntil(
        [&](LampWorker& lw) NO_THREAD_SAFETY_ANALYSIS {
            if (lw.PendingFlags[c.writeByte] & c.writeBit) return false;
            if (c.readBit && (lw.PendingFlags[2] & c.readBit)) return false;
            return Received(lw, c) == wanted;
        },
        kCurveTimeoutMs);
    session.LeaveLamp();
    if (!confirmed) {
        ctx.Err << "curve: the lamp did not confirm the " << format.Name << " curve\n";
        return 1;
    }
    ctx.Out << "loaded " << *in << " into the " << format.Name << " curve of "
            << SerialText(args.Address) << "; the lamp reports it back\n";
    return 0;
}

} // namespace

DOROZ_CLI_COMMAND("curve",
                  "curve SERIAL power1|power2|degradation|luxtemp [--pin CODE] "
                  "[--service-code CODE] --out FILE | --in FILE",
                  Curve);
