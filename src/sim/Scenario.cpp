/*
 * Turns scenario text into a Scenario. A line-based parser reads the sections [transceiver],
 * [faults], [costs] and any number of [lamp], and checks each name = value pair with range-checked
 * helpers. It stops at the first bad line with a message that names the line. The result is built
 * in a local Scenario and moved into the caller's only when the whole text passes, so a failed
 * parse leaves the output as it was. Checks that need a whole lamp section (an address given and
 * not repeated, new_records within journal) run when that section closes. LoadScenarioFile reads a
 * size-capped file and hands it to the same parser.
 */
#include "sim/Scenario.h"

#include "core/text/CodePage.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace sim {

namespace {

// Both the text given to Run and the bytes read by LoadScenarioFile are held to this limit of 1
// MiB.
constexpr size_t MaxScenarioBytes = 1 << 20;
// Run fails on the header that would open lamp number 257; the error message repeats this count,
// so change both together.
constexpr size_t MaxLamps = 256;
// 2060-12-31 23:59:59 in lamp seconds (since 2000-01-01).
constexpr int32_t LatestLampTime = 1'925'078'399;

// Strips spaces, tabs and carriage returns from both ends; lines are split on '\n' only, so
// stripping '\r' lets files with CRLF line ends parse. An all-blank input gives an empty string.
std::string Trim(std::string_view s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string_view::npos) return {};
    size_t e = s.find_last_not_of(" \t\r");
    return std::string(s.substr(b, e - b + 1));
}

