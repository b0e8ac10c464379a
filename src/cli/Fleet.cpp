/*
 * Shared support for commands that act on many lamps. PinBook turns a --pin argument into either
 * one code for all lamps or a table of codes read from a private file. StopSignals counts Ctrl+C
 * presses in one process-wide atomic counter, from its construction until its destruction restores
 * the old handler. FleetProgress writes the current lamp's progress to ctx.Err, as bars redrawn in
 * place on a terminal and as occasional lines otherwise; StartLamp, Line and EndLamp end a drawn
 * bar with a newline before anything else is written. The free helpers scan for lamps, check
 * --seconds and --pin, shorten session error text and print aligned tables.
 */
#include "cli/Fleet.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A signal handler can reach nothing else; lock-free, so safe to touch from it.
std::atomic<int> stopCount{0};
// The handler below touches only this counter, so the build fails here rather than relying on a
// counter that might take a lock inside a signal handler.
static_assert(std::atomic<int>::is_always_lock_free);

// Only counts presses; StopSignals::Count reads the total, and callers decide what one or two
// presses mean.
void OnInterrupt(int) {
    stopCount.fetch_add(1);
}

// Upper limit on the PIN file's size, checked before the file is read.
constexpr off_t kMaxPinFileBytes = 64 * 1024;

// Strips spaces, tabs and carriage returns, so lines from files with CRLF endings parse the same;
// a blank line becomes empty.
std::string Trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

} // namespace

// ---- PinBook ---------------------------------------------------------------------------------

bool PinBook::Parse(const std::string& arg, std::string& error) {
    // Any argument naming an existing path is read as a PIN file, even if it would also be a valid
    // code; only a name that stat cannot find is taken as the code itself.
    struct stat st {};
    if (::stat(arg.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            error = "--pin " + arg + " is a folder";
            return false;
        }
        return ReadFile(arg, error);
    }
    // TypedCode only checks the code here; the array is thrown away and the text is stored.
    std::array<uint8_t, 16> code;
    if (!TypedCode(arg, code)) {
        error = "an access code has 1 to 16 characters";
        return false;
    }
    single_ = arg;
    return true;
}

bool PinBook::ReadFile(const std::string& path, std::string& error) {
    struct stat st {};
    // stat is called again here, so ReadFile refuses missing paths and non-regular files on its
    // own.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "PIN file " + path + " is not a plain file";
        return false;
    }
    // The codes open the lamps: a file others may read is refused, not silently used.
    if ((st.st_mode & 077) != 0 || st.st_uid != ::getuid()) {
        error =
            "PIN file " + path + " must be yours and readable by you only (chmod 600 " + path + ")";
        return false;
    }
    // Limits the file to 64 KiB before any line is read.
    if (st.st_size > kMaxPinFileBytes) {
        error = "PIN file " + path + " is larger than 64 KiB";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read PIN file " + path;
        return false;
    }
    // Line layout: SERIAL (10 hex digits), blanks, CODE (1 to 16 characters, no blanks).
    std::string line;
    // Numbering counts every line, blank and comment lines included, so the number in an error
    // matches the line in an editor.
    for (int number = 1; std::getline(in, line); ++number) {
        line = Trim(line);
        // The check runs after Trim, so an indented '#' line is also a comment.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string serial, code, extra;
        // Splits on whitespace; a third word lands in `extra` and makes the line invalid.
        words >> serial >> code >> extra;
        const std::string where = "PIN file " + path + " line " + std::to_string(number);
        LampAddress address;
        if (!ParseSerial(serial, address)) {
            error = where + ": not a serial number (10 hex digits)";
            return false;
        }
        std::array<uint8_t, 16> typed;
        if (code.empty() || !extra.empty() || !TypedCode(code, typed)) {
            error = where + ": needs SERIAL and one code of 1 to 16 characters";
            return false;
        }
        // Keyed by SerialText of the parsed address, not by the word as typed. If a serial appears
        // twice, the later line replaces the earlier one.
        bySerial_[SerialText(address)] = code;
    }
    // A file holding only comments and blank lines is refused.
    if (bySerial_.empty()) {
        error = "PIN file " + path + " holds no SERIAL CODE line";
        return false;
    }
    return true;
}

// Looks up the serial's own line first, then falls back to single_, which stays empty when the
// argument was a file.
std::string PinBook::For(const std::string& serial) const {
    if (auto it = bySerial_.find(serial); it != bySerial_.end()) return it->second;
    return single_;
}

// ---- StopSignals -----------------------------------------------------------------------------

StopSignals::StopSignals() {
    // Each new object resets the counter, so presses during an earlier run are not counted. With
    // SA_RESTART, system calls interrupted by the signal are restarted instead of failing, and the
    // old action is saved for the destructor.
    stopCount = 0;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &previous_);
}

StopSignals::~StopSignals() {
    sigaction(SIGINT, &previous_, nullptr);
}

int StopSignals::Count() const {
    return stopCount.load();
}

// ---- FleetProgress ---------------------------------------------------------------------------

FleetProgress::FleetProgress(CliContext& ctx, size_t lamps)
    : ctx_(ctx), terminal_(&ctx.Err == &std::cerr && ::isatty(STDERR_FILENO)), lamps_(lamps) {}

