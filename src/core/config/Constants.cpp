#include "core/config/Constants.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <span>

namespace {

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

bool ParseHex(const std::string& text, std::span<uint8_t> out) {
    if (text.size() != out.size() * 2) return false;
    for (size_t i = 0; i < out.size(); ++i) {
        int hi = HexDigit(text[2 * i]), lo = HexDigit(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        out[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    return true;
}

bool ParseText(const std::string& text, std::span<uint8_t> out) {
    if (text.size() != out.size()) return false;
    for (size_t i = 0; i < out.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c > 0x7E) return false;
        out[i] = c;
    }
    return true;
}

} // namespace

bool LoadConstants(const std::string& path, ProtocolConstants& out, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read settings file " + path;
        return false;
    }
    std::map<std::string, std::string> values; // "Section/Key" -> value
    std::string section, line;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line.front() == '[' && line.back() == ']') {
            section = Trim(line.substr(1, line.size() - 2));
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        values[section + "/" + Trim(line.substr(0, eq))] = Trim(line.substr(eq + 1));
    }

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
    for (const Field& f : fields) {
        auto it = values.find(f.key);
        if (it == values.end()) continue;
        if (!(f.hex ? ParseHex(it->second, f.target) : ParseText(it->second, f.target))) {
            error = std::string("malformed value for ") + f.key + " in " + path;
            return false;
        }
    }
    if (auto it = values.find("Map/Host"); it != values.end()) next.MapHost = it->second;
    if (auto it = values.find("Radio/Pacing");
        it != values.end() && !ParsePacing(it->second, next.Pacing)) {
        error = "malformed value for Radio/Pacing in " + path + " (fast or classic)";
        return false;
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

bool ParsePacing(const std::string& text, RadioPacing& out) {
    std::string t;
    for (char c : text)
        t += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (t == "fast") return out = RadioPacing::Fast, true;
    if (t == "classic") return out = RadioPacing::Classic, true;
    return false;
}

const char* PacingName(RadioPacing pacing) {
    return pacing == RadioPacing::Classic ? "classic" : "fast";
}

std::string DefaultConstantsPath() {
    if (const char* env = std::getenv("DOROZ_CONFIG"); env && *env) return env;
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        auto beside = exe.parent_path() / "doroz.ini";
        if (std::filesystem::exists(beside, ec)) return beside.string();
    }
    return DOROZ_DEFAULT_CONFIG;
}

bool LoadDefaultConstants(ProtocolConstants& out, std::string& error) {
    return LoadConstants(DefaultConstantsPath(), out, error);
}
