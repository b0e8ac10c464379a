/*
 * Runs the sun subcommand in-process through RunCli with string streams, so no process is started.
 * It checks rise and set in UT, the JSON form with and without a crossing, and the refusal of bad
 * input. RunSun puts "sun" in front of the arguments and captures the exit code, stdout and stderr
 * together.
 */
#include "cli/Cli.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Result {
    int code;
    std::string out;
    std::string err;
};

Result RunSun(std::vector<std::string> args) {
    args.insert(args.begin(), "sun");
    std::ostringstream out, err;
    const int code = RunCli(args, out, err);
    return {code, out.str(), err.str()};
}

TEST(CliSun, RiseAndSetInUniversalTime) {
    // The tests cover both the "--opt value" and the "--opt=value" forms.
    const Result r = RunSun({"--lat", "54.519886", "--lon", "36.287155", "--date", "2015-06-21",
                             "--zenith", "90.8333"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "rise 00:58:35 UT\nset  18:14:25 UT\n");
}

TEST(CliSun, JsonWithAndWithoutACrossing) {
    Result r =
        RunSun({"--lat=-33.87", "--lon=151.21", "--date=2023-06-21", "--zenith=90.8333", "--json"});
    EXPECT_EQ(r.code, 0) << r.err;
    QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
    // At longitude 151.21 east the local day spans UT midnight, so rise reads 20:5x UT and set
    // 06:xx UT, earlier on the clock than rise.
    EXPECT_TRUE(o["rise"].toString().startsWith("20:5")) << r.out;
    EXPECT_TRUE(o["set"].toString().startsWith("06:")) << r.out;
    EXPECT_EQ(o["latitude"].toDouble(), -33.87);

    // At latitude 70 on this date the test expects no crossing of a 96.5° zenith. JSON then gives
    // null for both fields, and the text form begins with "none:".
    r = RunSun(
        {"--lat", "70", "--lon", "20", "--date", "2015-06-21", "--zenith", "96.5", "--json"});
    EXPECT_EQ(r.code, 0);
    o = QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
    EXPECT_TRUE(o["rise"].isNull() && o["set"].isNull()) << r.out;
    r = RunSun({"--lat", "70", "--lon", "20", "--date", "2015-06-21", "--zenith", "96.5"});
    // rfind from position 0 can match only at the start, which makes this a starts-with check.
    EXPECT_EQ(r.out.rfind("none:", 0), 0u) << r.out;
}

TEST(CliSun, BadInputIsRefusedWithAReason) {
    const struct {
        std::vector<std::string> args;
        const char* reason;
    } cases[] = {
        {{"--lat", "91", "--lon", "0", "--date", "2015-06-21", "--zenith", "90"}, "-90..90"},
        {{"--lat", "0", "--lon", "-181", "--date", "2015-06-21", "--zenith", "90"}, "-180..180"},
        {{"--lat", "0", "--lon", "0", "--date", "2015-06-21", "--zenith", "0"}, "between 0"},
        {{"--lat", "1e999", "--lon", "0", "--date", "2015-06-21", "--zenith", "90"}, "number"},
        {{"--lat", "12abc", "--lon", "0", "--date", "2015-06-21", "--zenith", "90"}, "number"},
        {{"--lat", "0", "--lon", "0", "--date", "2015-02-29", "--zenith", "90"}, "calendar"},
        {{"--lat", "0", "--lon", "0", "--date", "21.06.2015", "--zenith", "90"}, "calendar"},
        {{"--lat", "0", "--lon", "0", "--zenith", "90"}, "required"},
        {{"--lat", "0", "--lon", "0", "--date", "2015-06-21", "--zenith"}, "needs a value"},
        {{"--lat", "0", "--lat", "1", "--lon", "0", "--date", "2015-06-21", "--zenith", "9"},
         "twice"},
        {{"--lat", "0", "--lon", "0", "--date", "2015-06-21", "--zenith", "90", "--utc"},
         "unknown"},
    };
    // Every refusal exits 2 and prints nothing on stdout. 1e999 overflows a double and 12abc has
    // trailing text, so both are "number" errors; 2015-02-29 does not exist and 21.06.2015 has the
    // wrong layout.
    for (const auto& c : cases) {
        const Result r = RunSun(c.args);
        EXPECT_EQ(r.code, 2) << c.reason;
        EXPECT_TRUE(r.out.empty()) << c.reason;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    }
}

} // namespace