// EndLamp first ends any drawn bar line. Setting percent_ to -1 makes the lamp's first Step always
// count as a change.
void FleetProgress::StartLamp(size_t index, const std::string& serial, const std::string& what) {
    EndLamp();
    index_ = index;
    serial_ = serial;
    percent_ = -1;
    ctx_.Err << "[" << index + 1 << "/" << lamps_ << "] " << serial << ": " << what << "\n";
}

// The percentage is rounded down: 37 of 120 gives 30. When stderr is not a terminal, a line is
// written only when a new quarter is reached. For the steps 10, 30, 60 and 100 this writes "30%",
// "60%" and "100%". At the first call, -1/25 and 0/25 are both 0, so 0% writes nothing.
void FleetProgress::Step(size_t done, size_t total) {
    if (total == 0) return;
    const int percent = static_cast<int>(done * 100 / total);
    if (percent == percent_) return;
    const int before = percent_;
    percent_ = percent;
    if (terminal_) {
        Draw();
    } else if (before / 25 != percent / 25 || percent == 100) {
        ctx_.Err << "[" << index_ + 1 << "/" << lamps_ << "] " << serial_ << ": " << percent
                 << "%\n";
    }
}

// Each bar is 30 characters wide: 50% gives 15 '#' and 15 '.', and the starting -1 is clamped to
// an empty bar. The overall figure treats earlier lamps as done: the third lamp (index 2) of 4 at
// 50% gives (200 + 50) / 4 = 62. The leading '\r' overwrites the previous drawing, and the
// explicit flush is needed because no newline follows.
void FleetProgress::Draw() {
    constexpr int Width = 30;
    auto bar = [](int percent) {
        const int filled = std::clamp(percent, 0, 100) * Width / 100;
        return "[" + std::string(filled, '#') + std::string(Width - filled, '.') + "]";
    };
    const int overall =
        lamps_ ? static_cast<int>((index_ * 100 + std::max(percent_, 0)) / lamps_) : 100;
    ctx_.Err << "\r" << serial_ << " " << bar(percent_) << " " << percent_ << "%  all "
             << bar(overall) << " " << index_ + 1 << "/" << lamps_ << std::flush;
    // Records that a newline is owed before the next line of text.
    drawn_ = true;
}

void FleetProgress::Line(const std::string& text) {
    EndLamp();
    ctx_.Err << text << "\n";
}

void FleetProgress::EndLamp() {
    if (drawn_) ctx_.Err << "\n";
    drawn_ = false;
}

// ---- shared helpers --------------------------------------------------------------------------

std::vector<records::SearchReplyInfo> ScanLamps(Session& session, int seconds) {
    // Listens for seconds × 1000 ms. Events that are not search replies, and replies that fail to
    // decode, are ignored. A lamp that answers again keeps its first position, but its entry takes
    // the newest reply.
    std::vector<records::SearchReplyInfo> lamps;
    session.Collect(int64_t(seconds) * 1000, [&](const SessionEvent& ev) {
        records::SearchReplyInfo info;
        if (ev.Msg != MsgSearchReply ||
            !records::DecodeSearchReply(ByteView(ev.Data.data(), ev.Data.size()), info))
            return;
        auto it = std::find_if(lamps.begin(), lamps.end(),
                               [&](const auto& l) { return l.Serial == info.Serial; });
        if (it == lamps.end())
            lamps.push_back(info);
        else
            *it = info;
    });
    return lamps;
}

std::string LampTextOf(const std::string& cp1251) {
    return LampText(reinterpret_cast<const uint8_t*>(cp1251.data()), cp1251.size());
}

// With at most four characters that are all digits, atoi cannot overflow. Leading zeros pass, so
// "0060" gives 60, while "0" and "3601" fail the range check.
bool ParseSeconds(const std::string& text, int& out) {
    if (text.empty() || text.size() > 4) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    const int v = std::atoi(text.c_str());
    if (v < 1 || v > 3600) return false;
    out = v;
    return true;
}

bool ParsePinArgument(CliContext& ctx, const char* command, const std::string& arg, PinBook& pins) {
    std::string error;
    if (pins.Parse(arg, error)) return true;
    ctx.Err << command << ": " << error << "\n";
    return false;
}

// For example, "doroz-cli: no answer\nmore" becomes "no answer". An empty first line becomes
// "failed", so the detail column is never blank.
std::string ReasonOf(const std::string& errText) {
    std::string line = errText.substr(0, errText.find('\n'));
    constexpr std::string_view prefix = "doroz-cli: ";
    if (line.rfind(prefix, 0) == 0) line.erase(0, prefix.size());
    return line.empty() ? "failed" : line;
}

// Rows may differ in length; each column is as wide as its widest cell in any row. A cell's width
// counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so a two-byte letter counts
// once. Cells are separated by at least two spaces, and the last cell of a row is not padded.
void PrintTable(std::ostream& out, const std::vector<std::vector<std::string>>& rows) {
    std::vector<size_t> widths;
    auto width = [](const std::string& s) { // UTF-8 characters, not bytes
        return size_t(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
    };
    for (const auto& row : rows)
        for (size_t i = 0; i < row.size(); ++i) {
            if (widths.size() <= i) widths.push_back(0);
            widths[i] = std::max(widths[i], width(row[i]));
        }
    for (const auto& row : rows) {
        std::string line;
        for (size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            if (i + 1 < row.size()) line += std::string(widths[i] - width(row[i]) + 2, ' ');
        }
        out << line << "\n";
    }
}
