// fw-update: loads a firmware file into a lamp, with the checks the settings screen makes
// first and a progress bar while the frames go out.

#include "cli/FleetUpdate.h"
#include "cli/Session.h"
#include "core/firmware/Frames.h"
#include "core/firmware/Upload.h"
#include "core/radio/Records.h"

#include <filesystem>
#include <iostream>
#include <ostream>
#include <string>
#include <unistd.h>

namespace {

// The update's texts, as the settings screen shows them (English).
const char* const TextEmpty = "Selected file is empty";
// These texts keep the dialog's "\r\n" line breaks. OneLine flattens them for the terminal, and
// FailureText appends a position to the ones ending in "(".
const char* const TextDone = "Firmware successfully uploaded!";
const char* const TextNoFile = "Particular firmware file was not found";
const char* const TextNoUpdateMode = "Failed to switch the Lamp\r\nto update mode";
const char* const TextNoReopen = "Cannot access the Lamp\r\nin update mode";
const char* const TextFrameCrc = "Frame of firmware\r\nfile CRC error\r\n(";
const char* const TextFileCrc = "Firmware file\r\nCRC error";
const char* const TextStopped = "Firmware update stopped\r\n(";
const char* const TextFileMissing = "File does not exist";
const char* const TextUnsuitable = "The firmware file\r\nis not suitable for this device!";
const char* const TextAskUnsuitable =
    "The firmware file\r\nis not suitable for this device!\r\nContinue?";
const char* const TextAskSure =
    "Update to improper firmware \r\ncan damage the device!\r\nAre you sure?";

// The texts are made for a dialog; a terminal gets them on one line.
std::string OneLine(const std::string& text) {
    // Each CRLF pair becomes a single space, except at the start, after a space or after '('. A
    // lone '\r' or '\n' is kept as it is.
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            // The space check handles texts such as "firmware \r\ncan", which yields "firmware
            // can" rather than a double space. The '(' check keeps "(" next to the number appended
            // after it.
            if (!out.empty() && out.back() != ' ' && out.back() != '(') out += ' ';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Maps an upload failure reason to its dialog text. For a frame CRC error or a stop, the position
// goes in parentheses: reason UploadFrameBad with position 12 gives "Frame of firmware\r\nfile CRC
// error\r\n(12)", which OneLine turns into "Frame of firmware file CRC error (12)".
std::string FailureText(uintptr_t reason, intptr_t position) {
    switch (reason) {
    case firmware::UploadFileMissing:
        return TextNoFile;
    case firmware::UploadNoUpdateMode:
        return TextNoUpdateMode;
    case firmware::UploadCannotReopen:
        return TextNoReopen;
    case firmware::UploadFrameBad:
        return std::string(TextFrameCrc) + std::to_string(position) + ")";
    case firmware::UploadFileCrcBad:
        return TextFileCrc;
    case firmware::UploadStopped:
        return std::string(TextStopped) + std::to_string(position) + ")";
    default:
        // An unlisted reason code is shown as its number.
        return "Firmware update failed (" + std::to_string(reason) + ")";
    }
}

// A yes/no question on the terminal; without one (or at its end) the answer is no.
bool Ask(CliContext& ctx, const char* question) {
    // The question is printed even when stdin is not a terminal, so a script's output shows what
    // was refused.
    ctx.Out << OneLine(question) << " [y/N] " << std::flush;
    if (!isatty(STDIN_FILENO)) {
        ctx.Out << "\n";
        return false;
    }
    std::string answer;
    // Only "y", "Y" and "yes" count as yes. "YES", "y " and end of input all answer no.
    if (!std::getline(std::cin, answer)) return false;
    return answer == "y" || answer == "Y" || answer == "yes";
}

// ProgressBar redraws one line in place with '\r', and only when the whole percentage changes.
// shown_ is -1 until the first draw.
class ProgressBar {
  public:
    explicit ProgressBar(std::ostream& out) : out_(out) {}
    void Show(uintptr_t sent, intptr_t total) {
        // A zero or negative total draws nothing and leaves shown_ unchanged, so End then prints
        // no newline.
        if (total <= 0) return;
        // For example, 30000 of 120000 bytes gives 25 percent and 25 * 40 / 100 = 10 '#' followed
        // by 30 '.'.
        const int percent = static_cast<int>(sent * 100 / static_cast<uintptr_t>(total));
        if (percent == shown_) return;
        shown_ = percent;
        const int filled = percent * Width / 100;
        out_ << "\r[" << std::string(filled, '#') << std::string(Width - filled, '.') << "] "
             << percent << "% " << sent << "/" << total << " bytes" << std::flush;
    }
    void End() {
        // End writes the closing newline only if a bar was drawn, then resets shown_, so a second
        // End call prints nothing.
        if (shown_ >= 0) out_ << "\n";
        shown_ = -1;
    }

  private:
    static constexpr int Width = 40;
    std::ostream& out_;
    int shown_ = -1;
};

// The one-lamp order is SERIAL FILE (a serial is ten hex digits); anything else is the
// order for many lamps, FILE SERIAL... or FILE --all.
bool OneLampOrder(const std::vector<std::string>& args) {
    // words collects the plain arguments. Options that take a value skip that value, so a PIN or a
    // directory is never mistaken for a serial or FILE.
    std::vector<std::string> words;
    for (size_t i = 0; i < args.size(); ++i) {
        // --all anywhere selects the many-lamp order at once.
        if (args[i] == "--all") return false;
        if (args[i] == "--pin" || args[i] == "--backup-dir" || args[i] == "--seconds") {
            ++i;
            continue;
        }
        if (args[i].rfind("--", 0) != 0) words.push_back(args[i]);
    }
    std::array<uint8_t, 5> address;
    // With no words the one-lamp path is taken, so its own parser reports the missing arguments.
    if (words.empty()) return true;
    if (!ParseSerial(words[0], address)) return false;
    // The one-lamp order applies when the first word is a serial and it is either alone or
    // followed by a single non-serial. For example, "SERIAL fw.enc" is one lamp; "fw.enc SERIAL"
    // and "SERIAL SERIAL" go to the fleet update.
    return words.size() == 1 || (words.size() == 2 && !ParseSerial(words[1], address));
}

int FwUpdate(CliContext& ctx) {
    if (!OneLampOrder(ctx.Args)) return FleetFwUpdate(ctx);
    LampArgs args;
    if (!ParseLampArgs(ctx, "fw-update", {"--force"}, args, true)) return 2;
    // After the lamp arguments are parsed, exactly one word, FILE, must remain.
    if (args.Rest.size() != 1) {
        ctx.Err << "fw-update: " << (args.Rest.empty() ? "FILE is required" : "one FILE only")
                << "\n";
        return 2;
    }
    const std::string path = args.Rest[0];
    std::error_code ec;
    // The file's existence is checked before any radio work starts. ec keeps a filesystem error
    // from throwing, and such an error counts as missing.
    if (!std::filesystem::is_regular_file(path, ec)) {
        ctx.Err << "fw-update: " << TextFileMissing << ": " << path << "\n";
        return 1;
    }

    Session session(ctx);
    // The transceiver, the lamp and then its settings are opened in that order. The chain stops at
    // the first step that fails, with exit 1.
    if (!session.Open() || !session.OpenLamp(args.Address, args.Pin) || !session.OpenSettings())
        return 1;
    LampWorker& worker = session.Worker();

    // A model or version mismatch ends the update; unlike the family check below, --force does not
    // override it.
    if (!firmware::CompareModelVersion(&worker, path)) {
        ctx.Err << "fw-update: " << OneLine(TextUnsuitable) << "\n";
        session.LeaveLamp();
        return 1;
    }
    std::string model;
    {
        // The worker's images are shared with its thread, so each access in this command is made
        // inside a WorkerHold.
        WorkerHold hold(worker);
        ByteView info(worker.EditImage.data() + LampWorker::InfoOffset, LampWorker::InfoSize);
        model = records::InfoBlock.Model.Get(info);
    }
    // The firmware family matters only for this model.
    if (model == "VLM-2" && firmware::CheckFirmwareVersion(ctx.Constants, path) !=
                                firmware::CheckFirmwareVersion_2(&worker)) {
        if (args.Has("--force")) {
            ctx.Err << "fw-update: warning: " << OneLine(TextUnsuitable) << "\n";
        } else if (!Ask(ctx, TextAskUnsuitable) || !Ask(ctx, TextAskSure)) {
            ctx.Err << "fw-update: cancelled\n";
            session.LeaveLamp();
            return 1;
        }
    }

    {
        WorkerHold hold(worker);
        // The path is handed to the worker under the hold, before the upload is installed and the
        // worker state is requested.
        worker.FirmwareFile = path;
    }
    firmware::InstallFirmwareUpload(worker);
    // From here the upload runs in the worker; this thread only reads its messages, and the
    // request fails if the worker is busy.
    if (!worker.RequestState(WorkerState::Firmware, &session)) {
        ctx.Err << "fw-update: the radio worker is busy\n";
        return 1;
    }
    ProgressBar bar(ctx.Out);
    // Each frame is one command; its retries end well within this much worker time (the
    // two seconds of the update-mode pause included).
    constexpr int64_t FrameTimeoutMs = 60 * 1000;
    for (;;) {
        // Besides the two requested messages, the transceiver-lost and lamp-lost events are
        // handled just below. No message within 60 s ends the command.
        auto ev = session.WaitFor({MsgFirmwareProgress, MsgFirmwareFailed}, FrameTimeoutMs);
        if (!ev) {
            bar.End();
            ctx.Err << "fw-update: no word from the radio worker\n";
            return 1;
        }
        // Losing the transceiver or the lamp mid-upload ends the command. The bar's line is closed
        // first so the error starts on a fresh line.
        if (ev->Msg == MsgTransceiverLost || ev->Msg == MsgLampLost) {
            bar.End();
            ctx.Err << "fw-update: "
                    << (ev->Msg == MsgTransceiverLost ? "the transceiver was lost"
                                                      : "the lamp stopped answering")
                    << "\n";
            return 1;
        }
        if (ev->Msg == MsgFirmwareFailed) {
            bar.End();
            ctx.Err << "fw-update: " << OneLine(FailureText(ev->WParam, ev->LParam)) << "\n";
            return 1;
        }
        // In a progress message, WParam is the number of bytes sent and LParam the total.
        const uintptr_t sent = ev->WParam;
        const intptr_t total = ev->LParam;
        // A 0 of 0 report means the firmware file has no content, and it is reported as TextEmpty.
        if (sent == 0 && total == 0) {
            ctx.Err << "fw-update: " << TextEmpty << "\n";
            return 1;
        }
        bar.Show(sent, total);
        // Completion is detected when the bytes sent reach the total, so a 0-byte total never
        // counts as done.
        if (total > 0 && sent == static_cast<uintptr_t>(total)) {
            bar.End();
            ctx.Out << TextDone << "\n";
            return 0;
        }
    }
}

// The help text is printed by the command framework together with the usage line below.
constexpr char kHelp[] =
    "One lamp: fw-update SERIAL FILE loads FILE into the lamp, with the checks of the\n"
    "settings screen (questions on a terminal, --force answers them yes).\n"
    "Many lamps: fw-update FILE SERIAL... or FILE --all scans (--seconds N, default 3),\n"
    "then updates the lamps of the file's model one at a time, each backed up first into\n"
    "--backup-dir DIR (default: here; --no-backup skips it). Other models are skipped,\n"
    "busy and PIN-protected lamps too, each with the reason; a summary table ends it.\n"
    "  --pin CODE|FILE  the first access code, or a file of SERIAL CODE lines (chmod 600)\n"
    "  --force          update a VLM-2 whose firmware family differs from the file's\n"
    "Progress goes to stderr. Ctrl+C once: the current lamp finishes (an upload runs to\n"
    "its end), no further lamp starts. Twice: stops after the current radio command; the\n"
    "summary names a lamp left in update mode.\n"
    "Exit status 0 only when every lamp asked for (with --all: of the file's model) was\n"
    "updated.\n";

} // namespace

DOROZ_CLI_COMMAND_HELP("fw-update",
                       "fw-update SERIAL FILE [--pin CODE] [--force] | fw-update FILE "
                       "SERIAL...|--all [--pin CODE|FILE] [--backup-dir DIR] [--no-backup] "
                       "[--seconds N] [--force]",
                       kHelp, FwUpdate);
