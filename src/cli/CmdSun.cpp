// sun: sunrise and sunset (UT) for a place, a date and a zenith angle. Needs no device.

#include "cli/Cli.h"
#include "cli/Json.h"
#include "core/text/Sun.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace {

// from_chars accepts neither leading blanks nor a '+', and it reports values out of the double's
// range as errors. The whole text must be used, so "12x" fails. isfinite rejects "inf" and "nan",
// which from_chars would otherwise accept.
std::optional<double> ParseNumber(std::string_view s) {
    double v = 0;
    const char* end = s.data() + s.size();
    auto [ptr, ec] = std::from_chars(s.data(), end, v);
    if (s.empty() || ec != std::errc() || ptr != end || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Gregorian rule: 2024 and 2000 are leap years; 1900 is not.
bool IsLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// YYYY-MM-DD, a real calendar date.
bool ParseDate(std::string_view s, int& year, int& month, int& day) {
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
    // Each field must fill its whole width. The sign check is needed because from_chars reads a
    // minus sign for int: without it, a year field "-123" would be accepted as -123.
    auto field = [&](size_t at, size_t len, int& out) {
        const char* b = s.data() + at;
        auto [ptr, ec] = std::from_chars(b, b + len, out);
        return ec == std::errc() && ptr == b + len && *b != '-' && *b != '+';
    };
    if (!field(0, 4, year) || !field(5, 2, month) || !field(8, 2, day)) return false;
    // The table holds non-leap lengths, and February gets one extra day in leap years: 2024-02-29
    // passes, 2023-02-29 fails. Four digits keep the year at or below 9999, which fits the
    // uint16_t it becomes later.
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || month < 1 || month > 12 || day < 1) return false;
    return day <= kDays[month - 1] + (month == 2 && IsLeap(year) ? 1 : 0);
}

std::string Hms(uint8_t h, uint8_t m, uint8_t s) {
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", h, m, s);
    return text;
}

// Up to ten significant digits with trailing zeros dropped, so 96 prints as "96" and 90.833 as
// "90.833".
std::string Number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", v);
    return text;
}

// Options may come in any order, as "--name value" or "--name=value", and each one at most once.
// All range checks run after the loop.
int Sun(CliContext& ctx) {
    std::optional<double> lat, lon, zenith;
    std::string date;
    bool haveDate = false;
    bool json = false;
    const auto& args = ctx.Args;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::string value;
        bool inlineValue = false;
        // Only words starting with "--" that contain '=' are split: "--lat=-33.9" gives the name
        // "--lat" and the value "-33.9".
        if (const size_t eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            inlineValue = true;
        }
        // "--json=x" does not match here and is reported below as an unknown argument.
        if (name == "--json" && !inlineValue) {
            json = true;
            continue;
        }
        if (name != "--lat" && name != "--lon" && name != "--zenith" && name != "--date") {
            ctx.Err << "sun: unknown argument \"" << args[i] << "\"\n";
            return 2;
        }
        if (!inlineValue) {
            if (i + 1 >= args.size()) {
                ctx.Err << "sun: " << name << " needs a value\n";
                return 2;
            }
            // The next word is taken as the value whatever it looks like, so a negative value such
            // as "--lon -70" works.
            value = args[++i];
        }
        if (name == "--date") {
            if (haveDate) {
                ctx.Err << "sun: --date given twice\n";
                return 2;
            }
            date = value;
            haveDate = true;
            continue;
        }
        // Chooses which of the three optionals this option fills, so the duplicate check and the
        // parsing below serve all three.
        std::optional<double>& slot = name == "--lat" ? lat : name == "--lon" ? lon : zenith;
        if (slot) {
            ctx.Err << "sun: " << name << " given twice\n";
            return 2;
        }
        slot = ParseNumber(value);
        if (!slot) {
            ctx.Err << "sun: " << name << " must be a number of degrees, not \"" << value << "\"\n";
            return 2;
        }
    }

    if (!lat || !lon || !zenith || !haveDate) {
        ctx.Err << "sun: --lat, --lon, --date and --zenith are all required\n";
        return 2;
    }
    // Latitude and longitude limits are inclusive; the zenith limits below are exclusive.
    if (*lat < -90 || *lat > 90) {
        ctx.Err << "sun: --lat must lie within -90..90 degrees\n";
        return 2;
    }
    if (*lon < -180 || *lon > 180) {
        ctx.Err << "sun: --lon must lie within -180..180 degrees\n";
        return 2;
    }
    if (*zenith <= 0 || *zenith >= 180) {
        ctx.Err << "sun: --zenith must lie between 0 and 180 degrees\n";
        return 2;
    }
    int year = 0, month = 0, day = 0;
    if (!ParseDate(date, year, month, day)) {
        ctx.Err << "sun: --date must be a calendar date YYYY-MM-DD, not \"" << date << "\"\n";
        return 2;
    }

    SunQuery q;
    q.Latitude = *lat;
    q.Longitude = *lon;
    q.Zenith = *zenith;
    q.Day = static_cast<uint8_t>(day);
    q.Month = static_cast<uint8_t>(month);
    q.Year = static_cast<uint16_t>(year);
    // The result is zeroed before the call. Rise and set are shown only when SetFound equals
    // exactly 1, although both texts are always formatted.
    SunRiseSetResult r{};
    SunRiseSet(q, r);
    const bool found = r.SetFound == 1;
    const std::string rise = Hms(r.RiseHour, r.RiseMinute, r.RiseSecond);
    const std::string set = Hms(r.SetHour, r.SetMinute, r.SetSecond);

    if (json) {
        // In JSON, rise and set become null when the sun does not cross the zenith; the exit
        // status is 0 either way.
        PrintJson(ctx.Out, QJsonObject{{"date", JsonText(date)},
                                       {"latitude", *lat},
                                       {"longitude", *lon},
                                       {"zenith", *zenith},
                                       {"rise", found ? JsonText(rise) : QJsonValue::Null},
                                       {"set", found ? JsonText(set) : QJsonValue::Null}});
    } else if (found) {
        ctx.Out << "rise " << rise << " UT\nset  " << set << " UT\n";
    } else {
        ctx.Out << "none: the sun does not cross zenith " << Number(*zenith) << " on " << date
                << " at this place\n";
    }
    return 0;
}

} // namespace

DOROZ_CLI_COMMAND("sun", "sun --lat DEG --lon DEG --date YYYY-MM-DD --zenith DEG [--json]", Sun);
