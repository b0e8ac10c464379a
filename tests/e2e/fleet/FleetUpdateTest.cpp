/*
 * End-to-end checks of fw-update against the simulator. Each test writes a packed firmware file
 * into a TempDir, runs the command through RunFleet, and reads the per-lamp summary rows and the
 * totals line from stdout. The step callback is called at named points ("lamp-done",
 * "upload-frame"), and raising SIGINT there exercises Ctrl+C between uploads and inside one. Exit
 * code 0 means every lamp asked for was updated. Code 1 means some lamp asked for was not updated,
 * or the firmware file could not be used, and code 2 means the arguments were refused before any
 * lamp.
 */
#include "FirmwareFixtures.h"
#include "FleetRig.h"

#include <csignal>

using namespace fleettest;

namespace {

// Writes the packed image as fw.enc in dir and returns its path; the default model is the one
// lamps 01 and 05 of the default simulator have, the ones the tests expect updated.
std::string FirmwareFile(const TempDir& dir, const std::string& model = "VLM-2256") {
    const fwtest::Bytes file = fwtest::Packed("v1.33", 3000, 1026, model);
    return Write(dir / "fw.enc", std::string(file.begin(), file.end()));
}

// The summary row of `serial`: its result and detail.
std::string Row(const testrig::CliResult& r, const std::string& serial) {
    return LineOf(r.out, serial);
}

TEST(FleetUpdate, AllBacksUpAndUpdatesTheFilesModelAndSkipsTheOthersWithTheReason) {
    TempDir dir;
    const std::string backups = dir / "backups";
    std::filesystem::create_directory(backups);
    // With --all and a backup folder, each lamp of the file's model is backed up and then updated;
    // lamps of other models are skipped with a reason.
    const auto r = RunFleet({"fw-update", FirmwareFile(dir), "--all", "--backup-dir", backups});
    // The busy lamp of the model could not be updated.
    EXPECT_EQ(r.code, 1) << r.err;
    // In each row, two spaces separate the result from its detail.
    struct Case {
        const char* serial;
        const char* expected;
    } cases[] = {
        {"2111090401", "updated"},
        {"2111090405", "updated"},
        {"2111090402", "skipped  model VLM-2250, the file is for VLM-2256"},
        {"2111090404", "skipped  model VLM-2, the file is for VLM-2256"},
        {"211109040E", "skipped  model VLM-2, the file is for VLM-2256"},
        {"2111090403", "skipped  busy"},
    };
    for (const Case& c : cases)
        EXPECT_NE(Row(r, c.serial).find(c.expected), std::string::npos) << r.out;
    // 2 updated plus 4 skipped account for all six lamps of the default simulator.
    EXPECT_NE(r.out.find("updated 2, skipped 4, failed 0, not started 0, left in update mode 0"),
              std::string::npos)
        << r.out;
    // One readable backup per updated lamp, named in its row.
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(backups))
        files.push_back(e.path().filename().string());
    // Exactly two backups, one for each updated lamp.
    ASSERT_EQ(files.size(), 2u);
    for (const auto& f : files) {
        // The first ten characters of a backup's name are its lamp's serial, so the name must
        // appear in that lamp's row.
        EXPECT_NE(Row(r, f.substr(0, 10)).find(f), std::string::npos) << r.out;
        // file-info must accept each backup, showing it was written as a readable firmware file.
        const auto info = RunFleet({"file-info", backups + "/" + f});
        EXPECT_EQ(info.code, 0) << info.err;
    }
    // Progress is for stderr only.
    EXPECT_EQ(r.out.find("%"), std::string::npos);
    // The first lamp's progress reaches 100% on stderr.
    EXPECT_NE(r.err.find("2111090401: 100%"), std::string::npos) << r.err;
}

TEST(FleetUpdate, ExitStatusSaysWhetherEveryLampAskedForWasUpdated) {
    TempDir dir;
    // A three-lamp scenario, passed as sim:PATH: two lamps of the file's model and one VLM-2250.
    const auto scenario = Write(dir / "s.txt", "[lamp]\naddress = 2111090401\nmodel = VLM-2256\n"
                                               "[lamp]\naddress = 2111090402\nmodel = VLM-2250\n"
                                               "[lamp]\naddress = 2111090405\nmodel = VLM-2256\n");
    const std::string fw = FirmwareFile(dir), device = "sim:" + scenario;
    struct Case {
        std::vector<std::string> lamps;
        int code;
        const char* summary;
    } cases[] = {
        // --all asks only for the file's model: the other one is no failure.
        {{"--all"}, 0, "updated 2, skipped 1, failed 0"},
        {{"2111090405", "2111090401"}, 0, "updated 2, skipped 0, failed 0"},
        // Named on purpose, so its skip fails the run.
        {{"2111090402", "2111090401"}, 1, "updated 1, skipped 1, failed 0"},
        {{"2111090409"}, 1, "updated 0, skipped 0, failed 1"},
    };
    for (const Case& c : cases) {
        // --no-backup, so no case needs a backup folder.
        std::vector<std::string> args = {"fw-update", fw, "--no-backup"};
        args.insert(args.end(), c.lamps.begin(), c.lamps.end());
        const auto r = RunFleet(args, {}, device);
        EXPECT_EQ(r.code, c.code) << c.lamps[0] << "\n" << r.out << r.err;
        EXPECT_NE(r.out.find(c.summary), std::string::npos) << r.out;
    }
    // A serial the scan did not find counts as failed, with this detail in its row.
    EXPECT_NE(
        Row(RunFleet({"fw-update", fw, "--no-backup", "2111090409"}, {}, device), "2111090409")
            .find("did not answer the scan"),
        std::string::npos);
}

