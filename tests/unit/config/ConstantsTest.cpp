#include "core/config/Constants.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

std::string WriteTemp(const std::string& text) {
    char name[] = "/tmp/doroz-constants-XXXXXX";
    int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    std::ofstream(name) << text;
    close(fd);
    return name;
}

TEST(Constants, ShippedFileLoadsEveryKey) {
    ProtocolConstants c;
    std::string error;
    ASSERT_TRUE(LoadConstants(DOROZ_DEFAULT_CONFIG, c, error)) << error;
    EXPECT_EQ(std::string(c.UserCode.begin(), c.UserCode.end()), "8e5b7d2a4c6f9031");
    EXPECT_EQ(std::string(c.ServiceCode.begin(), c.ServiceCode.end()), "qwzmtapo83hs2dye");
    EXPECT_EQ(c.FirmwareKey[0], 0x5c);
    EXPECT_EQ(c.FirmwareIv[15], 0x8e);
    EXPECT_FALSE(c.MapHost.empty());
}

TEST(Constants, UserFileOverridesSomeKeysAndKeepsTheRest) {
    ProtocolConstants c;
    std::string error;
    ASSERT_TRUE(LoadConstants(DOROZ_DEFAULT_CONFIG, c, error));
    auto key = c.FirmwareKey;
    std::string path = WriteTemp("[Protocol]\nUserCode = 0000111122223333\n");
    ASSERT_TRUE(LoadConstants(path, c, error)) << error;
    EXPECT_EQ(std::string(c.UserCode.begin(), c.UserCode.end()), "0000111122223333");
    EXPECT_EQ(c.FirmwareKey, key);
    std::remove(path.c_str());
}

TEST(Constants, MalformedValueNamesTheKeyNotTheValueAndChangesNothing) {
    ProtocolConstants c;
    std::string error;
    ASSERT_TRUE(LoadConstants(DOROZ_DEFAULT_CONFIG, c, error));
    auto before = c.UserCode;
    std::string path = WriteTemp("[Protocol]\nUserCode=abc\n[Firmware]\nKey=zz\n");
    EXPECT_FALSE(LoadConstants(path, c, error));
    EXPECT_NE(error.find("Protocol/UserCode"), std::string::npos);
    EXPECT_EQ(error.find("abc"), std::string::npos);
    EXPECT_EQ(c.UserCode, before);
    std::remove(path.c_str());
    EXPECT_FALSE(LoadConstants("/nonexistent/doroz.ini", c, error));
}

} // namespace

TEST(Constants, PacingComesFromTheFilesAndTheEnvironmentOverridesIt) {
    const char* saved = std::getenv("DOROZ_PACING");
    const std::string restore = saved ? saved : "";
    struct Case {
        const char* name;
        const char* file; // settings file text
        const char* env;  // DOROZ_PACING, nullptr: unset
        bool ok;
        RadioPacing pacing;
    } cases[] = {
        {"nothing said", "[Map]\nHost = x\n", nullptr, true, RadioPacing::Fast},
        {"file", "[Radio]\nPacing = Classic\n", nullptr, true, RadioPacing::Classic},
        {"environment over file", "[Radio]\nPacing = classic\n", "fast", true, RadioPacing::Fast},
        {"bad file value", "[Radio]\nPacing = slow\n", nullptr, false, RadioPacing::Fast},
        {"bad environment value", "[Map]\nHost = x\n", "quick", false, RadioPacing::Fast},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.env)
            setenv("DOROZ_PACING", c.env, 1);
        else
            unsetenv("DOROZ_PACING");
        const std::string path = WriteTemp(c.file);
        ProtocolConstants k;
        std::string error;
        EXPECT_EQ(LoadConstants(path, k, error), c.ok) << error;
        EXPECT_EQ(k.Pacing, c.pacing);
        if (!c.ok) {
            const char* key = c.env ? "DOROZ_PACING" : "Radio/Pacing";
            EXPECT_NE(error.find(key), std::string::npos) << error;
        }
        std::remove(path.c_str());
    }
    if (saved)
        setenv("DOROZ_PACING", restore.c_str(), 1);
    else
        unsetenv("DOROZ_PACING");
}
