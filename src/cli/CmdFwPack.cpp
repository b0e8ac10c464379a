// fw-pack: builds a genuine firmware file from a raw image.

#include "cli/Cli.h"
#include "core/firmware/Frames.h"
#include "core/firmware/Pack.h"

#include <fstream>
#include <ostream>
#include <utility>

namespace {

int FwPack(CliContext& ctx) {
    firmware::PackRequest req;
    std::string image, out;
    bool haveModel = false, haveVersion = false;
    const auto& a = ctx.Args;
    for (size_t i = 0; i < a.size(); ++i) {
        // value() copies the next argument into `into` and advances i past it, so the loop skips
        // the consumed value. At the last argument it returns false, and the option itself is
        // reported as bad.
        auto value = [&](std::string& into) {
            if (i + 1 >= a.size()) return false;
            into = a[++i];
            return true;
        };
        std::string size;
        bool ok = true;
        if (a[i] == "--model") {
            ok = value(req.Model);
            // haveModel only records that the option appeared, even with an empty text. Emptiness
            // is checked separately below so the message can name the option.
            haveModel = true;
        } else if (a[i] == "--version") {
            ok = value(req.Version);
            haveVersion = true;
        } else if (a[i] == "--image") {
            ok = value(image);
        } else if (a[i] == "--out") {
            ok = value(out);
        } else if (a[i] == "--frame-size") {
            // The size must be one to five decimal digits, which keeps std::stoul from throwing or
            // overflowing. For example, "512" gives 512, while "0x20", "" and "123456" are
            // rejected.
            ok = value(size) && !size.empty() && size.size() <= 5 &&
                 size.find_first_not_of("0123456789") == std::string::npos;
            if (ok) req.FrameLength = std::stoul(size);
        } else {
            ok = false;
        }
        if (!ok) {
            ctx.Err << "fw-pack: bad argument \"" << a[i] << "\"\n";
            return 2;
        }
    }
    // Each required option must appear, and the image and output paths must not be empty.
    if (!haveModel || !haveVersion || image.empty() || out.empty()) {
        ctx.Err << "fw-pack: --model, --version, --image and --out are required\n";
        return 2;
    }
    // The loop walks pointers to both texts, so one message names whichever option, --model or
    // --version, was given an empty text.
    for (const auto& [name, text] :
         {std::pair{"--model", &req.Model}, {"--version", &req.Version}}) {
        if (text->empty()) {
            ctx.Err << "fw-pack: " << name << " needs a text\n";
            return 2;
        }
    }
    std::string why;
    if (!firmware::ReadWholeFile(image, req.Image, firmware::MaxFileSize, &why)) {
        ctx.Err << "fw-pack: cannot read image " << image << ": " << why << "\n";
        return 1;
    }
    std::vector<uint8_t> file;
    std::string error;
    // PackFirmware builds the whole file in memory; nothing is written unless it succeeds.
    if (!firmware::PackFirmware(ctx.Constants, req, file, error)) {
        ctx.Err << "fw-pack: " << error << "\n";
        return 1;
    }
    // This is only a warning: the file is still written when the frame length less two exceeds the
    // upload frame-part limit.
    if (req.FrameLength - 2 > firmware::MaxFramePart)
        ctx.Err << "fw-pack: warning: frames of " << req.FrameLength
                << " bytes are too large to upload\n";
    // The output is opened with trunc, so an existing file of that name is emptied before the
    // write.
    std::ofstream f(out, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    f.close();
    // The stream state is tested after close, so a failed open, write or final flush all end here
    // with exit 1.
    if (!f) {
        ctx.Err << "fw-pack: cannot write " << out << "\n";
        return 1;
    }
    // On success the path and the packed file's size in bytes are printed to standard output.
    ctx.Out << out << ": " << file.size() << " bytes\n";
    return 0;
}

} // namespace

DOROZ_CLI_COMMAND(
    "fw-pack", "fw-pack --model TEXT --version TEXT --image FILE --out FILE.enc [--frame-size N]",
    FwPack);