TEST(FleetUpdate, CtrlCBetweenLampsFinishesTheLampAndStartsNoOther) {
    TempDir dir;
    const auto r = RunFleet({"fw-update", FirmwareFile(dir), "--all", "--no-backup"},
                            [](const std::string& step) {
                                // Raised after the first lamp finishes, so the run must stop
                                // before lamp 05 begins.
                                if (step == "lamp-done") std::raise(SIGINT);
                            });
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(Row(r, "2111090401").find("updated"), std::string::npos) << r.out;
    EXPECT_NE(Row(r, "2111090405").find("not started  interrupted by Ctrl+C"), std::string::npos)
        << r.out;
    // The 4 skipped are the lamps of other models plus the busy one; 05 alone is not started.
    EXPECT_NE(r.out.find("updated 1, skipped 4, failed 0, not started 1"), std::string::npos)
        << r.out;
}

TEST(FleetUpdate, FirstCtrlCInTheMiddleOfAnUploadLetsItRunToItsEnd) {
    TempDir dir;
    int frames = 0;
    const auto r = RunFleet({"fw-update", FirmwareFile(dir), "--all", "--no-backup"},
                            [&](const std::string& step) {
                                // A single SIGINT during the second frame of lamp 01's upload:
                                // that upload still finishes, then no other lamp starts.
                                if (step == "upload-frame" && ++frames == 2) std::raise(SIGINT);
                            });
    EXPECT_NE(Row(r, "2111090401").find("updated"), std::string::npos) << r.out;
    EXPECT_NE(Row(r, "2111090405").find("not started"), std::string::npos) << r.out;
}

TEST(FleetUpdate, SecondCtrlCInTheMiddleOfAnUploadLeavesTheLampInUpdateModeAndSaysSo) {
    TempDir dir;
    int frames = 0;
    const auto r = RunFleet({"fw-update", FirmwareFile(dir), "--all", "--no-backup"},
                            [&](const std::string& step) {
                                // After the first frame went through: the lamp is in update mode.
                                if (step == "upload-frame" && ++frames == 2) {
                                    // Two signals back to back count as the second Ctrl+C, which
                                    // stops the upload at once.
                                    std::raise(SIGINT);
                                    std::raise(SIGINT);
                                }
                            });
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(Row(r, "2111090401").find("LEFT IN UPDATE MODE  stopped by a second Ctrl+C"),
              std::string::npos)
        << r.out;
    // The lamp left in update mode is also named in a line outside its row.
    EXPECT_NE(r.out.find("lamp 2111090401 is in update mode"), std::string::npos) << r.out;
    EXPECT_NE(Row(r, "2111090405").find("not started"), std::string::npos) << r.out;
    // No further frame went out after the stop.
    EXPECT_EQ(frames, 2);
}

TEST(FleetUpdate, TheOneLampOrderStillWorksAndBadInputIsRefusedBeforeAnyLamp) {
    TempDir dir;
    const std::string fw = FirmwareFile(dir);
    // Serial before file is the single-lamp form, which prints its own success message.
    auto r = RunFleet({"fw-update", "2111090401", fw});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("Firmware successfully uploaded!"), std::string::npos) << r.out;

    const auto broken = Write(dir / "broken.enc", "not firmware at all, long enough to read");
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* err;
    } cases[] = {
        {{"fw-update", fw}, 2, "SERIAL... or --all"},
        {{"fw-update", fw, "--all", "2111090401"}, 2, "SERIAL... or --all"},
        {{"fw-update", fw, "21110904"}, 2, "not a serial"},
        {{"fw-update", fw, "--all", "--bogus"}, 2, "bad argument"},
        {{"fw-update", fw, "--all", "--backup-dir", dir / "none"}, 2, "not a folder"},
        {{"fw-update", dir / "missing.enc", "--all", "--no-backup"}, 1, "cannot read"},
        {{"fw-update", broken, "--all", "--no-backup"}, 1, "not a sound firmware file"},
    };
    for (const Case& c : cases) {
        r = RunFleet(c.args);
        EXPECT_EQ(r.code, c.code) << c.args[1] << " " << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        // No row or totals are printed, so each refusal came before any lamp was touched.
        EXPECT_EQ(r.out.find("updated"), std::string::npos) << r.out;
    }
}

} // namespace
