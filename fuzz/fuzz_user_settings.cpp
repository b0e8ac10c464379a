// Any bytes as the user's settings file: the constants overlay either takes it or refuses
// it with a reason and changes nothing; the language setting reads without harm; and
// keeping a new language rewrites the file without losing or changing the user's own
// constants.

#include "FuzzTempDir.h"

#include "platform/LanguageStore.h"
#include "platform/UserConstants.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool Same(const ProtocolConstants& a, const ProtocolConstants& b) {
    return a.UserCode == b.UserCode && a.ServiceCode == b.ServiceCode &&
           a.CodeChangeConstant == b.CodeChangeConstant && a.FirmwareKey == b.FirmwareKey &&
           a.FirmwareIv == b.FirmwareIv && a.FrameCheck == b.FrameCheck && a.MapHost == b.MapHost &&
           a.Pacing == b.Pacing;
}

std::string path;

const std::string& Folder() {
    static const std::string dir = [] {
        ::unsetenv("DOROZ_PACING");
        return FuzzTempDir("settings");
    }();
    return dir;
}

// The shipped values stand under every user file (as the program loads them).
ProtocolConstants Load(bool& ok, std::string& error) {
    ProtocolConstants c;
    c.UserCode.fill('u');
    c.MapHost = "shipped";
    ok = platform::LoadUserConstants(path, c, error);
    return c;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static uint64_t count = 0;
    path = Folder() + "/settings.ini";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    // QSettings keeps what it read by file name and rereads only when the time stamp or
    // the size changed: a stamp of its own for every input.
    const timespec stamp{static_cast<time_t>(1'000'000'000 + count++), 0};
    const timespec times[2] = {stamp, stamp};
    if (std::fflush(f) != 0 || ::futimens(::fileno(f), times) != 0) std::abort();
    std::fclose(f);

    bool ok = false;
    std::string error;
    const ProtocolConstants first = Load(ok, error);
    if (!ok && error.empty()) __builtin_trap();
    ProtocolConstants untouched;
    untouched.UserCode.fill('u');
    untouched.MapHost = "shipped";
    if (!ok && !Same(first, untouched)) __builtin_trap();

    platform::LanguageStore store(QString::fromStdString(path));
    const int language = store.ReadLangKey();
    const int next = language == 1 ? 0 : 1;
    if (!store.SetLangKey(next)) {
        ::unlink(path.c_str());
        return 0;
    }
    if (store.ReadLangKey() != next) __builtin_trap(); // the choice was not kept
    if (ok) {
        bool again = false;
        const ProtocolConstants second = Load(again, error);
        if (!again || !Same(first, second)) __builtin_trap(); // the rewrite lost a value
    }
    ::unlink(path.c_str());
    return 0;
}
