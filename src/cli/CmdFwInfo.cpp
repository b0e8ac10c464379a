// fw-info: what a firmware file holds and whether it would upload.

#include "cli/Cli.h"
#include "cli/Json.h"
#include "core/firmware/Frames.h"
#include "core/firmware/Inspect.h"
#include "core/text/CodePage.h"

#include <cstdio>
#include <ostream>

namespace {

// Header and version texts are file bytes, read as the lamps' code page.
QJsonValue FileText(const std::string& s) {
    // The raw bytes are converted from the lamps' code page to UTF-8 before JsonText, so non-ASCII
    // bytes keep their meaning in JSON.
    return JsonText(AnsiToUtf8(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
}

// The plain listing does no code-page decoding. Each byte outside printable ASCII (0x20 to 0x7E)
// becomes '?', so "v1" followed by byte 0xE9 prints as "v1?".
std::string PlainText(const std::string& s) {
    std::string out;
    for (unsigned char c : s)
        out += (c < 0x20 || c > 0x7E) ? '?' : static_cast<char>(c);
    return out;
}

int FwInfo(CliContext& ctx) {
    std::string path;
    bool json = false;
    for (const auto& a : ctx.Args) {
        if (a == "--json") {
            json = true;
        } else if (path.empty() && a.rfind("--", 0) != 0) {
            path = a;
        } else {
            ctx.Err << "fw-info: bad argument \"" << a << "\"\n";
            return 2;
        }
    }
    if (path.empty()) {
        ctx.Err << "fw-info: FILE is required\n";
        return 2;
    }
    std::vector<uint8_t> file;
    std::string why;
    // The whole file is read into memory under the firmware size limit; why receives the reason
    // for a failure.
    if (!firmware::ReadWholeFile(path, file, firmware::MaxFileSize, &why)) {
        ctx.Err << "fw-info: cannot read " << path << ": " << why << "\n";
        return 1;
    }
    auto info =
        firmware::InspectFirmware(ctx.Constants, file.data(), file.size(), firmware::MaxFramePart);
    // Exit status 0 needs all three checks to pass: the file is long enough, the CRC holds and no
    // frame error was found. Otherwise the details are still printed and the status is 1.
    const bool sound = info.LongEnough && info.CrcHolds && !info.FrameError;
    if (json) {
        QJsonObject o{{"file", JsonText(path)},
                      {"model", FileText(info.Model)},
                      {"version", FileText(info.Version)},
                      {"frames", qint64(info.FrameCount)},
                      {"image_bytes", qint64(info.ImageLength)},
                      {"stream_bytes", qint64(info.StreamLength)},
                      {"crc_ok", info.CrcHolds},
                      {"frame_error", QJsonValue::Null}};
        // frame_error stays JSON null unless a frame error was found. In that case it is replaced
        // by an object holding the error text and its byte position.
        if (info.FrameError)
            o.insert("frame_error", QJsonObject{{"text", JsonText(info.FrameErrorText)},
                                                {"position", qint64(info.FrameErrorPosition)}});
        PrintJson(ctx.Out, o);
    } else {
        ctx.Out << "model:       " << PlainText(info.Model) << "\n"
                << "version:     " << (info.Version.empty() ? "(none)" : PlainText(info.Version))
                << "\n"
                << "frames:      " << info.FrameCount << "\n"
                << "image:       " << info.ImageLength << " bytes\n"
                << "crc-32:      " << (info.CrcHolds ? "ok" : "WRONG") << "\n"
                << "frame error: ";
        // A file that is too short is reported ahead of any frame-error text, since the first
        // check on the line is LongEnough.
        if (!info.LongEnough)
            ctx.Out << "file shorter than 20 bytes\n";
        else if (info.FrameError)
            ctx.Out << info.FrameErrorText << " at byte " << info.FrameErrorPosition << "\n";
        else
            ctx.Out << "none\n";
    }
    return sound ? 0 : 1;
}

} // namespace

DOROZ_CLI_COMMAND("fw-info", "fw-info FILE [--json]", FwInfo);
