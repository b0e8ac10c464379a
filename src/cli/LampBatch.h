#pragma once
// The frame of a command that works on several lamps in one session: SERIAL... or --all
// (every lamp a scan finds), one lamp after the other, the session's own error lines kept
// as each lamp's reason, and a summary at the end.

#include "cli/Session.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

struct BatchArgs {
    std::vector<std::string> Words; // the command's leading words (such as FILE)
    std::vector<std::array<uint8_t, 5>> Addresses;
    bool All = false;
    std::string Pin;
    std::vector<std::string> Flags;            // the command's own switches given
    std::map<std::string, std::string> Values; // the command's own options with a value
    bool Has(const std::string& flag) const;
};

// Parses `words` leading words, then serials, --all, --pin CODE, the switches in `flags`
// and the options with a value in `valueOptions`. False with a usage message on ctx.Err.
bool ParseBatchArgs(CliContext& ctx, const char* command, size_t words,
                    std::initializer_list<const char*> flags,
                    std::initializer_list<const char*> valueOptions, BatchArgs& out);

struct BatchLamp {
    std::array<uint8_t, 5> Address{};
    std::string Serial;
    std::string Pin; // the code to open it with (empty: the default one)
};

struct BatchResult {
    enum class Kind { Done, Unchanged, Skipped, Failed };
    Kind What = Kind::Failed;
    std::string Detail; // empty for a failure: the session's last error line is taken
};

class LampBatch {
  public:
    LampBatch(CliContext& ctx, const char* command);
    ~LampBatch();

    // Opens the session and, with --all, scans for the lamps; busy lamps are skipped, a
    // lamp marked as having its own code is opened with --pin, the others with the
    // default code. False (with a message) when there is nothing to work on.
    bool Start(const BatchArgs& args);
    Session& LampSession() { return *session_; }
    // Runs `work` for each lamp in turn.
    void Run(const std::function<BatchResult(const BatchLamp&)>& work);
    // Prints the summary (with more than one lamp) and gives the exit code: 1 when any lamp
    // failed, else 0.
    int Finish(const char* doneWord);
    // Moves what the session reported to the real error stream; returns its last line.
    std::string FlushErrors();

  private:
    CliContext& ctx_;
    std::string command_;
    std::ostringstream captured_;
    std::unique_ptr<CliContext> sessionCtx_;
    std::unique_ptr<Session> session_;
    std::vector<BatchLamp> lamps_;
    std::vector<std::pair<std::string, BatchResult>> results_;
};
