// doroz-cli's argument handling and commands with any words, against the built-in
// simulator. The input is the words after `--device sim`, one per line. Words that
// would pick another device or name a path outside the working folder are not tried,
// and the program runs in a fresh temporary folder with its home there too, so nothing
// outside it is read or written; hidapi and udev are stand-ins, so no device is touched.
// Every run must end with 0, 1 or 2, a usage error must say why, and no output may
// carry a code or key. DOROZ_FUZZ_ECHO=1 prints each run's exit code and output.

#include "FuzzTempDir.h"

#include "cli/Cli.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Secrets {
    std::vector<std::string> texts;
};

std::string Hex(const uint8_t* p, size_t n, const char* digits) {
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

struct Sandbox {
    fs::path root, work, config;
    std::string configText;
    Secrets secrets;
    Sandbox() {
        root = FuzzTempDir("cli");
        work = root / "work";
        config = root / "doroz.ini";
        std::ifstream in(DOROZ_TEST_CONFIG, std::ios::binary);
        configText.assign(std::istreambuf_iterator<char>(in), {});
        std::ofstream(config, std::ios::binary) << configText;
        for (const char* v :
             {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
            fs::create_directories(root / v);
            ::setenv(v, (root / v).c_str(), 1);
        }
        ::setenv("DOROZ_CONFIG", config.c_str(), 1);
        ::unsetenv("DOROZ_PACING");
        ::unsetenv("QT_LOGGING_RULES");

        ProtocolConstants c;
        std::string error;
        if (!LoadConstants(config, c, error)) std::abort();
        auto text = [&](const auto& a) { secrets.texts.emplace_back(a.begin(), a.end()); };
        text(c.UserCode);
        text(c.ServiceCode);
        text(c.CodeChangeConstant);
        for (const char* digits : {"0123456789abcdef", "0123456789ABCDEF"}) {
            secrets.texts.push_back(Hex(c.FirmwareKey.data(), c.FirmwareKey.size(), digits));
            secrets.texts.push_back(Hex(c.FirmwareIv.data(), c.FirmwareIv.size(), digits));
        }
    }
    // A fresh working folder and an intact settings file for every input.
    void Renew() {
        std::error_code ec;
        fs::current_path(root, ec);
        fs::remove_all(work, ec);
        fs::create_directories(work);
        fs::current_path(work);
        std::ofstream(config, std::ios::binary | std::ios::trunc) << configText;
    }
    bool Leaks(const std::string& s) const {
        for (const auto& t : secrets.texts)
            if (s.find(t) != std::string::npos) return true;
        return false;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Sandbox box;
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> args{"--device", "sim"};
    std::istringstream lines(input);
    for (std::string word; std::getline(lines, word);) {
        if (word.find('/') != std::string::npos || word == ".." || word.rfind("--device", 0) == 0 ||
            args.size() > 24)
            return -1;
        args.push_back(word);
    }
    if (box.Leaks(input)) return -1; // a code given on the command line may be echoed
    box.Renew();
    std::ostringstream out, err;
    const int code = RunCli(args, out, err);
    if (std::getenv("DOROZ_FUZZ_ECHO"))
        std::fprintf(stderr, "exit %d\n%s%s", code, out.str().c_str(), err.str().c_str());
    if (code < 0 || code > 2) __builtin_trap();
    if (code == 2 && err.str().empty()) __builtin_trap(); // a usage error must say why
    if (box.Leaks(out.str()) || box.Leaks(err.str())) __builtin_trap();
    return 0;
}
