/*
 * Reads the protocol constants from an INI-style file into ProtocolConstants, either requiring
 * every key (LoadConstants) or replacing only the keys that are present (OverlayConstants).
 * ReadIni first checks that the file exists, is a plain file and is at most 1 MiB, then turns it
 * into a "Section/Key" map. Apply parses each known key into a copy and writes the copy back only
 * when everything parsed, so a failure leaves the caller's values untouched. FindConstantsFile
 * chooses the path from an explicit argument, from DOROZ_CONFIG, or from two places relative to
 * the executable.
 */
#include "core/config/Constants.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <span>

#ifndef DOROZ_DATA_FROM_BIN
// Relative to the executable's own folder, to which FindConstantsFile joins it; a build may define
// another value.
#define DOROZ_DATA_FROM_BIN "../share/doroz"
#endif

namespace {

// 1 MiB; ReadIni refuses any file larger than this.
constexpr std::uintmax_t kMaxFileBytes = 1 << 20;
constexpr char kFileName[] = "doroz.ini";

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Requires exactly two hex digits per output byte, in either case: "0a1B" fills two bytes with
// 0x0A and 0x1B, and "0a1" fails on its length.
bool ParseHex(const std::string& text, std::span<uint8_t> out) {
    if (text.size() != out.size() * 2) return false;
    for (size_t i = 0; i < out.size(); ++i) {
        int hi = HexDigit(text[2 * i]), lo = HexDigit(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        out[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    return true;
}

// Requires exactly out.size() printable ASCII characters (0x20..0x7E), copied byte for byte; there
// is no padding, so a shorter value fails.
bool ParseText(const std::string& text, std::span<uint8_t> out) {
    if (text.size() != out.size()) return false;
    for (size_t i = 0; i < out.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c > 0x7E) return false;
        out[i] = c;
    }
    return true;
}

// Reads "Section/Key" -> value. Lines: "[Section]", "key = value", ';' or '#' comments;
// anything else is skipped (a key it hid shows up as missing).
bool ReadIni(const std::string& path, std::map<std::string, std::string>& values,
             std::string& error) {
    std::error_code ec;
    // The error-code overload does not throw; any failure here is reported as no such file.
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) {
        error = "cannot read settings file " + path + " (no such file)";
        return false;
    }
    if (std::filesystem::is_directory(status)) {
        error = "settings file " + path + " is a folder";
        return false;
    }
    if (!std::filesystem::is_regular_file(status)) {
        error = "settings file " + path + " is not a plain file";
        return false;
    }
    // A size that cannot be read sets ec and is refused with the same message.
    if (std::filesystem::file_size(path, ec) > kMaxFileBytes || ec) {
        error = "settings file " + path + " is larger than 1 MiB";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read settings file " + path;
        return false;
    }
    std::string section, line;
    while (std::getline(in, line)) {
        line = Trim(line);
        // Lines are trimmed first, so indented comments and section headers still count.
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line.front() == '[' && line.back() == ']') {
            section = Trim(line.substr(1, line.size() - 2));
            continue;
        }
        size_t eq = line.find('=');
        // A line without '=' is skipped. A later duplicate key replaces an earlier one, and keys
        // before any header get an empty section, as "/Key".
        if (eq == std::string::npos) continue;
        // Splits at the first '=', so a value may itself contain '='.
        values[section + "/" + Trim(line.substr(0, eq))] = Trim(line.substr(eq + 1));
    }
    // getline also stops at the end of the file; only bad() marks a real read error.
    if (in.bad()) {
        error = "cannot read settings file " + path;
        return false;
    }
    return true;
}

bool Apply(const std::string& path, bool complete, ProtocolConstants& out, std::string& error) {
    std::map<std::string, std::string> values;
    if (!ReadIni(path, values, error)) return false;

    // Works on a copy so that a malformed key halfway through leaves `out` as it was; only the
    // final assignment publishes the result.
    ProtocolConstants next = out;
    struct Field {
        const char* key;
        std::span<uint8_t> target;
        bool hex;
    };
    const Field fields[] = {
        {"Protocol/UserCode", next.UserCode, false},
        {"Protocol/ServiceCode", next.ServiceCode, false},
        {"Protocol/CodeChangeConstant", next.CodeChangeConstant, false},
        {"Firmware/Key", next.FirmwareKey, true},
        {"Firmware/Iv", next.FirmwareIv, true},
        {"Firmware/FrameCheck", next.FrameCheck, true},
    };
    auto missing = [&](const char* key) {
        error = "settings file " + path + " lacks the key " + key;
        return false;
    };
    // When complete is false, a missing key is skipped; this is how OverlayConstants keeps the
    // values already in `out`.
    for (const Field& f : fields) {
        auto it = values.find(f.key);
        if (it == values.end()) {
            if (complete) return missing(f.key);
            continue;
        }
        // The message names only the key and the path, never the value.
        if (!(f.hex ? ParseHex(it->second, f.target) : ParseText(it->second, f.target))) {
            error = std::string("malformed value for ") + f.key + " in " + path;
            return false;
        }
    }
    if (auto it = values.find("Map/Host"); it != values.end()) {
        // Map/Host takes any non-empty trimmed text as it stands.
        if (it->second.empty()) {
            error = "malformed value for Map/Host in " + path + " (empty)";
            return false;
        }
        next.MapHost = it->second;
    } else if (complete) {
        return missing("Map/Host");
    }
    if (auto it = values.find("Radio/Pacing"); it != values.end()) {
        if (!ParsePacing(it->second, next.Pacing)) {
            error = "malformed value for Radio/Pacing in " + path + " (fast or classic)";
            return false;
        }
    } else if (complete) {
        return missing("Radio/Pacing");
    }
    // Lets a whole test run take the other pacing without touching any file.
    if (const char* env = std::getenv("DOROZ_PACING"); env && *env) {
        if (!ParsePacing(env, next.Pacing)) {
            error = "malformed value for DOROZ_PACING (fast or classic)";
            return false;
        }
    }
    out = next;
    return true;
}

} // namespace

