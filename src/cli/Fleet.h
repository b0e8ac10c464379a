#pragma once
// What the commands for many lamps share: the lamps to work on (SERIAL... or --all), the
// access codes (--pin CODE or a file of them), Ctrl+C, progress on stderr and the scan.

#include "cli/Session.h"
#include "core/radio/Records.h"

#include <array>
#include <atomic>
#include <csignal>
#include <map>
#include <string>
#include <vector>

using LampAddress = std::array<uint8_t, 5>;

// --pin CODE (one code for every lamp) or --pin FILE: lines "SERIAL CODE", '#' comments,
// readable by its owner only. Codes are never printed.
class PinBook {
  public:
    // False with a message (naming no code) in `error`.
    bool Parse(const std::string& arg, std::string& error);
    // The code for `serial`: its own line, else the single code, else empty (default).
    std::string For(const std::string& serial) const;
    bool Given() const { return !single_.empty() || !bySerial_.empty(); }

  private:
    bool ReadFile(const std::string& path, std::string& error);
    std::string single_;
    std::map<std::string, std::string> bySerial_;
};

// The lamps named on the command line.
struct LampSelection {
    bool All = false;
    std::vector<LampAddress> Serials; // in the order given, no repeats
};

// Ctrl+C while a command for many lamps runs: the first asks to stop before the next lamp,
// the second to stop after the current radio command. The previous handler comes back
// when the object goes.
class StopSignals {
  public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    int Count() const;

  private:
    struct sigaction previous_ {};
};

// Progress on stderr: bars (the lamp's and the whole run's) on a terminal, plain lines
// otherwise. Nothing of it goes to stdout, which carries the results.
class FleetProgress {
  public:
    FleetProgress(CliContext& ctx, size_t lamps);
    void StartLamp(size_t index, const std::string& serial, const std::string& what);
    void Step(size_t done, size_t total); // the current lamp's part
    void Line(const std::string& text);   // a message of its own
    void EndLamp();

  private:
    void Draw();
    CliContext& ctx_;
    bool terminal_;
    size_t lamps_, index_ = 0;
    std::string serial_;
    int percent_ = -1;
    bool drawn_ = false;
};

// Scans for `seconds` and returns the lamps in the order they first answered.
std::vector<records::SearchReplyInfo> ScanLamps(Session& session, int seconds);

// A lamp text (Windows-1251 bytes) as UTF-8.
std::string LampTextOf(const std::string& cp1251);

// Whole seconds from 1 to 3600 for --seconds; false otherwise.
bool ParseSeconds(const std::string& text, int& out);

// Reads a --pin argument into `pins`; false with a message on ctx.Err.
bool ParsePinArgument(CliContext& ctx, const char* command, const std::string& arg, PinBook& pins);

// The first line of what the session wrote to an error stream, without the program name.
std::string ReasonOf(const std::string& errText);

// A table with a header row, columns padded to their widest cell.
void PrintTable(std::ostream& out, const std::vector<std::vector<std::string>>& rows);