// Lowers ASCII letters only: every other byte, UTF-8 sequences included, passes through unchanged,
// so names compare case-insensitively without touching other text.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// Returns -1 for any non-hex character, which ParseHexBytes treats as failure.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Needs exactly two digits per byte, high digit first, in either case: for n = 5, "2111090401"
// gives 21 11 09 04 01. Bytes before a bad digit may already be written, so callers parse into a
// scratch array or throw the whole result away on failure.
bool ParseHexBytes(std::string_view text, uint8_t* out, size_t n) {
    if (text.size() != 2 * n) return false;
    for (size_t i = 0; i < n; ++i) {
        int hi = HexDigit(text[2 * i]), lo = HexDigit(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        out[i] = uint8_t(hi * 16 + lo);
    }
    return true;
}

// Accepts only a whole base-10 integer inside [lo, hi] and writes out only on success. The empty
// check is needed because strtoll on "" leaves end at the terminator and would pass as 0; errno
// catches overflow and *end catches trailing text, so "12abc" and "99999999999999999999" both
// fail.
bool ParseLong(const std::string& v, long long lo, long long hi, long long& out) {
    if (v.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long long x = std::strtoll(v.c_str(), &end, 10);
    if (errno || *end || x < lo || x > hi) return false;
    out = x;
    return true;
}

// Same shape as ParseLong for reals; isfinite rejects "inf" and "nan", which strtod accepts and
// which would otherwise slip past the range check because every comparison with NaN is false.
bool ParseDouble(const std::string& v, double lo, double hi, double& out) {
    if (v.empty()) return false;
    errno = 0;
    char* end = nullptr;
    double x = std::strtod(v.c_str(), &end);
    if (errno || *end || !std::isfinite(x) || x < lo || x > hi) return false;
    out = x;
    return true;
}

// Case-insensitive; any word outside the two lists fails and leaves out unchanged.
bool ParseBool(const std::string& v, bool& out) {
    std::string l = Lower(v);
    if (l == "yes" || l == "on" || l == "true" || l == "1") return out = true, true;
    if (l == "no" || l == "off" || l == "false" || l == "0") return out = false, true;
    return false;
}

// Days from 2000-01-01 to a civil date (proleptic Gregorian).
int64_t DaysSince2000(int64_t y, int64_t m, int64_t d) {
    // Counts years from March, so January and February belong to the year before and a leap day
    // falls at the end of its year; eras of 400 years (146097 days) keep negative years right.
    // Trace for 2000-01-01: y becomes 1999, era 4, yoe 399, doy 306, doe 146037, and 584388 +
    // 146037 - 719468 - 10957 = 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468 - 10957;
}

// "YYYY-MM-DD", "YYYY-MM-DD HH:MM" or "YYYY-MM-DD HH:MM:SS" (UTC), or plain seconds.
bool ParseTime(const std::string& v, int32_t& out) {
    // Plain seconds are tried first, so "2024" is taken as 2024 seconds, while "2024-06-13" fails
    // there because strtoll stops at '-', and it falls through to the date forms.
    long long secs = 0;
    if (ParseLong(v, INT32_MIN, INT32_MAX, secs)) return out = int32_t(secs), true;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, used = -1;
    const char* c = v.c_str();
    const int len = int(v.size());
    // Each form must fill all its fields and %n must reach the end of the string, which rejects
    // trailing text. "2024-06-13 12:00" fails the first form (used stops at 10 of 16 characters)
    // and matches the second.
    bool whole =
        (std::sscanf(c, "%4d-%2d-%2d%n", &y, &mo, &d, &used) == 3 && used == len) ||
        (std::sscanf(c, "%4d-%2d-%2d %2d:%2d%n", &y, &mo, &d, &h, &mi, &used) == 5 &&
         used == len) ||
        (std::sscanf(c, "%4d-%2d-%2d %2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &s, &used) == 6 &&
         used == len);
    if (!whole) return false;
    // Hours, minutes and seconds that a shorter form leaves unset stay 0; the int32 check after
    // the day count still rejects any result the seconds field cannot hold.
    if (y < 1933 || y > 2067 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 ||
        s > 59 || h < 0 || mi < 0 || s < 0)
        return false;
    // February gets 29 days in Gregorian leap years: 2024 and 2000 do, 2100 does not, so
    // 2023-02-29 and 2024-04-31 are rejected.
    const int mdays[] = {31, (y % 4 == 0 && (y % 100 != 0 || y % 400 == 0)) ? 29 : 28,
                         31, 30,
                         31, 30,
                         31, 31,
                         30, 31,
                         30, 31};
    if (d > mdays[mo - 1]) return false;
    // Seconds since 2000-01-01 00:00 UTC. Dates before 2000 come out negative and are kept for the
    // date keys; only the lamp clock key adds its own lower bound.
    int64_t t = DaysSince2000(y, mo, d) * 86400 + h * 3600 + mi * 60 + s;
    if (t < INT32_MIN || t > INT32_MAX) return false;
    out = int32_t(t);
    return true;
}

// UTF-8 to lamp bytes; every character must exist in Windows-1251 and none may be a control
// character (it would end the text early).
bool ToLampText(const std::string& utf8, size_t maxBytes, std::string& out, std::string& why) {
    // A character passes only if its Windows-1251 byte converts back to the same character, which
    // rejects anything the code page lacks; code points below 32 are refused as well. Each kept
    // character becomes one byte, so maxBytes also limits characters. out is written only when
    // every check passes.
    std::u16string wide = Utf8ToWide(utf8);
    std::string bytes;
    for (char16_t c : wide) {
        uint8_t b = WideToCp1251(c);
        if (c < 32 || Cp1251ToWide(b) != c) {
            why = "has a character that Windows-1251 cannot hold";
            return false;
        }
        bytes.push_back(char(b));
    }
    if (bytes.size() > maxBytes) {
        why = "is longer than " + std::to_string(maxBytes) + " characters";
        return false;
    }
    out = std::move(bytes);
    return true;
}

// Takes 1 to 16 bytes from 0x21 to 0x7E, so a space or any non-ASCII byte fails. Unused bytes of
// the 16-byte code stay zero: "1234" fills four bytes and leaves twelve zeros.
bool ParseCode(const std::string& v, std::array<uint8_t, 16>& out) {
    if (v.empty() || v.size() > 16) return false;
    std::array<uint8_t, 16> code{};
    for (size_t i = 0; i < v.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(v[i]);
        if (c < 0x21 || c > 0x7E) return false;
        code[i] = c;
    }
    out = code;
    return true;
}

// Has no fields; all parse state lives in Run's locals.
class Parser {
  public:
    bool Run(std::string_view text, Scenario& out, std::string& error) {
        if (text.size() > MaxScenarioBytes) return Fail(0, "the file is larger than 1 MiB", error);
        Scenario sc;
        sc.Lamps.clear();
        // Addresses of lamp sections already closed; a second lamp with the same five bytes fails
        // at its own header line.
        std::set<std::array<uint8_t, 5>> seen;
        std::string section;
        size_t lampLine = 0;
        bool lampHasAddress = false;
        // Validates the lamp section that is ending, at the next header or at the end of the text,
        // and does nothing for other sections. The checks wait for the close because address,
        // journal and new_records may come in any order.
        auto closeLamp = [&]() -> bool {
            if (section != "lamp") return true;
            if (!lampHasAddress) return Fail(lampLine, "[lamp] without an address", error);
            const LampSpec& l = sc.Lamps.back();
            if (!seen.insert(l.Address).second)
                return Fail(lampLine, "a second lamp with the address of another", error);
            if (l.NewRecords > l.EventRecords)
                return Fail(lampLine, "new_records is more than journal", error);
            return true;
        };

        size_t lineNo = 0, start = 0;
        // Using <= also reads a last line that has no '\n'. When the text ends in '\n', the extra
        // pass sees an empty line and skips it, and start then passes size() to end the loop.
        // lineNo counts every line, blank and comment lines included, so messages match the file.
        while (start <= text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string_view::npos) end = text.size();
            std::string line = Trim(text.substr(start, end - start));
            start = end + 1;
            ++lineNo;
            if (line.empty() || line[0] == '#' || line[0] == ';') continue;

            // A header first closes the previous section, so a lamp without an address is reported
            // before the new name is looked at. Names are trimmed and lowered: "[ Lamp ]" opens a
            // lamp.
            if (line.front() == '[') {
                if (line.back() != ']') return Fail(lineNo, "a section name needs ']'", error);
                if (!closeLamp()) return false;
                section = Lower(Trim(std::string_view(line).substr(1, line.size() - 2)));
                if (section == "lamp") {
                    // The new LampSpec starts from its field defaults; the keys that follow edit
                    // sc.Lamps.back().
                    if (sc.Lamps.size() >= MaxLamps)
                        return Fail(lineNo, "more than 256 lamps", error);
                    sc.Lamps.emplace_back();
                    lampLine = lineNo;
                    lampHasAddress = false;
                } else if (section != "transceiver" && section != "faults" && section != "costs") {
                    return Fail(lineNo, "unknown section [" + section + "]", error);
                }
                continue;
            }
            // Splits at the first '=', so a value may itself contain '='. Only the key is lowered;
            // the value keeps its case for PINs, codes and texts.
            size_t eq = line.find('=');
            if (eq == std::string::npos) return Fail(lineNo, "expected 'name = value'", error);
            std::string key = Lower(Trim(std::string_view(line).substr(0, eq)));
            std::string value = Trim(std::string_view(line).substr(eq + 1));
            if (section.empty()) return Fail(lineNo, "'" + key + "' outside a section", error);

            std::string why;
            bool ok;
            // Sections other than lamp may repeat; their keys keep writing into the same Identity,
            // Faults or Costs, so the last value given wins.
            if (section == "transceiver") {
                ok = key == "identity" && ParseHexBytes(value, sc.Identity.data(), 12);
                if (key != "identity")
                    why = "unknown name '" + key + "'";
                else if (!ok)
                    why = "identity needs 24 hexadecimal digits";
            } else if (section == "faults" && key == "identity_delay") {
                // Matched before the general faults branch because Knob knows only the four
                // probabilities. A failed parse may store 0 here, but that Scenario is then thrown
                // away.
                long long ms = 0;
                ok = ParseLong(value, 0, 10000, ms);
                sc.Faults.IdentityDelayMs = int(ms);
                if (!ok) why = "identity_delay must be a whole number from 0 to 10000 (ms)";
            } else if (section == "faults") {
                ok = Knob(key, value, sc.Faults, why);
            } else if (section == "costs") {
                // The cost model receives the value already lowered.
                ok = sc.Costs.SetKey(key, Lower(value), why);
            } else {
                ok = LampKey(key, value, sc.Lamps.back(), why);
                if (ok && key == "address") lampHasAddress = true;
            }
            // The first failing key ends the parse and sc is discarded, so out keeps what it held.
            if (!ok) return Fail(lineNo, why, error);
        }
        if (!closeLamp()) return false;
        out = std::move(sc);
        return true;
    }

  private:
    static bool Fail(size_t line, const std::string& what, std::string& error) {
        error = line ? "line " + std::to_string(line) + ": " + what : what;
        return false;
    }

    // Serves both [faults] and lamp sections for the four probabilities, each from 0 to 1
    // inclusive; the target field changes only when the value parses.
    static bool Knob(const std::string& key, const std::string& v, FaultKnobs& k,
                     std::string& why) {
        double* target = key == "piece_loss"       ? &k.PieceLoss
                         : key == "ack_loss"       ? &k.AckLoss
                         : key == "answer_loss"    ? &k.AnswerLoss
                         : key == "crc_corruption" ? &k.CrcCorruption
                                                   : nullptr;
        if (!target) return why = "unknown name '" + key + "'", false;
        if (!ParseDouble(v, 0.0, 1.0, *target))
            return why = key + " must be a probability from 0 to 1", false;
        return true;
    }

    static bool LampKey(const std::string& key, const std::string& v, LampSpec& l,
                        std::string& why) {
        // Every message starts with the key, e.g. "channel must be a whole number from 0 to 125".
        // bad always returns false, so a branch can end with || bad(...).
        auto bad = [&](const std::string& what) {
            why = key + " " + what;
            return false;
        };
        // The range is checked on long long before the cast, and each caller's range fits its
        // field (channel 0..125 into uint8_t, timezone -12..13 into int8_t), so the cast never
        // wraps.
        auto number = [&](long long lo, long long hi, auto& field) {
            long long x = 0;
            if (!ParseLong(v, lo, hi, x))
                return bad("must be a whole number from " + std::to_string(lo) + " to " +
                           std::to_string(hi));
            field = static_cast<std::remove_reference_t<decltype(field)>>(x);
            return true;
        };
        // Float fields such as nominal power and energy are rounded to float precision by the
        // cast.
        auto real = [&](double lo, double hi, auto& field) {
            double x = 0;
            if (!ParseDouble(v, lo, hi, x)) {
                std::ostringstream s;
                s << "must be a number from " << lo << " to " << hi;
                return bad(s.str());
            }
            field = static_cast<std::remove_reference_t<decltype(field)>>(x);
            return true;
        };
        auto flag = [&](bool& field) { return ParseBool(v, field) || bad("must be yes or no"); };
        auto text = [&](size_t max, std::string& field) {
            std::string w;
            return ToLampText(v, max, field, w) || bad(w);
        };
        auto time = [&](int32_t& field) {
            return ParseTime(v, field) || bad("must be a date YYYY-MM-DD [HH:MM[:SS]]");
        };
        // An empty value yields no items, and "3,,4" has an empty piece; both fail. "3, 7,9"
        // yields 3, 7 and 9 because each piece is trimmed.
        auto opcodes = [&](std::vector<uint8_t>& field) {
            // Opcodes 1..255, separated by commas.
            std::vector<uint8_t> list;
            std::stringstream in(v);
            for (std::string item; std::getline(in, item, ',');) {
                long long x = 0;
                if (!ParseLong(Trim(item), 1, 255, x))
                    return bad("must be opcodes from 1 to 255, separated by commas");
                list.push_back(uint8_t(x));
            }
            if (list.empty()) return bad("must be opcodes from 1 to 255, separated by commas");
            field = std::move(list);
            return true;
        };
        // Stores hundredths of a percent, rounded to the nearest: 80 gives 8000, 33.333 gives
        // 3333, and the 0..100 range keeps the result within 10000.
        auto percent = [&](uint16_t& field) {
            double x = 0;
            if (!ParseDouble(v, 0, 100, x)) return bad("must be a percentage from 0 to 100");
            field = static_cast<uint16_t>(std::lround(x * 100));
            return true;
        };

        if (key == "address")
            return ParseAddress(v, l.Address) || bad("must be ten hexadecimal digits");
        if (key == "model") return text(8, l.Model);
        if (key == "description") return text(18, l.Description);
        if (key == "layout") {
            std::string x = Lower(v);
            if (x == "new") return l.LayoutNew = true, true;
            if (x == "old") return l.LayoutNew = false, true;
            return bad("must be old or new");
        }
        // Compared as exact text, so "0148" is refused.
        if (key == "info") {
            if (v == "148") return l.InfoOlder = true, true;
            if (v == "149") return l.InfoOlder = false, true;
            return bad("must be 148 or 149");
        }
        // Setting a code makes the optional present; a lamp with no pin key keeps it empty.
        if (key == "pin") {
            std::array<uint8_t, 16> c{};
            if (!ParseCode(v, c)) return bad("must be 1 to 16 printable ASCII characters");
            return l.Pin = c, true;
        }
        if (key == "service_code") {
            std::array<uint8_t, 16> c{};
            if (!ParseCode(v, c)) return bad("must be 1 to 16 printable ASCII characters");
            return l.ServiceCode = c, true;
        }
        // Accepts each state's name or its numeric code, and only these three states.
        if (key == "state") {
            std::string x = Lower(v);
            if (x == "normal" || x == "0") return l.StateCode = 0, true;
            if (x == "failure" || x == "60") return l.StateCode = 60, true;
            if (x == "maintenance" || x == "61") return l.StateCode = 61, true;
            return bad("must be normal, failure or maintenance");
        }
        if (key == "busy") return flag(l.Busy);
        if (key == "silent") return flag(l.Silent);
        if (key == "live") return flag(l.LiveValues);
        if (key == "channel") return number(0, 125, l.Channel);
        if (key == "firmware") return text(8, l.FirmwareVersion);
        if (key == "firmware_date") return text(16, l.FirmwareDate);
        if (key == "firmware_time") return text(16, l.FirmwareTime);
        if (key == "time") {
            // The clock runs on and the journal reaches back from it: both stay well
            // inside the lamp's 32-bit seconds.
            int32_t t = 0;
            // ParseTime alone allows dates before 2000 as negative seconds; the lamp clock refuses
            // those and anything after LatestLampTime.
            if (!ParseTime(v, t) || t < 0 || t > LatestLampTime)
                return bad("must be a date from 2000-01-01 to 2060-12-31 [HH:MM[:SS]]");
            l.LampTime = t;
            return true;
        }
        if (key == "timezone") return number(-12, 13, l.TimeZone);
        if (key == "latitude") return real(-90, 90, l.Latitude);
        if (key == "longitude") return real(-180, 180, l.Longitude);
        if (key == "gps") return flag(l.GpsOn);
        if (key == "coordinates") return flag(l.CoordinatesValid);
        if (key == "temp1") return number(-60, 125, l.Temp1);
        if (key == "temp2") return number(-60, 125, l.Temp2);
        if (key == "sensor_fault") {
            std::string x = Lower(v);
            // Both flags are rewritten for every value, so "none" clears earlier faults and "2"
            // after "1" leaves only sensor 2. An unknown word clears both too, but the whole parse
            // then fails.
            l.Sensor1Fault = x == "1" || x == "both";
            l.Sensor2Fault = x == "2" || x == "both";
            return x == "none" || l.Sensor1Fault || l.Sensor2Fault ||
                   bad("must be none, 1, 2 or both");
        }
        if (key == "power1") return percent(l.Led1Setting);
        if (key == "power2") return percent(l.Led2Setting);
        if (key == "nominal1") return real(0, 1000, l.NominalPower1);
        if (key == "nominal2") return real(0, 1000, l.NominalPower2);
        if (key == "photo_sensor") return flag(l.PhotoSensor);
        if (key == "soft_start") return flag(l.SoftStart);
        if (key == "degradation") return flag(l.Degradation);
        // new_records is compared with journal only when the section closes, so the two keys may
        // come in either order.
        if (key == "journal") return number(0, 5000, l.EventRecords);
        if (key == "critical") return number(0, 1000, l.CriticalRecords);
        if (key == "new_records") return number(0, 5000, l.NewRecords);
        if (key == "journal_events") return number(0, 1000, l.EventsDuringRead);
        if (key == "refuse") return opcodes(l.RefusedOpcodes);
        if (key == "ignore") return opcodes(l.IgnoredOpcodes);
        if (key == "energy") return real(0, 1e7, l.EnergyTotal);
        if (key == "manufactured") return time(l.ManufactureDate);
        if (key == "installed") return time(l.InstallDate);
        if (key == "next_service") return time(l.NextServiceDate);
        if (key == "lifetime_hours") return number(0, 1000000, l.LifetimeHours);
        if (key == "used_hours") return number(0, 1000000, l.UsedHours);
        // These go to the lamp's own FaultKnobs, separate from the scenario-wide [faults].
        if (key == "piece_loss" || key == "ack_loss" || key == "answer_loss" ||
            key == "crc_corruption")
            return Knob(key, v, l.Faults, why);
        why = "unknown name '" + key + "'";
        return false;
    }
};

} // namespace

// Parses into a scratch array, so a bad address leaves out unchanged even when the digits before
// the bad one were valid.
bool ParseAddress(std::string_view text, std::array<uint8_t, 5>& out) {
    std::array<uint8_t, 5> a{};
    if (!ParseHexBytes(text, a.data(), 5)) return false;
    out = a;
    return true;
}

bool ParseScenario(std::string_view text, Scenario& out, std::string& error) {
    return Parser().Run(text, out, error);
}

// The error_code overload keeps a missing path from throwing; the open below then reports it.
bool LoadScenarioFile(const std::string& path, Scenario& out, std::string& error) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        error = path + " is a folder, not a scenario file";
        return false;
    }
    // Binary mode keeps the bytes as they are; Trim removes the carriage returns later.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read scenario file " + path;
        return false;
    }
    std::string text;
    char buf[4096];
    // Also takes the final short chunk, when read fails but gcount is above zero, and stops as
    // soon as the text passes the limit instead of reading the rest.
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        text.append(buf, size_t(in.gcount()));
        if (text.size() > MaxScenarioBytes) {
            error = path + ": the file is larger than 1 MiB";
            return false;
        }
    }
    if (!ParseScenario(text, out, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

Scenario DefaultScenario() {
    Scenario s;
    std::string error;
    // The built-in text is checked by the tests; a failure here is a build defect.
    if (!ParseScenario(DefaultScenarioText(), s, error)) std::abort();
    return s;
}

} // namespace sim