bool LoadConstants(const std::string& path, ProtocolConstants& out, std::string& error) {
    return Apply(path, true, out, error);
}

bool OverlayConstants(const std::string& path, ProtocolConstants& out, std::string& error) {
    std::error_code ec;
    // An empty path, or one that cannot be confirmed to exist, means there are no user settings:
    // the call succeeds and `out` is unchanged.
    if (path.empty() || !std::filesystem::exists(path, ec)) return true;
    return Apply(path, false, out, error);
}

bool ParsePacing(const std::string& text, RadioPacing& out) {
    std::string t;
    for (char c : text)
        t += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    // Letter case is ignored for ASCII, so "FAST" and "Classic" both parse; on failure `out` keeps
    // its value.
    if (t == "fast") return out = RadioPacing::Fast, true;
    if (t == "classic") return out = RadioPacing::Classic, true;
    return false;
}

const char* PacingName(RadioPacing pacing) {
    // Every value other than Classic is named "fast".
    return pacing == RadioPacing::Classic ? "classic" : "fast";
}

std::string FindConstantsFile(const std::string& explicitPath, std::string& error) {
    // Named on purpose: used as given (LoadConstants says what is wrong with it).
    if (!explicitPath.empty()) return explicitPath;
    if (const char* env = std::getenv("DOROZ_CONFIG"); env && *env) return env;
    std::error_code ec;
    // The executable's path comes from /proc/self/exe; when that cannot be read, the user must
    // name the file.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        error = "cannot find doroz.ini: the program's own folder is unknown; "
                "name the file with --config or DOROZ_CONFIG";
        return {};
    }
    const auto bin = exe.parent_path();
    // The build-tree location is tried first. lexically_normal folds "bin/../share/doroz" into a
    // plain path.
    const std::filesystem::path candidates[] = {
        bin / kFileName,                                            // a build tree
        (bin / DOROZ_DATA_FROM_BIN / kFileName).lexically_normal(), // installed
    };
    for (const auto& c : candidates)
        if (std::filesystem::exists(c, ec)) return c.string();
    error = "cannot find doroz.ini (looked in " + candidates[0].string() + " and " +
            candidates[1].string() + "); name it with --config or DOROZ_CONFIG";
    return {};
}

bool LoadDefaultConstants(ProtocolConstants& out, std::string& error,
                          const std::string& explicitPath) {
    const std::string path = FindConstantsFile(explicitPath, error);
    // An empty path means FindConstantsFile has already set `error`, so LoadConstants is not
    // tried.
    return !path.empty() && LoadConstants(path, out, error);
}
