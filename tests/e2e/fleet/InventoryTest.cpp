/*
 * End-to-end checks of the inventory command against the simulator, mostly of its CSV output. That
 * output is a header line plus one row per scanned lamp, found by its leading serial, and a lamp
 * that could not be read gets "no" and the reason. Other tests cover PIN files and their
 * permission check, GeoJSON output, neutralising texts that could become formulas, Ctrl+C between
 * lamps, and usage errors, which must exit 2 with nothing on stdout.
 */
#include "FleetRig.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>

using namespace fleettest;

namespace {

// The demo lamps: 01 free, 02 behind PIN 2468 (the scenario's, not a protocol secret),
// 03 busy, 04/05/0E free.
TEST(Inventory, CsvListsEveryLampAndWhyOneWasNotRead) {
    // Seven lines are expected: the header plus the six demo lamps.
    const auto r = RunFleet({"inventory", "--csv"});
    EXPECT_EQ(r.code, 1) << r.err; // not every lamp could be read
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 7u) << r.out;
    // rfind at position 0 checks a prefix: the header must begin with these columns.
    EXPECT_EQ(lines[0].rfind("serial,model,description,firmware,state,latitude,longitude,", 0), 0u);
    struct Case {
        const char* serial;
        const char* expected; // a piece of the row
    } cases[] = {
        {"2111090401", "VLM-2256,\"Ул. Ленина, 12\",v1.31,normal,54.519886,36.287155,"},
        {"2111090402", ",no,protected by a PIN (give it with --pin)"},
        {"2111090403", ",no,busy: in a session with another transceiver"},
        {"2111090404", "VLM-2,Склад №3,v1.30,failure,"},
        {"2111090405", ",maintenance due,"},
        {"211109040E", ",yes,"},
    };
    for (const Case& c : cases) {
        const std::string line = LineOf(r.out, c.serial);
        EXPECT_NE(line.find(c.expected), std::string::npos) << c.serial << ": " << line;
    }
}

TEST(Inventory, APinFileOpensItsLampAndMustBePrivate) {
    TempDir dir;
    const std::string code = "2468";
    // A PIN book: lines starting with # are comments, and every other line holds SERIAL CODE;
    // Write gives it mode 0600.
    const auto book = Write(dir / "pins", "# serial code\n2111090402 " + code + "\n");
    auto r = RunFleet({"inventory", "--csv", "--pin", book});
    EXPECT_NE(LineOf(r.out, "2111090402").find("Parking lot B,v1.24,normal"), std::string::npos)
        << r.out;
    // The code must never be echoed to stderr.
    EXPECT_EQ(r.err.find(code), std::string::npos);

    // A code the lamp refuses still produces a row for it, with the reason.
    const auto wrong = Write(dir / "wrong", "2111090402 1357\n");
    r = RunFleet({"inventory", "--csv", "--pin", wrong});
    EXPECT_NE(LineOf(r.out, "2111090402").find("the code given was refused"), std::string::npos)
        << r.out;

    struct Case {
        const char* name;
        std::string text;
        mode_t mode;
        const char* err;
    } cases[] = {
        {"readable by others", "2111090402 " + code + "\n", 0644, "chmod 600"},
        {"bad serial", "21110904 " + code + "\n", 0600, "line 1"},
        {"no code", "\n2111090402\n", 0600, "line 2"},
        {"empty", "# nothing\n", 0600, "no SERIAL CODE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same path is rewritten for each case, with the mode from the table.
        const auto path = Write(dir / "bad", c.text, c.mode);
        r = RunFleet({"inventory", "--pin", path});
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(code), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
}

TEST(Inventory, GeoJsonHasAPointPerLampWithAFix) {
    // Here --pin gets the code itself rather than a file.
    const auto r = RunFleet({"inventory", "--geojson", "--pin", "2468"});
    const QJsonObject doc = QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
    EXPECT_EQ(doc["type"].toString(), "FeatureCollection");
    const QJsonArray features = doc["features"].toArray();
    ASSERT_EQ(features.size(), 5); // every lamp but the busy one
    // The first feature is lamp 01, the first lamp in scan order.
    const QJsonObject first = features[0].toObject();
    const QJsonArray point = first["geometry"].toObject()["coordinates"].toArray();
    ASSERT_EQ(point.size(), 2);
    EXPECT_NEAR(point[0].toDouble(), 36.287155, 1e-6); // longitude first
    EXPECT_NEAR(point[1].toDouble(), 54.519886, 1e-6);
    const QJsonObject p = first["properties"].toObject();
    EXPECT_EQ(p["serial"].toString(), "2111090401");
    EXPECT_EQ(p["model"].toString(), "VLM-2256");
    EXPECT_EQ(p["firmware"].toString(), "v1.31");
    EXPECT_EQ(p["state"].toString(), "normal");
}

TEST(Inventory, ALampThatWillNotOpenIsListedAndTextsCannotBecomeFormulas) {
    TempDir dir;
    // Lamp 01 gets a description that starts with =, and lamp 02 is set to refuse the session.
    const auto scenario = Write(dir / "s.txt", "[lamp]\naddress = 2111090401\n"
                                               "description = =HYPERLINK(1)\n"
                                               "[lamp]\naddress = 2111090402\nrefuse = 22\n");
    const auto r = RunFleet({"inventory", "--csv"}, {}, "sim:" + scenario);
    EXPECT_EQ(r.code, 1) << r.err;
    // A leading = is prefixed with a quote, so a spreadsheet reads the cell as text.
    EXPECT_NE(LineOf(r.out, "2111090401").find(",'=HYPERLINK(1),"), std::string::npos) << r.out;
    EXPECT_NE(LineOf(r.out, "2111090402").find(",no,silent: did not answer the session request"),
              std::string::npos)
        << r.out;
}

TEST(Inventory, CtrlCStopsBeforeTheNextLampAndKeepsEveryRow) {
    const auto r = RunFleet({"inventory", "--csv"}, [](const std::string& step) {
        // Raised once lamp 01 is done, so every later lamp is still listed, the free ones as not
        // read.
        if (step == "lamp-done") std::raise(SIGINT);
    });
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(Lines(r.out).size(), 7u) << r.out;
    EXPECT_NE(LineOf(r.out, "2111090401").find(",yes,"), std::string::npos) << r.out;
    for (const char* serial : {"2111090404", "2111090405", "211109040E"})
        EXPECT_NE(LineOf(r.out, serial).find(",no,not read: interrupted"), std::string::npos)
            << r.out;
}

TEST(Inventory, BadArgumentsAreUsageErrors) {
    // Two output formats at once, a zero or non-numeric --seconds, a 17-digit --pin and a stray
    // word are each refused.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"inventory", "--csv", "--json"},
             {"inventory", "--seconds", "0"},
             {"inventory", "--seconds", "1x"},
             {"inventory", "--pin", "12345678901234567"},
             {"inventory", "stray"},
         }) {
        const auto r = RunFleet(args);
        EXPECT_EQ(r.code, 2) << args.back();
        EXPECT_TRUE(r.out.empty());
    }
    // --help exits 0 and lists the options, including --geojson.
    const auto help = RunFleet({"inventory", "--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("--geojson"), std::string::npos);
}

} // namespace
